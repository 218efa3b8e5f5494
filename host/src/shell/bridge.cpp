/*
 * Checks and runs page command calls, holds their answers until the owning page polls, and builds
 * the two scripts the top frame gets at document start. The main-world script posts
 * 'tessaro-host:call' document events. The isolated-world relay tags them with a random page token
 * and forwards them to the 'tessaroHost' handler. Its poll loop turns the batches that
 * Outbox::take builds back into 'tessaro-host:answer' events. Bridge::dispatch is the gate every
 * call passes before a handler runs.
 */
#include "shell/bridge.h"

#include <exception>

#include "shell/protocol.h"

namespace tessaro::shell {

Bridge::Bridge(std::string origin, PermissionSet permissions, const CommandRegistry& registry)
    : origin_(std::move(origin)), permissions_(std::move(permissions)), registry_(registry) {}

void Bridge::dispatch(std::string_view page_uri, std::string_view command, const Json& args,
                      const Reply& reply) const {
  // The checks run as origin, then permission, then registry, so an unpermitted command gets the
  // permission message even when no handler exists for it.
  if (!is_app_document(page_uri, origin_)) {
    reply.reject("Commands are accepted only from the application's own pages.");
    return;
  }
  if (!permissions_.allows(command)) {
    reply.reject("Command " + std::string(command) + " is not permitted for the window main.");
    return;
  }
  const CommandHandler* handler = registry_.find(command);
  if (!handler) {
    reply.reject("Command " + std::string(command) + " is not available in this host.");
    return;
  }
  // A throwing handler rejects its call with the exception text; if it had already answered, Reply
  // ignores this second answer.
  try {
    (*handler)(args, reply);
  } catch (const std::exception& error) {
    reply.reject(error.what());
  }
}

void Outbox::push(std::string page, Json item) { items_.emplace_back(std::move(page), std::move(item)); }

bool Outbox::has(std::string_view page) const {
  for (const auto& [owner, item] : items_) {
    if (owner == page) return true;
  }
  return false;
}

std::string Outbox::take(std::string_view page) {
  // Only items of `page` are kept, in push order; the clear below removes the items of every other
  // page as well.
  Json batch = Json::array();
  for (auto& [owner, item] : items_) {
    if (owner == page) batch.push_back(std::move(item));
  }
  items_.clear();
  // Paths and texts from the file system may not be valid UTF-8.
  return batch.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string page_bridge_script(std::string_view origin) {
  // Captures what it uses before any page script runs, so the page cannot
  // redirect the bridge by replacing globals later. Only the application's own
  // documents get the marker.
  std::string script = "{\nconst TESSARO_ORIGIN = " + Json(std::string(origin)).dump() + ";\n";
  // The origin is embedded as a JSON string literal inside an enclosing block, so TESSARO_ORIGIN
  // is a block-scoped const that page scripts cannot reach. An answer item carrying "event" goes
  // to the call's onEvent and leaves the call pending. Any other item settles the call and removes
  // it. Arguments must be an object or undefined, and undefined is sent as {}.
  script += R"JS((() => {
  'use strict';
  if (window.top !== window || location.origin !== TESSARO_ORIGIN) return;
  if (Object.prototype.hasOwnProperty.call(window, '__TESSARO_HOST__')) return;
  const doc = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Custom = CustomEvent;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const Promise_ = Promise;
  const pending = new Map();
  let next = 1;
  listen.call(doc, 'tessaro-host:answer', (event) => {
    let item;
    try { item = parse(event.detail); } catch { return; }
    const call = pending.get(item.id);
    if (!call) return;
    if ('event' in item) {
      if (call.onEvent) { try { call.onEvent(item.event); } catch (error) { console.error(error); } }
      return;
    }
    pending.delete(item.id);
    if (item.ok) call.resolve(item.value); else call.reject(item.value);
  });
  function invoke(command, args, onEvent) {
    return new Promise_((resolve, reject) => {
      if (typeof command !== 'string') { reject('The command name must be text.'); return; }
      if (args !== undefined && (args === null || typeof args !== 'object' || Array.isArray(args))) {
        reject('The command arguments must be an object.');
        return;
      }
      const id = next++;
      let detail;
      try { detail = stringify({ id, command, args: args === undefined ? {} : args }); }
      catch (error) { reject(String(error && error.message || error)); return; }
      pending.set(id, { resolve, reject, onEvent: typeof onEvent === 'function' ? onEvent : null });
      dispatch.call(doc, new Custom('tessaro-host:call', { detail }));
    });
  }
  Object.defineProperty(window, '__TESSARO_HOST__', {
    value: Object.freeze({ invoke }), writable: false, enumerable: false, configurable: false,
  });
})();
}
)JS";
  return script;
}

std::string relay_script(std::string_view origin) {
  std::string script = "{\nconst TESSARO_ORIGIN = " + Json(std::string(origin)).dump() + ";\n";
  // The page token is 16 random bytes written as 32 hex digits. Each poll reply is delivered item
  // by item, and the next poll starts at once; a failed poll ends the loop. A call detail that
  // lacks {"id":N, within its first 32 characters, or does not end in '}', is dropped. A failed
  // post is answered locally with a rejection under that id.
  script += R"JS((() => {
  'use strict';
  if (window.top !== window || location.origin !== TESSARO_ORIGIN) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessaroHost;
  if (!handler) return;
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  const page = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  const deliver = (item) =>
    document.dispatchEvent(new CustomEvent('tessaro-host:answer', { detail: JSON.stringify(item) }));
  const poll = () => {
    handler.postMessage(JSON.stringify({ kind: 'poll', page })).then((text) => {
      for (const item of JSON.parse(text)) deliver(item);
      poll();
    }, () => {});
  };
  document.addEventListener('tessaro-host:call', (event) => {
    // The page's bridge writes {"id":N,"command":C,"args":A}. Rather than parse
    // and write a large call again, the relay appends its own keys: the host
    // keeps the last of repeated keys, so a page cannot pose as another kind
    // or page.
    const detail = event.detail;
    if (typeof detail !== 'string' || !detail.endsWith('}')) return;
    const found = /^\{"id":(\d+),/.exec(detail.slice(0, 32));
    if (!found) return;
    const id = Number(found[1]);
    const message = detail.slice(0, -1) + ',"kind":"call","page":"' + page + '"}';
    handler.postMessage(message)
      .catch((error) => deliver({ id, ok: false, value: String(error && error.message || error) }));
  });
  poll();
})();
}
)JS";
  return script;
}

}  // namespace tessaro::shell
