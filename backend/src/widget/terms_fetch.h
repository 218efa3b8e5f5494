#pragma once
// The optional live check of a widget address: HEAD, then GET when HEAD is refused, following at
// most 3 redirects, within 5 seconds in all. Every resolved address and every redirect target is
// checked again, so a public name that points inward is refused like an inward address.
#include "common/result.h"
#include "widget/terms_url.h"

namespace tessaro::widget {

inline constexpr int kMaxRedirects = 3;
inline constexpr int kFetchSeconds = 5;

// The final HTTP status. https addresses are not fetched (the local backend carries no TLS client):
// their host is resolved and checked, and the answer is 0 ("not fetched").
Result<int> fetch_status(const WebAddress& address);

}  // namespace tessaro::widget
