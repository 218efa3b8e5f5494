/*
 * Creates or updates one account from command-line flags and a password line, then writes a
 * matching users/{uid} document for it. The flags fill an AccountChange, and the role and operator
 * options are folded into its claims. A Backend is then opened on the data folder to upsert the
 * account and commit the document. The exit code is 0 on success, 2 on bad usage and 1 when the
 * backend or a write fails.
 */
#include "app/user_command.h"

#include <cstdlib>
#include <iostream>

#include "app/backend.h"
#include "common/text.h"
#include "documents/writes.h"
#include "platform/crypto.h"

namespace tessaro::app {

// Uses XDG_DATA_HOME only when it is set and non-empty; otherwise it uses HOME/.local/share, or
// the current folder when HOME is unset.
std::filesystem::path default_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "tessaro-company" / "local-backend";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : ".") / ".local" / "share" / "tessaro-company" / "local-backend";
}

int run_user_command(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  const char* usage =
      "usage: tessaro-backend user --data DIR --email E [--role R] [--verified true|false] [--name N]"
      " [--claims JSON] [--operator true|false]\n(the password is read from standard input, one line)\n";
  std::filesystem::path data = default_data_dir();
  auth::AuthService::AccountChange change;
  std::optional<std::string> role;
  std::optional<bool> operator_claim;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Every flag takes a value, so a trailing flag fails here even if it is unknown; for example,
    // args {"--email"} alone returns 2.
    if (i + 1 >= args.size()) {
      err << "tessaro-backend user: " << flag << " needs a value\n" << usage;
      return 2;
    }
    const std::string& value = args[++i];
    if (flag == "--data") {
      data = value;
    } else if (flag == "--email") {
      change.email = value;
    } else if (flag == "--role") {
      role = value;
    } else if (flag == "--verified") {
      if (value != "true" && value != "false") {
        err << "tessaro-backend user: --verified is true or false\n";
        return 2;
      }
      change.email_verified = value == "true";
    } else if (flag == "--operator") {
      // The operator account's rights (admin/... endpoints); only this command and the seed grant them.
      if (value != "true" && value != "false") {
        err << "tessaro-backend user: --operator is true or false\n";
        return 2;
      }
      operator_claim = value == "true";
    } else if (flag == "--name") {
      change.display_name = value;
    } else if (flag == "--claims") {
      Json claims = parse_json(value);
      if (!claims.is_object()) {
        err << "tessaro-backend user: --claims must be a JSON object\n";
        return 2;
      }
      change.claims = claims;
    } else {
      err << "tessaro-backend user: unknown option " << flag << "\n" << usage;
      return 2;
    }
  }
  // Email is the only required flag; without it the usage text is printed and 2 is returned before
  // any input is read.
  if (change.email.empty()) {
    err << usage;
    return 2;
  }
  std::string password;
  std::getline(in, password);
  // A trailing carriage return is dropped so that CRLF input gives the same password; an empty
  // line leaves change.password unset.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (!password.empty()) change.password = password;
  // --operator false writes null into the operator claim rather than false.
  if (operator_claim) change.claims["operator"] = *operator_claim ? Json(true) : Json(nullptr);
  if (role) {
    change.claims["activeRole"] = *role;
    change.claims["role"] = *role;
    // roles is filled only when --claims did not already supply it; for example, --role R alone
    // gives roles [{"slug": "R"}].
    if (!change.claims.contains("roles")) change.claims["roles"] = Json::array({Json{{"slug", *role}}});
  }
  try {
    // Without the folder lock, so that it works beside a running backend: it writes only through
    // SQLite (one statement for the account, one transaction for its document), which is safe across
    // processes. The running backend reads accounts from the database on every call; its listeners
    // see the document at their next query, not as a change.
    BackendConfig config;
    config.data_dir = data;
    config.session_check_ms = 0;  // no sockets in this process
    Backend backend(std::move(config));
    // existed is looked up before the upsert; it decides both whether a code is generated and
    // whether "created" or "updated" is printed.
    bool existed = backend.auth().find_account(change.email).has_value();
    // A new account with no code claim gets a random id, upper-cased and prefixed with "TS-";
    // existing accounts keep their code.
    if (!existed && !change.claims.contains("code")) {
      std::string code = crypto::random_id(6);
      for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      change.claims["code"] = "TS-" + code;
    }
    auto account = backend.auth().upsert_account(change);
    if (!account.ok()) {
      err << "tessaro-backend user: " << account.error().message << "\n";
      return 1;
    }
    // The account's own users/{uid} document carries its code, as the console reads it.
    documents::Write w;
    w.kind = documents::Write::Kind::Set;
    w.merge = true;
    w.path.segments = {"users", account->uid};
    // Gives the claim as text, or an empty string when it is missing or not a string, so code and
    // role are always strings in the document.
    auto text_claim = [&](const char* name) {
      auto it = account->claims.find(name);
      return it != account->claims.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    w.data = Json{{"uid", account->uid}, {"email", account->email}, {"code", text_claim("code")},
                  {"role", text_claim("activeRole")}, {"displayName", account->display_name}};
    auto done = backend.documents().commit({w});
    if (!done.ok()) {
      err << "tessaro-backend user: " << done.error().message << "\n";
      return 1;
    }
    out << (existed ? "updated " : "created ") << account->email << " uid " << account->uid << "\n";
    return 0;
  } catch (const std::exception& e) {
    err << "tessaro-backend user: " << e.what() << "\n";
    return 1;
  } catch (...) {
    err << "tessaro-backend user: failed\n";
    return 1;
  }
}

}  // namespace tessaro::app
