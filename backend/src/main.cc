// tessaro-backend: the local backend of Tessaro Company (see docs/local-backend.md).
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/backend.h"
#include "app/user_command.h"
#include "seed/seed.h"
#include "commercial/applications.h"

namespace {

const char* kUsage =
    "usage: tessaro-backend [--data DIR] [--port N] [--seed] [--seed-reservations N] [--console DIR]\n"
    "                       [--log-level info|debug] [--test-hooks]\n"
    "       tessaro-backend user --data DIR --email E [--role R] [--verified true|false] [--name N] [--claims JSON]\n"
    "       tessaro-backend commercial-review --data DIR --email COMPANY (--application ID | --profile ID) [--status S]\n"
    "           [--notes TEXT] [--payment-status S] [--tlc-enabled true|false] [--clear-documents true]\n";

struct Options {
  // The data folder defaults to the backend's default directory unless --data is given.
  std::filesystem::path data = tessaro::app::default_data_dir();
  int port = 47800;
  bool seed = false;
  std::optional<std::filesystem::path> console;
  bool debug = false;
  bool test_hooks = false;
  std::optional<long long> seed_reservations;  // fill the demo company up to N reservations
};

// The whole text must be a number from 0 to 10000000: "12x" fails on the characters left unused,
// and "abc" makes stoll throw, which is caught.
std::optional<long long> parse_count(const std::string& v) {
  try {
    size_t used = 0;
    long long n = std::stoll(v, &used);
    if (used != v.size() || n < 0 || n > 10000000) return std::nullopt;
    return n;
  } catch (...) {
    return std::nullopt;
  }
}

bool parse(const std::vector<std::string>& args, Options& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Each call consumes the next argument by advancing i, so a flag's value is never read as a
    // flag.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (flag == "--seed") {
      o.seed = true;
    } else if (flag == "--test-hooks") {
      o.test_hooks = true;
    } else if (flag == "--data" || flag == "--port" || flag == "--console" || flag == "--log-level" ||
               flag == "--seed-reservations") {
      auto v = value();
      if (!v) {
        std::cerr << "tessaro-backend: " << flag << " needs a value\n";
        return false;
      }
      if (flag == "--data") o.data = *v;
      if (flag == "--console") o.console = *v;
      if (flag == "--seed-reservations") {
        o.seed_reservations = parse_count(*v);
        if (!o.seed_reservations) return false;
        // --seed-reservations also switches seeding on, so --seed is not needed with it.
        o.seed = true;
      }
      if (flag == "--log-level") {
        // Any level other than info or debug fails with no message of its own; main then prints
        // the usage.
        if (*v != "info" && *v != "debug") return false;
        o.debug = *v == "debug";
      }
      if (flag == "--port") {
        try {
          size_t used = 0;
          o.port = std::stoi(*v, &used);
          // Port 0 passes the check; the port actually bound is read back from the server after it
          // starts.
          if (used != v->size() || o.port < 0 || o.port > 65535) return false;
        } catch (...) {
          return false;
        }
      }
    } else {
      std::cerr << "tessaro-backend: unknown option " << flag << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Subcommands are recognised only as the first argument, and everything after them goes to the
  // subcommand.
  if (!args.empty() && args[0] == "user")
    return tessaro::app::run_user_command({args.begin() + 1, args.end()}, std::cin, std::cout, std::cerr);
  if (!args.empty() && args[0] == "commercial-review")
    return tessaro::commercial::run_review_command({args.begin() + 1, args.end()}, std::cout, std::cerr);
  // --help and -h count only as the first argument; anywhere else they are unknown options, which
  // print the usage and exit with 2.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  Options o;
  if (!parse(args, o)) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    // A console folder that does not exist stops startup with exit code 1 before the backend is
    // built.
    if (o.console && !std::filesystem::is_directory(*o.console)) {
      std::cerr << "tessaro-backend: console folder " << o.console->string() << " does not exist\n";
      return 1;
    }
    tessaro::app::BackendConfig config;
    config.data_dir = o.data;
    config.console_dir = o.console;
    config.debug_log = o.debug;
    config.exclusive = true;
    config.test_hooks = o.test_hooks;
    tessaro::app::Backend backend(std::move(config));
    if (o.seed) {
      tessaro::seed::SeedOptions seed;
      // Non-empty environment values replace the demo admin e-mail and password.
      if (const char* email = std::getenv("TESSARO_DEMO_EMAIL"); email && *email) seed.admin_email = email;
      if (const char* password = std::getenv("TESSARO_DEMO_PASSWORD"); password && *password) seed.password = password;
      auto result = tessaro::seed::seed_demo(backend, seed);
      if (result.created) std::cerr << "tessaro-backend: seeded the demo company in " << o.data.string() << "\n";
      // A generated password goes to stdout once, and only when seeding reports that it created
      // one.
      if (result.generated_password)
        std::cout << "tessaro-backend demo company: sign in with " << seed.admin_email << " / "
                  << *result.generated_password << " (shown once)\n";
      if (o.seed_reservations) {
        auto added = tessaro::seed::fill_reservations(backend, result.admin_uid, seed.admin_email, *o.seed_reservations);
        if (added > 0) std::cerr << "tessaro-backend: added " << added << " generated reservations\n";
      }
    }
    // The server listens only on the loopback address.
    tessaro::http::Server server(backend.handlers(), "127.0.0.1", static_cast<uint16_t>(o.port));
    // The backend learns the port that was really bound, which matters when --port 0 was given.
    backend.set_port(server.port());
    std::cout << "tessaro-backend listening on http://127.0.0.1:" << server.port() << std::endl;
    server.run(4, /*stop_on_signals=*/true);
    std::cerr << "tessaro-backend: stopped\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tessaro-backend: " << e.what() << "\n";
    return 1;
  }
}
