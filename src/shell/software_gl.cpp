#include "shell/software_gl.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <gdk/gdk.h>

#include <algorithm>
#include <optional>
#include <string_view>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace cindrel::shell {

namespace {

// The engine's switch: its painting threads draw with the CPU, and only the compositor uses GL.
constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

bool has_word(std::string_view list, std::string_view word) {
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find(' ', at), list.size());
    if (list.substr(at, end - at) == word) return true;
    at = end + 1;
  }
  return false;
}

// Asks EGL on `display` which device draws for it: true for Mesa's software device, false for any other;
// nullopt when EGL cannot tell (no EGL, a backend other than X11 or Wayland, no device query), as with a
// driver that is not Mesa's.
std::optional<bool> display_gl_is_software(GdkDisplay* display) {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!client || !has_word(client, "EGL_EXT_platform_base") || !has_word(client, "EGL_EXT_device_query")) {
    return std::nullopt;
  }
  EGLenum platform = 0;
  void* native = nullptr;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) {
    platform = EGL_PLATFORM_X11_KHR;
    native = gdk_x11_display_get_xdisplay(display);
  }
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    platform = EGL_PLATFORM_WAYLAND_KHR;
    native = gdk_wayland_display_get_wl_display(display);
  }
#endif
  if (!native) return std::nullopt;
  auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  auto display_attrib = reinterpret_cast<PFNEGLQUERYDISPLAYATTRIBEXTPROC>(eglGetProcAddress("eglQueryDisplayAttribEXT"));
  auto device_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (!get_display || !display_attrib || !device_string) return std::nullopt;
  EGLDisplay egl = get_display(platform, native, nullptr);
  if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, nullptr, nullptr)) return std::nullopt;
  std::optional<bool> software;
  EGLAttrib device = 0;
  if (display_attrib(egl, EGL_DEVICE_EXT, &device) && device) {
    const char* extensions = device_string(reinterpret_cast<EGLDeviceEXT>(device), EGL_EXTENSIONS);
    software = extensions && has_word(extensions, "EGL_MESA_device_software");
  }
  // Left initialised: the engine opens the same display for its own use, and finds it ready.
  return software;
}

}  // namespace

bool paint_with_cpu_where_gl_is_software(GdkDisplay* display) {
  // Mesa's software GL before 23 walks the scenes of a screen's other contexts without a lock, and the
  // engine paints from two threads, each through a context of its own on one screen: now and then the
  // page process dies of a freed scene. Painting with the CPU leaves the compositor as the page's one
  // user of GL, at the same cost where GL is software anyway. A GPU keeps GPU painting.
  if (!g_getenv(kCpuPainting) && display_gl_is_software(display).value_or(false)) g_setenv(kCpuPainting, "1", FALSE);
  const char* set = g_getenv(kCpuPainting);
  return set && std::string_view(set) != "0";
}

void draw_canvases_with_cpu(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::string_view(webkit_feature_get_identifier(feature)) == "CanvasUsesAcceleratedDrawing") {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

}  // namespace cindrel::shell
