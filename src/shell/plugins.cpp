// The clipboard, opener and dialog plug-ins.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "shell/shell_internal.hpp"
#include "vault/store.hpp"

namespace cindrel::shell {

namespace {

using nlohmann::json;

// ---- clipboard --------------------------------------------------------------------------------------

void on_clipboard_text(GtkClipboard*, const gchar* text, gpointer data) {
  // The Responder was heap-allocated by clipboard.read_text and is owned here; it is deleted after
  // answering either way.
  auto* respond = static_cast<Responder*>(data);
  if (text) {
    respond->ok(json(std::string(text)));
  } else {
    respond->err("the clipboard holds no text");
  }
  delete respond;
}

// ---- opener -----------------------------------------------------------------------------------------

struct Reveal {
  // Holds the responder and file URIs across the asynchronous bus calls; whichever callback
  // answers deletes it.
  Responder respond;
  std::vector<std::string> uris;
  std::string parent_uri;
};

// Without a file manager on the bus, open the folder that holds the item instead.
void reveal_fallback(Reveal* r) {
  GError* err = nullptr;
  // Opens the folder of the first path with its default handler; on failure err is set and its
  // message becomes the error.
  if (g_app_info_launch_default_for_uri(r->parent_uri.c_str(), nullptr, &err)) {
    r->respond.ok(nullptr);
  } else {
    r->respond.err(err->message);
    g_error_free(err);
  }
  delete r;
}

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  auto* r = static_cast<Reveal*>(data);
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  // A failed ShowItems call, for example with no file manager on the bus, falls back to opening
  // the folder; the fallback answers and frees r.
  if (!reply) return reveal_fallback(r);
  g_variant_unref(reply);
  r->respond.ok(nullptr);
  delete r;
}

void on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto* r = static_cast<Reveal*>(data);
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  // Without a session bus the same fallback answers.
  if (!bus) return reveal_fallback(r);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const std::string& u : r->uris) g_variant_builder_add(&items, "s", u.c_str());
  // ShowItems takes the URI array and an empty startup id, waits up to 10000 ms, and hands r to
  // on_show_items.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, on_show_items, r);
  // Releases the reference from g_bus_get_finish once the call has been started.
  g_object_unref(bus);
}

std::string file_uri(const std::filesystem::path& p) {
  gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
  // A path that cannot be made into a URI gives an empty string.
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

// ---- dialog -----------------------------------------------------------------------------------------

struct SaveDialog {
  Responder respond;
  // Released by on_save_response together with this struct.
  GtkFileChooserNative* native;
};

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* d = static_cast<SaveDialog*>(data);
  // Cancelling, closing, or an accept without a file name all answer null, not an error.
  gchar* filename = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
  if (filename) {
    d->respond.ok(json(std::string(filename)));
    g_free(filename);
  } else {
    d->respond.ok(nullptr);
  }
  // Drops the reference taken by gtk_file_chooser_native_new.
  g_object_unref(d->native);
  delete d;
}

}  // namespace

void register_clipboard_commands(Shell& shell) {
  shell.router->add_command("clipboard.write_text", [](const ShellCall& call) {
    const std::string text = call.string_arg("text");
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    // Hand the text to the clipboard manager so it survives this process.
    gtk_clipboard_store(clipboard);
    call.respond.ok(nullptr);
  });
  shell.router->add_command("clipboard.read_text", [](const ShellCall& call) {
    // The Responder is copied to the heap because the text arrives later; on_clipboard_text
    // deletes it.
    gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_clipboard_text,
                               new Responder(call.respond));
  });
}

void register_opener_commands(Shell& shell) {
  const config::Grants* grants = &shell.context.grants;
  shell.router->add_command("opener.open_url", [grants](const ShellCall& call) {
    const std::string url = call.string_arg("url");
    // Only URLs the grants allow are launched; any other URL is refused with an error naming it.
    if (!grants->url_in_scope(url)) return call.respond.err("not allowed to open url " + url);
    GError* err = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) return call.respond.ok(nullptr);
    call.respond.err(err->message);
    g_error_free(err);
  });
  // The desktop's file manager shows the item selected in its folder (org.freedesktop.FileManager1, the
  // Linux counterpart of Explorer's select-in-folder).
  shell.router->add_command("opener.reveal_item_in_dir", [](const ShellCall& call) {
    const json& paths = call.array_arg("paths");
    // An empty array is refused as an invalid argument before anything is allocated.
    if (paths.empty()) throw call.invalid("paths", "expected at least one path");
    auto* r = new Reveal{call.respond, {}, {}};
    for (const json& p : paths) {
      if (!p.is_string()) {
        // r is freed on every early exit, since no callback owns it yet.
        delete r;
        throw call.invalid("paths", "invalid type: expected a sequence of strings");
      }
      std::error_code ec;
      // canonical resolves symlinks and needs the path to exist; a missing path answers with the
      // system's error text.
      const std::filesystem::path canonical = std::filesystem::canonical(p.get<std::string>(), ec);
      if (ec) {
        delete r;
        return call.respond.err(vault::system_error_text(ec.value()));
      }
      r->uris.push_back(file_uri(canonical));
      // The fallback folder comes from the first path only.
      if (r->parent_uri.empty()) r->parent_uri = file_uri(canonical.parent_path());
    }
    // From here r belongs to the bus callbacks.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_session_bus, r);
  });
}

void register_dialog_commands(Shell& shell) {
  Shell* s = &shell;
  shell.router->add_command("dialog.save", [s](const ShellCall& call) {
    const json& options = call.object_arg("options");
    std::string default_path;
    // An absent or null defaultPath leaves the chooser at its own default folder and name.
    if (auto it = options.find("defaultPath"); it != options.end() && !it->is_null()) {
      if (!it->is_string()) throw call.invalid("options", "invalid type for `defaultPath`, expected a string");
      default_path = it->get<std::string>();
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> filters;
    if (auto it = options.find("filters"); it != options.end() && !it->is_null()) {
      if (!it->is_array()) throw call.invalid("options", "invalid type for `filters`, expected a sequence");
      for (const json& f : *it) {
        // Each filter needs a string name and an array of extensions; anything else rejects the
        // whole call.
        if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
            !f["extensions"].is_array()) {
          throw call.invalid("options", "a filter needs `name` and `extensions`");
        }
        std::vector<std::string> exts;
        for (const json& e : f["extensions"]) {
          if (!e.is_string()) throw call.invalid("options", "invalid type in `extensions`, expected a string");
          exts.push_back(e.get<std::string>());
        }
        filters.emplace_back(f["name"].get<std::string>(), std::move(exts));
      }
    }
#ifdef CINDREL_AUTOMATION
    // Test build only: the answer comes from the environment instead of a person.
    if (const char* stub = std::getenv("CINDREL_TEST_SAVE_PATH")) {
      // An empty variable answers like a cancel (null); any other value answers as the chosen
      // path.
      return *stub ? call.respond.ok(json(std::string(stub))) : call.respond.ok(nullptr);
    }
#endif
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(nullptr, s->window, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!default_path.empty()) {
      const std::filesystem::path p(default_path);
      std::error_code ec;
      // The folder is set only when the parent is an existing directory, but the name is set
      // either way: "/missing/x.dat" still proposes "x.dat".
      if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec)) {
        gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      }
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    }
    for (const auto& [name, exts] : filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, name.c_str());
      // Each extension becomes a glob, so "dat" matches "*.dat".
      for (const std::string& e : exts) gtk_file_filter_add_pattern(filter, ("*." + e).c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    // Carries the responder until the response signal; on_save_response frees it.
    auto* pending = new SaveDialog{call.respond, native};
    g_signal_connect(native, "response", G_CALLBACK(on_save_response), pending);
    // Showing returns at once; the answer comes later through on_save_response.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  });
}

}  // namespace cindrel::shell
