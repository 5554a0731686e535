// The readers of the records: the vault document from its raw text, and the argument "entry" as the shell
// parsed it.
#include "vault/records.hpp"

#include <array>
#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

namespace cindrel::vault {

// ---------------------------------------------------------------------------------------------------------
// Field tables shared by both readers

namespace {

// The order matters: position i in the array form of a record, bit i of its seen and optional
// masks, slot i in EntrySlots and kEntryKinds[i] all refer to the same field as key i here.
constexpr std::array<std::string_view, 13> kEntryKeys = {"id",     "icon",     "bg",     "fg",   "name",
                                                    "domain", "user",     "pass",   "strength",
                                                    "rarity", "note",     "group",  "updated_at"};
// NewEntry's keys are Entry's second to twelfth.
constexpr std::size_t kNewEntryFirst = 1;
// Eleven fields, indices 1 to 11, which leaves out id (0) and updated_at (12).
constexpr std::size_t kNewEntryCount = 11;
// Keys of the top-level record, in positional order: field 0 is the entry list and field 1 is the
// u32 next_id.
constexpr std::array<std::string_view, 2> kVaultKeys = {"entries", "next_id"};

// Each kind picks the reader used for a field and the "expected ..." wording in its failure
// message.
enum class Kind { text, optional_text, u8, u32, u64, entries };

// Indexed like kEntryKeys: id is u32, strength (8) is u8, note and group (10, 11) may be null, and
// updated_at is u64.
constexpr std::array<Kind, 13> kEntryKinds = {Kind::u32,  Kind::text, Kind::text,          Kind::text,
                                              Kind::text, Kind::text, Kind::text,          Kind::text,
                                              Kind::u8,   Kind::text, Kind::optional_text, Kind::optional_text,
                                              Kind::u64};

// This is the upper bound a parsed integer is checked against. For u64 it is the type's own
// maximum, so for that kind only a from_chars overflow can put a value out of range.
std::uint64_t kind_max(Kind kind) {
  switch (kind) {
    case Kind::u8: return std::numeric_limits<std::uint8_t>::max();
    case Kind::u32: return std::numeric_limits<std::uint32_t>::max();
    default: return std::numeric_limits<std::uint64_t>::max();
  }
}

// These strings are appended after "expected " in every type and value failure, from both readers.
const char* kind_expected(Kind kind) {
  switch (kind) {
    case Kind::text: return "a string";
    case Kind::optional_text: return "a string or null";
    case Kind::u8: return "u8";
    case Kind::u32: return "u32";
    case Kind::u64: return "u64";
    case Kind::entries: return "a sequence";
  }
  // Reached only if kind holds a value outside the enumerators.
  return "";
}

// The value slot of field i of an Entry (NewEntry uses the same slots shifted by one).
struct EntrySlots {
  // Only the slots matching kEntryKinds are bound. text[] and optional[] are indexed by field
  // number, so indices of other kinds stay null and must never be dereferenced.
  std::uint32_t* id = nullptr;
  std::string* text[13] = {};
  std::optional<std::string>* optional[13] = {};
  std::uint8_t* strength = nullptr;
  std::uint64_t* updated_at = nullptr;
};

// This works for both Entry and NewEntry because each has these eleven members. id and updated_at
// are bound separately, and only for Entry.
template <class Rec>
void bind_common(EntrySlots& s, Rec& r) {
  s.text[1] = &r.icon;
  s.text[2] = &r.bg;
  s.text[3] = &r.fg;
  s.text[4] = &r.name;
  s.text[5] = &r.domain;
  s.text[6] = &r.user;
  s.text[7] = &r.pass;
  s.strength = &r.strength;
  s.text[9] = &r.rarity;
  s.optional[10] = &r.note;
  s.optional[11] = &r.group;
}

// Callers have already checked v against kind_max, so the narrowing casts cannot truncate; for
// example, strength 200 passed the u8 check before reaching here.
void store_uint(EntrySlots& s, std::size_t field, std::uint64_t v) {
  if (field == 0) *s.id = static_cast<std::uint32_t>(v);
  if (field == 8) *s.strength = static_cast<std::uint8_t>(v);
  if (field == 12) *s.updated_at = v;
}

// For example, ("NewEntry", 11) gives "struct NewEntry with 11 elements".
std::string length_text(const char* record, std::size_t expected) {
  return std::string("struct ") + record + " with " + std::to_string(expected) + " elements";
}

// ---------------------------------------------------------------------------------------------------------
// The vault document reader: strict RFC 8259 over the raw text, so that repeated keys are seen and every
// failure can name its line and column.

constexpr int kMaxDepth = 128;

// The reader walks the text once, by hand, keeping a single cursor. The first failure stops
// everything and leaves its message in error_.
class DocumentReader {
 public:
  explicit DocumentReader(std::string_view text) : s_(text) {}

  // Once the record is read, only whitespace may remain. Anything else, such as a second document,
  // is rejected.
  Result<VaultData> read() {
    VaultData data;
    skip_ws();
    if (!read_vault_data(data)) return Failure{std::move(error_)};
    skip_ws();
    if (pos_ < s_.size()) {
      // For example, "{...} x" fails here, with the column pointing at the x.
      fail_at_next("trailing characters");
      return Failure{std::move(error_)};
    }
    return data;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  // Holds the key most recently read by each_member. on_key must look at it before the next key
  // overwrites it.
  std::string key_buffer_;
  // Nesting level of the objects and lists currently open, counted by enter and leave.
  int depth_ = 0;
  // Set by fail_after; read() moves it into the returned Failure.
  std::string error_;

  // -- failures --

  // Position is the number of bytes consumed: the column of the last consumed byte on its line.
  bool fail_after(std::string message, std::size_t consumed) {
    // Lines are counted from 1 by scanning the consumed bytes for '\n'. For example, in "ab\nc"
    // with 4 bytes consumed, the line is 2, line_start is 3 and the column is 1.
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < consumed && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    // The column is 1-based because it counts consumed bytes on the line. Zero means nothing on
    // that line has been consumed yet.
    error_ = std::move(message) + " at line " + std::to_string(line) + " column " +
             std::to_string(consumed - line_start);
    return false;
  }
  bool fail(std::string message) { return fail_after(std::move(message), pos_); }
  // Points at the byte that cannot be accepted (or at the end).
  bool fail_at_next(std::string message) {
    // Counting the next byte as consumed makes the column name the offending byte itself. At the
    // end of the text the position stays where it is.
    return fail_after(std::move(message), pos_ < s_.size() ? pos_ + 1 : pos_);
  }

  // -- lexical --

  bool at_end() const { return pos_ >= s_.size(); }
  // Requires !at_end(), so every caller checks that first.
  char peek() const { return s_[pos_]; }

  // Only the four JSON whitespace bytes are skipped. Any other byte, including a form feed, is
  // left for the grammar to reject.
  void skip_ws() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  // Called before the opening bracket is consumed, so an over-deep 129th level is reported at that
  // bracket. A failure does not call leave, but the whole read stops there anyway.
  bool enter() {
    if (++depth_ > kMaxDepth) return fail_at_next("recursion limit exceeded");
    return true;
  }
  void leave() { --depth_; }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Exactly four hex digits, most significant first. For example, "00e9" gives 0xe9. A short text
  // fails with EOF, a non-hex byte with "invalid escape".
  bool read_hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return fail("EOF while parsing a string");
      const int v = hex_value(peek());
      if (v < 0) return fail_at_next("invalid escape");
      out = out * 16 + static_cast<std::uint32_t>(v);
      ++pos_;
    }
    return true;
  }

  // Standard UTF-8 encoding by range. read_string only passes scalar values up to U+10FFFF, never
  // a lone surrogate.
  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xc0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xe0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  }

  // Length of the well-formed UTF-8 sequence at pos_, or 0.
  std::size_t utf8_length() const {
    // Called only with pos_ in range and a byte of at least 0x80. Bytes 0x80 to 0xc1 and 0xf5 and
    // above can never start a sequence and fall through to 0.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s_[pos_ + i]); };
    const std::size_t left = s_.size() - pos_;
    const unsigned char c = b(0);
    const auto cont = [&](std::size_t i) { return i < left && (b(i) & 0xc0) == 0x80; };
    if (c >= 0xc2 && c <= 0xdf) return cont(1) ? 2 : 0;
    if (c >= 0xe0 && c <= 0xef) {
      // The second byte is read before cont() runs, so its presence is checked first.
      if (left < 2) return 0;
      const unsigned char c1 = b(1);
      if (c == 0xe0 && c1 < 0xa0) return 0;  // overlong
      if (c == 0xed && c1 > 0x9f) return 0;  // surrogates
      return cont(1) && cont(2) ? 3 : 0;
    }
    if (c >= 0xf0 && c <= 0xf4) {
      if (left < 2) return 0;
      const unsigned char c1 = b(1);
      if (c == 0xf0 && c1 < 0x90) return 0;  // overlong
      if (c == 0xf4 && c1 > 0x8f) return 0;  // above U+10FFFF
      return cont(1) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
  }

  // At the opening quote. out may be null to skip.
  bool read_string(std::string* out) {
    // Skips the opening quote.
    ++pos_;
    for (;;) {
      // Plain bytes are copied in whole runs rather than one at a time. The inner loop stops only
      // at a quote, a backslash, a control byte or the end.
      const std::size_t run = pos_;
      while (pos_ < s_.size()) {
        const auto c = static_cast<unsigned char>(s_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (c < 0x80) {
          ++pos_;
          continue;
        }
        const std::size_t n = utf8_length();
        if (n == 0) return fail_at_next("invalid unicode code point");
        pos_ += n;
      }
      // The run is flushed before the stopping byte is handled, so escaped characters land after
      // it in order.
      if (out) out->append(s_.data() + run, pos_ - run);
      if (at_end()) return fail("EOF while parsing a string");
      const char c = peek();
      if (c == '"') {
        ++pos_;
        return true;
      }
      // The only other way the run can stop is a raw byte below 0x20.
      if (c != '\\') return fail_at_next("control character (\\u0000-\\u001F) found while parsing a string");
      ++pos_;
      if (at_end()) return fail("EOF while parsing a string");
      const char e = peek();
      ++pos_;
      char plain = 0;
      switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!read_hex4(cp)) return false;
          // A trailing surrogate is only accepted as the second half of a pair.
          if (cp >= 0xdc00 && cp <= 0xdfff) return fail("lone trailing surrogate in hex escape");
          if (cp >= 0xd800 && cp <= 0xdbff) {
            if (s_.substr(pos_, 2) != "\\u") return fail("lone leading surrogate in hex escape");
            pos_ += 2;
            std::uint32_t low = 0;
            if (!read_hex4(low)) return false;
            if (low < 0xdc00 || low > 0xdfff) return fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
          }
          if (out) append_utf8(*out, cp);
          continue;
        }
        default: return fail("invalid escape");
      }
      if (out) *out += plain;
    }
  }

  // text views s_ and includes any sign, so it lives only as long as the reader's input.
  struct Number {
    std::string_view text;
    bool negative = false;
    bool integral = true;  // no fraction, no exponent
  };

  // At '-' or a digit.
  bool read_number(Number& n) {
    // Follows the JSON number grammar. "01", "1." and "1e" each fail at the byte after the
    // accepted prefix, and a leading '+' never reaches here.
    const std::size_t start = pos_;
    const auto digit = [&] { return !at_end() && peek() >= '0' && peek() <= '9'; };
    if (peek() == '-') {
      n.negative = true;
      ++pos_;
    }
    if (!digit()) return fail_at_next("invalid number");
    // A leading zero must stand alone in the integer part.
    if (peek() == '0') {
      ++pos_;
      if (digit()) return fail_at_next("invalid number");
    } else {
      while (digit()) ++pos_;
    }
    if (!at_end() && peek() == '.') {
      n.integral = false;
      ++pos_;
      if (!digit()) return fail_at_next("invalid number");
      while (digit()) ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      n.integral = false;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (!digit()) return fail_at_next("invalid number");
      while (digit()) ++pos_;
    }
    // The text is kept for messages and for from_chars; no value is computed here.
    n.text = s_.substr(start, pos_ - start);
    return true;
  }

  // On a mismatch, the cursor moves to the first differing byte so the error points there. For
  // example, "nulx" fails with "expected ident" at the x, while "nul" at the end of the text fails
  // with EOF.
  bool read_literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) {
      // Point at the first byte that differs.
      std::size_t i = 0;
      while (pos_ + i < s_.size() && i < word.size() && s_[pos_ + i] == word[i]) ++i;
      pos_ += i;
      if (at_end()) return fail("EOF while parsing a value");
      return fail_at_next("expected ident");
    }
    pos_ += word.size();
    return true;
  }

  // Skips one well-formed value of any kind.
  bool skip_value() {
    if (at_end()) return fail("EOF while parsing a value");
    switch (peek()) {
      case '"': return read_string(nullptr);
      case 't': return read_literal("true");
      case 'f': return read_literal("false");
      case 'n': return read_literal("null");
      case '{':
        return each_member([] { return true; }, [this] { return skip_value(); });
      case '[':
        return each_element([this] { return skip_value(); });
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          Number n;
          return read_number(n);
        }
        return fail_at_next("expected value");
    }
  }

  // Whitespace may come before the colon; the caller skips whitespace after it.
  bool colon() {
    skip_ws();
    if (at_end()) return fail("EOF while parsing an object");
    if (peek() != ':') return fail_at_next("expected `:`");
    ++pos_;
    return true;
  }

  // Walks an object at '{'. on_key sees each key (in key_buffer_) before its colon, so a repeated key is
  // reported first; on_value then reads the value.
  template <class OnKey, class OnValue>
  bool each_member(OnKey&& on_key, OnValue&& on_value) {
    // Depth is raised before the brace is consumed and lowered only on success.
    if (!enter()) return false;
    ++pos_;
    skip_ws();
    if (!at_end() && peek() == '}') {
      ++pos_;
      leave();
      return true;
    }
    for (;;) {
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object");
      // Reached with '}' only right after a comma, because the empty object returned above.
      if (peek() != '"') return fail_at_next(peek() == '}' ? "trailing comma" : "key must be a string");
      // One buffer for every key: a vault of thousands of entries reads tens of thousands of keys.
      key_buffer_.clear();
      if (!read_string(&key_buffer_)) return false;
      // on_key runs before the colon, so a duplicate key is reported just after its closing quote.
      if (!on_key()) return false;
      if (!colon()) return false;
      skip_ws();
      if (!on_value()) return false;
      bool more = false;
      if (!object_separator(more)) return false;
      if (!more) break;
    }
    leave();
    return true;
  }

  // Walks a list at '['; on_element reads each element.
  template <class OnElement>
  bool each_element(OnElement&& on_element) {
    // Same bracket handling as each_member, with no keys.
    if (!enter()) return false;
    ++pos_;
    skip_ws();
    if (!at_end() && peek() == ']') {
      ++pos_;
      leave();
      return true;
    }
    for (;;) {
      skip_ws();
      // The empty list returned above, so a ']' here can only follow a comma.
      if (!at_end() && peek() == ']') return fail_at_next("trailing comma");
      if (!on_element()) return false;
      bool more = false;
      if (!array_separator(more)) return false;
      if (!more) break;
    }
    leave();
    return true;
  }

  // After a member or an element: ',' (more) or the closing bracket (done).
  bool separator(char close, bool& more) {
    // The closing byte chooses between object and list wording in the messages.
    const bool object = close == '}';
    skip_ws();
    if (at_end()) return fail(object ? "EOF while parsing an object" : "EOF while parsing a list");
    // more is true for a comma; either way the byte is consumed.
    if (peek() == ',' || peek() == close) {
      more = peek() == ',';
      ++pos_;
      return true;
    }
    return fail_at_next(object ? "expected `,` or `}`" : "expected `,` or `]`");
  }
  bool object_separator(bool& more) { return separator('}', more); }
  bool array_separator(bool& more) { return separator(']', more); }

  // Reads a value that is not of the expected kind far enough to describe it, then fails.
  bool wrong_kind(const std::string& expected) {
    // A scalar is consumed before failing, so its message can quote it and its position falls
    // after it. Maps and sequences are reported at their opening byte without being read.
    if (at_end()) return fail("EOF while parsing a value");
    const char c = peek();
    if (c == '{') return fail_at_next("invalid type: map, expected " + expected);
    if (c == '[') return fail_at_next("invalid type: sequence, expected " + expected);
    if (c == '"') {
      std::string text;
      if (!read_string(&text)) return false;
      std::string shown;
      append_json_string(shown, text);
      // The string is read in full first, so a bad escape inside it is reported instead of the
      // type mismatch.
      return fail("invalid type: string " + shown + ", expected " + expected);
    }
    if (c == 't' || c == 'f') {
      if (!read_literal(c == 't' ? "true" : "false")) return false;
      return fail(std::string("invalid type: boolean `") + (c == 't' ? "true" : "false") + "`, expected " + expected);
    }
    if (c == 'n') {
      if (!read_literal("null")) return false;
      return fail("invalid type: null, expected " + expected);
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      Number n;
      if (!read_number(n)) return false;
      return fail(std::string(n.integral ? "invalid type: integer `" : "invalid type: floating point `") +
                  std::string(n.text) + "`, expected " + expected);
    }
    return fail_at_next("expected value");
  }

  // -- typed values --

  bool read_uint(Kind kind, std::uint64_t& out) {
    if (at_end()) return fail("EOF while parsing a value");
    const char c = peek();
    if (c != '-' && (c < '0' || c > '9')) return wrong_kind(kind_expected(kind));
    Number n;
    if (!read_number(n)) return false;
    const char* expected = kind_expected(kind);
    if (!n.integral) return fail("invalid type: floating point `" + std::string(n.text) + "`, expected " + expected);
    // The sign is stripped because from_chars into an unsigned type does not accept '-'.
    std::string_view digits = n.text.substr(n.negative ? 1 : 0);
    std::uint64_t value = 0;
    // from_chars reports errc::result_out_of_range when the digits do not fit in 64 bits, so such
    // a value fails below.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    // "-0" is zero, not a negative number.
    const bool negative = n.negative && !(ec == std::errc() && value == 0);
    // One message covers negative numbers, overflow and values above the kind's limit, such as 256
    // for u8.
    if (negative || ec != std::errc() || value > kind_max(kind)) {
      return fail("invalid value: integer `" + std::string(n.text) + "`, expected " + expected);
    }
    out = value;
    return true;
  }

  // Only a string is accepted; any other value goes to wrong_kind for its message.
  bool read_text(std::string& out) {
    if (at_end()) return fail("EOF while parsing a value");
    if (peek() != '"') return wrong_kind(kind_expected(Kind::text));
    return read_string(&out);
  }

  // null clears the field; a string sets it.
  bool read_optional_text(std::optional<std::string>& out) {
    if (at_end()) return fail("EOF while parsing a value");
    if (peek() == 'n') {
      if (!read_literal("null")) return false;
      out.reset();
      return true;
    }
    if (peek() != '"') return wrong_kind(kind_expected(Kind::optional_text));
    std::string text;
    if (!read_string(&text)) return false;
    out = std::move(text);
    return true;
  }

  // Dispatches on the field's kind to the slot bound for that index. The integer kinds share one
  // path and are stored by store_uint.
  bool read_entry_field(EntrySlots& slots, std::size_t field) {
    skip_ws();
    switch (kEntryKinds[field]) {
      case Kind::text: return read_text(*slots.text[field]);
      case Kind::optional_text: return read_optional_text(*slots.optional[field]);
      default: {
        std::uint64_t v = 0;
        if (!read_uint(kEntryKinds[field], v)) return false;
        store_uint(slots, field, v);
        return true;
      }
    }
  }

  // -- records --

  // Reads a record in object or array form. Field i of the record is read by read_field(i); keys are
  // matched against keys[0..count).
  template <class ReadField>
  bool read_record(const char* record, const std::string_view* keys, std::size_t count, std::uint32_t optional_mask,
                   ReadField&& read_field) {
    // Accepts a record in two forms. In the object form keys may come in any order, unknown keys
    // are skipped, and fields in optional_mask may be absent. In the array form the fields are
    // positional and the count must match exactly.
    skip_ws();
    if (at_end()) return fail("EOF while parsing a value");
    if (peek() == '{') {
      // One bit per field index, which limits count to 32; the two callers use 13 and 2.
      std::uint32_t seen = 0;
      // field == count marks a key that matches none of keys.
      std::size_t field = count;
      const bool read = each_member(
          [&] {
            // Reset for each key, so a stale index from the previous member is never reused.
            field = count;
            for (std::size_t i = 0; i < count; ++i) {
              if (key_buffer_ == keys[i]) {
                field = i;
                break;
              }
            }
            // Only known keys are checked for repeats; an unknown key may appear any number of
            // times.
            if (field < count && (seen & (1u << field))) return fail("duplicate field `" + key_buffer_ + "`");
            return true;
          },
          [&] {
            // The value of an unknown key is parsed for well-formedness and then dropped.
            if (field == count) return skip_value();
            seen |= 1u << field;
            return read_field(field);
          });
      if (!read) return false;
      // Missing fields are reported after the closing brace, first in key order. For example, an
      // Entry without "name" or "pass" fails on `name`.
      for (std::size_t i = 0; i < count; ++i) {
        if (!(seen & (1u << i)) && !(optional_mask & (1u << i))) {
          return fail("missing field `" + std::string(keys[i]) + "`");
        }
      }
      return true;
    }
    if (peek() == '[') {
      // Every field is required in this form, the optional ones included; null stands for an
      // absent note or group.
      const std::string length = length_text(record, count);
      std::size_t n = 0;
      const bool read = each_element([&] {
        // Extra elements are counted and parsed but not stored, so a malformed extra element fails
        // before the length does.
        const bool ok = n < count ? read_field(n) : skip_value();
        ++n;
        return ok;
      });
      if (!read) return false;
      // For example, 12 elements for an Entry give "invalid length 12, expected struct Entry with
      // 13 elements".
      if (n != count) return fail("invalid length " + std::to_string(n) + ", expected " + length);
      return true;
    }
    // Gives, for example, "invalid type: string ..., expected struct Entry".
    return wrong_kind(std::string("struct ") + record);
  }

  // Binds all thirteen slots to this entry, so read_record's field indices write directly into its
  // members.
  bool read_entry(Entry& entry) {
    EntrySlots slots;
    slots.id = &entry.id;
    slots.updated_at = &entry.updated_at;
    bind_common(slots, entry);
    // Bits 10 and 11 are note and group. When they are absent in the object form, they keep the
    // values Entry starts with.
    constexpr std::uint32_t optional = (1u << 10) | (1u << 11);
    return read_record("Entry", kEntryKeys.data(), kEntryKeys.size(), optional,
                       [&](std::size_t field) { return read_entry_field(slots, field); });
  }

  // Entries are appended in document order; the first bad entry stops the read.
  bool read_entries(std::vector<Entry>& entries) {
    if (at_end()) return fail("EOF while parsing a value");
    if (peek() != '[') return wrong_kind(kind_expected(Kind::entries));
    return each_element([&] {
      Entry entry;
      if (!read_entry(entry)) return false;
      entries.push_back(std::move(entry));
      return true;
    });
  }

  // Both keys are required; there is no optional mask.
  bool read_vault_data(VaultData& data) {
    return read_record("VaultData", kVaultKeys.data(), kVaultKeys.size(), 0, [&](std::size_t field) {
      skip_ws();
      if (field == 0) {
        data.entries.clear();
        return read_entries(data.entries);
      }
      std::uint64_t v = 0;
      // next_id must fit in 32 bits.
      if (!read_uint(Kind::u32, v)) return false;
      data.next_id = static_cast<std::uint32_t>(v);
      return true;
    });
  }
};

// ---------------------------------------------------------------------------------------------------------
// The argument "entry", already parsed by the shell: one value per key, no positions.

std::string describe(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  // The wording matches the document reader's messages, so a bad field reads the same whichever
  // reader found it.
  switch (v.type()) {
    case T::null: return "null";
    case T::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case T::string: {
      std::string shown;
      append_json_string(shown, v.get_ref<const std::string&>());
      return "string " + shown;
    }
    case T::number_unsigned:
    // Both integer tags print the number as the JSON library dumps it.
    case T::number_integer: return "integer `" + v.dump() + "`";
    case T::number_float: return "floating point `" + v.dump() + "`";
    case T::object: return "map";
    case T::array: return "sequence";
    case T::binary: return "byte array";
    case T::discarded: break;
  }
  // Only the discarded tag falls through to here.
  return "unit value";
}

// Builds the failure message in the same format as the document reader uses.
Failure invalid_type(const nlohmann::json& v, const std::string& expected) {
  return Failure{"invalid type: " + describe(v) + ", expected " + expected};
}

// Returns no value on success after storing into the slot for field. The slot for that field must
// be bound.
std::optional<Failure> field_from_json(const nlohmann::json& v, EntrySlots& slots, std::size_t field) {
  using T = nlohmann::json::value_t;
  const Kind kind = kEntryKinds[field];
  switch (kind) {
    case Kind::text:
      if (!v.is_string()) return invalid_type(v, kind_expected(kind));
      *slots.text[field] = v.get<std::string>();
      return std::nullopt;
    case Kind::optional_text:
      if (v.is_null()) {
        slots.optional[field]->reset();
      } else if (v.is_string()) {
        *slots.optional[field] = v.get<std::string>();
      } else {
        return invalid_type(v, kind_expected(kind));
      }
      return std::nullopt;
    default: {
      std::uint64_t value = 0;
      // Non-negative integers can arrive under either integer tag, so both are accepted;
      // floating-point values fail as the wrong type.
      if (v.type() == T::number_unsigned) {
        value = v.get<std::uint64_t>();
      } else if (v.type() == T::number_integer) {
        const auto i = v.get<std::int64_t>();
        // For example, -3 for strength fails as "invalid value", not as a type error.
        if (i < 0) return Failure{"invalid value: integer `" + v.dump() + "`, expected " + kind_expected(kind)};
        value = static_cast<std::uint64_t>(i);
      } else {
        return invalid_type(v, kind_expected(kind));
      }
      // For example, strength 256 exceeds the u8 limit of 255 and is rejected.
      if (value > kind_max(kind)) {
        return Failure{"invalid value: integer `" + v.dump() + "`, expected " + kind_expected(kind)};
      }
      store_uint(slots, field, value);
      return std::nullopt;
    }
  }
}

}  // namespace

// A new reader is made for each call, so no state carries over between documents.
Result<VaultData> parse_vault_document(std::string_view text) { return DocumentReader(text).read(); }

// Only fields 1 to 11 are bound, since a NewEntry has no id or updated_at. kNewEntryFirst shifts
// each index so kEntryKeys and kEntryKinds can be shared.
Result<NewEntry> new_entry_from_json(const nlohmann::json& value) {
  NewEntry entry;
  EntrySlots slots;
  bind_common(slots, entry);
  if (value.is_object()) {
    // Field order decides which failure is reported first: a wrong value before a missing key, each in
    // declared order (the parsed object no longer knows the order in which its keys were written).
    for (std::size_t i = 0; i < kNewEntryCount; ++i) {
      const std::size_t field = kNewEntryFirst + i;
      // Keys outside the eleven are ignored, and repeats cannot be detected here.
      auto it = value.find(kEntryKeys[field]);
      if (it == value.end()) continue;
      if (auto failure = field_from_json(*it, slots, field)) return *std::move(failure);
    }
    // Runs only after every present value has passed, so a bad value wins over a missing key.
    for (std::size_t i = 0; i < kNewEntryCount; ++i) {
      const std::size_t field = kNewEntryFirst + i;
      // note and group may be absent; every other field is required.
      if (kEntryKinds[field] == Kind::optional_text) continue;
      if (!value.contains(kEntryKeys[field])) {
        return Failure{"missing field `" + std::string(kEntryKeys[field]) + "`"};
      }
    }
    return entry;
  }
  if (value.is_array()) {
    const std::size_t n = value.size();
    // Reads at most eleven elements, so a bad value is reported before a wrong length. Elements
    // after the eleventh are never examined.
    for (std::size_t i = 0; i < kNewEntryCount && i < n; ++i) {
      if (auto failure = field_from_json(value[i], slots, kNewEntryFirst + i)) return *std::move(failure);
    }
    // Required in this form too; for example, ten elements give "invalid length 10, expected
    // struct NewEntry with 11 elements".
    if (n != kNewEntryCount) {
      return Failure{"invalid length " + std::to_string(n) + ", expected " + length_text("NewEntry", kNewEntryCount)};
    }
    return entry;
  }
  // Any JSON value other than an object or an array ends up here.
  return invalid_type(value, "struct NewEntry");
}

}  // namespace cindrel::vault
