#pragma once
// Whether the display's GL is drawn by the CPU (Mesa's llvmpipe or softpipe) rather than a GPU.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace cindrel::shell {

// Where the display's GL is software, makes the page paint with the CPU, unless the user set the engine's
// own switch before start. Call before the first page process starts. Answers whether the page paints
// with the CPU, by either.
bool paint_with_cpu_where_gl_is_software(GdkDisplay* display);

// Where the page paints with the CPU, its canvases do too: the engine would otherwise draw a busy canvas
// through GL on the page's main thread, beside the compositor.
void draw_canvases_with_cpu(WebKitSettings* settings);

}  // namespace cindrel::shell
