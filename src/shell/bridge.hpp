#pragma once
// The page side of the bridge, injected into the top-level document before any page script runs.
#include <string>
#include <string_view>

namespace cindrel::shell {

// The name of the script-message channel the bridge posts on.
inline constexpr const char* kMessageChannel = "cindrel";

// A fresh random token for this run (hex), known only to the shell and the injected closure.
std::string new_bridge_token();

// Source of the user script that defines window.__SHELL__ for the window with this label.
std::string bridge_script(std::string_view token, std::string_view window_label);

// Whether uri belongs to the application's origin app://localhost.
bool is_app_origin(std::string_view uri);

}  // namespace cindrel::shell
