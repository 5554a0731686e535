#include "run.hpp"

#include <sys/prctl.h>

#include <exception>
#include <memory>
#include <optional>

#include "app/startup.hpp"
#include "commands/handler.hpp"
#include "config/context.hpp"
#include "shell/shell.hpp"

namespace cindrel {

void run() {
  // No core file with the key or decrypted entries, and no other process of this user can attach.
  prctl(PR_SET_DUMPABLE, 0);
  std::optional<shell::App> app;
  try {
    shell::Builder builder;
    builder.plugin(shell::opener_plugin());
    builder.plugin(shell::clipboard_manager_plugin());
    builder.plugin(shell::dialog_plugin());
    builder.manage(std::make_unique<commands::AppState>());
    builder.invoke_handler(commands::handle_command);

    config::AppContext context = build_context(config::embedded_assets());

    Result<shell::App> built = std::move(builder).build(std::move(context));
    if (!built) fatal("error while running cindrel application: " + built.error());
    app.emplace(std::move(built).value());
  } catch (const std::exception& e) {
    // Any other fault during start-up ends the process the same way, with status 101.
    fatal(e.what());
  }
  app->run();
}

}  // namespace cindrel
