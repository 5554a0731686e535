/*
 * Exercises shell::Router, which answers every call with one JSON envelope: either {"ok":...} or
 * {"err":"..."}. A call first passes a check of the caller's window label and origin. Program
 * commands then go to the handler given at construction, while shell commands need both a grant
 * and a registered plug-in. on_message adds the bridge layer: it parses the message text and
 * requires this run's token. It refuses arguments nested too deep, and malformed or non-UTF-8
 * text. A Responder answers at most once, so a command may answer later.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/handler.hpp"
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
  // Records each call that reached the program handler, so a test can tell whether a check stopped
  // it first.
  std::vector<std::pair<std::string, std::string>> handled;  // name, args
  std::vector<std::string> envelopes;
  // The fake handler answers vault_exists with ok false and unlock_vault with an error text, and
  // throws for get_entries. It returns nullopt for any other name, which the router reports as not
  // found. It also checks that the AppHandle given to the router arrives unchanged.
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

  // Every responder appends to envelopes, so the number of envelopes is the number of answers.
  shell::Responder responder() {
    return shell::Responder([this](std::string e) { envelopes.push_back(std::move(e)); });
  }
  // Dispatches directly, without message parsing or a token, and parses the latest envelope. If a
  // call left no envelope, the test fails and null JSON is returned.
  json call(const std::string& name, const std::string& args = "{}", std::string label = "main", bool local = true) {
    router.dispatch(shell::Caller{std::move(label), local}, name, args, responder());
    EXPECT_FALSE(envelopes.empty());
    return envelopes.empty() ? json() : json::parse(envelopes.back());
  }
};

// The args text reaches the handler as written. An ok payload is JSON text placed as is, while an
// error payload becomes a JSON string. A nullopt answer for lock_Vault becomes "not found", since
// names compare with case.
TEST_F(RouterFixture, ProgramCommandsReachTheHandlerWithoutAGrant) {
  EXPECT_EQ(call("vault_exists", "{\"x\":1}"), json::parse(R"({"ok":false})"));
  EXPECT_EQ(call("unlock_vault"), json::parse(R"({"err":"解密失败：\"密码\"错误"})"));
  EXPECT_EQ(call("lock_Vault"), json::parse(R"({"err":"command lock_Vault not found"})"));
  ASSERT_EQ(handled.size(), 3u);
  EXPECT_EQ(handled[0], std::make_pair(std::string("vault_exists"), std::string("{\"x\":1}")));
}

// A thrown exception becomes an err envelope with its what() text, and exactly one envelope is
// sent.
TEST_F(RouterFixture, ACommandThatThrowsIsAnsweredWithItsText) {
  EXPECT_EQ(call("get_entries"), json::parse(R"({"err":"out of memory"})"));
  EXPECT_EQ(envelopes.size(), 1u);
  // The router keeps serving afterwards.
  EXPECT_EQ(call("vault_exists"), json::parse(R"({"ok":false})"));
}

// The shell locks the vault itself when the page process ends, by the page's own command.
TEST(RouterOwnCalls, LockingForTheShellEmptiesTheStateAsThePageCommandDoes) {
  // Uses the real handle_command. lock_vault empties vault_state and answers null, after which
  // get_entries answers with the locked-vault text.
  const config::Grants grants = config::default_grants();
  commands::AppState state;
  state.vault_state.emplace();
  shell::Router router{grants, "main", commands::handle_command, vault::AppHandle{"/nonexistent"}, state};
  // run_program_command takes no caller and returns the Reply itself rather than sending an
  // envelope.
  const auto reply = router.run_program_command("lock_vault", "{}");
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->payload, "null");
  EXPECT_FALSE(state.vault_state);
  EXPECT_EQ(router.run_program_command("get_entries", "{}")->payload, "密库未解锁");
}

// The two refusals have different texts: a foreign origin is "not allowed from this origin", a
// wrong label is "not allowed on window". Both apply to program and shell commands, and the
// handler is never reached.
TEST_F(RouterFixture, OriginAndWindowAreCheckedBeforeAnythingElse) {
  EXPECT_EQ(call("vault_exists", "{}", "main", false), json::parse(R"({"err":"vault_exists not allowed from this origin"})"));
  EXPECT_EQ(call("clipboard.write_text", "{}", "main", false),
            json::parse(R"({"err":"clipboard.write_text not allowed from this origin"})"));
  EXPECT_EQ(call("vault_exists", "{}", "other"), json::parse(R"({"err":"vault_exists not allowed on window \"other\""})"));
  EXPECT_EQ(call("window.close", "{}", "other"), json::parse(R"({"err":"window.close not allowed on window \"other\""})"));
  EXPECT_TRUE(handled.empty());
}

// dialog.message is registered but not granted, so it is refused before its plug-in runs.
// dialog.save is granted but not registered, so only clipboard.write_text actually runs.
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

// Argument errors name the key and the command. Args that are not an object, or not JSON at all,
// count as a missing field, a key of another case is not the key, and a wrong type names what was
// found.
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

// The plug-in keeps a copy of the responder and returns without answering. The later ok sends the
// one envelope, and the following err is dropped.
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

// Tokens are 32 characters long and differ from call to call. A message must carry the run's token
// at top level and come from local content; otherwise it gets the origin refusal. Text that is not
// a message at all gets "invalid bridge message".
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
  // 4294967296 is 2^32, one past the largest 32-bit unsigned value, and it reaches the handler
  // with the same digits.
  message(R"({"token":")" + token + R"(","cmd":"delete_entry","args":{"id":4294967296}})");
  ASSERT_EQ(handled.size(), 3u);
  EXPECT_EQ(handled[1].second, "{}");
  EXPECT_EQ(handled[2].second, R"({"id":4294967296})");
}

// Text of n nested arrays (or objects), the innermost empty.
std::string nested(std::size_t n, bool objects = false) {
  // n '[' then n ']' give n levels, so n = 2 gives [[]].
  if (!objects) return std::string(n, '[') + std::string(n, ']');
  std::string out;
  // Each wrapper is 5 characters plus its closing brace, so n * 6 covers the whole text.
  out.reserve(n * 6);
  // n - 1 wrappers around an innermost {} also give n levels, so n = 2 gives {"a":{}}.
  for (std::size_t i = 1; i < n; ++i) out += R"({"a":)";
  out += "{}";
  out += std::string(n - 1, '}');
  return out;
}

// Builds message text by hand, so args is pasted in as raw text, including nesting that is never
// closed.
struct MessageFixture : RouterFixture {
  const std::string token = shell::new_bridge_token();
  std::string envelope(const std::string& cmd, const std::string& args, const std::string& with_token) const {
    return R"({"token":)" + json(with_token).dump() + R"(,"cmd":)" + json(cmd).dump() + R"(,"args":)" + args + "}";
  }
  std::string envelope(const std::string& cmd, const std::string& args) const { return envelope(cmd, args, token); }
  // Sends one message through on_message with this fixture's token and expects exactly one answer.
  // An empty string comes back when there was none.
  std::string send(std::string_view text, shell::Caller caller = {"main", true}) {
    const std::size_t before = envelopes.size();
    router.on_message(text, token, std::move(caller), responder());
    EXPECT_EQ(envelopes.size(), before + 1) << "answered exactly once";
    return envelopes.size() > before ? envelopes.back() : std::string();
  }
};

// The token and the caller are checked before the depth. A 200,000-level message without the token
// therefore gets the origin refusal, not the invalid-message answer, and only the first case
// reaches the handler.
TEST_F(MessageFixture, WhoIsCallingIsCheckedFirst) {
  const std::string from_other = R"({"err":"vault_exists not allowed from this origin"})";
  struct Case {
    const char* what;
    std::string message;
    shell::Caller caller;
    std::string answer;
  };
  const Case cases[] = {
      {"this run's token", envelope("vault_exists", "{}"), {"main", true}, R"({"ok":false})"},
      {"another token", envelope("vault_exists", "{}", shell::new_bridge_token()), {"main", true}, from_other},
      {"empty token", envelope("vault_exists", "{}", ""), {"main", true}, from_other},
      {"token as a number", R"({"token":5,"cmd":"vault_exists"})", {"main", true}, from_other},
      {"token in the arguments", R"({"cmd":"vault_exists","args":{"token":")" + token + "\"}}", {"main", true},
       from_other},
      {"no token", R"({"cmd":"vault_exists","args":{}})", {"main", true}, from_other},
      {"the view shows another origin", envelope("vault_exists", "{}"), {"main", false}, from_other},
      {"another window", envelope("vault_exists", "{}"), {"other", true},
       R"({"err":"vault_exists not allowed on window \"other\""})"},
      // The depth is weighed only for a caller that may call at all.
      {"deep, without the token", R"({"cmd":"vault_exists","args":)" + nested(200'000) + "}", {"main", true},
       from_other},
  };
  for (const Case& c : cases) EXPECT_EQ(send(c.message, c.caller), c.answer) << c.what;
  EXPECT_EQ(handled.size(), 1u);
}

// 64 levels of arrays or objects pass and 65 are refused, whether they sit in args or in another
// member. A scalar has no depth to refuse. What passes reaches the handler as the compact dump of
// the parsed args.
TEST_F(MessageFixture, ArgumentsDeeperThan64LevelsAreRefused) {
  ASSERT_EQ(shell::kMaxArgsDepth, 64u);
  struct Case {
    const char* what;
    std::string message;
    bool reaches_handler;
  };
  const Case cases[] = {
      {"64 arrays", envelope("vault_exists", nested(64)), true},
      {"64 objects", envelope("vault_exists", nested(64, true)), true},
      {"a scalar", envelope("vault_exists", "7"), true},
      {"65 arrays", envelope("vault_exists", nested(65)), false},
      {"65 objects", envelope("vault_exists", nested(65, true)), false},
      {"65 levels in another member",
       R"({"token":")" + token + R"(","cmd":"vault_exists","x":)" + nested(65) + "}", false},
      {"200,000 arrays", envelope("vault_exists", nested(200'000)), false},
      {"200,000 objects", envelope("vault_exists", nested(200'000, true)), false},
      {"200,000 arrays, never closed", envelope("vault_exists", std::string(200'000, '[')), false},
  };
  for (const Case& c : cases) {
    handled.clear();
    const std::string answer = send(c.message);
    if (c.reaches_handler) {
      EXPECT_EQ(answer, R"({"ok":false})") << c.what;
      ASSERT_EQ(handled.size(), 1u) << c.what;
      EXPECT_EQ(handled[0].second, json::parse(c.message)["args"].dump()) << c.what;
    } else {
      EXPECT_EQ(answer, R"({"err":"invalid bridge message"})") << c.what;
      EXPECT_TRUE(handled.empty()) << c.what;
    }
  }
}

// Every refusal has the same text. Causes include a wrong top-level type, a missing or non-string
// cmd, trailing bytes, two messages back to back, invalid UTF-8, an overlong encoding, a lone
// surrogate escape, and every proper prefix of a valid message.
TEST_F(MessageFixture, MalformedMessagesAreInvalid) {
  const std::string valid = envelope("vault_exists", R"({"note":"密码"})");
  std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"not JSON", "garbage"},
      {"an array", "[" + json(token).dump() + "]"},
      {"a string", json(valid).dump()},
      {"no command", R"({"token":")" + token + R"("})"},
      {"command not a string", R"({"token":")" + token + R"(","cmd":["vault_exists"]})"},
      {"trailing bytes", valid + "x"},
      {"two envelopes", valid + valid},
      {"not UTF-8 in the command", R"({"token":")" + token + "\",\"cmd\":\"vault_exists\xff\"}"},
      {"not UTF-8 in the arguments", envelope("vault_exists", "{\"note\":\"\xc3\x28\"}")},
      {"an overlong encoding", envelope("vault_exists", "{\"note\":\"\xc0\xaf\"}")},
      {"a lone surrogate", envelope("vault_exists", R"({"note":"\ud800"})")},
  };
  // Every truncation of a valid envelope.
  for (std::size_t n = 0; n < valid.size(); ++n) cases.emplace_back("cut at " + std::to_string(n), valid.substr(0, n));
  for (const auto& [what, message] : cases) {
    EXPECT_EQ(send(message), R"({"err":"invalid bridge message"})") << what;
  }
  EXPECT_TRUE(handled.empty());
  // The whole message is answered, so each refusal above comes from its damage alone.
  EXPECT_EQ(send(valid), R"({"ok":false})");
}

// Error text is escaped as a JSON string, and an invalid byte such as 0xff becomes U+FFFD. An ok
// payload is inserted as raw JSON.
TEST(Envelope, FailureTextIsAJsonString) {
  EXPECT_EQ(shell::err_envelope("a \"b\"\n密库"), "{\"err\":\"a \\\"b\\\"\\n密库\"}");
  EXPECT_EQ(shell::err_envelope(std::string("bad \xff byte")), "{\"err\":\"bad \xEF\xBF\xBD byte\"}");
  EXPECT_EQ(shell::ok_envelope("[1,2]"), "{\"ok\":[1,2]}");
}

TEST(Bridge, ScriptAndOrigin) {
  // The token is only in the text each message starts with, once.
  const std::string script = shell::bridge_script("abc\"def", "main");
  // The token appears JSON-escaped inside the fixed head every message starts with, and nowhere
  // else in the script.
  EXPECT_NE(script.find("const head = " + json(R"({"token":"abc\"def","cmd":)").dump() + ";"), std::string::npos);
  EXPECT_EQ(script.find("abc"), script.rfind("abc"));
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
