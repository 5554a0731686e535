// The shell's own window commands for the page's title bar.
#include <cmath>

#include "shell/shell_internal.hpp"
#include "shell/window_size.hpp"

namespace cindrel::shell {

namespace {

// The window a call names by its label; the shell has the one window.
GtkWindow* target(Shell& shell, const ShellCall& call) {
  const std::string label = call.string_arg("label");
  if (label != shell.window_config().label || !shell.window) {
    call.respond.err("window not found");
    return nullptr;
  }
  return shell.window;
}

int logical(const ShellCall& call, const nlohmann::json& size, const char* member) {
  auto it = size.find(member);
  if (it == size.end()) throw call.invalid("value", std::string("missing field `") + member + "`");
  if (!it->is_number()) throw call.invalid("value", std::string("invalid type for `") + member + "`, expected a number");
  const double v = it->get<double>();
  if (!std::isfinite(v) || v < 1 || v > 100000) {
    throw call.invalid("value", std::string("invalid value for `") + member + "`, expected a positive size");
  }
  return static_cast<int>(std::lround(v));
}

// The monitor that holds the window (the primary one before it is shown), or null without any.
GdkMonitor* monitor_of(GtkWindow* w) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w));
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                   : gdk_display_get_primary_monitor(display);
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

bool button_held(GtkWindow* w, guint button) {
  if (button < 1 || button > 5) return false;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w));
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(w)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!gdk_window || !pointer) return false;
  GdkModifierType mask = static_cast<GdkModifierType>(0);
  gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &mask);
  return (mask & (GDK_BUTTON1_MASK << (button - 1))) != 0;
}

// Destroys the window itself: gtk_window_close would send the delete event from an idle of GTK's own,
// which nothing here can remove once the window is gone. Nothing handles delete-event, so the outcome is
// the same.
gboolean close_later(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->close_source = 0;
  if (shell->window) gtk_widget_destroy(GTK_WIDGET(shell->window));
  return G_SOURCE_REMOVE;
}

}  // namespace

void register_window_commands(Shell& shell) {
  Router& r = *shell.router;
  Shell* s = &shell;

  r.add_command("window.start_dragging", [s](const ShellCall& call) {
    GtkWindow* w = target(*s, call);
    if (!w) return;
    if (!s->last_press) return call.respond.err("no mouse press to start dragging from");
    const ButtonPress& p = *s->last_press;
    // A click that is already over must not start a move: the window manager would carry the window
    // with the pointer until the next release.
    if (!button_held(w, p.button)) return call.respond.err("no mouse press to start dragging from");
    gtk_window_begin_move_drag(w, static_cast<gint>(p.button), p.x_root, p.y_root, p.time);
    call.respond.ok(nullptr);
  });
  r.add_command("window.minimize", [s](const ShellCall& call) {
    if (GtkWindow* w = target(*s, call)) {
      gtk_window_iconify(w);
      call.respond.ok(nullptr);
    }
  });
  r.add_command("window.maximize", [s](const ShellCall& call) {
    if (GtkWindow* w = target(*s, call)) {
      gtk_window_maximize(w);
      call.respond.ok(nullptr);
    }
  });
  r.add_command("window.unmaximize", [s](const ShellCall& call) {
    if (GtkWindow* w = target(*s, call)) {
      gtk_window_unmaximize(w);
      call.respond.ok(nullptr);
    }
  });
  r.add_command("window.set_focus", [s](const ShellCall& call) {
    if (GtkWindow* w = target(*s, call)) {
      gtk_window_present(w);
      call.respond.ok(nullptr);
    }
  });
  r.add_command("window.set_size", [s](const ShellCall& call) {
    GtkWindow* w = target(*s, call);
    if (!w) return;
    const nlohmann::json& value = call.object_arg("value");
    WindowSize size{logical(call, value, "width"), logical(call, value, "height")};
    if (GdkMonitor* monitor = monitor_of(w)) {
      GdkRectangle area;
      gdk_monitor_get_workarea(monitor, &area);  // application (logical) pixels, as the size
      size = fit_to_area(size, {area.width, area.height});
    }
    gtk_window_resize(w, size.width, size.height);
    s->requested_size = std::make_pair(size.width, size.height);
    call.respond.ok(nullptr);
  });
  // GTK 3 has no call to centre a mapped window, so compute the position from the monitor's work area.
  // A size just requested is used before the window manager has confirmed it.
  r.add_command("window.center", [s](const ShellCall& call) {
    GtkWindow* w = target(*s, call);
    if (!w) return;
    int width = 0, height = 0;
    if (s->requested_size) {
      std::tie(width, height) = *s->requested_size;
    } else {
      gtk_window_get_size(w, &width, &height);
    }
    GdkMonitor* monitor = monitor_of(w);
    if (!monitor) return call.respond.err("no monitor to centre the window on");
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    gtk_window_move(w, area.x + std::max(0, (area.width - width) / 2), area.y + std::max(0, (area.height - height) / 2));
    call.respond.ok(nullptr);
  });
  // Deferred so the reply reaches the page before the window goes. The title bar sends a close on every
  // click: the one already waiting does for them all.
  r.add_command("window.close", [s](const ShellCall& call) {
    if (!target(*s, call)) return;
    call.respond.ok(nullptr);
    if (!s->close_source) s->close_source = g_idle_add(close_later, s);
  });
}

}  // namespace cindrel::shell
