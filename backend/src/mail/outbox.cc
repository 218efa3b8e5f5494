/*
 * Writes rendered reservation mails and SMS messages as files in the outbox folder, and records
 * each mail in the document store. deliver builds one MIME multipart/alternative message per Mail
 * through eml and writes it atomically. It then gathers one Set write per mail under the
 * reservation's mails collection and commits them in batches of at most
 * documents::kMaxWritesPerCommit. deliver_sms writes one plain text file per message and never
 * touches the store. history reads the recorded mails back and orders them newest first.
 */
#include "mail/outbox.h"

#include <algorithm>

#include "common/text.h"
#include "documents/value.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "reservations/record.h"

namespace tessaro::mail {

namespace {

// Header values never carry line breaks or other control characters.
std::string header_value(std::string_view value) {
  std::string out(value);
  // A control byte becomes a space rather than being dropped, so a subject such as "A\r\nBcc: x"
  // turns into "A  Bcc: x" and cannot start a header line of its own.
  for (char& ch : out)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = ' ';
  return out;
}

// Header values pass through header_value, but the text and HTML bodies go in unchanged. Lines end
// in CRLF, and the closing boundary carries a trailing "--".
std::string eml(const Mail& m, const std::string& mail_id, const std::string& reservation_id, int64_t now_ms) {
  // The boundary is derived from the mail id, so each message gets a boundary of its own.
  std::string boundary = "tessaro-" + mail_id;
  return "To: " + header_value(m.to) + "\r\nFrom: Tessaro Company <no-reply@tessaro.local>\r\nSubject: " +
         header_value(m.subject) + "\r\nDate: " + text::iso8601_utc(now_ms) +
         "\r\nMIME-Version: 1.0\r\nX-Tessaro-Reservation: " + header_value(reservation_id) +
         "\r\nX-Tessaro-Mail-Type: " + header_value(m.kind) + "\r\nContent-Type: multipart/alternative; boundary=\"" +
         boundary + "\"\r\n\r\n--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + m.text +
         "\r\n--" + boundary + "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + m.html + "\r\n--" + boundary +
         "--\r\n";
}

}  // namespace

Result<int> deliver(Outbox& outbox, const std::string& uid, const Json& reservation, const std::vector<Mail>& mails) {
  // With nothing to send, the folder is not created and the store is not touched.
  if (mails.empty()) return 0;
  // This id names the history collection in each write's path and fills the X-Tessaro-Reservation
  // header of every message.
  std::string reservation_id = reservation.value("id", std::string());
  // Computed once for all mails; an empty readable number is stored as null in readableId.
  std::string readable = reservations::readable_text(reservation);
  if (!platform::ensure_directory(outbox.folder)) return Error{"internal", "The outbox could not be created."};
  // All mails of one call share this timestamp, both as createdAt and as the file name prefix; the
  // random id keeps their names apart.
  int64_t now_ms = platform::now_millis();
  std::vector<documents::Write> writes;
  for (const auto& m : mails) {
    std::string mail_id = crypto::random_id(20);
    // For example, time 1234, id abc and kind receipt give "1234-abc-reservation-receipt.eml",
    // which is then stored in outboxFile.
    std::string file = std::to_string(now_ms) + "-" + mail_id + "-reservation-" + m.kind + ".eml";
    // The first failed write returns at once; files written earlier in the loop stay in the
    // folder, and no history is committed.
    if (!platform::write_file_atomic(outbox.folder / file, eml(m, mail_id, reservation_id, now_ms), true))
      return Error{"internal", "A mail could not be written to the outbox."};
    documents::Write w;
    w.kind = documents::Write::Kind::Set;
    // The last path segment equals the "id" field in the data, so the document and its .eml file
    // share the same mail id.
    w.path = documents::Path{{"users", uid, "reservations", reservation_id, "mails", mail_id}};
    w.data = Json{{"id", mail_id},
                  {"type", m.kind},
                  {"subject", m.subject},
                  {"to", Json::array({m.to})},
                  {"recipient", m.to},
                  {"recipientKey", m.recipient_key},
                  {"recipientLabel", m.recipient_label},
                  {"createdAt", now_ms},
                  {"status", "queued"},
                  {"text", m.text},
                  {"reservationId", reservation_id},
                  {"readableId", readable.empty() ? Json(nullptr) : Json(readable)},
                  {"outboxFile", file}};
    writes.push_back(std::move(w));
  }
  // The min keeps the last batch inside the vector: with a limit of 2 and 5 writes, the batches
  // are [0,2), [2,4) and [4,5).
  for (size_t i = 0; i < writes.size(); i += documents::kMaxWritesPerCommit) {
    std::vector<documents::Write> batch(writes.begin() + static_cast<std::ptrdiff_t>(i),
                                        writes.begin() + static_cast<std::ptrdiff_t>(
                                                             std::min(writes.size(), i + documents::kMaxWritesPerCommit)));
    auto done = outbox.store.commit(batch);
    // A failed batch returns its error, while batches committed before it stay committed.
    if (!done.ok()) return done.error();
  }
  return static_cast<int>(mails.size());
}

Status deliver_sms(Outbox& outbox, const std::string& reservation_id, const std::vector<Sms>& messages) {
  if (messages.empty()) return Ok{};
  if (!platform::ensure_directory(outbox.folder)) return Error{"internal", "The outbox could not be created."};
  int64_t now_ms = platform::now_millis();
  for (const auto& s : messages) {
    // Unlike mail files, SMS file names use an 8-character random id and are not recorded in the
    // store.
    std::string file = std::to_string(now_ms) + "-" + crypto::random_id(8) + "-sms-" + s.kind + ".txt";
    // Lines end in LF; only the address and the reservation id are passed through header_value.
    std::string body = "To: " + header_value(s.to) + "\nReservation: " + header_value(reservation_id) +
                       "\nType: " + s.kind + "\n\n" + s.text + "\n";
    // The first failed write returns an error, and files already written stay in the folder.
    if (!platform::write_file_atomic(outbox.folder / file, body, true))
      return Error{"internal", "An SMS could not be written to the outbox."};
  }
  return Ok{};
}

Json history(documents::DocumentStore& store, const std::string& uid, const std::string& reservation_id) {
  documents::Query q;
  q.collection = documents::Path{{"users", uid, "reservations", reservation_id, "mails"}};
  Json list = Json::array();
  auto docs = store.query(q);
  // A failed query gives the same empty array as a reservation with no mails.
  if (!docs.ok()) return list;
  for (const auto& d : *docs) {
    Json plain = documents::plain_value(d.data);
    // The document id overwrites any "id" stored in the data.
    plain["id"] = d.id;
    list.push_back(std::move(plain));
  }
  // A missing or non-numeric createdAt counts as 0, so such entries sort last. Mails from one
  // deliver call share a createdAt, and stable_sort keeps them in the store's query order.
  std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
    auto ta = reservations::number_of(a.value("createdAt", Json())).value_or(0);
    auto tb = reservations::number_of(b.value("createdAt", Json())).value_or(0);
    return ta > tb;
  });
  return list;
}

}  // namespace tessaro::mail
