// /auth/v1: sign-in, refresh, sign-out and password reset.
#include <iostream>

#include "app/backend.h"
#include "common/text.h"

namespace tessaro::app {

namespace {

using http::Request;
using http::Response;

// Builds the account object that sign-in returns under "user"; refresh answers carry only tokens
// and the lifetime, not this object.
Json user_json(const auth::Account& a) {
  return Json{{"uid", a.uid},
              {"email", a.email},
              {"emailVerified", a.email_verified},
              {"displayName", a.display_name},
              {"phoneNumber", a.phone_number}};
}

// A missing key or a non-string value becomes an empty string rather than an error, so empty
// credentials, tokens and codes are passed on to the auth service unchanged.
std::string text_field(const Json& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The title is escaped in both places it appears, but body_html is inserted raw, so callers must
// escape it themselves. The policy allows inline styles and same-origin form posts, and nothing
// else: no scripts and no framing. no-store and no-referrer keep a reset code that arrived in the
// URL out of caches and Referer headers.
Response html_page(int status, const std::string& title, const std::string& body_html) {
  Response r;
  r.status = status;
  r.body = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + text::html_escape(title) +
           "</title><meta name=\"viewport\" content=\"width=device-width\"><style>"
           "body{font-family:system-ui,sans-serif;max-width:26rem;margin:4rem auto;padding:0 1rem;color:#1d2433}"
           "label{display:block;margin:1rem 0 .3rem}input{width:100%;padding:.5rem;box-sizing:border-box}"
           "button{margin-top:1.2rem;padding:.6rem 1.2rem}.error{color:#b3261e}</style></head><body><h1>" +
           text::html_escape(title) + "</h1>" + body_html + "</body></html>";
  r.set_header("Content-Type", "text/html; charset=utf-8");
  r.set_header("Content-Security-Policy",
               "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
  r.set_header("Referrer-Policy", "no-referrer");
  r.set_header("Cache-Control", "no-store");
  return r;
}

// The code travels in a hidden field so the POST to /auth/v1/reset/confirm receives it again. A
// non-empty error gives status 400, as when confirm_reset rejects a weak password. minlength is
// only a browser hint; the real check is the auth service's weak-password error.
Response reset_form(const std::string& code, const std::string& error) {
  std::string html;
  if (!error.empty()) html += "<p class=\"error\">" + text::html_escape(error) + "</p>";
  html +=
      "<form method=\"post\" action=\"/auth/v1/reset/confirm\">"
      "<input type=\"hidden\" name=\"code\" value=\"" + text::html_escape(code) + "\">"
      "<label for=\"password\">New password</label>"
      "<input id=\"password\" name=\"password\" type=\"password\" autocomplete=\"new-password\" minlength=\"6\" required>"
      "<button type=\"submit\">Save password</button></form>";
  return html_page(error.empty() ? 200 : 400, "Choose a new password", html);
}

Response sign_in(Backend& b, const Request& r) {
  auto body = http::parse_json_body(r);
  if (!body.ok()) return http::error_response(body.error());
  auto session = b.auth().sign_in(text_field(*body, "email"), text_field(*body, "password"));
  if (!session.ok()) return http::error_response(session.error());
  return http::json_response(200, Json{{"idToken", session->id_token},
                                       {"refreshToken", session->refresh_token},
                                       {"expiresIn", auth::kIdTokenLifetimeSeconds},
                                       {"user", user_json(session->account)}});
}

// Answers with the refresh token held by the returned session, which the client should store in
// place of the one it sent.
Response refresh(Backend& b, const Request& r) {
  auto body = http::parse_json_body(r);
  if (!body.ok()) return http::error_response(body.error());
  auto session = b.auth().refresh(text_field(*body, "refreshToken"));
  if (!session.ok()) return http::error_response(session.error());
  return http::json_response(200, Json{{"idToken", session->id_token},
                                       {"refreshToken", session->refresh_token},
                                       {"expiresIn", auth::kIdTokenLifetimeSeconds}});
}

Response sign_out(Backend& b, const Request& r) {
  auto body = http::parse_json_body(r);
  if (!body.ok()) return http::error_response(body.error());
  // An absent "everywhere" means false, but a present non-boolean value is rejected with 400
  // rather than read as false.
  auto everywhere = body->find("everywhere");
  if (everywhere != body->end() && !everywhere->is_boolean())
    return http::error_response(400, "invalid-argument", "\"everywhere\" must be true or false.");
  // The result of sign_out is not inspected, so any accepted body gets 204.
  b.auth().sign_out(text_field(*body, "refreshToken"), everywhere != body->end() && everywhere->get<bool>());
  return http::no_content();
}

Response request_reset(Backend& b, const Request& r) {
  auto body = http::parse_json_body(r);
  if (!body.ok()) return http::error_response(body.error());
  // Beyond the per-address allowance no mail is written, but the answer is the same 204: it tells
  // neither whether the address has an account nor that it was throttled.
  std::string email = auth::normalize_email(text_field(*body, "email"));
  // Only plausible addresses count against the per-address allowance. An implausible one skips the
  // throttle and goes straight to request_reset, which may then answer with its own error.
  if (auth::plausible_email(email) && !b.reset_mails().allow(email, b.config().clock())) return http::no_content();
  auto mail = b.auth().request_reset(email, b.origin());
  if (!mail.ok()) return http::error_response(mail.error());
  // When request_reset returns a path, it logs where the mail file was written. When it returns
  // none, the caller still gets the same 204.
  if (mail.value()) std::cerr << "tessaro-backend: password reset mail written to " << mail.value()->string() << "\n";
  return http::no_content();
}

Response confirm_reset(Backend& b, const Request& r) {
  // A form post comes from the HTML page that reset_form serves, and gets HTML back. Anything else
  // is parsed as JSON and gets JSON errors or 204. The content-type is lowercased first, so
  // "Application/X-WWW-Form-Urlencoded; charset=utf-8" also counts as a form.
  bool form = text::starts_with(text::lower(r.header("content-type")), "application/x-www-form-urlencoded");
  std::string code, password;
  if (form) {
    auto fields = text::parse_form(r.body);
    code = fields["code"];
    password = fields["password"];
  } else {
    auto body = http::parse_json_body(r);
    if (!body.ok()) return http::error_response(body.error());
    code = text_field(*body, "code");
    password = text_field(*body, "password");
  }
  auto done = b.auth().confirm_reset(code, password);
  if (form) {
    if (!done.ok()) {
      // A weak password re-renders the form with the same code so the user can retry. Any other
      // failure, such as a bad or used code, ends on a page without a form.
      if (done.error().code == "auth/weak-password") return reset_form(code, done.error().message);
      return html_page(400, "Reset link not valid", "<p>" + text::html_escape(done.error().message) + "</p>");
    }
    return html_page(200, "Password changed", "<p>Your password has been changed. Sign in to Tessaro Company with it.</p>");
  }
  if (!done.ok()) return http::error_response(done.error());
  return http::no_content();
}

}  // namespace

// rest is the path after "/auth/v1/". The request is captured by copy because the lambda runs on
// the pool after this call has returned.
http::Response handle_auth_route(Backend& b, const Request& r, std::string_view rest) {
  if (r.method == "POST") {
    // Password hashing runs on the slow-work pool, never on the I/O threads.
    if (rest == "sign-in") return b.run_slow([&b, r] { return sign_in(b, r); });
    if (rest == "refresh") return refresh(b, r);
    if (rest == "sign-out") return sign_out(b, r);
    if (rest == "reset") return request_reset(b, r);
    if (rest == "reset/confirm") return b.run_slow([&b, r] { return confirm_reset(b, r); });
  }
  // This serves the page the reset mail links to, with the code taken from the query. An empty
  // error gives status 200.
  if (r.method == "GET" && rest == "reset") return reset_form(r.query_param("code"), "");
  return http::error_response(404, "not-found", "Unknown auth route.");
}

}  // namespace tessaro::app
