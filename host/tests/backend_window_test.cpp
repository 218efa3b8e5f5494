// The host in a real window against a seeded local backend (label `window`):
// the built console's CSV export through `save_csv`, and what the web view
// does with a stored PDF shown in a frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <functional>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "window_harness.h"

namespace {

using namespace tessaro::window_testing;
using tessaro::app::Outcome;
using tessaro::shell::WindowProbe;

// Reads the whole file in binary so the BOM and CRLF reach the checks untouched; a missing file
// yields an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Shared page helpers: wait for a selector, type into a Vue-bound input.
constexpr const char* kPageHelpers = R"JS(
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const waitFor = async (find, what, ms = 30000) => {
    const deadline = Date.now() + ms;
    for (;;) {
      const found = find();
      if (found) return found;
      if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
      await sleep(50);
    }
  };
  const type = (input, value) => {
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim().endsWith(text));
)JS";

// Prepends the shared helpers so each body can use sleep, waitFor, type and button; the body's
// returned value is what the callback given to call receives.
std::string page_script(const std::string& body) { return std::string(kPageHelpers) + body; }

TEST(HostWindowWithBackend, ReservationsExportIsSavedIntoDownloadsAndTheBannerNamesThePath) {
  // An empty failure text means the seeded backend started.
  SeededBackend backend;
  ASSERT_EQ(backend.failure(), "");
  // The later count of exactly one entry assumes this Downloads folder holds nothing but the
  // export.
  fs::path downloads = scratch_folder("export") / "Downloads";
  json seen;
  // The page script signs in through the form, opens the reservations, clicks Export and waits for
  // the status banner. It returns the banner text, the number of rows shown and the file name
  // expected for the page's local date.
  Outcome outcome = run_window(console_options(downloads), [&seen](WindowProbe& probe, PageCall call) {
    const std::string sign_in = std::string("const email = '") + SeededBackend::kAdmin + "', password = '" +
                                SeededBackend::kPassword + "';" + R"JS(
      location.hash = '#/login';
      type(await waitFor(() => document.querySelector('input[type=email]'), 'the sign-in form'), email);
      type(document.querySelector('input[type=password]'), password);
      (await waitFor(() => !button('Sign in')?.disabled && button('Sign in'), 'an enabled Sign in')).click();
      await waitFor(() => document.querySelector('.desktop-shell'), 'the signed-in shell');
      location.hash = '#/reservations';
      await waitFor(() => document.querySelector('.reservation-row'), 'the reservation rows');
      const exporting = await waitFor(() => !button('Export')?.disabled && button('Export'), 'an enabled Export');
      exporting.click();
      const banner = await waitFor(() => [...document.querySelectorAll('[role=status]')]
          .find((node) => node.textContent.includes('CSV saved to')), 'the saved banner');
      const now = new Date();
      const pad = (value) => String(value).padStart(2, '0');
      return { banner: banner.querySelector('.banner-text').textContent.trim(),
               rows: document.querySelectorAll('.reservation-row').length,
               name: `tessaro-reservations-${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}.csv` };
    )JS";
    // The callback stores the page's answer and then closes the window, which lets run_window
    // return; if it never runs, seen stays null and the object assertion stops the test.
    call(page_script(sign_in), [&probe, &seen](json page) {
      seen = page;
      probe.close_window();
    });
  });
  EXPECT_EQ(outcome.status, 0);
  ASSERT_TRUE(seen.is_object()) << "the export did not finish in the window";
  // The name comes from the page's own clock with month and day padded to two digits: getMonth()
  // gives 2 for the third month, plus one is 3, which pads to 03.
  const fs::path written = downloads / seen["name"].get<std::string>();
  // The banner must name the full path the host wrote, so the page shows where save_csv put the
  // file.
  EXPECT_EQ(seen["banner"], "CSV saved to " + written.string());
  ASSERT_TRUE(fs::exists(written));
  // Exactly one entry in the folder means no temporary or duplicate file was left beside the
  // export.
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 1);
  // The console's text arrives unchanged: its BOM, its header, CRLF rows, no final line break.
  const std::string text = read_file(written);
  EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF\"Reservation\",\"Pickup date\",\"Pickup\",\"Drop-off\",\"Passenger\","
                               "\"Status\",\"Total\"\r\n"))
      << text.substr(0, 120);
  // Lines are counted as CRLF separators plus one. A header with 3 rows below it has 3 separators
  // and 4 lines, which matches rows + 1.
  std::size_t lines = 1;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, seen["rows"].get<std::size_t>() + 1) << "header and one line per shown row";
  // A trailing CRLF would add a separator but no row; this check rejects it apart from the count.
  EXPECT_FALSE(text.ends_with("\r\n"));
}

// A one-page PDF whose page is mostly pure red, a colour no viewer chrome uses,
// so red pixels in the frame mean the page itself was painted.
std::string red_page_pdf() {
  // Fills the whole 600 x 780 MediaBox with red: 1 0 0 rg sets the fill colour, and re f fills the
  // rectangle.
  const std::string content = "1 0 0 rg 0 0 600 780 re f\n";
  const std::vector<std::string> objects{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 780] /Contents 4 0 R /Resources << >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  // Each offset is the byte position at which an object's N 0 obj line starts, taken before that
  // object is appended, because the cross-reference table must point there.
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The xref section has objects.size() + 1 entries, the required free entry 0 and then one per
  // object. With four objects the header reads 0 5.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::string number = std::to_string(offset);
    // Each offset is zero-padded to ten digits for the fixed-width xref entry, so an offset of 9
    // becomes 0000000009.
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  // startxref holds the byte position of the xref keyword, so a reader can find the table from the
  // end of the file.
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Signs in, stores the PDF in the caller's own folder and shows its download
// address in a frame of 800 x 600 at the page's top left, as a preview does.
constexpr const char* kStoredPdfInAFrame = R"JS(
  const origin = 'http://127.0.0.1:47800';
  const signIn = await (await fetch(origin + '/auth/v1/sign-in', { method: 'POST',
      headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ email: EMAIL, password: PASSWORD }) })).json();
  const path = `users/${signIn.user.uid}/documents/probe.pdf`;
  const stored = await (await fetch(origin + '/storage/v1/o?path=' + encodeURIComponent(path), { method: 'POST',
      headers: { 'Content-Type': 'application/pdf', Authorization: 'Bearer ' + signIn.idToken }, body: PDF })).json();
  const address = `${origin}/storage/v1/o/${encodeURIComponent(path)}?alt=media&token=${stored.downloadToken}`;
  const served = await fetch(address);
  const frame = document.createElement('iframe');
  frame.title = 'Preview of probe.pdf';
  frame.style.cssText = 'position:fixed;left:0;top:0;width:800px;height:600px;border:0';
  frame.src = address;
  document.body.append(frame);
  return { address, type: served.headers.get('content-type'), policy: served.headers.get('content-security-policy'),
           disposition: served.headers.get('content-disposition') };
)JS";

// Share of the pixels in the frame's box (top left, width x height) that are pure red.
double red_share(const tessaro::shell::Snapshot& shot, int width, int height) {
  // The box is clipped to the snapshot, so only the visible part is counted; an empty clip returns
  // 0 instead of dividing by zero.
  const int w = std::min(width, shot.width), h = std::min(height, shot.height);
  if (w <= 0 || h <= 0) return 0;
  long red = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Pixels are four bytes each, in B, G, R, A order, with rows of shot.width pixels. A pixel
      // counts as red when R is above 220 and both G and B are below 40.
      const unsigned char* bgra = &shot.pixels[(static_cast<std::size_t>(y) * shot.width + x) * 4];
      if (bgra[2] > 220 && bgra[1] < 40 && bgra[0] < 40) ++red;
    }
  }
  return static_cast<double>(red) / (static_cast<double>(w) * h);
}

// Looks every 250 ms, `left` more times, until the frame's box is mostly red.
void look_until_painted(WindowProbe& probe, PageCall call, int left, std::function<void(double)> done) {
  // Each round takes a snapshot. If a fifth or less is red and tries remain, a page script
  // sleeping 250 ms paces the next round, which recurses with left reduced by one.
  probe.snapshot([&probe, call, left, done](tessaro::shell::Snapshot shot) {
    const double red = red_share(shot, 800, 600);
    // done receives the last share whether or not it passed, so at most left + 1 snapshots are
    // taken.
    if (red > 0.2 || left == 0) return done(red);
    call(page_script("await sleep(250); return null;"),
         [&probe, call, left, done](json) { look_until_painted(probe, call, left - 1, done); });
  });
}

// A stored PDF (application/pdf, no disposition, no sandbox) in a frame on the
// storage origin: this web view shows it inline with its built-in viewer, the
// policy lets the frame show it, and nothing is downloaded.
TEST(HostWindowWithBackend, AStoredPdfInAFrameIsShownInlineAndNotDownloaded) {
  SeededBackend backend;
  ASSERT_EQ(backend.failure(), "");
  // A blank white page replaces the console, so only the frame can put red on the screen.
  PageTable page(std::map<std::string, std::string>{
      {"/index.html", "<!doctype html><html><head><title>probe</title></head>"
                      "<body style=\"margin:0;background:#fff\"></body></html>"}});
  fs::path downloads = scratch_folder("pdf-frame");
  tessaro::app::StartOptions options = page_options(page, downloads);
  std::vector<tessaro::shell::FrameResponse> responses;
  // Every frame response is kept, with its MIME type and whether it was shown, for the PDF lookup
  // and the failure trace below.
  options.on_frame_response = [&responses](const tessaro::shell::FrameResponse& r) { responses.push_back(r); };
  json stored;
  double red = 0;
  // The PDF bytes are spliced in as a JSON string literal, so quotes, newlines and binary-looking
  // bytes survive inside the script.
  const std::string script = std::string("const EMAIL = '") + SeededBackend::kAdmin + "', PASSWORD = '" +
                             SeededBackend::kPassword + "', PDF = " + json(red_page_pdf()).dump() + ";" +
                             kStoredPdfInAFrame;
  Outcome outcome = run_window(options, [&](WindowProbe& probe, PageCall call) {
    call(page_script(script), [&probe, call, &stored, &red](json result) {
      stored = result;
      // 60 further looks 250 ms apart allow roughly 15 seconds for the page to be painted.
      look_until_painted(probe, call, 60, [&probe, &red](double share) {
        red = share;
        probe.close_window();
      });
    });
  });
  EXPECT_EQ(outcome.status, 0);
  ASSERT_TRUE(stored.is_object());
  // A null header value means it was absent from the response, since headers.get answers null for
  // a header that is missing.
  EXPECT_EQ(stored["type"], "application/pdf");
  EXPECT_EQ(stored["disposition"], nullptr);
  EXPECT_EQ(stored["policy"], nullptr);

  std::string trace;
  for (const auto& r : responses)
    trace += r.uri + " " + r.mime_type + (r.mime_type_supported ? " supported" : " unsupported") +
             (r.shown ? " shown\n" : " refused\n");
  // The PDF's own response is found by the exact download address the page built; the trace lists
  // every response, so a failure shows what the frame got instead.
  const auto pdf = std::find_if(responses.begin(), responses.end(),
                                [&](const auto& r) { return r.uri == stored["address"].get<std::string>(); });
  ASSERT_NE(pdf, responses.end()) << trace;
  EXPECT_EQ(pdf->mime_type, "application/pdf");
  EXPECT_TRUE(pdf->mime_type_supported) << trace;
  EXPECT_TRUE(pdf->shown) << trace;
  EXPECT_GT(red, 0.2) << "the PDF's page was not painted in the frame; frame responses:\n" << trace;
  // An empty folder shows the web view did not turn the PDF into a download.
  EXPECT_TRUE(fs::is_empty(downloads));
}

}  // namespace
