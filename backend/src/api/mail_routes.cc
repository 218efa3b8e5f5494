// The company API's reservation e-mails: history, the actions with their availability, previews
// and sends (written to the outbox, never sent), the update previews, the e-mail check of a new
// client, and the driver-app job-log test hook. The tenant is the token's uid; a reservation of
// another company is not found.
#include "api/mail_routes.h"

#include <algorithm>
#include <set>

#include "common/rate_limit.h"
#include "common/text.h"
#include "documents/value.h"
#include "mail/outbox.h"
#include "mail/templates.h"
#include "platform/files.h"
#include "reservations/service.h"

namespace tessaro::api {

namespace {

// Checks of account e-mails per bearer token: enough for a person filling a form, too few to walk
// through an address list.
constexpr size_t kChecksPerWindow = 20;
// The twenty checks are counted over a sliding or fixed window of one minute, as RateLimiter
// implements it.
constexpr int64_t kCheckWindowMs = 60 * 1000;
// The limit is measured in characters by characters() below, not in bytes.
constexpr size_t kMaxNoteLength = 1000;

// One limiter is shared by every request in the process and is keyed by bearer token in
// check_user_existence. It is built on first use.
RateLimiter& existence_checks() {
  static RateLimiter limiter(kChecksPerWindow, kCheckWindowMs);
  return limiter;
}

// A new outbox is built per call from the document store and the outbox folder under the
// configured data directory.
mail::Outbox outbox_of(ApiContext& c) { return mail::Outbox{c.backend.documents(), c.backend.config().data_dir / "outbox"}; }

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so the two-byte "é" counts
// as one character.
size_t characters(const std::string& s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

// Holds the parsed body of a preview or a send. `kind` has passed known_kind by the time parsing
// succeeds.
struct NotificationRequest {
  std::string kind;
  std::vector<std::string> selected;  // empty: every recipient of the kind
  // These fields are trimmed, and empty when absent or null.
  std::string note, additional_email, additional_template;
};

// Absent or null gives the empty string rather than an error. Any other non-string value is
// refused.
Result<std::string> optional_text(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::string();
  if (!it->is_string()) return invalid_argument(std::string("\"") + key + "\" must be text.");
  return text::trim(it->get<std::string>());
}

Result<NotificationRequest> parse_notification(const Json& body) {
  NotificationRequest r;
  // `type` may be an object carrying `key` or `type` (`key` is checked first) or a plain string.
  // Any other shape leaves the kind empty for known_kind to judge.
  auto type = body.find("type");
  if (type != body.end() && type->is_object()) {
    for (const char* key : {"key", "type"})
      if (type->contains(key) && (*type)[key].is_string()) {
        r.kind = (*type)[key].get<std::string>();
        break;
      }
  } else if (type != body.end() && type->is_string()) {
    r.kind = type->get<std::string>();
  }
  if (!mail::known_kind(r.kind)) return invalid_argument("Unknown e-mail notification type.");
  // Absent, null and an empty list all leave `selected` empty, which selected() reads as every
  // recipient.
  if (auto keys = body.find("selectedRecipientKeys"); keys != body.end() && !keys->is_null()) {
    if (!keys->is_array()) return invalid_argument("\"selectedRecipientKeys\" must be a list of texts.");
    for (const Json& k : *keys) {
      if (!k.is_string()) return invalid_argument("\"selectedRecipientKeys\" must be a list of texts.");
      r.selected.push_back(k.get<std::string>());
    }
  }
  auto note = optional_text(body, "note");
  if (!note.ok()) return note.error();
  // Because length is counted in characters, 1000 multi-byte characters still pass.
  if (characters(*note) > kMaxNoteLength) return invalid_argument("The note is longer than 1000 characters.");
  r.note = *note;
  auto extra = optional_text(body, "additionalEmail");
  if (!extra.ok()) return extra.error();
  // The additional address is optional, but once given it must be a valid e-mail.
  if (!extra->empty() && !mail::valid_email(*extra)) return invalid_argument("Enter a valid email address.");
  r.additional_email = *extra;
  // The template key is not checked here. A key matching no recipient simply falls back to the
  // first selected one in send_email_notification.
  auto tmpl = optional_text(body, "additionalTemplateRecipientKey");
  if (!tmpl.ok()) return tmpl.error();
  r.additional_template = *tmpl;
  return r;
}

Json preview_json(const mail::Mail& m) {
  return Json{{"recipientKey", m.recipient_key}, {"recipientLabel", m.recipient_label}, {"to", m.to},
              {"type", m.kind}, {"subject", m.subject}, {"html", m.html}, {"text", m.text}};
}

// An empty selection selects every key. Otherwise only keys listed exactly are selected.
bool selected(const NotificationRequest& r, const std::string& key) {
  return r.selected.empty() || std::find(r.selected.begin(), r.selected.end(), key) != r.selected.end();
}

// A client is recognised by activeRole or role equal to "client", or by a `roles` array holding
// "client" or an object whose slug is "client".
bool is_client_role(const Json& claims) {
  for (const char* key : {"activeRole", "role"})
    if (claims.contains(key) && claims[key] == "client") return true;
  if (auto roles = claims.find("roles"); roles != claims.end() && roles->is_array())
    for (const Json& r : *roles)
      if (r == "client" || (r.is_object() && r.value("slug", Json()) == "client")) return true;
  return false;
}

// A missing or non-string value gives the empty string.
std::string plain_text(const Json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? text::trim(it->get<std::string>()) : std::string();
}

}  // namespace

http::Response list_reservation_mails(ApiContext& c) {
  return guarded("reservation", [&] {
    // Loading under the caller's uid first makes an unknown id, or another company's reservation,
    // fail with load's error before any history is read.
    auto stored = reservations::load(c.backend.documents(), c.actor.uid, c.params[0]);
    if (!stored.ok()) return http::error_response(stored.error());
    return http::json_response(200, Json{{"mails", mail::history(c.backend.documents(), c.actor.uid, c.params[0])}});
  });
}

http::Response list_email_notifications(ApiContext& c) {
  return guarded("reservation", [&] {
    auto stored = reservations::load(c.backend.documents(), c.actor.uid, c.params[0]);
    if (!stored.ok()) return http::error_response(stored.error());
    auto context = mail::load_context(c.backend.documents(), c.actor.uid, std::move(stored.value()));
    return http::json_response(200, Json{{"actions", mail::actions(context)}});
  });
}

http::Response preview_email_notification(ApiContext& c) {
  return guarded("reservation", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    // The body is parsed before the reservation is loaded, so an unknown kind fails even for an
    // unknown id.
    auto request = parse_notification(*body);
    if (!request.ok()) return http::error_response(request.error());
    auto stored = reservations::load(c.backend.documents(), c.actor.uid, c.params[0]);
    if (!stored.ok()) return http::error_response(stored.error());
    auto context = mail::load_context(c.backend.documents(), c.actor.uid, std::move(stored.value()));
    // Every recipient comes back whatever is selected, so the dialog can select one again; `selected`
    // tells which ones a send with this selection reaches.
    Json mails = Json::array();
    for (const auto& r : mail::recipients(context, request->kind)) {
      // Rendering here writes nothing and does not consult unavailable_reason, so a kind that
      // cannot be sent can still be previewed.
      Json m = preview_json(mail::render(context, request->kind, r, request->note));
      m["selected"] = selected(*request, r.key);
      mails.push_back(std::move(m));
    }
    return http::json_response(200, Json{{"mails", std::move(mails)}});
  });
}

http::Response send_email_notification(ApiContext& c) {
  return guarded("reservation", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto request = parse_notification(*body);
    if (!request.ok()) return http::error_response(request.error());
    auto stored = reservations::load(c.backend.documents(), c.actor.uid, c.params[0]);
    if (!stored.ok()) return http::error_response(stored.error());
    auto context = mail::load_context(c.backend.documents(), c.actor.uid, std::move(stored.value()));
    // Unlike the preview, a send refuses a kind that is unavailable for this reservation, with a
    // 409 carrying the reason text.
    if (auto reason = mail::unavailable_reason(context, request->kind))
      return http::error_response(409, "failed-precondition", *reason);

    auto everyone = mail::recipients(context, request->kind);
    std::set<std::string> known;
    for (const auto& r : everyone) known.insert(r.key);
    // Every selected key must belong to a recipient of this kind. One unknown key fails the whole
    // send before anything is written.
    for (const auto& key : request->selected)
      if (!known.count(key)) return http::error_response(400, "invalid-argument", "Unknown recipient \"" + key + "\".");

    std::vector<mail::Mail> mails;
    std::set<std::string> addresses;
    for (const auto& r : everyone)
      if (selected(*request, r.key)) {
        mails.push_back(mail::render(context, request->kind, r, request->note));
        // Addresses are stored lowercased, so the additional address is skipped when it repeats a
        // selected recipient's address in any letter case.
        addresses.insert(text::lower(r.email));
      }
    if (!request->additional_email.empty() && !addresses.count(text::lower(request->additional_email))) {
      // The additional address gets the template of the recipient shown (else the first selected one).
      mail::Recipient extra{"additional", "Additional recipient", "", request->additional_email, ""};
      // The template is the recipient keyed by additionalTemplateRecipientKey, which may be
      // unselected, else the first selected recipient. Only its name is copied onto the extra
      // recipient, and with no template the name stays empty.
      const mail::Recipient* tmpl = nullptr;
      for (const auto& r : everyone)
        if (r.key == request->additional_template) tmpl = &r;
      for (const auto& r : everyone)
        if (!tmpl && selected(*request, r.key)) tmpl = &r;
      if (tmpl) extra.name = tmpl->name;
      mails.push_back(mail::render(context, request->kind, extra, request->note));
    }
    // This is empty only when the kind has no recipients and no additional address was given.
    if (mails.empty()) return http::error_response(400, "invalid-argument", "Choose at least one recipient.");
    auto outbox = outbox_of(c);
    auto done = mail::deliver(outbox, c.actor.uid, context.reservation, mails);
    if (!done.ok()) return http::error_response(done.error());
    return http::json_response(200, Json{{"queuedCount", *done}});
  });
}

http::Response preview_update_mails(ApiContext& c) {
  return guarded("reservation", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto record = body->find("reservation");
    if (record == body->end() || !record->is_object())
      return http::error_response(400, "invalid-argument", "The body needs a \"reservation\" record.");
    // The id comes from reservationId, else from the record's own id. An empty or foreign id then
    // fails in load like any unknown reservation.
    std::string id = plain_text(*body, "reservationId");
    if (id.empty()) id = plain_text(*record, "id");
    auto stored = reservations::load(c.backend.documents(), c.actor.uid, id);
    if (!stored.ok()) return http::error_response(stored.error());
    // What the update would store: the body's fields over the stored record (server-owned ones kept).
    Json merged = *stored;
    // These keys always keep their stored values. The resolved id is then written over `id`, so
    // the record's own id never survives the merge.
    static const std::set<std::string> kKept{"id", "readableId", "user", "creator", "createdAt", "creationDate",
                                             "updatedAt", "lastUpdate", "transactions"};
    for (auto it = record->begin(); it != record->end(); ++it)
      if (!kKept.count(it.key())) merged[it.key()] = it.value();
    merged["id"] = id;
    auto context = mail::load_context(c.backend.documents(), c.actor.uid, std::move(merged));
    Json mails = Json::array();
    // The second argument is false, the same value mail_after_save passes when no quote is
    // requested.
    for (const auto& m : mail::update_mails(context, false)) mails.push_back(preview_json(m));
    return http::json_response(200, Json{{"mails", std::move(mails)}});
  });
}

int mail_after_save(ApiContext& c, const Json& stored, bool notify, bool send_quote, Json& answer) {
  // When neither switch is on, nothing is loaded or written and the answer gets no mailsQueued
  // field.
  if (!notify && !send_quote) return 0;
  auto context = mail::load_context(c.backend.documents(), c.actor.uid, stored);
  std::vector<mail::Mail> mails;
  if (notify) {
    mails = mail::update_mails(context, send_quote);
  } else {
    for (const auto& r : mail::recipients(context, "quotation"))
      if (r.key == "passenger") mails.push_back(mail::render(context, "quotation", r, ""));
  }
  auto outbox = outbox_of(c);
  int written = 0;
  // A delivery error is recorded in the answer instead of failing the save, and `written` stays 0.
  if (auto done = mail::deliver(outbox, c.actor.uid, stored, mails); done.ok()) written = *done;
  else answer["mailError"] = done.error().message;
  // The SMS is attempted even when the mails failed. Its error overwrites any mail error under the
  // same mailError key.
  if (notify)
    if (auto sms = mail::deliver_sms(outbox, stored.value("id", std::string()), mail::update_sms(context)); !sms.ok())
      answer["mailError"] = sms.error().message;
  answer["mailsQueued"] = written;
  return written;
}

http::Response check_user_existence(ApiContext& c) {
  return guarded("request", [&] {
    // The limit is consulted before the address is validated and before any account lookup.
    if (!existence_checks().allow(c.request.bearer_token(), platform::now_millis()))
      return http::error_response(429, "resource-exhausted", "Too many e-mail checks; try again in a minute.");
    // The lookup uses the trimmed, lowercased address.
    std::string email = text::lower(text::trim(c.params[0]));
    if (!mail::valid_email(email)) return http::error_response(400, "invalid-argument", "Enter a valid email address.");
    auto account = c.backend.auth().find_account(email);
    // An unknown address answers `user` null. A known account that is not a client of this company
    // answers an empty object below.
    if (!account) return http::json_response(200, Json{{"user", nullptr}, {"isClient", false}});

    // Personal fields only for a client account of this very company; any other account is only
    // said to exist.
    bool ours = account->claims.value("ownerUid", Json()) == c.actor.uid;
    if (!ours) {
      documents::Query q;
      q.collection = documents::Path{{"users", c.actor.uid, "clients"}};
      // A failed query counts as no match.
      if (auto docs = c.backend.documents().query(q); docs.ok())
        for (const auto& d : *docs) {
          Json plain = documents::plain_value(d.data);
          if (plain_text(plain, "uid") == account->uid || text::lower(plain_text(plain, "email")) == account->email)
            ours = true;
        }
    }
    // The caller's own account is never reported as a client, even when it passes the other
    // checks.
    if (!ours || !is_client_role(account->claims) || account->uid == c.actor.uid)
      return http::json_response(200, Json{{"user", Json::object()}, {"isClient", false}});

    Json doc = Json::object();
    if (auto data = c.backend.documents().get(documents::Path{{"users", account->uid}})) doc = documents::plain_value(*data);
    // Each field comes from the account's users document `general` map and falls back when empty.
    // The name parts fall back to the display name, companyName to the document's top-level
    // companyName, and phone to the account's phone number.
    Json general = doc.contains("general") && doc["general"].is_object() ? doc["general"] : Json::object();
    auto pick = [&](const char* key, const std::string& fallback) {
      std::string v = plain_text(general, key);
      return v.empty() ? fallback : v;
    };
    std::string display = text::trim(account->display_name);
    // The display name splits at its first space: "First Middle Last" gives name "First" and
    // lastname "Middle Last". A name with no space becomes the name alone.
    auto space = display.find(' ');
    Json user{{"general",
               {{"name", pick("name", space == std::string::npos ? display : display.substr(0, space))},
                {"lastname", pick("lastname", space == std::string::npos ? "" : text::trim(display.substr(space + 1)))},
                {"companyName", pick("companyName", plain_text(doc, "companyName"))},
                {"phone", pick("phone", account->phone_number)}}}};
    return http::json_response(200, Json{{"user", std::move(user)}, {"isClient", true}});
  });
}

// Test hook (--test-hooks only; otherwise this address does not exist).
http::Response hook_add_job_log(ApiContext& c) {
  // The flag is checked before guarded runs and before the body is read, so without it the route
  // answers like any unknown endpoint.
  if (!c.backend.config().test_hooks) return http::error_response(404, "not-found", "Unknown company API endpoint.");
  return guarded("reservation", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    std::string id = plain_text(*body, "reservationId");
    // The whole body is passed on. An empty reservationId is passed as is.
    auto done = reservations::add_job_log(c.backend.documents(), c.actor.uid, id, *body);
    if (!done.ok()) return http::error_response(done.error());
    return http::json_response(200, *done);
  });
}

}  // namespace tessaro::api
