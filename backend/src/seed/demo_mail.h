#pragma once
// Demo fixtures of reservation e-mails, trip activity and the booking form (demo_mail.cc).
#include <cstdint>
#include <string>
#include <vector>

#include "app/backend.h"
#include "seed/seed.h"

namespace tessaro::seed {

// Mail history and job logs on a few of the reservations already in `docs`, a vehicle type in quote
// mode, an hourly service type with a fractional minimum, a client with several registered
// passengers, two platform accounts (a client of the demo company and a driver), and a reservation
// whose pickup reads 14:30:17 in its zone. Creates the accounts through `b`.
void add_demo_mail(app::Backend& b, std::vector<SeedDocument>& docs, const std::string& admin_uid,
                   const std::string& admin_email, const std::string& password, int64_t now);

}  // namespace tessaro::seed
