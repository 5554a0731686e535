#pragma once
// Our desktop shell: a GTK 3 window with a WebKitGTK web view showing the embedded page (on Linux the
// counterpart of a WebView2 window), the bridge that routes the page's calls, the capability checks, and
// the opener, clipboard and dialog plug-ins.
#include <memory>
#include <string>
#include <vector>

#include "commands/state.hpp"
#include "config/context.hpp"
#include "shell/router.hpp"
#include "vault/result.hpp"

namespace cindrel::shell {

struct Plugin {
  std::string name;
};
Plugin opener_plugin();
Plugin clipboard_manager_plugin();
Plugin dialog_plugin();

struct Shell;

class App {
 public:
  explicit App(std::unique_ptr<Shell> shell);
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  // Opens the configured window once the event loop is ready and serves the page until the window closes;
  // then ends the process.
  [[noreturn]] void run();

 private:
  std::unique_ptr<Shell> shell_;
};

class Builder {
 public:
  Builder();
  Builder(Builder&&) noexcept;
  ~Builder();

  Builder& plugin(Plugin plugin);
  // The application state; the shell keeps one value and refuses a second.
  Builder& manage(std::unique_ptr<commands::AppState> state);
  // Receives every page call that names no command of the shell or of its plug-ins.
  Builder& invoke_handler(CommandHandler handler);
  // Fails with the shell's error text (no display, for one).
  Result<App> build(config::AppContext context) &&;

 private:
  std::vector<Plugin> plugins_;
  std::unique_ptr<commands::AppState> state_;
  CommandHandler handler_;
};

}  // namespace cindrel::shell
