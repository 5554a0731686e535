#pragma once
// The four records the backend keeps or hands to the page, and their JSON forms.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vault/result.hpp"

namespace cindrel::vault {

struct Entry {
  std::uint32_t id = 0;
  std::string icon;
  std::string bg;
  std::string fg;
  std::string name;
  std::string domain;
  std::string user;
  std::string pass;
  std::uint8_t strength = 0;
  std::string rarity;
  std::optional<std::string> note;
  std::optional<std::string> group;
  std::uint64_t updated_at = 0;

  bool operator==(const Entry&) const = default;
};

struct NewEntry {
  std::string icon;
  std::string bg;
  std::string fg;
  std::string name;
  std::string domain;
  std::string user;
  std::string pass;
  std::uint8_t strength = 0;
  std::string rarity;
  std::optional<std::string> note;
  std::optional<std::string> group;

  bool operator==(const NewEntry&) const = default;
};

struct VaultData {
  std::vector<Entry> entries;
  std::uint32_t next_id = 1;

  bool operator==(const VaultData&) const = default;
};

struct BackupFile {
  std::string path;
  std::string name;
  std::uint64_t created_at = 0;

  bool operator==(const BackupFile&) const = default;
};

// Compact writers: declared key order, null for an absent optional, only the required escapes.
void append_json_string(std::string& out, std::string_view text);
void serialize(const Entry& entry, std::string& out);
void serialize(const std::vector<Entry>& entries, std::string& out);
void serialize(const BackupFile& backup, std::string& out);
void serialize(const std::vector<BackupFile>& backups, std::string& out);
std::string vault_document(const VaultData& data);

// Readers. The vault document is read from its text (repeated keys refused, line and column in failures);
// the argument "entry" arrives already parsed by the shell.
Result<VaultData> parse_vault_document(std::string_view text);
Result<NewEntry> new_entry_from_json(const nlohmann::json& value);

Entry make_entry(std::uint32_t id, const NewEntry& fields, std::uint64_t updated_at);
void assign_fields(Entry& entry, const NewEntry& fields);
// Removal by id: every entry with that id goes; the rest keep their order.
void remove_by_id(std::vector<Entry>& entries, std::uint32_t id);
// Newest first by created_at, stable.
void sort_newest_first(std::vector<BackupFile>& backups);

}  // namespace cindrel::vault
