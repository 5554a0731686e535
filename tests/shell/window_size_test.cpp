#include <gtest/gtest.h>

#include "shell/window_size.hpp"

using cindrel::shell::fit_to_area;
using cindrel::shell::WindowSize;

namespace {

TEST(FitToArea, EachSideIsCutToTheWorkArea) {
  struct Case {
    WindowSize asked, area, fitted;
  };
  const Case cases[] = {
      {{410, 860}, {1920, 1053}, {410, 860}},      // the page's presets fit a usual screen
      {{1080, 860}, {1920, 1053}, {1080, 860}},
      {{1920, 1053}, {1920, 1053}, {1920, 1053}},  // exactly the area
      {{100000, 100000}, {1920, 1053}, {1920, 1053}},
      {{1080, 860}, {1024, 740}, {1024, 740}},     // a screen smaller than a preset: the window fits it
      {{410, 860}, {1366, 728}, {410, 728}},       // only the side that is too long is cut
      {{100000, 5}, {800, 600}, {800, 5}},
      {{10, 10}, {0, 0}, {1, 1}},                  // a monitor reporting no area still gives a window
  };
  for (const Case& c : cases) {
    const WindowSize got = fit_to_area(c.asked, c.area);
    EXPECT_EQ(got, c.fitted) << c.asked.width << "x" << c.asked.height << " in " << c.area.width << "x"
                             << c.area.height << " gave " << got.width << "x" << got.height;
  }
}

}  // namespace
