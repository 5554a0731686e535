#include "vault/regular_file.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vault/os_error.hpp"

namespace cindrel::vault {

namespace {

constexpr std::size_t kChunk = 65536;

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Result<FileDescriptor> open_regular_file(const std::filesystem::path& path, int flags, unsigned mode) {
  // Without O_NONBLOCK a FIFO's open waits for its other end, and a device's for whatever it waits on.
  FileDescriptor fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, static_cast<mode_t>(mode)));
  struct stat st {};
  if (fd.get() < 0) {
    const int err = errno;
    // A socket cannot be opened at all, nor a FIFO for writing while nobody reads it: say what is there.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      return Failure{kNotRegularFile};
    }
    return os_failure(err);
  }
  if (::fstat(fd.get(), &st) != 0) return os_failure(errno);
  if (S_ISDIR(st.st_mode)) return os_failure(EISDIR);
  if (!S_ISREG(st.st_mode)) return Failure{kNotRegularFile};
  const int status_flags = ::fcntl(fd.get(), F_GETFL);
  if (status_flags < 0 || ::fcntl(fd.get(), F_SETFL, status_flags & ~O_NONBLOCK) != 0) return os_failure(errno);
  return fd;
}

namespace {

// One read(2), again when interrupted: the count read, 0 at the end.
Result<std::size_t> read_some(int fd, std::uint8_t* into, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, into, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return os_failure(errno);
  }
}

// The size the open file reports; 0 when it reports none (procfs) or cannot be asked.
std::uintmax_t reported_size(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_prefix(int fd, std::size_t limit) {
  std::vector<std::uint8_t> bytes(limit);
  std::size_t have = 0;
  while (have < limit) {
    auto n = read_some(fd, bytes.data() + have, limit - have);
    if (!n) return Failure{n.error()};
    if (n.value() == 0) break;
    have += n.value();
  }
  bytes.resize(have);
  return bytes;
}

bool reports_more_than(int fd, std::size_t ceiling) { return reported_size(fd) > ceiling; }

Result<std::vector<std::uint8_t>> read_whole(int fd, std::size_t ceiling) {
  const std::uintmax_t reported = reported_size(fd);
  // Refused before any memory is taken for it: a sparse file can report a terabyte.
  if (reported > ceiling) return Failure{kDamaged};
  // A file that reports its size is read into one buffer of that size; one that reports none (procfs)
  // into one that doubles, up to the ceiling.
  std::vector<std::uint8_t> bytes(reported > 0 ? static_cast<std::size_t>(reported) : std::min(ceiling, kChunk));
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      // Full: a small read tells whether the file ends here before more memory is taken for it. Its size
      // keeps every read a multiple of 8 bytes, which some procfs files insist on.
      std::uint8_t probe[64];
      auto n = read_some(fd, probe, sizeof probe);
      if (!n) return Failure{n.error()};
      if (n.value() == 0) break;
      if (have + n.value() > ceiling) return Failure{kDamaged};
      bytes.resize(std::min(ceiling, std::max(have + n.value(), bytes.size() * 2)));
      std::copy_n(probe, n.value(), bytes.begin() + static_cast<std::ptrdiff_t>(have));
      have += n.value();
      continue;
    }
    auto n = read_some(fd, bytes.data() + have, bytes.size() - have);
    if (!n) return Failure{n.error()};
    if (n.value() == 0) break;
    have += n.value();
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace cindrel::vault
