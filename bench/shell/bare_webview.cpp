// The floor of the start-up benchmark: the least a GTK 3 + WebKitGTK program does to show a 410 x 860
// window with a one-line page. Automation is allowed so that WebKitWebDriver launches and reads it exactly
// as it does the application. With --blink the page is one 6 px dot blinking hard every 1.8 s instead: the
// floor of the idle benchmark, the least an always-animating window costs. With --move the dot glides
// without end instead: the least any window costs whose animation never stands still.
#include <cstring>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

WebKitWebView* g_view = nullptr;

constexpr const char* kBlinkPage =
    "<style>html,body{margin:0;background:#1c1c1e}"
    ".dot{width:6px;height:6px;margin:20px;border-radius:50%;background:#30d158;"
    "animation:blink 1.8s step-end infinite}"
    "@keyframes blink{0%,49%{opacity:.25}50%,100%{opacity:1}}</style><div class=dot></div>";

constexpr const char* kMovePage =
    "<style>html,body{margin:0;background:#1c1c1e}"
    ".dot{width:6px;height:6px;margin:20px;border-radius:50%;background:#30d158;"
    "animation:glide 1.8s linear infinite}"
    "@keyframes glide{from{transform:translateX(0)}to{transform:translateX(100px)}}</style><div class=dot></div>";

WebKitWebView* on_create_view(WebKitAutomationSession*, gpointer) { return g_view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare-webview");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* page = "<p>Cindrel</p>";
  if (argc > 1 && std::strcmp(argv[1], "--blink") == 0) page = kBlinkPage;
  if (argc > 1 && std::strcmp(argv[1], "--move") == 0) page = kMovePage;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 410, 860);
  g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "is-controlled-by-automation", TRUE, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(g_view, page, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
