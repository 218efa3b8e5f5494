// The document model and query semantics, straight on the store (no HTTP).
#include <gtest/gtest.h>

#include "documents/store.h"
#include "documents/value.h"
#include "test_support.h"

namespace tessaro::documents {
namespace {

// Builds a timestamp value from seconds and nanoseconds; nanos default to zero, so ts(10) sorts
// just before ts(10, 5).
Json ts(int64_t s, int32_t n = 0) { return make_timestamp({s, n}); }

// Each entry must compare strictly below the next one. Integers and doubles share one number rank,
// so -1.5, 2 and 2.5 interleave by value and not by JSON form.
TEST(ValueOrder, CrossTypeOrderAndTypeStrictEquality) {
  // Ascending: null < boolean < number < timestamp < text < reference < geo point < array < map.
  const Json ordered[] = {nullptr, false, true, -1.5, 2, 2.5, ts(10), ts(10, 5), "1042", "b",
                          Json{{"$ref", "a/b"}}, Json{{"$geo", {{"latitude", 1}, {"longitude", 2}}}},
                          Json::array({1}), Json::array({1, 2}), Json{{"a", 1}}};
  // Only neighbouring pairs are checked, and i + 1 < size keeps the last index in range; the whole
  // chain therefore rests on compare_values being transitive.
  for (size_t i = 0; i + 1 < std::size(ordered); ++i)
    EXPECT_LT(compare_values(ordered[i], ordered[i + 1]), 0) << ordered[i] << " < " << ordered[i + 1];

  // Text and number never compare equal, even when the text spells the same digits.
  EXPECT_FALSE(values_equal("1042", 1042));
  EXPECT_TRUE(values_equal(3, 3.0));  // integers and doubles compare as numbers
  // false is a boolean and 0 a number, so they differ; in the same way null is not equal to an
  // empty map.
  EXPECT_FALSE(values_equal(false, 0));
  EXPECT_FALSE(values_equal(nullptr, Json::object()));
}

// The numbers run out to the edges of the number line. 9007199254740992.0 is 2^53, and int64
// 9007199254740993 is one above it, where a double can no longer hold every integer.
// 9223372036854775808.0 is 2^63, which is one past INT64_MAX and still below UINT64_MAX.
TEST(IndexKeys, BytesCompareAsTheValuesDo) {
  // Each value sorts before the next, by compare_values and by its key's bytes alike.
  const Json ordered[] = {nullptr, false, true, -1e300, -5, -0.5, 0, 0.5, 1, 9007199254740992.0,
                          int64_t{9007199254740993}, INT64_MAX, 9223372036854775808.0, UINT64_MAX, 1e300, ts(-62135596800), ts(-1, 999999999), ts(0), ts(0, 1),
                          ts(1700000000), "", "a", "ab", "b", "z", "\u00e9", Json{{"$ref", "a/b"}},
                          Json{{"$geo", {{"latitude", 1}, {"longitude", 2}}}}};
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    const Json &a = ordered[i], &b = ordered[i + 1];
    EXPECT_LT(compare_values(a, b), 0) << a << " < " << b;
    // When both keys carry the same rank and is_complex_rank flags that rank, the key bytes are
    // not held to the order, and only compare_values is checked for that pair.
    if (key_rank(index_key(a)) == key_rank(index_key(b)) && is_complex_rank(key_rank(index_key(a)))) continue;
    EXPECT_LT(index_key(a), index_key(b)) << a << " < " << b;
  }
  // Equal numbers have one key, whatever their JSON form.
  EXPECT_EQ(index_key(1), index_key(1.0));
  // Positive and negative zero compare equal, so they must share one key.
  EXPECT_EQ(index_key(0), index_key(-0.0));
  EXPECT_EQ(index_key(uint64_t{7}), index_key(int64_t{7}));
  // 2^63 fits a uint64 but not an int64. Written as unsigned or as double, it must still map to
  // one key.
  EXPECT_EQ(index_key(uint64_t{9223372036854775808u}), index_key(9223372036854775808.0));
  // 2^53 + 1 has no exact double, so its key must differ from the key of 2^53. compare_values also
  // ranks the integer above the double (it answers 1), so integers are not compared through a
  // lossy double.
  EXPECT_NE(index_key(int64_t{9007199254740993}), index_key(9007199254740992.0));
  EXPECT_EQ(compare_values(int64_t{9007199254740993}, 9007199254740992.0), 1);
}

// validate_value answers something that tests true when it refuses a value and false when it
// accepts one. So the one EXPECT_FALSE here marks the single shape that is accepted.
TEST(ValueValidation, RefusesUnknownTypedValuesAndMisplacedSentinels) {
  // A timestamp with numeric seconds and nanos is accepted.
  EXPECT_FALSE(validate_value(Json{{"$timestamp", {{"seconds", 5}, {"nanos", 0}}}}, Sentinels::None));
  // Seconds given as text are refused.
  EXPECT_TRUE(validate_value(Json{{"$timestamp", {{"seconds", "5"}}}}, Sentinels::None));
  // A latitude of 91 is refused.
  EXPECT_TRUE(validate_value(Json{{"$geo", {{"latitude", 91}, {"longitude", 0}}}}, Sentinels::None));
  // An unknown $-prefixed type is refused at the top level, yet the same key nested inside a $map
  // wrapper is accepted.
  EXPECT_TRUE(validate_value(Json{{"$what", 1}}, Sentinels::None));
  EXPECT_FALSE(validate_value(Json{{"$map", {{"$what", 1}}}}, Sentinels::None));
  // $delete is refused where only the server-timestamp sentinel is allowed.
  EXPECT_TRUE(validate_value(Json{{"$delete", true}}, Sentinels::ServerTimestamp));
  // An array placed directly inside another array is refused.
  EXPECT_TRUE(validate_value(Json::array({Json::array({1})}), Sentinels::None));
}

// Each test runs against a DocumentStore over a SQLite file in its own temporary folder.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { open_store(dir_.path / "t.db"); }

  // The store over another database file (or the same one again, as after a restart).
  void close_store() {
    // The store is built over *db_, so it is dropped before the database it was made from.
    store_.reset();
    db_.reset();
  }
  void open_store(const std::filesystem::path& path) {
    // Because this opens a file that may already exist, the layout tests can hand the store a
    // database written in an older form.
    db_ = db::Database::open(path);
    store_ = std::make_unique<DocumentStore>(*db_);
  }

  // Writes are wrapped as {"writes": [...]} and go through parse_writes, the same parsing a
  // request body gets. A parse error is answered without touching the store.
  Result<Commit> commit(const Json& writes) {
    auto parsed = parse_writes(Json{{"writes", writes}});
    if (!parsed.ok()) return parsed.error();
    return store_->commit(*parsed);
  }

  // merge false asks for a replacing set, so a later set of {"only": 1} leaves no other field
  // behind.
  static Json set(const std::string& path, Json data, bool merge = false) {
    return Json{{"op", "set"}, {"path", path}, {"data", std::move(data)}, {"merge", merge}};
  }

  // A named query over collection "c" and the ids it must find, in order.
  struct QueryCase {
    const char* name;
    Json query;
    std::vector<std::string> expected;
  };
  // Each case's query gets collection "c" set on a copy, and a failed comparison names the case.
  void expect_ids(const std::vector<QueryCase>& cases) {
    for (const auto& c : cases) {
      Json q = c.query;
      q["collection"] = "c";
      EXPECT_EQ(ids(q), c.expected) << c.name;
    }
  }

  // Answers the ids of the query's documents in the order the store returns them. A query that
  // does not parse is reported as a test failure.
  std::vector<std::string> ids(const Json& query) {
    auto q = parse_query(query);
    EXPECT_TRUE(q.ok()) << (q.ok() ? "" : q.error().message);
    auto docs = store_->query(*q);
    std::vector<std::string> out;
    for (const auto& d : docs.value()) out.push_back(d.id);
    return out;
  }

  testing::TempDir dir_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<DocumentStore> store_;
};

// n is 1042 on a, the text "1042" on b, 7.5 on c and -3 on d, and it is absent on e. This puts a
// number and a text with the same digits side by side.
TEST_F(StoreTest, QueryCases) {
  ASSERT_TRUE(commit(Json::array({
      set("c/a", {{"n", 1042}, {"s", "x"}, {"tags", {"red", "blue"}}, {"nested", {{"k", 2}}}}),
      set("c/b", {{"n", "1042"}, {"s", "y"}, {"tags", {"green"}}}),
      set("c/c", {{"n", 7.5}, {"s", "x"}, {"nested", {{"k", 1}}}}),
      set("c/d", {{"n", -3}, {"tags", Json::array()}}),
      set("c/e", {{"s", "z"}}),
      set("other/a", {{"n", 1042}}),
  })).ok());

  // Some filters answer in the order of the filtered field. != on n yields d (-3), c (7.5), b
  // ("1042"), with numbers before text, and e drops out because it lacks n. In the limit case, s
  // == "x" leaves a and c; ordering by n desc puts a (1042) first, and limit 1 keeps only a.
  expect_ids({
      {"number equality is type-strict", {{"where", {{{"field", "n"}, {"op", "=="}, {"value", 1042}}}}}, {"a"}},
      {"text equality is type-strict", {{"where", {{{"field", "n"}, {"op", "=="}, {"value", "1042"}}}}}, {"b"}},
      {"!= leaves out documents lacking the field", {{"where", {{{"field", "n"}, {"op", "!="}, {"value", 1042}}}}},
       {"d", "c", "b"}},
      {"range only matches its own type", {{"where", {{{"field", "n"}, {"op", ">="}, {"value", 0}}}}}, {"c", "a"}},
      {"< on numbers", {{"where", {{{"field", "n"}, {"op", "<"}, {"value", 1042}}}}}, {"d", "c"}},
      {"in", {{"where", {{{"field", "s"}, {"op", "in"}, {"value", {"x", "z"}}}}}}, {"a", "c", "e"}},
      {"array-contains", {{"where", {{{"field", "tags"}, {"op", "array-contains"}, {"value", "red"}}}}}, {"a"}},
      {"dotted field", {{"where", {{{"field", "nested.k"}, {"op", ">"}, {"value", 1}}}}}, {"a"}},
      {"order asc leaves out documents lacking the field, types in order",
       {{"orderBy", {{"field", "n"}, {"direction", "asc"}}}}, {"d", "c", "a", "b"}},
      {"order desc", {{"orderBy", {{"field", "n"}, {"direction", "desc"}}}}, {"b", "a", "c", "d"}},
      {"order by dotted field", {{"orderBy", {{"field", "nested.k"}}}}, {"c", "a"}},
      {"limit after filter and order",
       {{"where", {{{"field", "s"}, {"op", "=="}, {"value", "x"}}}}, {"orderBy", {{"field", "n"}, {"direction", "desc"}}},
        {"limit", 1}},
       {"a"}},
      {"no filter: every document by id", Json::object(), {"a", "b", "c", "d", "e"}},
  });
}

// Fifty documents, r/100 to r/149, carry day = 1000 + 10 * i. So day in [1100, 1150) holds i = 10
// to 14, which are ids 110 to 114.
TEST_F(StoreTest, RangeQueryOrderedByTheFieldIsAnIndexScan) {
  Json writes = Json::array();
  for (int i = 0; i < 50; ++i) writes.push_back(set("r/" + std::to_string(100 + i), {{"day", 1000 + i * 10}}));
  ASSERT_TRUE(commit(writes).ok());
  auto got = ids({{"collection", "r"},
                  {"where", {{{"field", "day"}, {"op", ">="}, {"value", 1100}}, {{"field", "day"}, {"op", "<"}, {"value", 1150}}}},
                  {"orderBy", {{"field", "day"}}}});
  EXPECT_EQ(got, (std::vector<std::string>{"110", "111", "112", "113", "114"}));
  // last_plan names the plan the last query used; this filtered and ordered query must be served
  // as "index-range".
  EXPECT_EQ(store_->last_plan(), "index-range");
}

// The update uses dotted paths. a.b changes one nested field and keeps a.c, and a.new.deep creates
// the missing map "new" on its way down.
TEST_F(StoreTest, UpdateMergeSentinelsAndServerTimestamps) {
  ASSERT_TRUE(commit(Json::array({set("c/x", {{"a", {{"b", 1}, {"c", 2}}}, {"keep", true}, {"gone", 1}})})).ok());
  auto done = commit(Json::array({
      Json{{"op", "update"}, {"path", "c/x"},
           {"fields", {{"a.b", 10}, {"a.new.deep", "v"}, {"gone", {{"$delete", true}}},
                       {"at", {{"$serverTimestamp", true}}}}}},
  }));
  ASSERT_TRUE(done.ok());
  Json data = *store_->get(*parse_document_path("c/x"));
  EXPECT_EQ(data["a"], (Json{{"b", 10}, {"c", 2}, {"new", {{"deep", "v"}}}}));
  EXPECT_FALSE(data.contains("gone"));
  EXPECT_TRUE(data["keep"].get<bool>());
  // The server-timestamp sentinel is stored as the batch's commit time.
  EXPECT_EQ(data["at"], done->commit_time);

  // A merge set combines maps at every depth: a.c becomes 3 while a.b and a.new stay. A $delete
  // inside the merge removes keep.
  ASSERT_TRUE(commit(Json::array({set("c/x", {{"a", {{"c", 3}}}, {"keep", {{"$delete", true}}}}, true)})).ok());
  data = *store_->get(*parse_document_path("c/x"));
  EXPECT_EQ(data["a"], (Json{{"b", 10}, {"c", 3}, {"new", {{"deep", "v"}}}}));
  EXPECT_FALSE(data.contains("keep"));

  ASSERT_TRUE(commit(Json::array({set("c/x", {{"only", 1}})})).ok());  // a plain set replaces
  EXPECT_EQ(*store_->get(*parse_document_path("c/x")), (Json{{"only", 1}}));
}

TEST_F(StoreTest, AFailedBatchLeavesNoCollectionOrFieldBehind) {
  // The first batch names a new collection and field, then fails: ids it took are rolled back with it
  // and must not be handed to the next new collection.
  std::string huge(kMaxDocumentBytes + 1, 'x');
  // A text one byte over kMaxDocumentBytes makes the second write fail, after the first write has
  // already named collection "first" and field "f1".
  ASSERT_FALSE(commit(Json::array({set("first/a", {{"f1", 1}}), set("first/b", {{"big", huge}})})).ok());
  ASSERT_TRUE(commit(Json::array({set("second/a", {{"f2", 2}})})).ok());
  // If the rolled-back ids had been reused for "second" or "f2", these queries on "first" and "f1"
  // would find second/a.
  EXPECT_TRUE(ids({{"collection", "first"}}).empty());
  EXPECT_TRUE(ids({{"collection", "first"}, {"orderBy", {{"field", "f1"}}}}).empty());
  EXPECT_EQ(ids({{"collection", "second"}, {"orderBy", {{"field", "f2"}}}}), std::vector<std::string>{"a"});
}

TEST_F(StoreTest, AFolderOfTheFirstLayoutMovesOverOnOpen) {
  // The first layout: collection path and field name in every row, SQLite values as keys.
  close_store();
  // The old layout is written to its own file, so the fixture's t.db plays no part.
  auto path = dir_.path / "old.db";
  {
    auto db = db::Database::open(path);
    db->exec(
        "CREATE TABLE documents(parent TEXT NOT NULL, id TEXT NOT NULL, data TEXT NOT NULL,"
        " create_us INTEGER NOT NULL, update_us INTEGER NOT NULL, PRIMARY KEY(parent, id)) WITHOUT ROWID;"
        "CREATE TABLE field_index(parent TEXT NOT NULL, field TEXT NOT NULL, rank INTEGER NOT NULL, v NOT NULL,"
        " id TEXT NOT NULL, PRIMARY KEY(parent, field, rank, v, id)) WITHOUT ROWID;"
        "INSERT INTO documents VALUES"
        " ('users/u1/reservations','r1','{\"day\":300,\"status\":\"done\",\"tags\":[\"a\"]}',10,11),"
        " ('users/u1/reservations','r2','{\"day\":100,\"status\":\"open\"}',12,13),"
        " ('users/u1/reservations','r3','{\"day\":200.5,\"status\":\"open\"}',14,15),"
        " ('users/u2/clients','c1','{\"name\":\"Ada\"}',16,17);");
  }
  // Opening the store over the old file performs the move.
  open_store(path);
  EXPECT_EQ(store_->get(*parse_document_path("users/u2/clients/c1")), (Json{{"name", "Ada"}}));
  // Ordering by day reads back 100, 200.5 and 300, so the moved keys still sort integers and
  // doubles together.
  EXPECT_EQ(ids({{"collection", "users/u1/reservations"}, {"orderBy", {{"field", "day"}}}}),
            (std::vector<std::string>{"r2", "r3", "r1"}));
  EXPECT_EQ(ids({{"collection", "users/u1/reservations"}, {"where", {{{"field", "status"}, {"op", "=="}, {"value", "open"}}}}}),
            (std::vector<std::string>{"r2", "r3"}));
  EXPECT_EQ(ids({{"collection", "users/u1/reservations"}, {"where", {{{"field", "day"}, {"op", ">"}, {"value", 150}}}},
                 {"orderBy", {{"field", "day"}, {"direction", "desc"}}}}),
            (std::vector<std::string>{"r1", "r3"}));
  // versions answers (id, update time) pairs; r1 keeps the update_us of 11 from its old row.
  auto versions = store_->versions(*parse_collection_path("users/u1/reservations"));
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions[0], (std::pair<std::string, int64_t>{"r1", 11}));
  // Both old tables must be gone once the move is done; run() finishes the statement.
  auto old_tables = db_->prepare("SELECT count(*) FROM sqlite_master WHERE name IN ('documents','field_index')");
  ASSERT_TRUE(old_tables.step());
  EXPECT_EQ(old_tables.int64(0), 0);
  old_tables.run();

  // Opening again finds the new layout as it is.
  store_.reset();
  // A second store over the already moved database must leave the data as it is and answer the
  // same order.
  store_ = std::make_unique<DocumentStore>(*db_);
  EXPECT_EQ(ids({{"collection", "users/u1/reservations"}, {"orderBy", {{"field", "day"}}}}),
            (std::vector<std::string>{"r2", "r3", "r1"}));
}

// v holds a geo point on a, [1, 2] on b, [1] on c, a map on d, 5 on e and text on f. g has no v
// and never appears in the results.
TEST_F(StoreTest, OrderingByGeoPointsArraysAndMapsFindsThemWithoutKeyRows) {
  const Json geo{{"$geo", {{"latitude", 1}, {"longitude", 2}}}};
  ASSERT_TRUE(commit(Json::array({
      set("c/a", {{"v", geo}}),
      set("c/b", {{"v", {1, 2}}}),
      set("c/c", {{"v", {1}}}),
      set("c/d", {{"v", {{"x", 1}}}}),
      set("c/e", {{"v", 5}}),
      set("c/f", {{"v", "t"}}),
      set("c/g", {{"w", 1}}),
  })).ok());
  // The limits of 2 and 4 stop once inside the scalars and once inside the complex values, so both
  // parts of an ascending walk are checked. != on 5 must still report the geo point, the arrays
  // and the map, while a numeric range leaves them out.
  expect_ids({
      {"asc: scalars, then geo point < array < map", {{"orderBy", {{"field", "v"}}}}, {"e", "f", "a", "c", "b", "d"}},
      {"desc", {{"orderBy", {{"field", "v"}, {"direction", "desc"}}}}, {"d", "b", "c", "a", "f", "e"}},
      {"asc with a limit inside the scalars", {{"orderBy", {{"field", "v"}}}, {"limit", 2}}, {"e", "f"}},
      {"asc with a limit inside the complex values", {{"orderBy", {{"field", "v"}}}, {"limit", 4}}, {"e", "f", "a", "c"}},
      {"desc with a limit", {{"orderBy", {{"field", "v"}, {"direction", "desc"}}}, {"limit", 2}}, {"d", "b"}},
      {"!= keeps the complex values", {{"where", {{{"field", "v"}, {"op", "!="}, {"value", 5}}}}}, {"f", "a", "c", "b", "d"}},
      {"a scalar range leaves them out", {{"where", {{{"field", "v"}, {"op", ">="}, {"value", 0}}}}}, {"e"}},
      {"equality on an array", {{"where", {{{"field", "v"}, {"op", "=="}, {"value", {1}}}}}, {"orderBy", {{"field", "v"}}}},
       {"c"}},
  });
  // A map replaced by a number, an array deleted: the order follows.
  ASSERT_TRUE(commit(Json::array({set("c/d", {{"v", 0}}), Json{{"op", "delete"}, {"path", "c/b"}}})).ok());
  // With d now 0 and b deleted, d moves to the front and b leaves the order.
  EXPECT_EQ(ids({{"collection", "c"}, {"orderBy", {{"field", "v"}}}}), (std::vector<std::string>{"d", "e", "f", "a", "c"}));
}

// The documents mix number, text, double, map, geo point, timestamp, empty array, null, boolean
// and reference values. u1 also has a clients collection that uses the same field name, day.
TEST_F(StoreTest, AFolderOfTheSecondLayoutMovesOverWithEveryDocumentAndQueryResultUnchanged) {
  const Json geo{{"$geo", {{"latitude", 40.6}, {"longitude", -73.7}}}};
  const std::vector<std::pair<std::string, Json>> docs = {
      {"users/u1/reservations/r1", {{"day", 300}, {"status", "done"}, {"tags", {"a"}}, {"pu", {{"city", "NYC"}}}}},
      {"users/u1/reservations/r2", {{"day", 100}, {"status", "open"}, {"pu", geo}, {"at", ts(5, 1)}}},
      {"users/u1/reservations/r3", {{"day", 200.5}, {"status", "open"}, {"tags", Json::array()}, {"at", ts(5)}}},
      {"users/u1/reservations/r4", {{"day", "300"}, {"price", nullptr}, {"paid", true}, {"client", Json{{"$ref", "users/u1/clients/c1"}}}}},
      {"users/u1/clients/c1", {{"name", "Ada"}, {"day", 100}}},
      {"users/u2/reservations/r1", {{"day", 150}, {"status", "open"}}},
  };
  const Json queries[] = {
      {{"collection", "users/u1/reservations"}},
      {{"collection", "users/u1/reservations"}, {"orderBy", {{"field", "day"}}}},
      {{"collection", "users/u1/reservations"}, {"orderBy", {{"field", "day"}, {"direction", "desc"}}}, {"limit", 3}},
      {{"collection", "users/u1/reservations"}, {"where", {{{"field", "day"}, {"op", ">"}, {"value", 150}}}}},
      {{"collection", "users/u1/reservations"}, {"where", {{{"field", "status"}, {"op", "=="}, {"value", "open"}}}}},
      {{"collection", "users/u1/reservations"}, {"orderBy", {{"field", "pu"}}}},
      {{"collection", "users/u1/reservations"}, {"orderBy", {{"field", "tags"}, {"direction", "desc"}}}},
      {{"collection", "users/u1/reservations"}, {"where", {{{"field", "tags"}, {"op", "array-contains"}, {"value", "a"}}}}},
      {{"collection", "users/u1/reservations"}, {"orderBy", {{"field", "at"}}}},
      {{"collection", "users/u1/reservations"}, {"where", {{{"field", "client"}, {"op", "=="}, {"value", docs[3].second["client"]}}}}},
      {{"collection", "users/u1/reservations"}, {"orderBy", {{"field", "pu.city"}}}},
      {{"collection", "users/u1/clients"}, {"orderBy", {{"field", "day"}}}},
      {{"collection", "users/u2/reservations"}, {"where", {{{"field", "day"}, {"op", "<"}, {"value", 151}}}}},
  };
  // Each result is rendered with document_json, so whole documents, not just ids, are compared
  // before and after the move.
  auto results = [&](const Json& query) {
    Json out = Json::array();
    auto found = store_->query(*parse_query(query));
    for (const auto& d : found.value()) out.push_back(document_json(d));
    return out;
  };
  // What a store written through commits answers.
  Json writes = Json::array();
  for (const auto& [path, data] : docs) writes.push_back(set(path, data));
  ASSERT_TRUE(commit(writes).ok());
  std::vector<Json> expected;
  for (const auto& q : queries) expected.push_back(results(q));
  // All four u1 reservations carry day (300, 100, 200.5 and the text "300"), so ordering by day
  // finds four.
  ASSERT_EQ(expected[1].size(), 4u);

  // The same documents in the second layout, as that version wrote them.
  close_store();
  auto path = dir_.path / "second.db";
  {
    auto db = db::Database::open(path);
    // The hand-built tables follow the second layout. Collection paths and field names live in
    // lookup tables, each document field gets one blob key made by index_key, and user_version is
    // 2.
    db->exec(
        "CREATE TABLE collections(cid INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE);"
        "CREATE TABLE fields(fid INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
        "CREATE TABLE docs(cid INTEGER NOT NULL, id TEXT NOT NULL, data TEXT NOT NULL, create_us INTEGER NOT NULL,"
        " update_us INTEGER NOT NULL, PRIMARY KEY(cid, id)) WITHOUT ROWID;"
        "CREATE TABLE field_keys(cid INTEGER NOT NULL, fid INTEGER NOT NULL, k BLOB NOT NULL, id TEXT NOT NULL,"
        " PRIMARY KEY(cid, fid, k, id)) WITHOUT ROWID;"
        "PRAGMA user_version = 2;");
    // Create time starts at 1000 and steps by 10 per document, with the update time one above it.
    // So r1 gets 1001 and r4, the fourth document, gets 1031.
    int64_t time = 1000;
    for (const auto& [doc_path, data] : docs) {
      Path p = *parse_document_path(doc_path);
      db->prepare("INSERT OR IGNORE INTO collections(path) VALUES(?1)").bind(1, p.parent()).run();
      auto cid = db->prepare("SELECT cid FROM collections WHERE path=?1");
      cid.bind(1, p.parent());
      ASSERT_TRUE(cid.step());
      db->prepare("INSERT INTO docs VALUES(?1,?2,?3,?4,?5)")
          .bind(1, cid.int64(0)).bind(2, p.id()).bind(3, data.dump()).bind(4, time).bind(5, time + 1).run();
      time += 10;
      for (auto it = data.begin(); it != data.end(); ++it) {
        db->prepare("INSERT OR IGNORE INTO fields(name) VALUES(?1)").bind(1, it.key()).run();
        auto fid = db->prepare("SELECT fid FROM fields WHERE name=?1");
        fid.bind(1, it.key());
        ASSERT_TRUE(fid.step());
        // Every top-level field gets a key row, including maps, arrays and geo points.
        std::string key = index_key(it.value());
        db->prepare("INSERT INTO field_keys VALUES(?1,?2,?3,?4)")
            .bind(1, cid.int64(0)).bind(2, fid.int64(0)).bind_blob(3, key).bind(4, p.id()).run();
      }
    }
  }
  // Opening moves the file from user_version 2 to 3, which is checked below.
  open_store(path);
  for (const auto& [doc_path, data] : docs) EXPECT_EQ(store_->get(*parse_document_path(doc_path)), data) << doc_path;
  // Every query must answer exactly what the store written through commits answered.
  for (size_t i = 0; i < std::size(queries); ++i) EXPECT_EQ(results(queries[i]), expected[i]) << queries[i];
  auto versions = store_->versions(*parse_collection_path("users/u1/reservations"));
  ASSERT_EQ(versions.size(), 4u);
  EXPECT_EQ(versions[0], (std::pair<std::string, int64_t>{"r1", 1001}));
  EXPECT_EQ(versions[3], (std::pair<std::string, int64_t>{"r4", 1031}));
  auto format = db_->prepare("PRAGMA user_version");
  ASSERT_TRUE(format.step());
  EXPECT_EQ(format.int64(0), 3);
  format.run();
  // Neither docs_v2 nor field_keys_v2 may remain after the move.
  auto old_tables = db_->prepare("SELECT count(*) FROM sqlite_master WHERE name IN ('docs_v2','field_keys_v2')");
  ASSERT_TRUE(old_tables.step());
  EXPECT_EQ(old_tables.int64(0), 0);
  old_tables.run();

  // Written to after the move, and opened again: the counts of complex values moved over too.
  ASSERT_TRUE(commit(Json::array({set("users/u1/reservations/r1", {{"day", 300}, {"status", "done"}})})).ok());
  // r1 was just rewritten without pu or tags, which drops its map. A store made again over this
  // database must see that, so ordering by pu finds only r2.
  store_.reset();
  store_ = std::make_unique<DocumentStore>(*db_);
  EXPECT_EQ(ids({{"collection", "users/u1/reservations"}, {"orderBy", {{"field", "pu"}}}}),
            (std::vector<std::string>{"r2"}));
  // day >= 200 finds r3 (200.5) and r1 (300), but not r4, whose day is the text "300".
  EXPECT_EQ(ids({{"collection", "users/u1/reservations"}, {"where", {{{"field", "day"}, {"op", ">="}, {"value", 200}}}}}),
            (std::vector<std::string>{"r3", "r1"}));
}

// Updating a document that does not exist fails with code not-found and does not create it.
TEST_F(StoreTest, UpdateOfMissingDocumentIsNotFound) {
  auto done = commit(Json::array({Json{{"op", "update"}, {"path", "c/missing"}, {"fields", {{"a", 1}}}}}));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().code, "not-found");
}

// Each failing batch first creates c/new and updates c/kept to 2; afterwards neither change may be
// visible.
TEST_F(StoreTest, BatchIsAtomicWhenOneWriteFails) {
  ASSERT_TRUE(commit(Json::array({set("c/kept", {{"v", 1}})})).ok());
  struct Case {
    const char* name;
    Json failing;  // the batch's last write
  };
  // The blob alone is kMaxDocumentBytes characters, so with its quotes and the v field the
  // document goes past the limit.
  const Case cases[] = {
      {"update of a missing document (refused before the transaction)",
       Json{{"op", "update"}, {"path", "c/missing"}, {"fields", {{"v", 3}}}}},
      // Document size is checked while writing rows, after the batch's earlier writes were applied.
      {"document over 1 MiB (refused inside the transaction)",
       set("c/big", {{"v", 2}, {"blob", std::string(kMaxDocumentBytes, 'x')}})},
  };
  for (const auto& c : cases) {
    auto done = commit(Json::array({
        set("c/new", {{"v", 1}}),
        Json{{"op", "update"}, {"path", "c/kept"}, {"fields", {{"v", 2}}}},
        c.failing,
    }));
    ASSERT_FALSE(done.ok()) << c.name;
    EXPECT_FALSE(store_->get(*parse_document_path("c/new"))) << c.name;
    EXPECT_FALSE(store_->get(*parse_document_path("c/big"))) << c.name;
    EXPECT_EQ((*store_->get(*parse_document_path("c/kept")))["v"], 1) << c.name;
    // No document may answer v == 2 either, so the index rows from the rolled-back update are gone
    // as well.
    EXPECT_EQ(ids({{"collection", "c"}, {"where", {{{"field", "v"}, {"op", "=="}, {"value", 2}}}}}).size(), 0u) << c.name;
  }
}

// 500 writes commit. One more write makes the whole batch invalid-argument, and c/500, which only
// that batch adds, stays absent.
TEST_F(StoreTest, BatchesHoldAtMost500Writes) {
  Json writes = Json::array();
  for (int i = 0; i < 500; ++i) writes.push_back(set("c/" + std::to_string(i), {{"i", i}}));
  EXPECT_TRUE(commit(writes).ok());
  writes.push_back(set("c/500", {{"i", 500}}));
  auto refused = commit(writes);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, "invalid-argument");
  EXPECT_FALSE(store_->get(*parse_document_path("c/500")));
}

// Refused here are an empty path, an empty segment, dot segments, a trailing slash and a control
// character.
TEST(Paths, RefuseDotSegmentsAndEmptySegments) {
  for (const char* bad : {"", "a//b", "a/../b", "./a", "users/u/", "a/\x01/b"})
    EXPECT_FALSE(parse_path(bad).ok()) << bad;
  // A single segment names a collection, not a document; a document path alternates collection and
  // id, as the four segments below do.
  EXPECT_FALSE(parse_document_path("users").ok());
  EXPECT_TRUE(parse_document_path("users/u/reservations/r").ok());
}

}  // namespace
}  // namespace tessaro::documents
