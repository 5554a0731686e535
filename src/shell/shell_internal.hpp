#pragma once
// The running shell's parts, shared by the window, the web view and the plug-ins.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/page_process_watch.hpp"
#include "shell/page_restarts.hpp"
#include "shell/router.hpp"
#include "shell/shell.hpp"

namespace cindrel::shell {

struct ButtonPress {
  guint button = 0;
  gint x_root = 0, y_root = 0;
  guint32 time = 0;
};

struct Shell {
  explicit Shell(config::AppContext ctx) : context(std::move(ctx)) {}
  ~Shell();

  config::AppContext context;
  std::unique_ptr<commands::AppState> state;
  std::unique_ptr<Router> router;
  std::string token;
  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::optional<ButtonPress> last_press;
  std::optional<std::pair<int, int>> requested_size;  // set_size not yet confirmed by a configure event
  PageRestarts page_restarts;
  std::unique_ptr<PageProcessWatch> page_watch;
  int exit_status = 0;
  bool cpu_painting = false;  // the page paints with the CPU: GL is software, or the user said so
  // Idle sources that hold this Shell, 0 when none waits. The Shell removes them when it goes, and the
  // close when the window goes, so that none runs on either once freed.
  guint open_source = 0;
  guint close_source = 0;

  const config::WindowConfig& window_config() const { return context.main_window(); }
  std::string start_uri() const;
  void create_main_window();
};

// Removes the source if one waits, and forgets it.
inline void drop_source(guint& id) {
  if (id) g_source_remove(id);
  id = 0;
}

void register_window_commands(Shell& shell);
void register_clipboard_commands(Shell& shell);
void register_opener_commands(Shell& shell);
void register_dialog_commands(Shell& shell);

}  // namespace cindrel::shell
