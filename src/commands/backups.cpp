/*
 * Implements the backup commands and the plain text-file writer. An export copies the vault under
 * the vault lock into the backup folder as prefix, Unix seconds and suffix; a listing reads that
 * folder's .dat entries without following links and sorts them newest first. A restore resolves
 * the given path, insists it lies inside the resolved backup folder, drops the unlocked state and
 * copies the file over the vault under the lock. Each command answers JSON text (a quoted path, a
 * list, or null) or a failure message.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "commands/bodies.hpp"
#include "commands/clock.hpp"
#include "commands/files.hpp"
#include "commands/vault_file.hpp"

namespace cindrel::commands::body {
namespace fs = std::filesystem;

namespace {

// Encodes text as one JSON string literal, quotes included, for commands whose result is a single
// path.
std::string json_string(std::string_view text) {
  std::string out;
  vault::append_json_string(out, text);
  return out;
}

// The text after the last dot, unless that dot opens the name.
bool has_dat_extension(std::string_view name) {
  // e.g. "a.dat" is accepted; ".dat", whose dot opens the name, and "a.dat.tmp" are not.
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return false;
  return name.substr(dot + 1) == "dat";
}

// A path holding a NUL byte would be cut short by the system call and name another file.
bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

// realpath: absolute, every link and "."/".." resolved; the path must exist.
Result<fs::path> canonical(const std::string& path) {
  if (has_nul(path)) return Failure{vault::system_error_text(EINVAL)};
  // realpath with a null buffer allocates its result, so ownership passes to a unique_ptr that
  // frees it on every return.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  // errno is read before anything else can change it, e.g. ENOENT for a backup that no longer
  // exists.
  if (!resolved) return Failure{vault::system_error_text(errno)};
  return fs::path(resolved.get());
}

// Component by component, so "backups2" does not lie inside "backups".
bool lies_within(const fs::path& path, const fs::path& folder) {
  // Both paths come from canonical, so their components compare directly; e.g. /x/backups/a.dat
  // lies within /x/backups, and /x/backups2/a.dat does not because "backups2" differs from
  // "backups".
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

Json get_backup_dir(const AppHandle& app) {
  auto dir = vault::backup_dir(app);
  if (!dir) return Failure{dir.error()};
  return json_string(path_text(dir.value()));
}

Json export_vault_backup(const AppHandle& app) {
  auto vault_file = vault::vault_path(app);
  // A missing vault is refused before the backup folder is looked up or the lock taken.
  if (!is_present(vault_file)) return Failure{"密库尚未创建，无法导出备份"};
  auto dir = vault::backup_dir(app);
  if (!dir) return Failure{dir.error()};
  auto seconds = unix_seconds(now());
  // unix_seconds fails only for a clock reading before 1970, which a test clock can produce.
  if (!seconds) return Failure{"second time provided was later than self"};
  fs::path target =
      dir.value() / (std::string(kBackupPrefix) + std::to_string(*seconds) + std::string(kBackupSuffix));
  {
    // The lock is held across the copy and the cleanup of leftover temporaries, and released at
    // the closing brace before the reply is built.
    auto lock = vault::VaultLock::take(vault_file);
    if (!lock) return Failure{lock.error()};
    if (Status copied = copy_file_keeping_time(vault_file, target, under_lock(lock.value())); !copied) {
      return Failure{copied.error()};
    }
    remove_backup_temporaries(dir.value());
  }
  return json_string(path_text(target));
}

Json list_vault_backups(const AppHandle& app) {
  auto dir = vault::backup_dir(app);
  if (!dir) return Failure{dir.error()};
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  // The directory handle is closed through CloseDir on every return.
  std::unique_ptr<DIR, CloseDir> listing(::opendir(dir.value().c_str()));
  if (!listing) return Failure{vault::system_error_text(errno)};
  // fstatat relative to this descriptor reads each entry in the folder already opened, rather than
  // walking the folder's path again.
  int dir_fd = ::dirfd(listing.get());

  std::vector<vault::BackupFile> backups;
  for (;;) {
    // readdir returns null both at the end and on error; only a changed errno tells them apart, so
    // it is cleared before each call.
    errno = 0;
    const dirent* item = ::readdir(listing.get());
    if (item == nullptr) {
      if (errno != 0) return Failure{vault::system_error_text(errno)};
      break;
    }
    std::string_view name = item->d_name;
    if (name == "." || name == ".." || !has_dat_extension(name)) continue;
    // The entry itself, as a directory listing reports it: links are not followed.
    struct stat st;
    if (::fstatat(dir_fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return Failure{vault::system_error_text(errno)};
    }
    vault::BackupFile backup;
    backup.path = path_text(dir.value() / std::string(name));
    // A name that is not valid UTF-8 is shown under a fixed name, while path_text replaces its
    // invalid bytes with U+FFFD in the path.
    backup.name = is_valid_utf8(name) ? std::string(name) : std::string("vault-backup.dat");
    // Times before 1970 are clamped to 0 rather than wrapped into a huge unsigned value.
    backup.created_at = st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(st.st_mtim.tv_sec);
    backups.push_back(std::move(backup));
  }
  vault::sort_newest_first(backups);
  std::string out;
  vault::serialize(backups, out);
  return out;
}

Json restore_vault_backup(const std::string& backup_path, const AppHandle& app, AppState& state) {
  auto dir = vault::backup_dir(app);
  if (!dir) return Failure{dir.error()};
  auto source = canonical(backup_path);
  if (!source) return Failure{source.error()};
  // The folder is resolved too, so a backup folder reached through a link still matches the
  // resolved source; an absent folder fails here.
  auto folder = canonical(dir.value().native());
  if (!folder) return Failure{folder.error()};
  // A path leading out of the folder, through "..", a link or an absolute path elsewhere, is
  // refused before the unlocked state or the vault is touched.
  if (!lies_within(source.value(), folder.value())) return Failure{"只能恢复本应用生成的备份文件"};
  {
    // The unlocked state is dropped under its mutex before the vault lock is taken, so the old
    // entries cannot be saved over the restored file; the vault stays locked even if the copy then
    // fails.
    std::lock_guard lock(state.mutex);
    state.vault_state.reset();
  }
  const fs::path vault_file = vault::vault_path(app);
  auto lock = vault::VaultLock::take(vault_file);
  if (!lock) return Failure{lock.error()};
  // Through a synced temporary renamed over the vault file, so a failed restore never leaves half a vault.
  if (Status copied = copy_file_keeping_time(source.value(), vault_file, under_lock(lock.value())); !copied) {
    return Failure{copied.error()};
  }
  remove_vault_temporaries(vault_file);
  return std::string("null");
}

Json write_text_file(const std::string& path, const std::string& content) {
  if (has_nul(path)) return Failure{vault::system_error_text(EINVAL)};
  fs::path target(path);
  // Trailing separators name no further component: "a/b/" has the parent "a".
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // e.g. "notes/out.txt" gives the parent "notes", created along with any missing ancestors; a
  // bare "out.txt" has an empty parent and nothing is created.
  fs::path parent = fs::path(trimmed).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return Failure{vault::system_error_text(ec.value())};
  }
  // The target keeps the untrimmed path, so a trailing slash reaches the open as given.
  if (Status written = write_file_owner_only(target, content); !written) return Failure{written.error()};
  return std::string("null");
}

}  // namespace cindrel::commands::body
