#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "commands/bodies.hpp"
#include "commands/clock.hpp"
#include "commands/vault_file.hpp"

namespace cindrel::commands::body {
namespace {

std::uint64_t entry_time() { return unix_seconds(now()).value_or(0); }

// Reads the salt in force and rewrites the whole vault under the state's key.
Status save(const AppHandle& app, VaultState& vs) { return save_state(vault::vault_path(app), vs); }

// A change to the unlocked state, taken back unless kept: when the command is left by an exception (memory
// running out, say), and when its save was refused before it began, because another program holds the
// vault or because the vault would grow past what a read takes back. Either way the call answers with a
// fault and the state is as it was: a change too large could never be saved, and kept it would refuse every
// later save. A save that fails on the file keeps the change in memory, for the next save to write.
template <class Undo>
class Change {
 public:
  explicit Change(Undo undo) : undo_(std::move(undo)) {}
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;
  ~Change() {
    if (!kept_) undo_();
  }

  Status settle(Status saved) {
    kept_ = saved.ok() || (saved.error() != vault::kVaultInUse && saved.error() != vault::kVaultTooLarge);
    return saved;
  }

 private:
  Undo undo_;
  bool kept_ = false;
};

}  // namespace

Json get_entries(AppState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.vault_state) return Failure{kNotUnlocked};
  std::string out;
  vault::serialize(state.vault_state->data.entries, out);
  return out;
}

Json add_entry(const vault::NewEntry& entry, const AppHandle& app, AppState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.vault_state) return Failure{kNotUnlocked};
  VaultState& vs = *state.vault_state;
  std::uint64_t time = entry_time();
  // next_id 0 only follows the issue of 4294967295: every id has been given out once.
  if (vs.data.next_id == 0) return Failure{"条目编号已用尽"};
  const std::uint32_t id = vs.data.next_id;
  vs.data.entries.push_back(vault::make_entry(id, entry, time));
  ++vs.data.next_id;
  Change change([&] {
    vs.data.entries.pop_back();
    vs.data.next_id = id;
  });
  std::string out;
  vault::serialize(vs.data.entries.back(), out);
  if (Status saved = change.settle(save(app, vs)); !saved) return Failure{saved.error()};
  return out;
}

Json update_entry(std::uint32_t id, const vault::NewEntry& entry, const AppHandle& app, AppState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.vault_state) return Failure{kNotUnlocked};
  VaultState& vs = *state.vault_state;
  std::uint64_t time = entry_time();
  auto& entries = vs.data.entries;
  auto it = std::find_if(entries.begin(), entries.end(), [id](const vault::Entry& e) { return e.id == id; });
  if (it == entries.end()) return Failure{"条目不存在"};
  vault::Entry before = *it;
  Change change([&] { *it = std::move(before); });
  vault::assign_fields(*it, entry);
  it->updated_at = time;
  std::string out;
  vault::serialize(*it, out);
  if (Status saved = change.settle(save(app, vs)); !saved) return Failure{saved.error()};
  return out;
}

Json delete_entry(std::uint32_t id, const AppHandle& app, AppState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.vault_state) return Failure{kNotUnlocked};
  auto& entries = state.vault_state->data.entries;
  // Each entry about to go, and where it stood, so that it can be put back; taken before anything changes.
  std::vector<std::pair<std::size_t, vault::Entry>> removed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].id == id) removed.emplace_back(i, entries[i]);
  }
  vault::remove_by_id(entries, id);
  Change change([&] {
    // The list only shrank, so these inserts need no new memory.
    for (auto& [at, e] : removed) entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
  });
  if (Status saved = change.settle(save(app, *state.vault_state)); !saved) return Failure{saved.error()};
  return std::string("null");
}

}  // namespace cindrel::commands::body
