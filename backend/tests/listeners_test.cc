// Live listeners: first snapshot complete, then deltas in commit order, never a snapshot for nothing.
#include <gtest/gtest.h>

#include <random>

#include "documents/listeners.h"
#include "test_support.h"

namespace tessaro::documents {
namespace {

// SetUp builds the database, then a store on it, then a hub on the store. The members are declared
// in that order, so teardown destroys the hub first and the temporary directory last.
class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = db::Database::open(dir_.path / "t.db");
    store_ = std::make_unique<DocumentStore>(*db_);
    hub_ = std::make_unique<ListenerHub>(*store_);
  }

  // Each call is one commit, and so one point at which listeners may be told of a change; a
  // refused parse or commit stops the test.
  void write(const Json& writes) {
    auto parsed = parse_writes(Json{{"writes", writes}});
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    auto done = store_->commit(*parsed);
    ASSERT_TRUE(done.ok()) << done.error().message;
  }
  static Json set(const std::string& path, Json data) {
    return Json{{"op", "set"}, {"path", path}, {"data", std::move(data)}};
  }
  static Json del(const std::string& path) { return Json{{"op", "delete"}, {"path", path}}; }

  // Registers a query-only target with id 1. The sink appends each message to the caller's vector,
  // which must outlive the listener, and the returned handle is what remove takes.
  ListenerHub::Handle listen_query(const Json& query, std::vector<Json>& inbox) {
    return hub_->add({std::nullopt, parse_query(query).value()}, 1, [&inbox](Json m) { inbox.push_back(std::move(m)); });
  }

  // Turns each change into "type id old->new", where -1 stands for no position, so "added a -1->0"
  // means a entered the result first.
  static std::vector<std::string> change_summary(const Json& snapshot) {
    std::vector<std::string> out;
    for (const Json& c : snapshot["changes"])
      out.push_back(c["type"].get<std::string>() + " " + c["doc"]["id"].get<std::string>() + " " +
                    std::to_string(c["oldIndex"].get<int>()) + "->" + std::to_string(c["newIndex"].get<int>()));
    return out;
  }

  testing::TempDir dir_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<DocumentStore> store_;
  std::unique_ptr<ListenerHub> hub_;
};

TEST_F(ListenerTest, DocumentListenerSendsEachChangeOnce) {
  std::vector<Json> inbox;
  // The first message arrives during add itself, before any commit, and echoes the id 7 given
  // here.
  hub_->add({parse_document_path("c/a").value(), std::nullopt}, 7, [&](Json m) { inbox.push_back(std::move(m)); });
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_FALSE(inbox[0]["document"]["exists"].get<bool>());
  EXPECT_EQ(inbox[0]["id"], 7);

  write(Json::array({set("c/a", {{"v", 1}})}));
  write(Json::array({set("c/b", {{"v", 1}})}));  // another document: nothing
  write(Json::array({set("c/a", {{"v", 1}})}));  // same data: nothing
  write(Json::array({set("c/a", {{"v", 2}})}));
  write(Json::array({del("c/a")}));
  // Five commits produce only three messages: the write to the other document and the write of
  // unchanged data send nothing.
  ASSERT_EQ(inbox.size(), 4u);
  EXPECT_EQ(inbox[1]["document"]["data"]["v"], 1);
  EXPECT_EQ(inbox[2]["document"]["data"]["v"], 2);
  EXPECT_FALSE(inbox[3]["document"]["exists"].get<bool>());
}

TEST_F(ListenerTest, QueryListenerSendsDeltasWithIndexes) {
  // x matches no query here, since its day of 99 fails the day < 50 filter.
  write(Json::array({set("r/a", {{"day", 10}}), set("r/b", {{"day", 20}}), set("r/c", {{"day", 30}}),
                     set("r/x", {{"day", 99}, {"hidden", true}})}));
  std::vector<Json> inbox;
  listen_query({{"collection", "r"}, {"where", {{{"field", "day"}, {"op", "<"}, {"value", 50}}}},
                {"orderBy", {{"field", "day"}}}},
               inbox);
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_TRUE(inbox[0]["initial"].get<bool>());
  // The initial message is marked initial and adds each match in order by day.
  EXPECT_EQ(change_summary(inbox[0]), (std::vector<std::string>{"added a -1->0", "added b -1->1", "added c -1->2"}));

  write(Json::array({set("r/a", {{"day", 25}})}));  // moves between b and c
  write(Json::array({set("r/x", {{"day", 98}, {"hidden", true}})}));  // outside the result: no snapshot
  write(Json::array({set("other/a", {{"day", 1}})}));                 // another collection: no snapshot
  write(Json::array({del("r/b"), set("r/d", {{"day", 5}})}));         // one commit, one snapshot
  write(Json::array({set("r/c", {{"day", 60}})}));                    // leaves the result

  // Five commits produce three messages, because two of them touched nothing in the result.
  ASSERT_EQ(inbox.size(), 4u);
  EXPECT_FALSE(inbox[1]["initial"].get<bool>());
  EXPECT_EQ(change_summary(inbox[1]), (std::vector<std::string>{"modified a 0->1"}));
  // b sat at index 0 after a moved behind it; d, with day 5, enters at the front, and both changes
  // ride in one message for their one commit.
  EXPECT_EQ(change_summary(inbox[2]), (std::vector<std::string>{"removed b 0->-1", "added d -1->0"}));
  // The list was then d, a, c, so c leaves from index 2.
  EXPECT_EQ(change_summary(inbox[3]), (std::vector<std::string>{"removed c 2->-1"}));
}

TEST_F(ListenerTest, LimitQueryPullsInTheNextDocumentOnRemoval) {
  // A limit of 2 keeps a and b, while c waits just past the limit.
  write(Json::array({set("r/a", {{"day", 1}}), set("r/b", {{"day", 2}}), set("r/c", {{"day", 3}})}));
  std::vector<Json> inbox;
  listen_query({{"collection", "r"}, {"orderBy", {{"field", "day"}}}, {"limit", 2}}, inbox);
  write(Json::array({del("r/a")}));
  ASSERT_EQ(inbox.size(), 2u);
  // Removing a frees a slot, so c, next by day, is added at index 1 in the same message.
  EXPECT_EQ(change_summary(inbox[1]), (std::vector<std::string>{"removed a 0->-1", "added c -1->1"}));
  write(Json::array({set("r/z", {{"day", 50}})}));  // beyond the limit: nothing
  EXPECT_EQ(inbox.size(), 2u);
}

// Replaying every delta must always give the same list as asking the store afresh.
TEST_F(ListenerTest, ReplayedDeltasMatchAFreshQueryAcrossRandomCommits) {
  // Runs once without a limit and once with a limit of 5, ordered by v descending with v >= 10, so
  // documents enter and leave the result both by the filter and by the limit.
  for (bool limited : {false, true}) {
    Json query{{"collection", "p"}, {"where", {{{"field", "v"}, {"op", ">="}, {"value", 10}}}},
               {"orderBy", {{"field", "v"}, {"direction", "desc"}}}};
    if (limited) query["limit"] = 5;
    std::vector<Json> inbox;
    auto handle = listen_query(query, inbox);
    std::vector<Json> replayed;
    size_t seen = 0;
    // Fixed seeds make each round's sequence of commits the same on every run.
    std::mt19937 rng(limited ? 7 : 11);
    for (int step = 0; step < 150; ++step) {
      Json writes = Json::array();
      // Each commit holds 1 to 3 writes over 12 document ids. On average one write in five is a
      // delete, and the rest set values from 0 to 29, so about a third of them fall outside the
      // filter.
      int n = 1 + static_cast<int>(rng() % 3);
      for (int i = 0; i < n; ++i) {
        std::string path = "p/d" + std::to_string(rng() % 12);
        if (rng() % 5 == 0) writes.push_back(del(path));
        else writes.push_back(set(path, {{"v", static_cast<int>(rng() % 30)}}));
      }
      write(writes);
      // seen counts the messages already replayed, so each is applied once; the initial message is
      // applied on the first step.
      for (; seen < inbox.size(); ++seen) apply_changes(replayed, inbox[seen]["changes"]);
      auto current = store_->query(parse_query(query).value());
      Json fresh = Json::array();
      for (const auto& d : current.value()) fresh.push_back(document_json(d));
      // The replayed list, compared as JSON documents, must equal the store's answer after every
      // step.
      ASSERT_EQ(Json(replayed), fresh) << "step " << step << (limited ? " (limited)" : "");
    }
    // Removing the listener before clearing the twelve documents keeps those deletes out of its
    // inbox, and the next round starts from an empty collection.
    hub_->remove(handle);
    write(Json::array({del("p/d0"), del("p/d1"), del("p/d2"), del("p/d3"), del("p/d4"), del("p/d5"), del("p/d6"),
                       del("p/d7"), del("p/d8"), del("p/d9"), del("p/d10"), del("p/d11")}));
  }
}

// Listeners of one target share its delta, yet each message carries its own id, in the order the
// listeners were added, as the same bytes the whole message serialised at once would be; one
// listener leaving does not end the others, and a target left by all starts afresh.
TEST_F(ListenerTest, ListenersOfOneTargetEachGetTheirOwnMessages) {
  write(Json::array({set("r/a", {{"day", 1}}), set("r/b", {{"day", 2}})}));
  Json query{{"collection", "r"}, {"orderBy", {{"field", "day"}}}};
  std::vector<std::string> texts;
  auto sink = [&texts](std::string m) { texts.push_back(std::move(m)); };
  // add_text hands the sink the serialised message. Two query listeners share one target, and a
  // document listener on r/a is added between them.
  auto first = hub_->add_text({std::nullopt, parse_query(query).value()}, 1, sink);
  hub_->add_text({parse_document_path("r/a").value(), std::nullopt}, "doc", sink);
  auto third = hub_->add_text({std::nullopt, parse_query(query).value()}, "three", sink);
  // Drops the three initial messages, so only those from the next commit are counted.
  texts.clear();

  write(Json::array({set("r/a", {{"day", 3}})}));
  // One commit touching a is reported to all three listeners, in the order they were added.
  ASSERT_EQ(texts.size(), 3u);
  std::vector<Json> messages;
  for (const auto& t : texts) {
    messages.push_back(parse_json(t));
    // Each text equals its parsed message serialised again, so the shared part spliced into each
    // listener's message is byte for byte what serialising the whole message would give.
    EXPECT_EQ(t, to_text(messages.back()));
  }
  EXPECT_EQ(messages[0]["id"], 1);
  EXPECT_EQ(messages[1]["id"], "doc");
  EXPECT_EQ(messages[2]["id"], "three");
  EXPECT_EQ(messages[1]["document"]["data"]["day"], 3);
  EXPECT_EQ(change_summary(messages[0]), (std::vector<std::string>{"modified a 0->1"}));
  // Both query listeners get the same changes, differing only in their id.
  EXPECT_EQ(messages[0]["changes"], messages[2]["changes"]);

  // After the first listener leaves, the target keeps serving the third.
  hub_->remove(first);
  texts.clear();
  write(Json::array({del("r/b")}));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(parse_json(texts[0])["id"], "three");
  EXPECT_EQ(change_summary(parse_json(texts[0])), (std::vector<std::string>{"removed b 0->-1"}));

  // With the third gone, no one listens on the query, so the next commit is seen by no query
  // listener.
  hub_->remove(third);
  write(Json::array({set("r/c", {{"day", 0}})}));
  std::vector<Json> inbox;
  listen_query(query, inbox);
  ASSERT_EQ(inbox.size(), 1u);
  // A new listener starts from the store: c with day 0 first, then a with day 3, while b, deleted
  // earlier, is absent.
  EXPECT_EQ(change_summary(inbox[0]), (std::vector<std::string>{"added c -1->0", "added a -1->1"}));
}

// A write that no commit of this store reported (another process's) leaves earlier listeners with
// what they were told, but a listener added after it starts from what the store holds.
TEST_F(ListenerTest, AListenerAddedAfterAnUnreportedWriteStartsFromTheStore) {
  write(Json::array({set("r/a", {{"day", 1}})}));
  Json query{{"collection", "r"}, {"orderBy", {{"field", "day"}}}};
  std::vector<Json> before, after, doc_before, doc_after;
  // before and doc_before are registered while r/b does not yet exist.
  listen_query(query, before);
  auto sink = [](std::vector<Json>& inbox) { return [&inbox](Json m) { inbox.push_back(std::move(m)); }; };
  hub_->add({parse_document_path("r/b").value(), std::nullopt}, 1, sink(doc_before));

  DocumentStore other(*db_);  // not observed by the hub
  auto writes = parse_writes(Json{{"writes", Json::array({set("r/b", {{"day", 2}})})}});
  // The commit goes through a second store on the same database, so the hub sends nothing about
  // r/b.
  ASSERT_TRUE(other.commit(writes.value()).ok());

  listen_query(query, after);
  hub_->add({parse_document_path("r/b").value(), std::nullopt}, 1, sink(doc_after));
  // A listener added after the unreported write reads the store and so sees b.
  EXPECT_EQ(change_summary(after[0]), (std::vector<std::string>{"added a -1->0", "added b -1->1"}));
  EXPECT_TRUE(doc_after[0]["document"]["exists"].get<bool>());
  // The earlier document listener got no message for b and still holds its initial absent state.
  EXPECT_FALSE(doc_before[0]["document"]["exists"].get<bool>());

  write(Json::array({set("r/c", {{"day", 3}}), set("r/b", {{"day", 4}})}));
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(after.size(), 2u);
  // The earlier listener never knew b, so b now arrives as added rather than modified; c, with day
  // 3, sits between a and b.
  EXPECT_EQ(change_summary(before[1]), (std::vector<std::string>{"added c -1->1", "added b -1->2"}));
  // The later listener already had b at index 1 and sees it move to 2 once c is added before it.
  EXPECT_EQ(change_summary(after[1]), (std::vector<std::string>{"added c -1->2", "modified b 1->2"}));
  ASSERT_EQ(doc_after.size(), 2u);
  EXPECT_EQ(doc_after[1]["document"]["data"]["day"], 4);
  // The earlier document listener receives its second message now, because b changed through the
  // observed store.
  ASSERT_EQ(doc_before.size(), 2u);
}

}  // namespace
}  // namespace tessaro::documents
