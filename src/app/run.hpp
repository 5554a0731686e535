#pragma once

namespace cindrel {

// Configures the shell for this application, builds the context, and runs the event loop on this thread
// until the window closes, when the process ends. Every start-up failure ends it with exit status 101.
[[noreturn]] void run();

}  // namespace cindrel
