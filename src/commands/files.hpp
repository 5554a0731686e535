#pragma once
// File and text helpers of the backup and utility commands.
#include <filesystem>
#include <string>
#include <string_view>

#include "vault/result.hpp"
#include "vault/store.hpp"

namespace cindrel::commands {

bool is_valid_utf8(std::string_view bytes);
// Each maximal invalid subsequence becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);
inline std::string path_text(const std::filesystem::path& p) { return lossy_utf8(p.native()); }

// The vault file's presence: its metadata can be read.
bool is_present(const std::filesystem::path& path);

// Copies a regular file's bytes over `to` crash-safely, owner-only, and gives the copy the source's
// last-write time (what the Windows file copy does by itself). A source that is no regular file is refused
// at once, one larger than a vault can be (vault::kMaxVaultFileSize) with vault::kDamaged; before_rename runs
// as the replace of `to` runs it.
Status copy_file_keeping_time(const std::filesystem::path& from, const std::filesystem::path& to,
                              const vault::BeforeRename& before_rename = {});

// Creates or truncates `path` and writes `content`; a file created here is owner-only. Anything but a
// regular file in its place is refused at once.
Status write_file_owner_only(const std::filesystem::path& path, std::string_view content);

}  // namespace cindrel::commands
