#pragma once
// Where reservation mails go: nothing is ever sent. Each mail is written as one .eml file (text and
// HTML parts) to the data folder's outbox/, each SMS as one .txt file, and each mail is recorded in
// the reservation's history users/{uid}/reservations/{id}/mails/{mailId}:
// {id, type, subject, to: [address], recipient, recipientKey, recipientLabel, createdAt (ms),
//  status "queued", text, reservationId, readableId, outboxFile}.
#include <filesystem>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "documents/store.h"
#include "mail/templates.h"

namespace tessaro::mail {

struct Outbox {
  documents::DocumentStore& store;
  std::filesystem::path folder;  // the data folder's outbox/
};

// Writes the files, then records the history in one commit; answers how many mails were written.
Result<int> deliver(Outbox& outbox, const std::string& uid, const Json& reservation, const std::vector<Mail>& mails);
Status deliver_sms(Outbox& outbox, const std::string& reservation_id, const std::vector<Sms>& messages);

// The reservation's mail history, newest first.
Json history(documents::DocumentStore& store, const std::string& uid, const std::string& reservation_id);

}  // namespace tessaro::mail
