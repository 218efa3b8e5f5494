// The data folder across processes: crashes mid-upload and mid-seed, one serving backend per folder
// beside the `user` sub-command, and the database's file modes. These run the real program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "backend_process.h"
#include "common/text.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

#ifdef TESSARO_TEST_HOOKS
// Crash points exist only in builds with TESSARO_TEST_HOOKS. The two tests that need them skip
// themselves otherwise.
constexpr bool kCrashPoints = true;
#else
constexpr bool kCrashPoints = false;
#endif

// Posts JSON straight to a port, adding a bearer token only when one is given. It is used against
// child processes, which have no TestServer.
HttpResult post_json(uint16_t port, const std::string& target, const Json& body, const std::string& token = "") {
  std::map<std::string, std::string> headers{{"Content-Type", "application/json"}};
  if (!token.empty()) headers["Authorization"] = "Bearer " + token;
  return http_call(port, "POST", target, body.dump(), headers);
}

// Returns the parsed reply even on failure, so callers check for idToken themselves.
Json sign_in(uint16_t port, const std::string& email, const std::string& password = kPassword) {
  return post_json(port, "/auth/v1/sign-in", Json{{"email", email}, {"password", password}}).json();
}

TEST(DataFolder, UploadResumedAfterACrashBetweenWritingAndRecordingAChunkIsExact) {
  if (!kCrashPoints) GTEST_SKIP() << "needs a build with TESSARO_TEST_HOOKS";
  TempDir dir;
  auto data = dir.path / "data";
  // The user sub-command reads the password from standard input, ended by a newline. It must exit
  // with 0 before any server starts.
  auto made = run_backend_program({"user", "--data", data.string(), "--email", "me@example.com"},
                                  std::string(kPassword) + "\n");
  ASSERT_EQ(made.exit_code, 0) << made.err;

  // 3 * 65536 - 100 bytes makes three chunks of 65536, 65536 and 65436 bytes.
  constexpr size_t kChunk = 64 * 1024;
  std::string content(3 * kChunk - 100, '\0');
  // The i / 977 term shifts the pattern along the data, so chunks at different offsets hold
  // different bytes and a misplaced chunk would show.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
  // substr stops at the end of content, so chunk(2) is the short one.
  auto chunk = [&](size_t n) { return content.substr(n * kChunk, kChunk); };
  std::string token, id, path;
  // Each PUT states its byte offset, which is n times the chunk size.
  auto put = [&](uint16_t port, size_t n) {
    return http_call(port, "PUT", "/storage/v1/uploads/" + id + "?offset=" + std::to_string(n * kChunk), chunk(n),
                     {{"Authorization", "Bearer " + token}, {"Content-Type", "application/octet-stream"}});
  };
  {
    // Dies on the second chunk, after its bytes are in the part file and before they are recorded.
    BackendProcess backend(data, {}, {{"TESSARO_FAULT", "upload-chunk-written:2"}});
    ASSERT_NE(backend.port(), 0) << backend.errors();
    Json session = sign_in(backend.port(), "me@example.com");
    token = session["idToken"];
    path = "users/" + session["user"]["uid"].get<std::string>() + "/docs-library/report.bin";
    auto started = post_json(backend.port(), "/storage/v1/uploads",
                             Json{{"path", path}, {"contentType", "application/octet-stream"}, {"size", content.size()}},
                             token);
    ASSERT_EQ(started.status, 200) << started.body;
    id = started.json()["uploadId"];
    ASSERT_EQ(put(backend.port(), 0).json()["received"], kChunk);
    EXPECT_EQ(put(backend.port(), 1).status, 0);  // no answer: the process is gone
    EXPECT_EQ(backend.wait().signal, SIGKILL);
  }
  // A fresh process on the same folder. The token issued by the dead process is still accepted
  // here.
  BackendProcess backend(data);
  ASSERT_NE(backend.port(), 0) << backend.errors();
  auto status = http_call(backend.port(), "GET", "/storage/v1/uploads/" + id, "", {{"Authorization", "Bearer " + token}});
  // Only the first chunk is reported, even though the second chunk's bytes reached the part file.
  // The upload therefore resumes by sending chunk 1 again at offset 65536.
  ASSERT_EQ(status.json()["received"], kChunk) << status.body;
  ASSERT_EQ(put(backend.port(), 1).json()["received"], 2 * kChunk);
  auto done = put(backend.port(), 2);
  ASSERT_EQ(done.status, 200) << done.body;
  ASSERT_EQ(done.json()["size"], content.size());
  auto download = http_call(backend.port(), "GET",
                            "/storage/v1/o/" + text::percent_encode(path) +
                                "?alt=media&token=" + done.json()["downloadToken"].get<std::string>());
  ASSERT_EQ(download.body.size(), content.size());
  // Compared with == so that a failure does not print both strings of about 196 KB.
  EXPECT_TRUE(download.body == content) << "the resumed object differs from what was sent";
}

TEST(DataFolder, SeedCutShortIsCompletedByTheNextRun) {
  if (!kCrashPoints) GTEST_SKIP() << "needs a build with TESSARO_TEST_HOOKS";
  TempDir dir;
  auto data = dir.path / "data";
  std::map<std::string, std::string> env{{"TESSARO_DEMO_PASSWORD", kPassword}};
  {
    // Only this copy carries TESSARO_FAULT, and the child environment never inherits one, so the
    // second run starts without the fault.
    auto crashing = env;
    crashing["TESSARO_FAULT"] = "seed-midway";
    BackendProcess cut_short(data, {"--seed"}, crashing);
    // Port 0, because the process dies before it starts listening.
    EXPECT_EQ(cut_short.port(), 0);
    EXPECT_EQ(cut_short.wait().signal, SIGKILL);
  }
  // The second run, with the same --seed flag, finishes the seed and logs the line checked next.
  BackendProcess backend(data, {"--seed"}, env);
  ASSERT_NE(backend.port(), 0) << backend.errors();
  EXPECT_NE(backend.errors().find("seeded the demo company"), std::string::npos) << backend.errors();
  Json admin = sign_in(backend.port(), "admin@demo.tessaro.test");
  ASSERT_TRUE(admin.contains("idToken")) << admin;
  std::string uid = admin["user"]["uid"];
  auto profile = http_call(backend.port(), "GET", "/db/v1/documents/users/" + uid + "/company-profiles/cp-new-york",
                           "", {{"Authorization", "Bearer " + admin["idToken"].get<std::string>()}});
  EXPECT_TRUE(profile.json()["exists"].get<bool>()) << profile.body;
  Json driver = sign_in(backend.port(), "driver@demo.tessaro.test");
  // The driver's token names the admin's uid as ownerUid, which shows the completed seed linked
  // the driver to the demo company.
  Json claims = Json::parse(*text::base64url_decode(text::split(driver["idToken"].get<std::string>(), '.')[1]));
  EXPECT_EQ(claims["ownerUid"], uid);
}

TEST(DataFolder, OneServingBackendPerFolderAndTheUserCommandBesideIt) {
  TempDir dir;
  auto data = dir.path / "data";
  {
    BackendProcess first(data);
    ASSERT_NE(first.port(), 0) << first.errors();

    BackendProcess second(data);
    // The second process on the same folder never listens. It exits with code 1 and the message
    // checked below.
    ASSERT_EQ(second.port(), 0) << "a second backend serves the same folder";
    ProgramResult refused = second.wait();
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("in use by another tessaro-backend"), std::string::npos) << refused.err;

    // The user command runs while the first server holds the folder, and the new account can sign
    // in on that running server at once.
    auto made = run_backend_program({"user", "--data", data.string(), "--email", "late@example.com", "--role", "driver"},
                                    "late-password\n");
    ASSERT_EQ(made.exit_code, 0) << made.err;
    Json session = sign_in(first.port(), "late@example.com", "late-password");
    ASSERT_TRUE(session.contains("idToken")) << session;
    auto doc = http_call(first.port(), "GET", "/db/v1/documents/users/" + session["user"]["uid"].get<std::string>(),
                         "", {{"Authorization", "Bearer " + session["idToken"].get<std::string>()}});
    EXPECT_EQ(doc.json()["data"]["role"], "driver") << doc.body;
  }
  // The first one was killed: the system dropped its lock with it.
  BackendProcess next(data);
  EXPECT_NE(next.port(), 0) << next.errors();
}

TEST(DataFolder, DatabaseFilesAreForTheUserOnly) {
  // Returns only the permission bits, or -1 when the file is missing.
  auto mode_of = [](const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  TempDir dir;
  // A database left readable by an older version is narrowed too.
  auto old_data = dir.path / "old";
  std::filesystem::create_directories(old_data);
  { std::ofstream(old_data / "tessaro.db"); }
  std::filesystem::permissions(old_data / "tessaro.db", std::filesystem::perms(0644));
  for (const auto& data : {dir.path / "new", old_data}) {
    mode_t before = ::umask(0);  // not the umask's doing
    {
      app::BackendConfig config;
      config.data_dir = data;
      config.session_check_ms = 0;
      app::Backend backend(std::move(config));
      ::umask(before);
      documents::Write w;
      w.kind = documents::Write::Kind::Set;
      w.path.segments = {"statuses", "s1"};
      w.data = Json{{"name", "x"}};
      // A commit is made so that the three files checked next are in place.
      ASSERT_TRUE(backend.documents().commit({w}).ok());
      // Each file must have mode 0600: read and write for its owner only.
      for (const char* name : {"tessaro.db", "tessaro.db-wal", "tessaro.db-shm"})
        EXPECT_EQ(mode_of(data / name), 0600) << data / name;
    }
    ::umask(before);
  }
}

}  // namespace
}  // namespace tessaro::testing
