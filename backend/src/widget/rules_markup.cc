/*
 * Walks the markup once and copies every character except "<" as it is. At each "<" it tries the
 * three fixed tags, then the one fixed anchor shape. A match is copied whole and skipped. Anything
 * else writes "&lt;" and moves on by one character, so the rest of a refused tag stays as plain,
 * harmless text.
 */
#include "widget/rules_markup.h"

namespace tessaro::widget {

namespace {

bool at(std::string_view s, size_t i, std::string_view word) { return s.substr(i, word.size()) == word; }

// Length of a kept anchor opening tag at i, or 0.
size_t anchor_length(std::string_view s, size_t i) {
  constexpr std::string_view kOpen = "<a href=\"";
  constexpr std::string_view kClose = "\" target=\"_blank\" rel=\"noopener noreferrer\">";
  if (!at(s, i, kOpen)) return 0;
  size_t url = i + kOpen.size();
  if (!at(s, url, "http://") && !at(s, url, "https://")) return 0;
  size_t end = url;
  while (end < s.size() && s[end] != '"') {
    unsigned char c = static_cast<unsigned char>(s[end]);
    if (c <= 0x20 || c == '<' || c == '>' || c == '\'' || c == '`') return 0;
    ++end;
  }
  if (!at(s, end, kClose)) return 0;
  return end + kClose.size() - i;
}

}  // namespace

std::string escape_rules_markup(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '<') {
      out += s[i++];
      continue;
    }
    size_t keep = 0;
    for (std::string_view tag : {"<b>", "</b>", "</a>"})
      if (at(s, i, tag)) keep = tag.size();
    if (!keep) keep = anchor_length(s, i);
    if (keep) {
      out.append(s.substr(i, keep));
      i += keep;
    } else {
      out += "&lt;";
      ++i;
    }
  }
  return out;
}

}  // namespace tessaro::widget
