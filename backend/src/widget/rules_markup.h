#pragma once
// Cancellation rules are markup that the booking widget shows on customers' sites. Only bold text and
// plain outbound links survive: every other "<" is escaped.
#include <string>
#include <string_view>

namespace tessaro::widget {

// Keeps `<b>`, `</b>`, `</a>` and `<a href="http(s)://…" target="_blank" rel="noopener noreferrer">`
// exactly in that form; every other "<" becomes "&lt;".
std::string escape_rules_markup(std::string_view markup);

}  // namespace tessaro::widget
