/*
 * Tests the command bridge pieces. A Reply delivers at most one answer, drops the events that
 * follow it and rejects the call if destroyed unanswered. Bridge::dispatch checks the calling
 * page's origin and the window's permissions before any registered handler runs. Outbox queues
 * messages by page and hands out a page's batch as one JSON array.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/bridge.h"
#include "shell/commands.h"
#include "shell/permissions.h"

namespace {

using namespace tessaro::shell;

struct Recorder {
  std::vector<std::string> log;
  // The answer and event callbacks append readable lines to log; the third member of the
  // CallTarget is left empty.
  CallTarget target() {
    return {[this](bool ok, Json value) { log.push_back((ok ? "ok " : "err ") + value.dump()); },
            [this](Json message) { log.push_back("event " + message.dump()); },
            {}};
  }
};

TEST(Reply, FirstAnswerWinsAndEventsAfterItAreDropped) {
  Recorder recorder;
  {
    Reply reply(recorder.target());
    Channel channel = reply.channel();
    channel.send(Json{{"event", "Started"}});
    channel.send(Json{{"event", "Progress"}, {"chunkLength", 10}});
    // resolve is the first answer, so the reject after it and the later event leave no trace in
    // the log.
    reply.resolve("done");
    reply.reject("late");
    channel.send("late event");
  }
  // Object keys come out sorted, which is why chunkLength is printed before event.
  EXPECT_EQ(recorder.log, (std::vector<std::string>{R"(event {"event":"Started"})",
                                                     R"(event {"chunkLength":10,"event":"Progress"})", R"(ok "done")"}));
}

TEST(Reply, AReplyDroppedWithoutAnswerRejectsTheCall) {
  Recorder recorder;
  { Reply reply(recorder.target()); }
  EXPECT_EQ(recorder.log, (std::vector<std::string>{R"(err "The command ended without an answer.")"}));
}

class BridgeDispatch : public ::testing::Test {
 protected:
  BridgeDispatch() {
    registry_.add("plugin:app|version", [this](const Json&, Reply reply) {
      ++handled_;
      reply.resolve("0.1.12");
    });
    registry_.add("plugin:window|set_size", [this](const Json&, Reply reply) {
      ++handled_;
      reply.resolve(nullptr);
    });
  }
  std::string call(const char* page, const char* command) {
    Recorder recorder;
    bridge_.dispatch(page, command, Json::object(), Reply(recorder.target()));
    return recorder.log.empty() ? "" : recorder.log.back();
  }

  CommandRegistry registry_;
  // The bridge uses the main window's permission set, which does not permit plugin:window|set_size
  // even though a handler is registered for it.
  Bridge bridge_{"tessaro://localhost", resolve_permissions(main_window_permission_identifiers()), registry_};
  int handled_ = 0;
};

TEST_F(BridgeDispatch, RefusalsNeverReachAHandler) {
  EXPECT_EQ(call("tessaro://localhost/index.html", "plugin:app|version"), R"(ok "0.1.12")");
  EXPECT_EQ(handled_, 1);
  EXPECT_EQ(call("tessaro://localhost/index.html", "plugin:window|set_size"),
            R"(err "Command plugin:window|set_size is not permitted for the window main.")");
  EXPECT_EQ(call("https://js.stripe.com/v3/", "plugin:app|version"),
            R"(err "Commands are accepted only from the application's own pages.")");
  // handled_ is still 1, so neither the permission refusal nor the origin refusal reached a
  // handler.
  EXPECT_EQ(handled_, 1);
  // A command with no registered handler gets its own not-available error.
  EXPECT_EQ(call("tessaro://localhost/index.html", "plugin:tray|new"),
            R"(err "Command plugin:tray|new is not available in this host.")");
}

TEST(Outbox, DeliversInOrderToItsOwnPageOnly) {
  Outbox outbox;
  outbox.push("old", Json{{"id", 1}});
  outbox.push("new", Json{{"id", 1}, {"event", 1}});
  // take returns both of new's messages as one array in push order; the 0xFF byte comes out as
  // U+FFFD, the bytes EF BF BD.
  outbox.push("new", Json{{"id", 1}, {"ok", true}, {"value", std::string("/tmp/\xff.csv")}});
  EXPECT_TRUE(outbox.has("new"));
  EXPECT_EQ(outbox.take("new"), "[{\"event\":1,\"id\":1},{\"id\":1,\"ok\":true,\"value\":\"/tmp/\xEF\xBF\xBD.csv\"}]");
  // The message pushed for old is neither held for it after the take nor included in new's batch.
  EXPECT_FALSE(outbox.has("old"));
}

}  // namespace
