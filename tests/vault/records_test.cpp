/*
 * Tests how vault records are written as compact JSON and read back. Entry, VaultData and
 * BackupFile are written with keys in declared order, and only the listed characters are escaped.
 * The written form is then parsed again with parse_vault_document and written once more, and the
 * test expects the same bytes. The reader also accepts a positional array form, skips unknown
 * keys, and reports failures as texts that give a line and column. new_entry_from_json reads an
 * entry that has no id or timestamp, and make_entry adds those two. Two helpers, remove_by_id and
 * sort_newest_first, are tested on lists.
 */
#include "vault/records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace cindrel::vault {
namespace {

// The password holds a quote and a backslash to exercise escaping; note and group stay unset, so
// they are written as null.
Entry sample_entry() {
  Entry e;
  e.id = 7;
  e.icon = "G";
  e.bg = "#24292e";
  e.fg = "#ffffff";
  e.name = "GitHub";
  e.domain = "github.com";
  e.user = "me@example.com";
  e.pass = "pa\"ss\\word";
  e.strength = 4;
  e.rarity = "S";
  e.updated_at = 1700000000;
  return e;
}

TEST(RecordWriting, CompactFormInDeclaredOrder) {
  Entry e = sample_entry();
  std::string out;
  // serialize appends to out rather than replacing it, so the string is cleared before each reuse.
  serialize(e, out);
  EXPECT_EQ(out,
            R"({"id":7,"icon":"G","bg":"#24292e","fg":"#ffffff","name":"GitHub","domain":"github.com",)"
            R"("user":"me@example.com","pass":"pa\"ss\\word","strength":4,"rarity":"S","note":null,"group":null,)"
            R"("updated_at":1700000000})");

  // An empty VaultData starts with next_id 1, and its document is exactly these 26 bytes.
  EXPECT_EQ(vault_document(VaultData{}), R"({"entries":[],"next_id":1})");
  EXPECT_EQ(vault_document(VaultData{}).size(), 26u);

  // created_at at the u64 maximum must come out as all twenty digits, not as a rounded
  // floating-point value.
  BackupFile b{"/data/backups/vault-backup-1700000000.dat", "vault-backup-1700000000.dat", 18446744073709551615u};
  out.clear();
  serialize(std::vector<BackupFile>{b, b}, out);
  EXPECT_EQ(out,
            R"([{"path":"/data/backups/vault-backup-1700000000.dat","name":"vault-backup-1700000000.dat",)"
            R"("created_at":18446744073709551615},{"path":"/data/backups/vault-backup-1700000000.dat",)"
            R"("name":"vault-backup-1700000000.dat","created_at":18446744073709551615}])");
  out.clear();
  serialize(std::vector<Entry>{}, out);
  serialize(std::vector<BackupFile>{}, out);
  // Empty lists are written as [], and two calls in a row simply concatenate.
  EXPECT_EQ(out, "[][]");
}

TEST(RecordWriting, OnlyTheListedCharactersAreEscaped) {
  std::string text;
  for (int c = 0; c < 0x20; ++c) text += static_cast<char>(c);
  text += "\"\\/\x7f";
  text += "\xe5\xb7\xa5\xe4\xbd\x9c";  // 工作
  text += "\xf0\x9f\x94\x91";          // 🔑
  std::string out;
  append_json_string(out, text);
  EXPECT_EQ(out,
            "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f"
            "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d"
            "\\u001e\\u001f\\\"\\\\/\x7f\xe5\xb7\xa5\xe4\xbd\x9c\xf0\x9f\x94\x91\"");

  Entry e = sample_entry();
  e.note = "a\tb";
  e.group = "\xe5\xb7\xa5\xe4\xbd\x9c";
  out.clear();
  serialize(e, out);
  EXPECT_NE(out.find(R"("note":"a\tb","group":"工作")"), std::string::npos) << out;
}

// Every field is pushed to its limit: u32 max ids, strength 255, u64 max timestamp, a password
// with every ASCII byte, an embedded NUL and multi-byte UTF-8, plus a default Entry. The document
// must read back equal and write out byte for byte the same.
TEST(RecordWriting, EverythingWrittenReadsBackEqual) {
  VaultData data;
  data.next_id = 4294967295u;
  Entry a = sample_entry();
  a.note = "";  // present but empty stays a string
  a.group = "\xe5\xb7\xa5\xe4\xbd\x9c";
  Entry b;
  b.id = 4294967295u;
  b.strength = 255;
  b.updated_at = 18446744073709551615u;
  for (int c = 1; c < 0x80; ++c) b.pass += static_cast<char>(c);
  // The length argument keeps the leading NUL, which a plain C-string literal would end at.
  b.pass += std::string("\0\xc3\xa9\xf0\x9f\x94\x91", 7);
  data.entries = {a, b, Entry{}};
  const std::string doc = vault_document(data);
  auto back = parse_vault_document(doc);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), data);
  EXPECT_EQ(vault_document(back.value()), doc);
}

// One entry in object form, with a marker to splice fields in or out.
std::string entry_json(const std::string& replace_from = "", const std::string& replace_to = "") {
  std::string e =
      R"({"id":1,"icon":"G","bg":"#000000","fg":"#ffffff","name":"n","domain":"d","user":"u","pass":"p",)"
      R"("strength":3,"rarity":"A","note":null,"group":null,"updated_at":9})";
  // An empty marker returns the base entry; otherwise only the first match is replaced.
  if (!replace_from.empty()) {
    const auto at = e.find(replace_from);
    if (at == std::string::npos) ADD_FAILURE() << "no " << replace_from;
    e.replace(at, replace_from.size(), replace_to);
  }
  return e;
}

// next_id is spliced in as raw text, so out-of-range or malformed numbers can be placed there.
std::string doc_with(const std::string& entry, const std::string& next_id = "1") {
  return R"({"entries":[)" + entry + R"(],"next_id":)" + next_id + "}";
}

// kEntryOut is exactly what entry_json() with no splice writes back as; any readable form of that
// entry must produce it.
const std::string kEntryOut =
    R"({"id":1,"icon":"G","bg":"#000000","fg":"#ffffff","name":"n","domain":"d","user":"u","pass":"p",)"
    R"("strength":3,"rarity":"A","note":null,"group":null,"updated_at":9})";
// kEntryArray is the positional form: the same 13 fields in declared order, with note and group as
// null.
const std::string kEntryArray = R"([1,"G","#000000","#ffffff","n","d","u","p",3,"A",null,null,9])";

struct ReadCase {
  const char* name;
  std::string document;
  // Success: the document the result writes back as. Failure: a part of the failure text.
  std::string written;
  // An empty error means the document must read successfully.
  std::string error;
};

TEST(VaultDocumentReading, Table) {
  // Error positions count from column 1 at the last character examined. For example, the missing
  // next_id in {"entries":[]} is reported at column 14, the closing brace. The repeated key in the
  // next_id case ends at column 35, and " x" after a 26-character document puts the trailing x at
  // column 28.
  const ReadCase cases[] = {
      // Forms that read.
      {"written form", doc_with(entry_json()), doc_with(kEntryOut), ""},
      {"keys in other order", R"({"next_id":5,"entries":[]})", R"({"entries":[],"next_id":5})", ""},
      {"whitespace around and inside", " \t\r\n{ \"entries\" : [ ] ,\n\"next_id\" : 2 }\n\t \r",
       R"({"entries":[],"next_id":2})", ""},
      {"document as two-element array", "[[" + kEntryArray + "],3]", doc_with(kEntryOut, "3"), ""},
      {"entry as 13-element array mixed with object", "{\"entries\":[" + kEntryArray + "," + entry_json() + "],\"next_id\":1}",
       R"({"entries":[)" + kEntryOut + "," + kEntryOut + R"(],"next_id":1})", ""},
      {"extra keys skipped everywhere",
       R"({"x":{"a":[1,2.5e3,{"b":null}],"c":"\u00e9"},"entries":[)" + entry_json("\"id\":1,", "\"id\":1,\"ID\":2,\"extra\":[true,false],") +
           R"(],"Next_id":"skip","next_id":1})",
       doc_with(kEntryOut), ""},
      {"note and group missing", doc_with(entry_json(",\"note\":null,\"group\":null", "")), doc_with(kEntryOut), ""},
      {"note and group empty strings", doc_with(entry_json("\"note\":null,\"group\":null", "\"note\":\"\",\"group\":\"\"")),
       doc_with(entry_json("\"note\":null,\"group\":null", "\"note\":\"\",\"group\":\"\"")), ""},
      {"strength 255", doc_with(entry_json("\"strength\":3", "\"strength\":255")),
       doc_with(entry_json("\"strength\":3", "\"strength\":255")), ""},
      {"id and next_id at u32 max", doc_with(entry_json("\"id\":1", "\"id\":4294967295"), "4294967295"),
       doc_with(entry_json("\"id\":1", "\"id\":4294967295"), "4294967295"), ""},
      {"updated_at at u64 max", doc_with(entry_json("\"updated_at\":9", "\"updated_at\":18446744073709551615")),
       doc_with(entry_json("\"updated_at\":9", "\"updated_at\":18446744073709551615")), ""},
      {"minus zero is zero", R"({"entries":[],"next_id":-0})", R"({"entries":[],"next_id":0})", ""},
      {"escapes decoded", doc_with(entry_json("\"pass\":\"p\"", R"("pass":"\"\\\/\b\f\n\r\t\u00e9\uD83D\uDD11\u0000")")),
       doc_with(entry_json("\"pass\":\"p\"", "\"pass\":\"\\\"\\\\/\\b\\f\\n\\r\\t\xc3\xa9\xf0\x9f\x94\x91\\u0000\"")), ""},
      {"ids repeat and next_id below them", doc_with(entry_json() + "," + entry_json(), "0"),
       doc_with(kEntryOut + "," + kEntryOut, "0"), ""},

      // Record kinds and lengths.
      {"document is a string", R"("x")", "", R"(invalid type: string "x", expected struct VaultData at line 1 column 3)"},
      {"document is null", "null", "", "invalid type: null, expected struct VaultData"},
      {"document is a number", "5", "", "invalid type: integer `5`, expected struct VaultData"},
      {"document array too short", "[[]]", "", "invalid length 1, expected struct VaultData with 2 elements"},
      {"document array too long", "[[],1,2]", "", "invalid length 3, expected struct VaultData with 2 elements"},
      {"entry is a string", doc_with("\"e\""), "", "expected struct Entry at line 1"},
      {"entry array of 12", doc_with(R"([1,"G","#000000","#ffffff","n","d","u","p",3,"A",null,null])"), "",
       "invalid length 12, expected struct Entry with 13 elements"},
      {"entry array of 14", doc_with(R"([1,"G","#000000","#ffffff","n","d","u","p",3,"A",null,null,9,0])"), "",
       "invalid length 14, expected struct Entry with 13 elements"},
      {"entry array without optional positions", doc_with(R"([1,"G","#000000","#ffffff","n","d","u","p",3,"A",9])"),
       "", "expected a string or null"},
      {"entries not a list", R"({"entries":{},"next_id":1})", "", "invalid type: map, expected a sequence"},

      // Keys.
      {"missing next_id", R"({"entries":[]})", "", "missing field `next_id` at line 1 column 14"},
      {"missing entries", R"({"next_id":1})", "", "missing field `entries`"},
      {"next_id in other case only", R"({"entries":[],"NEXT_ID":1})", "", "missing field `next_id`"},
      {"first missing key named", doc_with(entry_json("\"user\":\"u\",\"pass\":\"p\",", "")), "",
       "missing field `user`"},
      {"missing pass", doc_with(entry_json("\"pass\":\"p\",", "")), "", "missing field `pass` at line 1 column"},
      {"repeated next_id", R"({"entries":[],"next_id":1,"next_id":2})", "",
       "duplicate field `next_id` at line 1 column 35"},
      {"repeated pass", doc_with(entry_json("\"pass\":\"p\"", "\"pass\":\"p\",\"pass\":\"p\"")), "",
       "duplicate field `pass`"},
      {"repeated note even when null", doc_with(entry_json("\"note\":null", "\"note\":null,\"note\":null")), "",
       "duplicate field `note`"},
      {"repeated key written with an escape", R"({"entries":[],"next_id":1,"next\u005fid":1})", "",
       "duplicate field `next_id`"},

      // Values.
      {"strength 256", doc_with(entry_json("\"strength\":3", "\"strength\":256")), "",
       "invalid value: integer `256`, expected u8"},
      {"strength negative", doc_with(entry_json("\"strength\":3", "\"strength\":-1")), "",
       "invalid value: integer `-1`, expected u8"},
      {"strength 2.5", doc_with(entry_json("\"strength\":3", "\"strength\":2.5")), "",
       "invalid type: floating point `2.5`, expected u8"},
      {"strength 3.0", doc_with(entry_json("\"strength\":3", "\"strength\":3.0")), "",
       "invalid type: floating point `3.0`, expected u8"},
      {"strength with exponent", doc_with(entry_json("\"strength\":3", "\"strength\":3e0")), "",
       "invalid type: floating point `3e0`, expected u8"},
      {"strength in quotes", doc_with(entry_json("\"strength\":3", "\"strength\":\"3\"")), "",
       "invalid type: string \"3\", expected u8"},
      {"strength null", doc_with(entry_json("\"strength\":3", "\"strength\":null")), "",
       "invalid type: null, expected u8"},
      {"id above u32", doc_with(entry_json("\"id\":1", "\"id\":4294967296")), "",
       "invalid value: integer `4294967296`, expected u32"},
      {"next_id above u32", R"({"entries":[],"next_id":4294967296})", "",
       "invalid value: integer `4294967296`, expected u32"},
      {"updated_at above u64", doc_with(entry_json("\"updated_at\":9", "\"updated_at\":18446744073709551616")), "",
       "invalid value: integer `18446744073709551616`, expected u64"},
      {"text null", doc_with(entry_json("\"pass\":\"p\"", "\"pass\":null")), "", "invalid type: null, expected a string"},
      {"text number", doc_with(entry_json("\"name\":\"n\"", "\"name\":5")), "",
       "invalid type: integer `5`, expected a string"},
      {"optional text boolean", doc_with(entry_json("\"note\":null", "\"note\":true")), "",
       "invalid type: boolean `true`, expected a string or null"},
      {"bad value before missing keys", doc_with(R"({"id":-1})"), "",
       "invalid value: integer `-1`, expected u32"},

      // Text around the document and malformed JSON.
      {"empty", "", "", "EOF while parsing a value at line 1 column 0"},
      {"only whitespace", " \n ", "", "EOF while parsing a value at line 2 column 1"},
      {"trailing character", R"({"entries":[],"next_id":1} x)", "", "trailing characters at line 1 column 28"},
      {"second document", R"({"entries":[],"next_id":1}{})", "", "trailing characters"},
      {"truncated", R"({"entries":[],"next_id":1)", "", "EOF while parsing an object at line 1 column 25"},
      {"position on a later line", "{\n  \"entries\": [],\n  \"next_id\": 1,\n  \"next_id\": 2\n}", "",
       "duplicate field `next_id` at line 4 column 11"},
      {"trailing comma in object", R"({"entries":[],"next_id":1,})", "", "trailing comma"},
      {"trailing comma in list", R"({"entries":[)" + entry_json() + R"(,],"next_id":1})", "", "trailing comma"},
      {"missing colon", R"({"entries" [],"next_id":1})", "", "expected `:`"},
      {"unquoted key", R"({entries:[],"next_id":1})", "", "key must be a string"},
      {"leading zero", R"({"entries":[],"next_id":01})", "", "invalid number"},
      {"bare minus", R"({"entries":[],"next_id":-})", "", "invalid number"},
      {"malformed skipped value", R"({"x":[1,],"entries":[],"next_id":1})", "", "trailing comma"},
      {"bad literal in skipped value", R"({"x":nul,"entries":[],"next_id":1})", "", "expected ident"},
      {"raw control character", doc_with(entry_json("\"pass\":\"p\"", "\"pass\":\"a\tb\"")), "",
       "control character (\\u0000-\\u001F) found while parsing a string"},
      {"invalid utf-8", doc_with(entry_json("\"pass\":\"p\"", "\"pass\":\"\xff\"")), "", "invalid unicode code point"},
      {"overlong utf-8", doc_with(entry_json("\"pass\":\"p\"", "\"pass\":\"\xc0\xaf\"")), "",
       "invalid unicode code point"},
      {"encoded surrogate", doc_with(entry_json("\"pass\":\"p\"", "\"pass\":\"\xed\xa0\x80\"")), "",
       "invalid unicode code point"},
      {"lone surrogate escape", doc_with(entry_json("\"pass\":\"p\"", R"("pass":"\ud800x")")), "",
       "lone leading surrogate in hex escape"},
      {"unknown escape", doc_with(entry_json("\"pass\":\"p\"", R"("pass":"\x")")), "", "invalid escape"},
      {"byte order mark", "\xef\xbb\xbf" R"({"entries":[],"next_id":1})", "", "expected value"},
      {"deep nesting in a skipped value", R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}", "",
       "recursion limit exceeded"},
  };
  // A case either reads and writes back as written, or fails with a text containing error; both
  // outcomes are checked against the same parser.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = parse_vault_document(c.document);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(vault_document(result.value()), c.written);
    } else {
      // The stream is only evaluated when the assertion fails, that is, when a bad document was
      // unexpectedly accepted, and it shows what was read.
      ASSERT_FALSE(result.ok()) << vault_document(result.value());
      // Errors are matched as substrings, so a case may give only the stable part of the message.
      EXPECT_NE(result.error().find(c.error), std::string::npos) << "got: " << result.error();
    }
  }
}

// A missing note and a null note both read as an empty optional, while "" reads as a present empty
// string; all three must read.
TEST(VaultDocumentReading, OptionalTextsKeepAbsentAndEmptyApart) {
  auto missing = parse_vault_document(doc_with(entry_json(",\"note\":null", "")));
  auto null = parse_vault_document(doc_with(entry_json()));
  auto empty = parse_vault_document(doc_with(entry_json("\"note\":null", "\"note\":\"\"")));
  ASSERT_TRUE(missing.ok() && null.ok() && empty.ok());
  EXPECT_FALSE(missing.value().entries[0].note.has_value());
  EXPECT_FALSE(null.value().entries[0].note.has_value());
  ASSERT_TRUE(empty.value().entries[0].note.has_value());
  EXPECT_EQ(*empty.value().entries[0].note, "");
}

struct NewEntryCase {
  const char* name;
  std::string json;
  std::string error;  // empty: must read
};

// new_entry_from_json takes an already parsed nlohmann value, so every case here is valid JSON and
// only shape and value rules are exercised. Unknown keys, including id and updated_at, are
// skipped, and the array form has 11 positions because it lacks both.
TEST(NewEntryReading, Table) {
  const std::string full =
      R"({"icon":"G","bg":"#000000","fg":"#ffffff","name":"n","domain":"","user":"","pass":"p","strength":2,)"
      R"("rarity":"B","note":"x","group":"g"})";
  // Removes only the first occurrence of part; find must succeed, so each part has to appear in
  // full.
  const auto without = [&](const std::string& part) {
    std::string s = full;
    s.erase(s.find(part), part.size());
    return s;
  };
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string s = full;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const NewEntryCase cases[] = {
      {"full", full, ""},
      {"id and updated_at ignored", with("{", R"({"id":99,"updated_at":5,"Icon":1,)"), ""},
      {"note and group missing", without(R"(,"note":"x","group":"g")"), ""},
      {"group null", with(R"("group":"g")", R"("group":null)"), ""},
      {"strength 255", with(R"("strength":2)", R"("strength":255)"), ""},
      {"array of 11", R"(["G","#000000","#ffffff","n","","","p",2,"B",null,null])", ""},
      {"missing strength", without(R"("strength":2,)"), "missing field `strength`"},
      {"missing pass and strength names pass", without(R"("pass":"p","strength":2,)"), "missing field `pass`"},
      {"text", R"("entry")", "invalid type: string \"entry\", expected struct NewEntry"},
      {"null", "null", "invalid type: null, expected struct NewEntry"},
      {"number", "1", "expected struct NewEntry"},
      {"array of 10", R"(["G","#000000","#ffffff","n","","","p",2,"B",null])",
       "invalid length 10, expected struct NewEntry with 11 elements"},
      {"array of 12", R"(["G","#000000","#ffffff","n","","","p",2,"B",null,null,1])",
       "invalid length 12, expected struct NewEntry with 11 elements"},
      {"strength 256", with(R"("strength":2)", R"("strength":256)"), "invalid value: integer `256`, expected u8"},
      {"strength negative", with(R"("strength":2)", R"("strength":-1)"), "invalid value: integer `-1`, expected u8"},
      {"strength 2.5", with(R"("strength":2)", R"("strength":2.5)"), "invalid type: floating point `2.5`, expected u8"},
      {"strength 3.0", with(R"("strength":2)", R"("strength":3.0)"), "invalid type: floating point `3.0`, expected u8"},
      {"strength in quotes", with(R"("strength":2)", R"("strength":"3")"), "invalid type: string \"3\", expected u8"},
      {"pass a number", with(R"("pass":"p")", R"("pass":1)"), "invalid type: integer `1`, expected a string"},
      {"note a list", with(R"("note":"x")", R"("note":[])"), "invalid type: sequence, expected a string or null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = new_entry_from_json(nlohmann::json::parse(c.json));
    if (c.error.empty()) {
      EXPECT_TRUE(result.ok()) << result.error();
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_NE(result.error().find(c.error), std::string::npos) << "got: " << result.error();
    }
  }

  // The id 99 and updated_at 5 in the input are dropped; make_entry(3, n, 1234) supplies id 3 and
  // timestamp 1234 instead.
  auto read = new_entry_from_json(nlohmann::json::parse(with("{", R"({"id":99,"updated_at":5,)")));
  ASSERT_TRUE(read.ok());
  const NewEntry& n = read.value();
  EXPECT_EQ(n.icon, "G");
  EXPECT_EQ(n.strength, 2);
  EXPECT_EQ(n.note, std::optional<std::string>("x"));
  EXPECT_EQ(n.group, std::optional<std::string>("g"));
  const Entry stored = make_entry(3, n, 1234);
  EXPECT_EQ(stored.id, 3u);
  EXPECT_EQ(stored.updated_at, 1234u);
  EXPECT_EQ(stored.pass, "p");

  auto bare = new_entry_from_json(nlohmann::json::parse(without(R"(,"note":"x","group":"g")")));
  ASSERT_TRUE(bare.ok());
  EXPECT_FALSE(bare.value().note.has_value());
  EXPECT_FALSE(bare.value().group.has_value());
}

// Id 1 appears at positions 0 and 2, and both copies are removed while the rest keep their order,
// leaving names 1, 3 and 4; an absent id leaves the list as it is.
TEST(EntryLists, RemovalById) {
  std::vector<Entry> entries(5);
  const std::uint32_t ids[] = {1, 2, 1, 3, 4};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].id = ids[i];
    entries[i].name = std::to_string(i);
  }
  remove_by_id(entries, 1);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "1");
  EXPECT_EQ(entries[1].name, "3");
  EXPECT_EQ(entries[2].name, "4");
  remove_by_id(entries, 42);
  EXPECT_EQ(entries.size(), 3u);
}

// The sort is descending by created_at and keeps input order on ties: e (u64 max), b 9, d 7, then
// a before c, both at 5, giving "ebdac".
TEST(BackupLists, NewestFirstIsStable) {
  std::vector<BackupFile> backups = {{"a", "a", 5}, {"b", "b", 9}, {"c", "c", 5}, {"d", "d", 7},
                                     {"e", "e", 18446744073709551615u}};
  sort_newest_first(backups);
  std::string order;
  for (const auto& b : backups) order += b.name;
  EXPECT_EQ(order, "ebdac");
}

}  // namespace
}  // namespace cindrel::vault
