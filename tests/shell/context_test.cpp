/*
 * Checks the application context built from compiled-in constants and a given asset table, and the
 * start-up step that builds it. config::run::inner fills in identity, the single main window,
 * security switches, package info with a parsed semantic version, the window icon and the grants.
 * build_context runs a builder on its own thread with kContextStackSize of stack. It ends the
 * process with status 101 when the builder throws or the thread cannot start.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "app/startup.hpp"
#include "config/context.hpp"
#include "fixture.hpp"

using namespace cindrel;

TEST(Context, BuiltFromConstantsAndTheGivenTable) {
  test_support::FixtureTable t;
  t.add("/index.html", "x");
  const config::AssetTable table = t.table();
  const config::AppContext ctx = config::run::inner(table);

  EXPECT_EQ(ctx.config.identity.product_name, "cindrel");
  EXPECT_EQ(ctx.config.identity.version, "1.0.1");
  EXPECT_EQ(ctx.config.identity.identifier, "com.brassfen.cindrel");

  // Exactly one window is configured, and main_window returns it.
  ASSERT_EQ(ctx.config.windows.size(), 1u);
  const config::WindowConfig& w = ctx.main_window();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Cindrel");
  EXPECT_EQ(w.width, 410);
  EXPECT_EQ(w.height, 860);
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.visible && w.focus);

  // Every security switch is off and every list empty, including the content security policy for
  // both normal and dev runs.
  const config::SecurityConfig& s = ctx.config.security;
  EXPECT_FALSE(s.csp);
  EXPECT_FALSE(s.dev_csp);
  EXPECT_FALSE(s.freeze_prototype || s.isolation || s.asset_protocol || s.dangerous_disable_asset_csp_modification);
  EXPECT_TRUE(s.headers.empty() && s.asset_protocol_scope.empty());
  EXPECT_FALSE(ctx.config.with_global_api);
  EXPECT_EQ(ctx.config.bundle.icons.size(), 5u);

  EXPECT_EQ(ctx.package_info.name, "cindrel");
  EXPECT_EQ(ctx.package_info.version.major, 1u);
  EXPECT_EQ(ctx.package_info.version.minor, 0u);
  EXPECT_EQ(ctx.package_info.version.patch, 1u);
  EXPECT_TRUE(ctx.package_info.version.pre.empty() && ctx.package_info.version.build.empty());
  EXPECT_EQ(ctx.package_info.authors, "CINDREL");
  EXPECT_EQ(ctx.package_info.description, "Local encrypted password vault desktop app");

  // 16 by 16 pixels at 4 bytes each give the 1024 bytes of RGBA data.
  EXPECT_EQ(ctx.default_window_icon.width, 16);
  EXPECT_EQ(ctx.default_window_icon.height, 16);
  EXPECT_EQ(ctx.default_window_icon.rgba.size(), 1024u);

  // The table is moved in unchanged: the same constant data, not a copy.
  ASSERT_EQ(ctx.assets.entries().size(), 1u);
  EXPECT_EQ(ctx.assets.entries().data(), table.entries().data());
  // The grants travel with the context: dragging the main window from local content is allowed.
  EXPECT_TRUE(ctx.grants.allows("window.start_dragging", "main", true));
}

// A version is MAJOR.MINOR.PATCH, optionally followed by -pre and +build. Each bad input throws
// invalid_argument: too few or too many numbers, a leading zero, letters, an empty part, an empty
// string, or a negative number.
TEST(Context, SemanticVersions) {
  const config::SemVer v = config::parse_semver("2.10.3-rc.1+build.5");
  EXPECT_EQ(v.major, 2u);
  EXPECT_EQ(v.minor, 10u);
  EXPECT_EQ(v.patch, 3u);
  EXPECT_EQ(v.pre, "rc.1");
  EXPECT_EQ(v.build, "build.5");
  for (const char* bad : {"1.0", "1.0.1.2", "01.0.1", "a.b.c", "1..1", "", "1.0.-1"}) {
    EXPECT_THROW(config::parse_semver(bad), std::invalid_argument) << bad;
  }
}

// The builder measures its own stack size and thread identity from inside. This shows it ran off
// the calling thread with exactly kContextStackSize of stack.
TEST(Startup, TheContextIsBuiltOnItsOwnThreadWithAn8MiBStack) {
  test_support::FixtureTable t;
  t.add("/index.html", "x");
  std::size_t stack = 0;
  bool other_thread = false;
  const pthread_t main_thread = pthread_self();
  config::AppContext ctx = build_context(t.table(), [&](config::AssetTable table) {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    other_thread = !pthread_equal(pthread_self(), main_thread);
    return config::run::inner(table);
  });
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(stack, kContextStackSize);
  EXPECT_EQ(ctx.main_window().label, "main");
}

// EXPECT_EXIT runs the call in a child process. The thrown text is printed after the thread's
// name, followed by a general failure line, and the status is 101.
TEST(StartupDeathTest, AFailingContextBuilderEndsWithStatus101) {
  test_support::FixtureTable t;
  t.add("/index.html", "x");
  EXPECT_EXIT(build_context(t.table(),
                            [](config::AssetTable) -> config::AppContext { throw std::invalid_argument("bad constant"); }),
              ::testing::ExitedWithCode(101),
              "fatal error on thread 'app-context': bad constant\nerror: creating the application context failed");
}

// Asking for 1 << 62 bytes of stack makes thread creation fail. The message then carries the
// system's error text and number, which the regex matches loosely.
TEST(StartupDeathTest, AThreadThatCannotStartEndsWithStatus101) {
  test_support::FixtureTable t;
  t.add("/index.html", "x");
  // A stack no machine can give.
  EXPECT_EXIT(build_context(t.table(), config::run::inner, std::size_t{1} << 62), ::testing::ExitedWithCode(101),
              "fatal error: unable to create thread with 8MiB stack: .* \\(os error [0-9]+\\)");
}
