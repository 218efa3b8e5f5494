#pragma once
// The company API's reservation e-mails, the new-client e-mail check and the driver-app job-log
// test hook (mail_routes.cc).
#include "api/api_routes.h"

namespace tessaro::api {

http::Response list_reservation_mails(ApiContext& context);
http::Response list_email_notifications(ApiContext& context);
http::Response preview_email_notification(ApiContext& context);
http::Response send_email_notification(ApiContext& context);
http::Response preview_update_mails(ApiContext& context);
http::Response check_user_existence(ApiContext& context);
http::Response hook_add_job_log(ApiContext& context);

// After a reservation was stored by create or update: writes the quote mail (`send_quote`) and, with
// `notify`, the mails and SMS its `confirmationEmails`/`confirmationSMS` switch on. Answers how many
// mails were written; a failure to write them does not undo the save (it is reported as `mailError`).
int mail_after_save(ApiContext& context, const Json& stored, bool notify, bool send_quote, Json& answer);

}  // namespace tessaro::api
