#pragma once
// HTTPS transfers for the updater (libcurl). Only https:// addresses are accepted,
// redirects included; anything else is refused before a request is made.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tessaro::updater {

struct HttpsOptions {
  std::filesystem::path ca_file;        // empty: the system trust store
  std::uint64_t max_bytes = 0;          // larger bodies are refused
  const std::atomic<bool>* cancel = nullptr;  // set to abort a running transfer
};

struct DownloadSink {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::span<const std::uint8_t> chunk)> chunk;
};

// True for an absolute https:// address.
bool is_https_url(std::string_view url);

// Fetches a small document. Throws UpdateError naming `what` on failure.
std::string https_get(const std::string& url, const HttpsOptions& options, const std::string& what);

// Streams a body into `sink`. `started` is called once, before the first chunk.
// Throws UpdateError naming `what` on failure, including a body cut short.
void https_download(const std::string& url, const HttpsOptions& options, const DownloadSink& sink,
                    const std::string& what);

}  // namespace tessaro::updater
