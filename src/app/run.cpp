#include "run.hpp"

#include <memory>

#include "app/startup.hpp"
#include "commands/handler.hpp"
#include "config/context.hpp"
#include "shell/shell.hpp"

namespace cindrel {

void run() {
  shell::Builder builder;
  builder.plugin(shell::opener_plugin());
  builder.plugin(shell::clipboard_manager_plugin());
  builder.plugin(shell::dialog_plugin());
  builder.manage(std::make_unique<commands::AppState>());
  builder.invoke_handler(commands::handle_command);

  config::AppContext context = build_context(config::embedded_assets());

  Result<shell::App> app = std::move(builder).build(std::move(context));
  if (!app) fatal("error while running cindrel application: " + app.error());
  std::move(app).value().run();
}

}  // namespace cindrel
