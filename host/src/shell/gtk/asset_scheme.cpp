// The application scheme: every request under the origin is answered from the
// embedded asset table, with the content-security policy on documents.

#include <string>
#include <utility>

#include "shell/gtk/shell_state.h"
#include "shell/protocol.h"

namespace tessaro::shell {
namespace {

// Called by WebKit for every request on the scheme, with the ShellRun given at registration as
// data. Only URIs that is_app_document accepts for the configured origin are looked up in the
// asset table; anything else gets a plain-text 404.
void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* run = static_cast<const ShellRun*>(data);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  AssetResponse answer;
  if (is_app_document(uri, run->config->origin)) {
    answer = serve_asset(run->assets, run->content_policy, webkit_uri_scheme_request_get_path(request));
  } else {
    answer = AssetResponse{.status = 404, .content_type = "text/plain", .body = "Not found", .headers = {}};
  }
  // Taken before the move below empties answer.body.
  auto size = static_cast<gint64>(answer.body.size());
  // The body moves to the heap so GBytes can use it without a copy; the free function deletes it
  // when the last reference to the bytes goes.
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The stream keeps its own reference to the bytes.
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  // The response's content type takes the bare MIME type, so "text/html; charset=utf-8" becomes
  // "text/html"; the full value still goes into the Content-Type header.
  std::string mime = answer.content_type.substr(0, answer.content_type.find(';'));
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const ShellRun& run) {
  std::string scheme(run.config->scheme);
  // The run outlives its web context (run_native_shell releases the context first).
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_request, const_cast<ShellRun*>(&run),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure lets documents from the scheme count as a secure context; CORS-enabled lets
  // cross-origin requests to it follow CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tessaro::shell
