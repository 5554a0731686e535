#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/grants.hpp"
#include "shell/bridge.hpp"
#include "shell/router.hpp"

using namespace cindrel;
using nlohmann::json;

namespace {

// A fake transport: records each envelope, and the program handler's calls.
struct RouterFixture : ::testing::Test {
  config::Grants grants = config::default_grants();
  commands::AppState state;
  std::vector<std::pair<std::string, std::string>> handled;  // name, args
  std::vector<std::string> envelopes;
  shell::Router router{grants, "main",
                       [this](std::string_view name, std::string_view args, const vault::AppHandle& app,
                              commands::AppState&) -> std::optional<commands::Reply> {
                         EXPECT_EQ(app.data_dir, std::filesystem::path("/data"));
                         handled.emplace_back(name, args);
                         if (name == "vault_exists") return commands::Reply{true, "false"};
                         if (name == "unlock_vault") return commands::Reply{false, "解密失败：\"密码\"错误"};
                         if (name == "get_entries") throw std::runtime_error("out of memory");
                         return std::nullopt;
                       },
                       vault::AppHandle{"/data"}, state};

  shell::Responder responder() {
    return shell::Responder([this](std::string e) { envelopes.push_back(std::move(e)); });
  }
  json call(const std::string& name, const std::string& args = "{}", std::string label = "main", bool local = true) {
    router.dispatch(shell::Caller{std::move(label), local}, name, args, responder());
    EXPECT_FALSE(envelopes.empty());
    return envelopes.empty() ? json() : json::parse(envelopes.back());
  }
};

TEST_F(RouterFixture, ProgramCommandsReachTheHandlerWithoutAGrant) {
  EXPECT_EQ(call("vault_exists", "{\"x\":1}"), json::parse(R"({"ok":false})"));
  EXPECT_EQ(call("unlock_vault"), json::parse(R"({"err":"解密失败：\"密码\"错误"})"));
  EXPECT_EQ(call("lock_Vault"), json::parse(R"({"err":"command lock_Vault not found"})"));
  ASSERT_EQ(handled.size(), 3u);
  EXPECT_EQ(handled[0], std::make_pair(std::string("vault_exists"), std::string("{\"x\":1}")));
}

TEST_F(RouterFixture, ACommandThatThrowsIsAnsweredWithItsText) {
  EXPECT_EQ(call("get_entries"), json::parse(R"({"err":"out of memory"})"));
  EXPECT_EQ(envelopes.size(), 1u);
  // The router keeps serving afterwards.
  EXPECT_EQ(call("vault_exists"), json::parse(R"({"ok":false})"));
}

TEST_F(RouterFixture, OriginAndWindowAreCheckedBeforeAnythingElse) {
  EXPECT_EQ(call("vault_exists", "{}", "main", false), json::parse(R"({"err":"vault_exists not allowed from this origin"})"));
  EXPECT_EQ(call("clipboard.write_text", "{}", "main", false),
            json::parse(R"({"err":"clipboard.write_text not allowed from this origin"})"));
  EXPECT_EQ(call("vault_exists", "{}", "other"), json::parse(R"({"err":"vault_exists not allowed on window \"other\""})"));
  EXPECT_EQ(call("window.close", "{}", "other"), json::parse(R"({"err":"window.close not allowed on window \"other\""})"));
  EXPECT_TRUE(handled.empty());
}

TEST_F(RouterFixture, ShellCommandsNeedAGrantAndARegisteredPlugin) {
  int ran = 0;
  router.add_command("dialog.message", [&](const shell::ShellCall& c) { ++ran; c.respond.ok(nullptr); });
  router.add_command("clipboard.write_text", [&](const shell::ShellCall& c) {
    ++ran;
    c.respond.ok(json(c.string_arg("text")));
  });
  EXPECT_EQ(call("dialog.message"), json::parse(R"({"err":"dialog.message not allowed on window \"main\""})"));
  EXPECT_EQ(call("clipboard.write_text", R"({"text":"秘密"})"), json::parse(R"({"ok":"秘密"})"));
  // Granted, but no plug-in registered it.
  EXPECT_EQ(call("dialog.save", R"({"options":{}})"), json::parse(R"({"err":"command dialog.save not found"})"));
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(handled.empty());
}

TEST_F(RouterFixture, ShellArgumentsAreRefusedWithTheKeyAndTheReason) {
  router.add_command("clipboard.write_text", [](const shell::ShellCall& c) { c.respond.ok(json(c.string_arg("text"))); });
  router.add_command("opener.reveal_item_in_dir", [](const shell::ShellCall& c) { c.respond.ok(c.array_arg("paths")); });
  const std::string prefix = "invalid args `text` for command `clipboard.write_text`: ";
  struct Case {
    const char* args;
    std::string err;
  };
  const Case cases[] = {
      {"{}", prefix + "missing field `text`"},
      {"null", prefix + "missing field `text`"},
      {"[\"a\"]", prefix + "missing field `text`"},
      {"not json", prefix + "missing field `text`"},
      {R"({"Text":"a"})", prefix + "missing field `text`"},
      {R"({"text":5})", prefix + "invalid type: integer `5`, expected a string"},
      {R"({"text":null})", prefix + "invalid type: null, expected a string"},
      {R"({"text":["a"]})", prefix + "invalid type: sequence, expected a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(call("clipboard.write_text", c.args), json({{"err", c.err}})) << c.args;
  EXPECT_EQ(call("opener.reveal_item_in_dir", R"({"paths":"/tmp"})"),
            json({{"err", "invalid args `paths` for command `opener.reveal_item_in_dir`: invalid type: string \"/tmp\", "
                          "expected a sequence"}}));
}

TEST_F(RouterFixture, AnAsynchronousCommandAnswersOnceWhenItIsReady) {
  std::optional<shell::Responder> later;
  router.add_command("clipboard.read_text", [&](const shell::ShellCall& c) { later = c.respond; });
  router.dispatch(shell::Caller{"main", true}, "clipboard.read_text", "{}", responder());
  EXPECT_TRUE(envelopes.empty());
  ASSERT_TRUE(later);
  later->ok(json("text"));
  later->err("again");
  ASSERT_EQ(envelopes.size(), 1u);
  EXPECT_EQ(envelopes[0], R"({"ok":"text"})");
}

TEST_F(RouterFixture, BridgeMessagesNeedThisRunsToken) {
  const std::string token = shell::new_bridge_token();
  ASSERT_EQ(token.size(), 32u);
  EXPECT_NE(token, shell::new_bridge_token());
  auto message = [&](const std::string& text, bool local = true) {
    router.on_message(text, token, shell::Caller{"main", local}, responder());
    return json::parse(envelopes.back());
  };
  EXPECT_EQ(message(json({{"token", token}, {"cmd", "vault_exists"}, {"args", json::object()}}).dump()),
            json::parse(R"({"ok":false})"));
  EXPECT_EQ(message(json({{"cmd", "vault_exists"}, {"args", json::object()}}).dump()),
            json::parse(R"({"err":"vault_exists not allowed from this origin"})"));
  EXPECT_EQ(message(json({{"token", "0000"}, {"cmd", "vault_exists"}}).dump()),
            json::parse(R"({"err":"vault_exists not allowed from this origin"})"));
  EXPECT_EQ(message(json({{"token", token}, {"cmd", "vault_exists"}}).dump(), false),
            json::parse(R"({"err":"vault_exists not allowed from this origin"})"));
  EXPECT_EQ(message("{\"cmd\":5}"), json::parse(R"({"err":"invalid bridge message"})"));
  EXPECT_EQ(message("garbage"), json::parse(R"({"err":"invalid bridge message"})"));
  // Without args the handler sees an empty object; with args, the same JSON values.
  message(json({{"token", token}, {"cmd", "vault_exists"}}).dump());
  message(R"({"token":")" + token + R"(","cmd":"delete_entry","args":{"id":4294967296}})");
  ASSERT_EQ(handled.size(), 3u);
  EXPECT_EQ(handled[1].second, "{}");
  EXPECT_EQ(handled[2].second, R"({"id":4294967296})");
}

TEST(Envelope, FailureTextIsAJsonString) {
  EXPECT_EQ(shell::err_envelope("a \"b\"\n密库"), "{\"err\":\"a \\\"b\\\"\\n密库\"}");
  EXPECT_EQ(shell::err_envelope(std::string("bad \xff byte")), "{\"err\":\"bad \xEF\xBF\xBD byte\"}");
  EXPECT_EQ(shell::ok_envelope("[1,2]"), "{\"ok\":[1,2]}");
}

TEST(Bridge, ScriptAndOrigin) {
  const std::string script = shell::bridge_script("abc\"def", "main");
  EXPECT_NE(script.find("const token = \"abc\\\"def\";"), std::string::npos);
  EXPECT_NE(script.find("label: \"main\""), std::string::npos);
  EXPECT_NE(script.find("'__SHELL__'"), std::string::npos);
  for (const char* uri : {"app://localhost/", "app://localhost/index.html", "app://localhost", "app://localhost?x"}) {
    EXPECT_TRUE(shell::is_app_origin(uri)) << uri;
  }
  for (const char* uri : {"app://localhost.evil/", "app://localhost:8080/", "app://other/", "http://localhost/",
                          "about:blank", "app:/localhost/", ""}) {
    EXPECT_FALSE(shell::is_app_origin(uri)) << uri;
  }
}

}  // namespace
