/*
 * Checks the default grants. They decide which shell commands a window may call, based on its
 * label and on whether its content is of the own origin. They also decide which URLs the opener
 * may open. The glob matcher is tested separately.
 */
#include <gtest/gtest.h>

#include "config/grants.hpp"

using namespace cindrel::config;

// Command names and window labels compare exactly, with case and without trimming. Content of
// another origin is refused even for commands the main window is granted.
TEST(Grants, ShellCommandsByWindowAndContent) {
  const Grants g = default_grants();
  struct Case {
    const char* command;
    const char* window;
    bool local;
    bool allowed;
  };
  const Case cases[] = {
      // what the page calls
      {"clipboard.write_text", "main", true, true},
      {"opener.reveal_item_in_dir", "main", true, true},
      {"dialog.save", "main", true, true},
      {"window.start_dragging", "main", true, true},
      {"window.minimize", "main", true, true},
      {"window.close", "main", true, true},
      {"window.maximize", "main", true, true},
      {"window.unmaximize", "main", true, true},
      {"window.set_size", "main", true, true},
      {"window.center", "main", true, true},
      // granted though the page does not call them
      {"clipboard.read_text", "main", true, true},
      {"opener.open_url", "main", true, true},
      {"window.set_focus", "main", true, true},
      // never granted
      {"dialog.open", "main", true, false},
      {"dialog.message", "main", true, false},
      {"clipboard.write_image", "main", true, false},
      {"fs.read_file", "main", true, false},
      {"window.set_title", "main", true, false},
      {"Clipboard.write_text", "main", true, false},
      {"clipboard.write_text ", "main", true, false},
      // another window, another origin
      {"clipboard.write_text", "settings", true, false},
      {"clipboard.write_text", "Main", true, false},
      {"clipboard.write_text", "main2", true, false},
      {"clipboard.write_text", "main", false, false},
      {"window.close", "main", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(g.allows(c.command, c.window, c.local), c.allowed) << c.command << " " << c.window << " " << c.local;
  }
  EXPECT_FALSE(g.app_defines_permissions);
}

// Only http, https, mailto and tel are in scope, and the scheme matches without case. The text
// must begin with the scheme, so a leading space or a digit first is refused. https: without the
// two slashes is refused as well.
TEST(Grants, OpenerUrlScope) {
  const Grants g = default_grants();
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/path?q=1", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},  // schemes compare without case
      {"mailto:ada@example.com", true},
      {"tel:+4912345", true},
      {"file:///etc/passwd", false},
      {"FILE:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"app://localhost/index.html", false},
      {"https:example.com", false},
      {" https://example.com", false},
      {"example.com", false},
      {"", false},
      {"1http://x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(g.url_in_scope(c.url), c.allowed) << c.url;
}

// * matches any run of characters, including none, and every other character must match exactly
// over the whole string. So main matches neither mainx nor mai.
TEST(Grants, GlobMatch) {
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "mainx"));
  EXPECT_FALSE(glob_match("main", "mai"));
  EXPECT_TRUE(glob_match("*", ""));
  EXPECT_TRUE(glob_match("http://*", "http://"));
  EXPECT_TRUE(glob_match("a*b*c", "aXXbYYc"));
  EXPECT_FALSE(glob_match("a*b*c", "aXXbYY"));
  EXPECT_TRUE(glob_match("*.csv", "x.y.csv"));
}
