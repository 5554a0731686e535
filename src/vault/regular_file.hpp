#pragma once
// Opening the app's own files by what they are, and how much of one the app will read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "vault/result.hpp"

namespace cindrel::vault {

// A FIFO, socket or device where the app reads, writes or locks a file of its own.
inline constexpr const char* kNotRegularFile = "只能读写普通文件";
// A vault file (or a backup, which is one) that cannot hold a vault.
inline constexpr const char* kDamaged = "密库文件损坏";

// The most the app reads as a vault or a backup, 64 MiB: far above any real vault (10,000 entries make
// about 2 MB), and so the most memory one such read takes. A file larger than this, or one whose bytes go
// on past it whatever size it reports, counts as damaged.
inline constexpr std::size_t kMaxVaultFileSize = std::size_t{64} << 20;

// Closes its descriptor when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int get() const { return fd_; }
  // Hands the descriptor over, for a close whose outcome matters.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Opens a regular file (open flags; mode for O_CREAT) without ever waiting: a FIFO, socket or device in its
// place is refused at once with kNotRegularFile, a folder with the system's text for EISDIR.
Result<FileDescriptor> open_regular_file(const std::filesystem::path& path, int flags, unsigned mode = 0);

// At most `limit` bytes from the descriptor's current offset; what lies beyond is not looked at.
Result<std::vector<std::uint8_t>> read_prefix(int fd, std::size_t limit);

// The whole file from the descriptor's current offset, or kDamaged, before more than `ceiling` bytes are
// held, for a file that reports a larger size or turns out longer.
Result<std::vector<std::uint8_t>> read_whole(int fd, std::size_t ceiling = kMaxVaultFileSize);

// Whether the open file reports a size above `ceiling`.
bool reports_more_than(int fd, std::size_t ceiling = kMaxVaultFileSize);

}  // namespace cindrel::vault
