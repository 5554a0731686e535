/*
 * Checks font_stack_overrides. It reads the --font-ui and --font-mono custom properties of a :root
 * rule and emits a replacement :root rule. That rule keeps, in order, only installed families and
 * generic ones, and marks each value !important. A FamilyCheck callback says whether a named
 * family is installed. No rule is emitted when nothing would be dropped, when no named family
 * would remain, or when the page already marks the value important.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fixture.hpp"
#include "shell/fonts.hpp"

using namespace cindrel;

namespace {

// A system with these families only.
shell::FamilyCheck system_with(std::set<std::string> installed) {
  // The set is moved into the lambda, so the returned check owns its own copy.
  return [installed = std::move(installed)](std::string_view family) { return installed.contains(std::string(family)); };
}

// An empty expected string means no override at all. The first case shows the output form: one
// :root rule, families joined by a comma and a space, and a value that spans a newline read as one
// list.
TEST(FontStackOverrides, DropsOnlyFamiliesTheSystemLacks) {
  struct Case {
    const char* what;
    const char* css;
    std::set<std::string> installed;
    const char* expected;
  };
  const Case cases[] = {
      {"the page's stacks on a bare Linux desktop",
       ":root{--bg:#000;--font-ui: -apple-system, BlinkMacSystemFont, \"SF Pro Text\", system-ui,\n    sans-serif;"
       "--font-mono:\"SF Mono\",'Fira Code',Menlo,monospace}",
       {},
       ":root { --font-ui: system-ui, sans-serif !important; --font-mono: monospace !important; }"},
      {"installed families stay, in their order", ":root{--font-ui:\"Segoe UI\",Cantarell,\"SF Pro Text\",sans-serif}",
       {"Segoe UI", "Cantarell"}, ":root { --font-ui: \"Segoe UI\", Cantarell, sans-serif !important; }"},
      {"nothing to drop", ":root{--font-ui:\"Segoe UI\",sans-serif}", {"Segoe UI"}, ""},
      {"generic families are never asked about", ":root{--font-ui:system-ui,ui-monospace,serif,emoji}", {}, ""},
      {"a list with nothing left stays whole", ":root{--font-ui:\"SF Pro Text\",Menlo}", {}, ""},
      {"other properties and rules are left alone",
       ":root{--text:#fff;font-family:Menlo,monospace}.a{--font-ui:Menlo,monospace}", {}, ""},
      {"a value the page marks important is left alone", ":root{--font-ui:Menlo,monospace !important}", {}, ""},
      {"quoted names keep their separators", ":root{--font-ui:\"A, B; C\",monospace}", {},
       ":root { --font-ui: monospace !important; }"},
      {"no root rule", "body{font-family:Menlo}", {}, ""},
      {"an unterminated root rule", ":root{--font-ui:Menlo,monospace", {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::font_stack_overrides(c.css, system_with(c.installed)), c.expected) << c.what;
  }
}

// The callback receives names with their quotes removed and backslash escapes resolved, so \"A
// \\\"B\\\"\" arrives as A "B". The generic sans-serif is never passed to it.
TEST(FontStackOverrides, AsksForTheFamilyNameWithoutQuotes) {
  std::set<std::string> asked;
  shell::font_stack_overrides(":root{--font-ui:\"SF Pro Text\", 'Segoe UI', Menlo, \"A \\\"B\\\"\", sans-serif}",
                              [&](std::string_view f) {
                                asked.insert(std::string(f));
                                return true;
                              });
  EXPECT_EQ(asked, (std::set<std::string>{"SF Pro Text", "Segoe UI", "Menlo", "A \"B\""}));
}

// The table overload emits one line for a.css and one for b.css, joined by a newline in table
// order. The markup entry contributes no line, and the sheet that does not decompress is passed
// over.
TEST(FontStackOverrides, ReadsEveryStyleSheetOfTheTable) {
  test_support::FixtureTable t;
  t.add("/index.html", ":root{--font-ui:Menlo,monospace}")
      .add("/assets/a.css", ":root{--font-ui:Menlo,monospace}")
      .add("/assets/b.css", ":root{--font-mono:\"SF Mono\",Cantarell,monospace}")
      .raw("/assets/broken.css", {0x1b, 0xff, 0x00, 0x42});
  EXPECT_EQ(shell::font_stack_overrides(t.table(), system_with({"Cantarell"})),
            ":root { --font-ui: monospace !important; }\n:root { --font-mono: Cantarell, monospace !important; }");
}

}  // namespace
