// The compact JSON writer of the records: declared key order, null for an absent optional, only the
// required escapes.
#include "vault/records.hpp"

#include <charconv>

namespace cindrel::vault {

namespace {

// Writes the value in decimal. The largest 64-bit value has 20 digits, so the 24-byte buffer
// always holds it and the error code is never set.
void append_uint(std::string& out, std::uint64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

// The key goes out unescaped, so it must be a literal with no quote, backslash or control byte.
// "id" becomes "id": with no space.
void append_key(std::string& out, std::string_view key) {
  out += '"';
  out += key;
  out += "\":";
}

// An absent optional becomes the bare token null. A present one, even an empty string, goes
// through the full escaping.
void append_optional(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

// A comma goes before every element but the first, so an empty vector gives [].
template <class Record>
void append_list(const std::vector<Record>& records, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i) out += ',';
    serialize(records[i], out);
  }
  out += ']';
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Plain bytes only widen the pending run; nothing is appended until an escape or the end.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
  }
  // Flushes the run after the last escaped byte, which is the whole text when nothing needed
  // escaping.
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

// Keys come in this fixed order. The readers of the document may rely on it, so reordering changes
// the file format.
void serialize(const Entry& e, std::string& out) {
  out += '{';
  append_key(out, "id");
  append_uint(out, e.id);
  out += ',';
  append_key(out, "icon");
  append_json_string(out, e.icon);
  out += ',';
  append_key(out, "bg");
  append_json_string(out, e.bg);
  out += ',';
  append_key(out, "fg");
  append_json_string(out, e.fg);
  out += ',';
  append_key(out, "name");
  append_json_string(out, e.name);
  out += ',';
  append_key(out, "domain");
  append_json_string(out, e.domain);
  out += ',';
  append_key(out, "user");
  append_json_string(out, e.user);
  out += ',';
  append_key(out, "pass");
  append_json_string(out, e.pass);
  out += ',';
  append_key(out, "strength");
  append_uint(out, e.strength);
  out += ',';
  append_key(out, "rarity");
  append_json_string(out, e.rarity);
  out += ',';
  append_key(out, "note");
  append_optional(out, e.note);
  out += ',';
  append_key(out, "group");
  append_optional(out, e.group);
  out += ',';
  append_key(out, "updated_at");
  append_uint(out, e.updated_at);
  out += '}';
}

void serialize(const std::vector<Entry>& entries, std::string& out) { append_list(entries, out); }

void serialize(const BackupFile& backup, std::string& out) {
  out += '{';
  append_key(out, "path");
  append_json_string(out, backup.path);
  out += ',';
  append_key(out, "name");
  append_json_string(out, backup.name);
  out += ',';
  append_key(out, "created_at");
  append_uint(out, backup.created_at);
  out += '}';
}

void serialize(const std::vector<BackupFile>& backups, std::string& out) { append_list(backups, out); }

// The 160 bytes per entry is an estimate for keys, quotes, commas and numbers. Escapes or long
// numbers can pass it, and then the string simply grows.
std::string vault_document(const VaultData& data) {
  // Sized up front: the whole vault is rewritten on every change, and regrowing a multi-megabyte buffer
  // costs as much as writing it.
  std::size_t estimate = 64;
  for (const Entry& e : data.entries) {
    estimate += 160 + e.icon.size() + e.bg.size() + e.fg.size() + e.name.size() + e.domain.size() +
                e.user.size() + e.pass.size() + e.rarity.size() + (e.note ? e.note->size() : 0) +
                (e.group ? e.group->size() : 0);
  }
  std::string out;
  out.reserve(estimate);
  out += '{';
  append_key(out, "entries");
  serialize(data.entries, out);
  out += ',';
  append_key(out, "next_id");
  append_uint(out, data.next_id);
  out += '}';
  return out;
}

}  // namespace cindrel::vault
