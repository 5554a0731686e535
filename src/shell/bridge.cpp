#include "bridge.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace cindrel::shell {

std::string new_bridge_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    got += static_cast<std::size_t>(n);
  }
  std::string hex;
  char buf[3];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    hex += buf;
  }
  return hex;
}

// Why a token: WebKit offers the message channel to every frame and gives the handler no frame, so an
// iframe or a document the view has navigated to could post on it. Only the closure injected into the
// top-level document of app://localhost holds the token; the shell also refuses navigation to any other
// origin and checks the view's current origin for every message.
//
// The token stays out of the page's reach: it sits only in the text that starts each message, never in an
// object that JSON.stringify walks (a page's toJSON or getter would see it), and never in the source of a
// function the page can reach (Function.prototype.toString). The builtins the bridge calls are taken
// before any page script runs, so replacing them later changes nothing.
std::string bridge_script(std::string_view token, std::string_view window_label) {
  const std::string head = "{\"token\":" + nlohmann::json(std::string(token)).dump() + ",\"cmd\":";
  const std::string label = nlohmann::json(std::string(window_label)).dump();
  return R"JS((() => {
  if (window !== window.top || location.protocol !== 'app:' || location.host !== 'localhost') return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.)JS" +
         std::string(kMessageChannel) + R"JS(;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const head = )JS" + nlohmann::json(head).dump() + R"JS(;
  const { stringify, parse } = JSON;
  const { apply } = Reflect;
  const toText = String;
  const has = Object.prototype.hasOwnProperty;
  const then = Promise.prototype.then;
  const reject = Promise.reject.bind(Promise);
  // A thrown value whose own conversion throws still gives text, so invoke never throws.
  function failureText(e) {
    try {
      return toText(e);
    } catch {
      return 'invalid bridge message';
    }
  }
  function invoke(cmd, args) {
    try {
      const a = stringify(args === undefined ? {} : args);
      const message = head + stringify(toText(cmd)) + (a === undefined ? '' : ',"args":' + a) + '}';
      return apply(then, post(message), [(text) => {
        const envelope = parse(text);
        if (apply(has, envelope, ['ok'])) return envelope.ok;
        throw envelope.err;
      }]);
    } catch (e) {
      return reject(failureText(e));
    }
  }
  Object.defineProperty(window, '__SHELL__', {
    value: Object.freeze({
      invoke,
      metadata: Object.freeze({ currentWindow: Object.freeze({ label: )JS" + label + R"JS( }) }),
    }),
    writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
}

bool is_app_origin(std::string_view uri) {
  constexpr std::string_view kOrigin = "app://localhost";
  if (!uri.starts_with(kOrigin)) return false;
  const std::string_view rest = uri.substr(kOrigin.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

}  // namespace cindrel::shell
