// Writes one range of map glyphs (signed distance fields, 24 px, 3 px border, in the vector map's
// glyph protobuf) for a font, to be committed under backend/data/glyphs/ and compiled into the
// backend. Run once per font and range; see docs/local-backend.md ("Map glyphs").
//
//   g++ -O2 -std=c++20 scripts/make-glyphs.cc $(pkg-config --cflags --libs freetype2) -o /tmp/make-glyphs
//   /tmp/make-glyphs /usr/share/fonts/truetype/noto/NotoSans-Bold.ttf "Noto Sans Bold" 0 backend/data/glyphs/noto-sans-bold/0-255.pbf
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// Every glyph is drawn at 24 px.
constexpr int kSize = 24;      // the size every glyph set is drawn at
constexpr int kBuffer = 3;     // border around each bitmap
constexpr double kRadius = 8;  // distance covered by the 0..255 range
// kCutoff shifts where the edge falls in the 0..255 range. A distance of 0 maps to 255 - 255 *
// 0.25 = 191. A point 2 px inside maps to 255 - 255 * (-0.25 + 0.25) = 255. A point 6 px outside
// maps to 255 - 255 * (0.75 + 0.25) = 0.
constexpr double kCutoff = 0.25;
constexpr double kInf = 1e20;

// Writes a base-128 varint: seven bits at a time, lowest first, with the high bit marking that
// more bytes follow. For example, 300 becomes 0xAC 0x02.
void varint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}
void field_varint(std::string& out, int field, uint64_t v) {
  // The field key is the field number shifted left by three, with wire type 0 for a varint.
  varint(out, static_cast<uint64_t>(field) << 3);
  varint(out, v);
}
void field_sint(std::string& out, int field, int64_t v) {
  // Zigzag encoding maps signed values to unsigned ones so small negatives stay short: 0 → 0, -1 →
  // 1, 1 → 2, -2 → 3.
  field_varint(out, field, static_cast<uint64_t>((v << 1) ^ (v >> 63)));
}
void field_bytes(std::string& out, int field, const std::string& bytes) {
  // Wire type 2 marks a length-delimited field: the key, then the byte length, then the bytes.
  varint(out, (static_cast<uint64_t>(field) << 3) | 2);
  varint(out, bytes.size());
  out += bytes;
}

// One-dimensional squared distance transform (Felzenszwalb and Huttenlocher) over `n` cells of `grid`
// starting at `offset` with `stride`.
void edt1d(std::vector<double>& grid, size_t offset, size_t stride, size_t n) {
  // f copies the input column or row. z holds the n + 1 boundaries between parabolas in the lower
  // envelope, and v holds the cell each parabola is centred on.
  std::vector<double> f(n), z(n + 1), d(n);
  std::vector<size_t> v(n);
  for (size_t i = 0; i < n; ++i) f[i] = grid[offset + i * stride];
  size_t k = 0;
  v[0] = 0;
  z[0] = -kInf;
  z[1] = kInf;
  for (size_t q = 1; q < n; ++q) {
    double s;
    while (true) {
      size_t r = v[k];
      // s is where the parabola rooted at q crosses the one rooted at v[k]. If that crossing falls
      // at or left of z[k], parabola k is hidden and is dropped.
      s = (f[q] - f[r] + static_cast<double>(q * q) - static_cast<double>(r * r)) / (2.0 * static_cast<double>(q) - 2.0 * static_cast<double>(r));
      if (s <= z[k] && k > 0) {
        --k;
        continue;
      }
      break;
    }
    if (s <= z[k]) {  // k == 0
      v[0] = q;
      z[0] = -kInf;
      z[1] = kInf;
      continue;
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = kInf;
  }
  k = 0;
  // The second pass walks the cells in order and advances k until cell q lies inside parabola k's
  // range. That parabola gives q's squared distance.
  for (size_t q = 0; q < n; ++q) {
    while (z[k + 1] < static_cast<double>(q)) ++k;
    double r = static_cast<double>(v[k]);
    grid[offset + q * stride] = f[v[k]] + (static_cast<double>(q) - r) * (static_cast<double>(q) - r);
  }
}

// Running the transform down every column and then along every row gives the two-dimensional
// squared Euclidean distance.
void edt(std::vector<double>& grid, size_t w, size_t h) {
  for (size_t x = 0; x < w; ++x) edt1d(grid, x, w, h);
  for (size_t y = 0; y < h; ++y) edt1d(grid, y * w, 1, w);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make-glyphs FONT.ttf \"Stack Name\" START OUT.pbf\n");
    return 2;
  }
  const std::string stack = argv[2];
  // Each range covers 256 code points, so a START of 256 writes 256-511.
  const unsigned start = static_cast<unsigned>(std::stoul(argv[3]));
  const unsigned end = start + 255;
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  FT_Set_Pixel_Sizes(face, 0, kSize);
  // FreeType metrics are in 26.6 fixed point, so dividing by 64 gives pixels.
  const int ascender = static_cast<int>(std::lround(face->size->metrics.ascender / 64.0));

  std::string stack_message;
  field_bytes(stack_message, 1, stack);
  field_bytes(stack_message, 2, std::to_string(start) + "-" + std::to_string(end));
  int count = 0;
  for (unsigned code = start; code <= end; ++code) {
    // Code points the font lacks are skipped and never counted, so the file holds only glyphs the
    // font has.
    if (FT_Get_Char_Index(face, code) == 0) continue;
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING)) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    const size_t w = bm.width, h = bm.rows;
    std::string glyph;
    field_varint(glyph, 1, code);
    if (w > 0 && h > 0) {
      const size_t gw = w + 2 * kBuffer, gh = h + 2 * kBuffer;
      // Cells start with outer at infinity and inner at 0, which means "background" until a
      // covered pixel seeds them.
      std::vector<double> outer(gw * gh, kInf), inner(gw * gh, 0);
      for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
          // pitch is the byte stride of one bitmap row, which can be wider than the width.
          double a = bm.buffer[y * static_cast<size_t>(bm.pitch) + x] / 255.0;
          size_t j = (y + kBuffer) * gw + x + kBuffer;
          if (a >= 1) {
            outer[j] = 0;
            inner[j] = kInf;
          } else if (a > 0) {
            // For partial coverage, 0.5 - a estimates how far the edge is from the pixel's centre.
            // For example, a = 0.25 gives d = 0.25, which seeds outer with 0.0625.
            double d = 0.5 - a;
            outer[j] = d > 0 ? d * d : 0;
            inner[j] = d < 0 ? d * d : 0;
          }
        }
      }
      edt(outer, gw, gh);
      edt(inner, gw, gh);
      std::string bitmap(gw * gh, '\0');
      for (size_t i = 0; i < gw * gh; ++i) {
        // The signed distance is positive outside the ink and negative inside it.
        double d = std::sqrt(outer[i]) - std::sqrt(inner[i]);
        double v = std::round(255 - 255 * (d / kRadius + kCutoff));
        bitmap[i] = static_cast<char>(static_cast<unsigned char>(std::clamp(v, 0.0, 255.0)));
      }
      // A glyph with an empty bitmap, such as a space, carries no bitmap field but still carries
      // its metrics.
      field_bytes(glyph, 2, bitmap);
    }
    field_varint(glyph, 3, w);
    field_varint(glyph, 4, h);
    field_sint(glyph, 5, slot->bitmap_left);
    // The top offset is measured from the ascender rather than from the baseline.
    field_sint(glyph, 6, slot->bitmap_top - ascender);
    field_varint(glyph, 7, static_cast<uint64_t>(std::lround(slot->advance.x / 64.0)));
    field_bytes(stack_message, 3, glyph);
    ++count;
  }
  std::string file;
  // The finished stack message is wrapped as field 1 of the outer message.
  field_bytes(file, 1, stack_message);
  std::ofstream(argv[4], std::ios::binary) << file;
  std::fprintf(stderr, "%s %u-%u: %d glyphs, %zu bytes\n", stack.c_str(), start, end, count, file.size());
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return 0;
}
