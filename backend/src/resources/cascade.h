#pragma once
// Documents that go with another one: deleting a client also deletes its passengers.
#include <vector>

#include "documents/store.h"

namespace tessaro::resources {

// Appends the deletes that follow from the deletes among `writes` (after access checks: the
// cascade is the server's, not the caller's).
void add_cascade_deletes(documents::DocumentStore& store, std::vector<documents::Write>& writes);

}  // namespace tessaro::resources
