#include "shell/shell.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <fontconfig/fontconfig.h>

#include "shell/bridge.hpp"
#include "shell/fonts.hpp"
#include "shell/serve.hpp"
#include "shell/shell_internal.hpp"
#include "shell/software_gl.hpp"
#include "vault/store.hpp"

namespace cindrel::shell {

Plugin opener_plugin() { return {"opener"}; }
Plugin clipboard_manager_plugin() { return {"clipboard"}; }
Plugin dialog_plugin() { return {"dialog"}; }

namespace {

constexpr const char* kScheme = "app";
constexpr const char* kOriginUrl = "app://localhost/";

// app://localhost/<path>: the page's files from the asset table, no content-security-policy header.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Read from the raw text: a path that a URI parser refuses (a bad %-escape, an encoded NUL) still names
  // no file, and falls back to the page like any other.
  std::optional<ServedAsset> asset;
  if (auto path = request_path(uri)) asset = serve_asset(shell->context.assets, *path);
  if (!asset) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no asset for %s", uri);
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  const gsize size = asset->body.size();
  GBytes* bytes = g_bytes_new(asset->body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  const std::string type(asset->content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The page may only ever show the application's own origin, in the top frame and in frames.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_app_origin(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  auto pending = std::make_shared<PendingReply>(
      PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))});
  Responder respond([pending](std::string envelope) {
    JSCValue* value = jsc_value_new_string(pending->js, envelope.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->js);
  });
  if (!jsc_value_is_string(message)) {
    respond.err("invalid bridge message");
    return TRUE;
  }
  char* text = jsc_value_to_string(message);
  const char* uri = shell->view ? webkit_web_view_get_uri(shell->view) : nullptr;
  Caller caller{std::string(shell->window_config().label), uri != nullptr && is_app_origin(uri)};
  shell->router->on_message(text, shell->token, caller, respond);
  g_free(text);
  return TRUE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->last_press = ButtonPress{event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                  event->time};
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->requested_size && shell->requested_size->first == event->width &&
      shell->requested_size->second == event->height) {
    shell->requested_size.reset();
  }
  return FALSE;
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->window) gtk_widget_destroy(GTK_WIDGET(shell->window));
}

// The page process ended (a crash, the out-of-memory killer, a kill) and the view shows a picture that
// nothing answers. No page is left to lock the vault, so the shell locks it as the page's lock command
// does, then loads the page again, which starts on the unlock screen. The bridge script and its channel
// belong to the view's content manager, so the new page process gets them as any load does. A page that
// keeps ending ends the process instead of loading in a loop.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->router->run_program_command("lock_vault", "{}");
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                    : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API  ? "ended by the shell"
                                                                       : "crashed";
  // The engine may tell of the end before the process has finished ending: give the watch a moment.
  const auto end = shell->page_watch ? shell->page_watch->take_end(std::chrono::milliseconds(300)) : std::nullopt;
  std::fprintf(stderr, "%s\n", page_end_line(why, end).c_str());
  if (!shell->page_restarts.reload_after_end(PageRestarts::Clock::now())) {
    std::fprintf(stderr, "cindrel: the page process ended %zu times within a minute; giving up\n",
                 PageRestarts::kLimit);
    shell->exit_status = kPageProcessGaveUp;
    gtk_main_quit();
    return;
  }
  webkit_web_view_load_uri(view, shell->start_uri().c_str());
}

// Each load runs in a page process that may be new (the first, or the next after one ended).
void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->page_watch) shell->page_watch->look_for_page_processes();
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  drop_source(shell->close_source);
  shell->window = nullptr;
  shell->view = nullptr;
  gtk_main_quit();
}

#ifdef CINDREL_AUTOMATION
// Test build only: WebKitWebDriver drives the main window's web view.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (!shell->view) shell->create_main_window();
  return shell->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(shell->context.config.identity.product_name).c_str());
  const auto& v = shell->context.package_info.version;
  webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                      static_cast<guint64>(v.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), shell);
}
#endif

// A family is there when fontconfig lists fonts of that name, or when the user's configuration binds it
// strongly to another family (WebKit then takes that one): only a family that is neither is left out.
bool system_has_family(std::string_view family) {
  const std::string name(family);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcObjectSet* families = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* listed = FcFontList(nullptr, pattern, families);
  bool found = listed && listed->nfont > 0;
  if (listed) FcFontSetDestroy(listed);
  FcObjectSetDestroy(families);
  if (!found && FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
    FcValue value;
    FcValueBinding binding;
    for (int i = 0; !found && FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
      found = binding != FcValueBindingWeak && value.type == FcTypeString &&
              g_ascii_strcasecmp(reinterpret_cast<const char*>(value.u.s), name.c_str()) != 0;
    }
  }
  FcPatternDestroy(pattern);
  return found;
}

gboolean open_main_window(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->open_source = 0;
  if (!shell->view) shell->create_main_window();
  return G_SOURCE_REMOVE;
}

}  // namespace

std::string Shell::start_uri() const { return std::string(kOriginUrl) + std::string(window_config().url); }

Shell::~Shell() {
  drop_source(open_source);
  drop_source(close_source);
  if (content) g_object_unref(content);
  if (web_context) g_object_unref(web_context);
}

void Shell::create_main_window() {
  const config::WindowConfig& cfg = window_config();
  window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, std::string(cfg.title).c_str());
  gtk_window_set_default_size(window, cfg.width, cfg.height);
  gtk_window_set_decorated(window, cfg.decorations);
  gtk_window_set_resizable(window, cfg.resizable);
  gtk_window_set_deletable(window, cfg.closable);
  gtk_window_set_accept_focus(window, cfg.focus);
  if (cfg.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);

  const config::WindowIcon& icon = context.default_window_icon;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                               icon.height, icon.width * 4, nullptr, nullptr);
  gtk_window_set_default_icon(pixbuf);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);

#ifdef CINDREL_AUTOMATION
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                      content, "is-controlled-by-automation", TRUE, nullptr));
#else
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                      content, nullptr));
#endif
  if (cpu_painting) draw_canvases_with_cpu(webkit_web_view_get_settings(view));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), this);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  webkit_web_view_load_uri(view, start_uri().c_str());
  if (cfg.visible) {
    gtk_widget_show_all(GTK_WIDGET(window));
    if (cfg.focus) gtk_window_present(window);
  }
}

App::App(std::unique_ptr<Shell> shell) : shell_(std::move(shell)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

void App::run() {
  shell_->open_source = g_idle_add(open_main_window, shell_.get());
  gtk_main();
  // Release the state so a held key is wiped, and the web context so its processes shut down in order;
  // then end the process. Nothing of the program's own runs at shut-down.
  const int status = shell_->exit_status;
  shell_.reset();
  std::exit(status);
}

Builder::Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder::~Builder() = default;

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::manage(std::unique_ptr<commands::AppState> state) {
  // A fault of start-up, which ends the process with its failure status like the others.
  if (state_) throw std::logic_error("state for type 'AppState' is already being managed");
  state_ = std::move(state);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Result<App> Builder::build(config::AppContext context) && {
  // Without a usable GPU the compositor draws through Mesa's software rasterizer, which by default splits
  // every render pass over a thread per core. The page's endless animations keep the compositor drawing
  // without a pause, and those threads spend most of their time waking and waiting for each other: the
  // window at rest keeps three to five cores busy. One thread draws the same pixels for about one core,
  // at fewer frames a second. Only the software rasterizer reads this; a value set before start stays.
  g_setenv("LP_NUM_THREADS", "1", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();
    if (!display) display = std::getenv("DISPLAY");
    return Failure{std::string("failed to initialize GTK: cannot open display") +
                   (display && *display ? std::string(": ") + display : std::string())};
  }
  const bool cpu_painting = paint_with_cpu_where_gl_is_software(gdk_display_get_default());
  if (!state_) state_ = std::make_unique<commands::AppState>();
  if (!handler_) handler_ = [](std::string_view, std::string_view, const vault::AppHandle&, commands::AppState&) {
    return std::optional<commands::Reply>();
  };

  auto shell = std::make_unique<Shell>(std::move(context));
  shell->state = std::move(state_);
  shell->page_watch = std::make_unique<PageProcessWatch>();
  shell->cpu_painting = cpu_painting;
  const std::string identifier(shell->context.config.identity.identifier);
  vault::AppHandle app_handle{vault::resolve_app_data_dir(identifier)};

  // The web view keeps the page's local storage in the per-user data folder, so it lasts between runs.
  WebKitWebsiteDataManager* data = nullptr;
  if (app_handle.data_dir) {
    const std::filesystem::path base = *app_handle.data_dir / "webview";
    data = webkit_website_data_manager_new("base-data-directory", (base / "data").c_str(),
                                           "base-cache-directory", (base / "cache").c_str(), nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  shell->web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell->web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_web_context_register_uri_scheme(shell->web_context, kScheme, on_scheme_request, shell.get(), nullptr);
#ifdef CINDREL_AUTOMATION
  webkit_web_context_set_automation_allowed(shell->web_context, TRUE);
  g_signal_connect(shell->web_context, "automation-started", G_CALLBACK(on_automation_started), shell.get());
#endif

  try {
    shell->token = new_bridge_token();
  } catch (const std::exception& e) {
    return Failure{e.what()};
  }
  shell->content = webkit_user_content_manager_new();
  const std::string source = bridge_script(shell->token, shell->window_config().label);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(shell->content, script);
  webkit_user_script_unref(script);
  const std::string fonts = font_stack_overrides(shell->context.assets, system_has_family);
  if (!fonts.empty()) {
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
        fonts.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(shell->content, sheet);
    webkit_user_style_sheet_unref(sheet);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(shell->content, kMessageChannel, nullptr);
  g_signal_connect(shell->content, (std::string("script-message-with-reply-received::") + kMessageChannel).c_str(),
                   G_CALLBACK(on_script_message), shell.get());

  shell->router = std::make_unique<Router>(shell->context.grants, std::string(shell->window_config().label),
                                           std::move(handler_), std::move(app_handle), *shell->state);
  // The shell's own window commands, then the registered plug-ins in their order.
  register_window_commands(*shell);
  for (const Plugin& p : plugins_) {
    if (p.name == "opener") register_opener_commands(*shell);
    if (p.name == "clipboard") register_clipboard_commands(*shell);
    if (p.name == "dialog") register_dialog_commands(*shell);
  }
  return App(std::move(shell));
}

}  // namespace cindrel::shell
