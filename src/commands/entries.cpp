#include <algorithm>
#include <mutex>

#include "commands/bodies.hpp"
#include "commands/clock.hpp"
#include "commands/vault_file.hpp"

namespace cindrel::commands::body {
namespace {

std::uint64_t entry_time() { return unix_seconds(now()).value_or(0); }

// Reads the salt in force and rewrites the whole vault under the state's key.
Status save(const AppHandle& app, VaultState& vs) { return save_state(vault::vault_path(app), vs); }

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
  std::uint32_t id = vs.data.next_id++;
  vs.data.entries.push_back(vault::make_entry(id, entry, time));
  std::string out;
  vault::serialize(vs.data.entries.back(), out);
  if (Status saved = save(app, vs); !saved) return Failure{saved.error()};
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
  vault::assign_fields(*it, entry);
  it->updated_at = time;
  std::string out;
  vault::serialize(*it, out);
  if (Status saved = save(app, vs); !saved) return Failure{saved.error()};
  return out;
}

Json delete_entry(std::uint32_t id, const AppHandle& app, AppState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.vault_state) return Failure{kNotUnlocked};
  vault::remove_by_id(state.vault_state->data.entries, id);
  if (Status saved = save(app, *state.vault_state); !saved) return Failure{saved.error()};
  return std::string("null");
}

}  // namespace cindrel::commands::body
