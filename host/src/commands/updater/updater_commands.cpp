/*
 * Exposes the updater to the shell as plugin commands. check finds a release, stores it in the
 * HandleTable and answers with its handle number. download, install and download_and_install look
 * that handle up and run on the module's SerialWorker, so updater steps never overlap.
 * resources|close drops a handle, and with it any downloaded package, once no task still holds the
 * update. All command closures share one UpdaterModule through a shared_ptr.
 */
#include "updater_commands.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "serial_worker.h"
#include "shell/commands.h"
#include "update_error.h"
#include "updater.h"

namespace tessaro::updater {
namespace {

using shell::Channel;
using shell::Json;
using shell::Reply;

// One offered update, from `check` until `resources|close`.
struct PendingUpdate {
  Release release;
  std::optional<VerifiedPackage> package;  // set by download, used by install
};

// Maps handle numbers to pending updates under one mutex; numbers increase from 1 with each add.
class HandleTable {
 public:
  std::uint32_t add(std::shared_ptr<PendingUpdate> update) {
    std::lock_guard lock(mutex_);
    handles_[next_] = std::move(update);
    return next_++;
  }
  // Returns a shared owner, so a task keeps its update alive even if the handle is closed
  // meanwhile.
  std::shared_ptr<PendingUpdate> find(std::uint32_t rid) {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(rid);
    return it == handles_.end() ? nullptr : it->second;
  }
  bool remove(std::uint32_t rid) {
    std::lock_guard lock(mutex_);
    return handles_.erase(rid) > 0;
  }

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<PendingUpdate>> handles_;
  std::uint32_t next_ = 1;
};

struct UpdaterModule {
  explicit UpdaterModule(UpdaterSettings settings) : updater(std::move(settings)) {}
  Updater updater;
  HandleTable handles;
  SerialWorker worker;  // destroyed first: no task outlives the members above
};

// Accepts only an unsigned JSON number. A missing, negative or non-numeric rid gives nullopt,
// which callers treat as an unknown update.
std::optional<std::uint32_t> rid_of(const Json& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("rid");
  if (it == args.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint32_t>();
}

DownloadProgress progress_events(const Channel& channel) {
  return {
      [channel](std::optional<std::uint64_t> length) {
        // An unknown content length is sent as JSON null.
        channel.send({{"event", "Started"}, {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
      },
      [channel](std::uint64_t chunk) { channel.send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}}); },
      [channel] { channel.send({{"event", "Finished"}}); },
  };
}

// Runs `work` on the module's thread for the update named in `args`; its
// UpdateError (or any other failure) rejects the call with a message.
void on_worker(const std::shared_ptr<UpdaterModule>& module, const Json& args, Reply reply,
               std::function<void(UpdaterModule&, PendingUpdate&, const Reply&)> work) {
  auto rid = rid_of(args);
  // The lookup happens on the calling thread, so an unknown or closed handle is rejected at once
  // without queuing.
  auto update = rid ? module->handles.find(*rid) : nullptr;
  if (!update) {
    reply.reject("The update is no longer available.");
    return;
  }
  UpdaterModule* m = module.get();
  // The update is captured by shared_ptr and so outlives a close that happens while the task waits
  // or runs.
  m->worker.post([m, update, reply, work = std::move(work)] {
    try {
      work(*m, *update, reply);
    } catch (const UpdateError& e) {
      reply.reject(e.what());
    } catch (const std::exception& e) {
      reply.reject(std::string("The update could not be installed: ") + e.what());
    }
  });
}

void download_into(UpdaterModule& m, PendingUpdate& update, const Reply& reply) {
  // Drops any earlier package first, which deletes its folder before a new one is created; if
  // download throws, package stays empty.
  update.package.reset();
  update.package.emplace(m.updater.download(update.release, progress_events(reply.channel()), &m.worker.cancelled()));
}

void install_from(UpdaterModule& m, PendingUpdate& update) {
  // install needs a successful download on this same handle.
  if (!update.package) throw UpdateError("The update has not been downloaded yet.");
  m.updater.install(*update.package);
  // The package and its folder are discarded after installing, so a second install needs a new
  // download.
  update.package.reset();
}

}  // namespace

void register_updater_commands(shell::CommandRegistry& registry) {
  register_updater_commands(registry, default_updater_settings());
}

void register_updater_commands(shell::CommandRegistry& registry, UpdaterSettings settings) {
  // One module is shared by all five commands; each closure holds a copy of the shared_ptr.
  auto module = std::make_shared<UpdaterModule>(std::move(settings));

  registry.add("plugin:updater|check", [module](const Json&, Reply reply) {
    UpdaterModule* m = module.get();
    m->worker.post([m, reply] {
      try {
        // The worker's cancel flag lets a feed fetch in progress stop when the module is torn
        // down.
        auto release = m->updater.check(&m->worker.cancelled());
        // When there is no newer or installable release, the reply is null and no handle is
        // created.
        if (!release) return reply.resolve(nullptr);
        Json answer = {{"currentVersion", m->updater.settings().running_version},
                       {"version", release->version},
                       {"date", release->pub_date},
                       {"body", release->notes}};
        // A handle is created only when a release is offered.
        answer["rid"] = m->handles.add(std::make_shared<PendingUpdate>(PendingUpdate{std::move(*release), {}}));
        reply.resolve(std::move(answer));
      } catch (const std::exception& e) {
        reply.reject(e.what());
      }
    });
  });

  registry.add("plugin:updater|download", [module](const Json& args, Reply reply) {
    on_worker(module, args, std::move(reply), [](UpdaterModule& m, PendingUpdate& update, const Reply& r) {
      download_into(m, update, r);
      r.resolve(nullptr);
    });
  });

  registry.add("plugin:updater|install", [module](const Json& args, Reply reply) {
    on_worker(module, args, std::move(reply), [](UpdaterModule& m, PendingUpdate& update, const Reply& r) {
      install_from(m, update);
      r.resolve(nullptr);
    });
  });

  registry.add("plugin:updater|download_and_install", [module](const Json& args, Reply reply) {
    on_worker(module, args, std::move(reply), [](UpdaterModule& m, PendingUpdate& update, const Reply& r) {
      download_into(m, update, r);
      // Install runs only if download returned without throwing.
      install_from(m, update);
      r.resolve(nullptr);
    });
  });

  // Handles are the updater's only resources; closing one drops its package.
  registry.add("plugin:resources|close", [module](const Json& args, Reply reply) {
    auto rid = rid_of(args);
    // Removing a handle drops only the table's reference; a task already holding the update keeps
    // it until it finishes.
    if (!rid || !module->handles.remove(*rid)) return reply.reject("No such resource.");
    reply.resolve(nullptr);
  });
}

}  // namespace tessaro::updater
