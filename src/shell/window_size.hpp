#pragma once
// Window sizes the page may ask for, kept within what the screen can show.
#include <algorithm>

namespace cindrel::shell {

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The size asked for, each side cut to the work area of the window's monitor (logical pixels). A window
// larger than the screen shows nothing more, while its page process draws, and holds in memory, the whole
// surface.
inline WindowSize fit_to_area(WindowSize asked, WindowSize area) {
  return {std::clamp(asked.width, 1, std::max(1, area.width)), std::clamp(asked.height, 1, std::max(1, area.height))};
}

}  // namespace cindrel::shell
