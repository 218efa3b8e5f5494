/*
 * Downloads over HTTPS with libcurl. https_download configures one easy handle, on_write streams
 * each received chunk into the caller's DownloadSink, and on_progress aborts the transfer when the
 * cancel flag is set. A Transfer record shared with both callbacks carries the byte count, an
 * over-size flag and any exception the sink threw. After curl_easy_perform returns, those are
 * checked in that order before the libcurl result code. https_get wraps the download to collect a
 * whole body in memory.
 */
#include "https_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

#include "update_error.h"
#include "updater_config.h"

namespace tessaro::updater {
namespace {

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// curl_global_init is not thread-safe, so call_once runs it a single time across threads.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lives on https_download's stack for the duration of curl_easy_perform; the callbacks reach it
// through their user pointer.
struct Transfer {
  CURL* curl = nullptr;
  const HttpsOptions* options = nullptr;
  const DownloadSink* sink = nullptr;
  std::uint64_t received = 0;
  bool started = false;
  bool too_large = false;
  std::exception_ptr sink_error;

  void start() {
    if (started) return;
    started = true;
    // The length is read at the first chunk, once headers have arrived; -1 means unknown and
    // becomes nullopt.
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    sink->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
  }
};

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  t.received += bytes;
  // Bytes are counted as they arrive, so a body without a declared length is still capped: with
  // max_bytes 100, chunks of 60 and 50 stop on the second, at 110.
  if (t.received > t.options->max_bytes) {
    t.too_large = true;
    return 0;  // aborts the transfer
  }
  // Exceptions cannot cross libcurl's C frames, so the sink's exception is stored, the transfer is
  // aborted by returning 0, and the exception is rethrown after perform.
  try {
    t.start();
    t.sink->chunk({reinterpret_cast<const std::uint8_t*>(data), bytes});
  } catch (...) {
    t.sink_error = std::current_exception();
    return 0;
  }
  return bytes;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which is reported as a
  // cancellation.
  return t.options->cancel && t.options->cancel->load() ? 1 : 0;
}

}  // namespace

bool is_https_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  return std::equal(kScheme.begin(), kScheme.end(), url.begin(),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

void https_download(const std::string& url, const HttpsOptions& options, const DownloadSink& sink,
                    const std::string& what) {
  if (!is_https_url(url)) throw UpdateError("The " + what + " address is not HTTPS: refused.");
  init_curl_once();
  Easy easy(curl_easy_init());
  if (!easy) throw UpdateError("The " + what + " could not be fetched: no transfer handle.");
  CURL* curl = easy.get();

  Transfer transfer;
  transfer.curl = curl;
  transfer.options = &options;
  transfer.sink = &sink;
  char error[CURL_ERROR_SIZE] = {};
  const std::string user_agent = std::string("TessaroCompany/") + std::string(app::kPackage.version);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Restricting both the first request and redirects to https keeps a redirect from leaving HTTPS.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  // HTTP statuses of 400 and above become errors instead of being streamed as a body.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // we run on a worker thread
  curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);  // give up on a stalled transfer
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  // A declared length above the cap is refused up front with CURLE_FILESIZE_EXCEEDED; on_write
  // covers bodies that grow past it.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  if (!options.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file.c_str());

  const CURLcode code = curl_easy_perform(curl);
  // A sink exception is rethrown first, because the abort it caused also shows up as a libcurl
  // error.
  if (transfer.sink_error) std::rethrow_exception(transfer.sink_error);
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED)
    throw UpdateError("The " + what + " is larger than allowed: refused.");
  if (code == CURLE_ABORTED_BY_CALLBACK) throw UpdateError("The " + what + " transfer was cancelled.");
  if (code != CURLE_OK)
    throw UpdateError("The " + what + " could not be fetched: " + (error[0] ? error : curl_easy_strerror(code)) + ".");
  // For an empty body on_write never runs, so started is called here; the started flag keeps it to
  // one call.
  transfer.start();  // an empty body still starts
}

std::string https_get(const std::string& url, const HttpsOptions& options, const std::string& what) {
  std::string body;
  // The length notice is ignored and each chunk is appended, so the whole body is held in memory,
  // bounded only by max_bytes.
  DownloadSink sink{[](std::optional<std::uint64_t>) {},
                    [&body](std::span<const std::uint8_t> chunk) { body.append(chunk.begin(), chunk.end()); }};
  https_download(url, options, sink, what);
  return body;
}

}  // namespace tessaro::updater
