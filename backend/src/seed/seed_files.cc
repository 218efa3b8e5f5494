/*
 * Makes small PDF fixtures and stores seed files through the object store, answering each file's
 * download address. one_page_pdf builds the PDF text in memory; store_seed_file writes the bytes
 * and forms the address from the stored object's token.
 */
#include "seed/seed_files.h"

#include <stdexcept>
#include <vector>

#include "common/text.h"
#include "seed/demo_partners.h"

namespace tessaro::seed {

std::string one_page_pdf(const std::string& line) {
  // The line is placed, unchanged, inside a PDF literal string drawn at 18 points, 72 points from
  // the left and 720 from the bottom of a 612 by 792 page.
  std::string stream = "BT /F1 18 Tf 72 720 Td (" + line + ") Tj ET";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Each offset is the byte position of "n 0 obj", taken before the object is appended; the
    // first is 9, the length of "%PDF-1.4\n".
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  // Entry 0 is the required free entry with generation 65535; each following entry is a 10-digit
  // zero-padded offset, so the first object's entry reads "0000000009 00000 n".
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    std::string n = std::to_string(offset);
    pdf += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  // Size is 6: the five objects plus the free entry. startxref gives the byte position of the
  // "xref" keyword.
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

std::string store_seed_file(app::Backend& b, const std::string& path, const std::string& bytes, const std::string& type) {
  auto meta = b.objects().put(path, bytes, type, Json::object());
  if (!meta.ok()) throw std::runtime_error("seeding failed: " + meta.error().message);
  // Both path and token are percent-encoded, so slashes in the path become %2F and the whole path
  // forms one segment after /o/.
  return std::string(kSeedStorageOrigin) + "/storage/v1/o/" + text::percent_encode(path) +
         "?alt=media&token=" + text::percent_encode(meta->download_token);
}

}  // namespace tessaro::seed
