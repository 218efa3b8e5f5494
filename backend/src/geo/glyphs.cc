/*
 * Serves the map's glyph ranges: handle_glyph_route splits the still-encoded path into a font
 * stack and a range, and glyph_range checks the range, takes the first font in the stack that is
 * served, and returns that font's compiled-in file, or a small protobuf naming the font and range
 * with no glyphs when no file is stored for it.
 */
#include "geo/glyphs.h"

#include <cctype>
#include <charconv>
#include <cstdint>

#include "common/text.h"

namespace tessaro::geo {

namespace {

// Lower-cases each byte and turns each space into a dash, so "Ab Cd" becomes "ab-cd", matching the
// generated file keys.
std::string file_key(std::string_view font) {
  std::string key;
  for (char c : font) key += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// Protobuf base-128 varint: seven bits per byte, lowest first, high bit set on all but the last
// byte; 300 gives 0xAC 0x02.
void varint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

void bytes_field(std::string& out, int field, const std::string& bytes) {
  // The tag is the field number shifted left three with wire type 2 (length-delimited), so field 1
  // writes 0x0A, then the length, then the bytes.
  varint(out, (static_cast<uint64_t>(field) << 3) | 2);
  varint(out, bytes.size());
  out += bytes;
}

// glyphs { stacks { name, range } } with no glyph.
std::string empty_range(std::string_view font, std::string_view range) {
  std::string stack;
  bytes_field(stack, 1, std::string(font));
  bytes_field(stack, 2, std::string(range));
  std::string file;
  // The inner stack message is finished first because the outer field must write its length before
  // its bytes.
  bytes_field(file, 1, stack);
  return file;
}

bool valid_range(std::string_view range) {
  auto dash = range.find('-');
  if (dash == std::string_view::npos) return false;
  unsigned start = 0, end = 0;
  // from_chars must consume each side exactly and accepts no sign or space, so "0-255x", "-255"
  // and " 0-255" all fail.
  auto a = std::from_chars(range.data(), range.data() + dash, start);
  auto b = std::from_chars(range.data() + dash + 1, range.data() + range.size(), end);
  if (a.ec != std::errc() || a.ptr != range.data() + dash || b.ec != std::errc() || b.ptr != range.data() + range.size())
    return false;
  // "0-255" and "65280-65535" pass; "256-510" fails because END must be START + 255.
  return start % 256 == 0 && start <= 65280 && end == start + 255;
}

}  // namespace

std::optional<std::string> glyph_range(std::string_view stack, std::string_view range) {
  if (!valid_range(range)) return std::nullopt;
  // Fonts are tried in stack order after trimming and must match a served name exactly, case
  // included.
  for (const auto& part : text::split(stack, ',')) {
    std::string font = text::trim(part);
    for (const char* served : kGlyphFonts) {
      if (font != served) continue;
      std::string key = file_key(font) + "/" + std::string(range);
      for (const GlyphFile& f : glyph_files())
        if (key == f.key) return std::string(reinterpret_cast<const char*>(f.data), f.size);
      // A served font with no stored file for this range still answers 200 with an empty range,
      // not 404.
      return empty_range(font, range);
    }
  }
  return std::nullopt;
}

http::Response handle_glyph_route(std::string_view rest) {
  auto not_here = [] { return http::error_response(404, "not-found", "No map glyphs at this address."); };
  auto slash = rest.find('/');
  constexpr std::string_view kSuffix = ".pbf";
  // Rejects a path with no slash, without the ".pbf" suffix, or with nothing between the slash and
  // ".pbf".
  if (slash == std::string_view::npos || rest.size() <= slash + 1 + kSuffix.size() ||
      rest.substr(rest.size() - kSuffix.size()) != kSuffix)
    return not_here();
  // Only the stack is percent-decoded; the range must already be plain digits and a dash.
  auto stack = text::percent_decode(rest.substr(0, slash));
  if (!stack) return not_here();
  std::string_view range = rest.substr(slash + 1, rest.size() - slash - 1 - kSuffix.size());
  auto body = glyph_range(*stack, range);
  if (!body) return not_here();
  http::Response r;
  r.status = 200;
  r.body = std::move(*body);
  r.set_header("Content-Type", "application/x-protobuf");
  r.set_header("Cache-Control", "public, max-age=3600");
  return r;
}

}  // namespace tessaro::geo
