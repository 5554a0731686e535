// What the commands do to entry and backup lists.
#include "vault/records.hpp"

#include <algorithm>

namespace cindrel::vault {

// The fields are copied first, then the id and timestamp given by the caller are set.
Entry make_entry(std::uint32_t id, const NewEntry& fields, std::uint64_t updated_at) {
  Entry entry;
  entry.id = id;
  assign_fields(entry, fields);
  entry.updated_at = updated_at;
  return entry;
}

// Copies the eleven editable fields. id and updated_at keep their current values; callers set
// those themselves.
void assign_fields(Entry& entry, const NewEntry& fields) {
  entry.icon = fields.icon;
  entry.bg = fields.bg;
  entry.fg = fields.fg;
  entry.name = fields.name;
  entry.domain = fields.domain;
  entry.user = fields.user;
  entry.pass = fields.pass;
  entry.strength = fields.strength;
  entry.rarity = fields.rarity;
  entry.note = fields.note;
  entry.group = fields.group;
}

// Removes every entry with this id. If none match, the list is left unchanged.
void remove_by_id(std::vector<Entry>& entries, std::uint32_t id) {
  std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
}

// Larger created_at comes first. The stable sort keeps backups with equal times in their existing
// order.
void sort_newest_first(std::vector<BackupFile>& backups) {
  std::stable_sort(backups.begin(), backups.end(),
                   [](const BackupFile& a, const BackupFile& b) { return a.created_at > b.created_at; });
}

}  // namespace cindrel::vault
