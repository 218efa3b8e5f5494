#pragma once
// Glyphs of the offline map style: signed-distance-field ranges in the vector map's glyph protobuf,
// compiled in from backend/data/glyphs/ (made once with scripts/make-glyphs.cc). Text layers (the
// dashboard's cluster counts and initials) need them; without them such layers draw nothing.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.h"

namespace tessaro::geo {

// The font stacks served; the first is the one to name in a text layer's `text-font`.
inline constexpr const char* kGlyphFonts[] = {"Noto Sans Bold"};

struct GlyphFile {
  const char* key;  // "noto-sans-bold/0-255"
  const unsigned char* data;
  size_t size;
};
const std::vector<GlyphFile>& glyph_files();  // generated

// The range "START-END" (START a multiple of 256 up to 65280, END = START + 255) of the first font of
// the comma-separated stack that is served: its stored file, or a valid empty range (a known font
// without glyphs there); nullopt for an unknown stack or a malformed range.
std::optional<std::string> glyph_range(std::string_view stack, std::string_view range);

// GET /styles/liberty/fonts/{fontstack}/{range}.pbf (`rest` is the part after "fonts/", still
// percent-encoded).
http::Response handle_glyph_route(std::string_view rest);

}  // namespace tessaro::geo
