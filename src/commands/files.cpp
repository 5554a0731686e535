/*
 * Supplies UTF-8 checking and repair for path texts, and the two file writers of the backup
 * commands. utf8_sequence is the one decoder that is_valid_utf8 and lossy_utf8 both walk with.
 * copy_file_keeping_time reads a regular file whole, hands the bytes to the vault store's atomic
 * replace, then sets mode and modification time; write_file_owner_only writes in place through a
 * descriptor opened only on a regular file.
 */
#include "commands/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "vault/store.hpp"

namespace cindrel::commands {
namespace {

// Appended once for each invalid run lossy_utf8 meets.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

using vault::os_failure;

// Length of the valid sequence at s[i], or the length of its maximal invalid subpart negated.
long utf8_sequence(std::string_view s, std::size_t i) {
  // Continuation bytes 0x80–0xBF, the lead bytes 0xC0 and 0xC1, and 0xF5 upward start no sequence
  // and fall to -1.
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  int need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c == 0xE0) {
    // The narrowed range for the first continuation byte rejects overlong forms (E0), surrogates
    // (ED), overlong four-byte forms (F0) and code points past U+10FFFF (F4); e.g. E0 80 80 fails
    // at its second byte and returns -1.
    need = 2, lo = 0xA0;
  } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
    need = 2;
  } else if (c == 0xED) {
    need = 2, hi = 0x9F;
  } else if (c == 0xF0) {
    need = 3, lo = 0x90;
  } else if (c >= 0xF1 && c <= 0xF3) {
    need = 3;
  } else if (c == 0xF4) {
    need = 3, hi = 0x8F;
  } else {
    return -1;
  }
  std::size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    // A sequence cut off by the end counts its valid prefix: E2 82 at the end returns -2 and is
    // replaced by one U+FFFD.
    if (j >= s.size()) return -static_cast<long>(j - i);
    auto b = static_cast<unsigned char>(s[j]);
    if (b < lo || b > hi) return -static_cast<long>(j - i);
    // After the first continuation byte, the ordinary range applies.
    lo = 0x80, hi = 0xBF;
  }
  return static_cast<long>(j - i);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    long n = utf8_sequence(bytes, i);
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    long n = utf8_sequence(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      out.append(kReplacement);
      // -n is at least 1, so the loop always advances.
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

bool is_present(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Status copy_file_keeping_time(const std::filesystem::path& from, const std::filesystem::path& to,
                              const vault::BeforeRename& before_rename) {
  auto opened = vault::open_regular_file(from, O_RDONLY);
  if (!opened) return Failure{opened.error()};
  const int fd = opened.value().get();
  struct stat st;
  // The source's times are taken from the same descriptor the bytes come from, so they belong to
  // the very file copied.
  if (::fstat(fd, &st) != 0) return os_failure(errno);
  // Either way the bytes are a vault: one too large to be one is refused before it takes the memory.
  auto bytes = vault::read_whole(fd);
  if (!bytes) return Failure{bytes.error()};

  Status written = vault::replace_file_atomically(to, bytes.value(), 0600, nullptr, before_rename);
  if (!written) return written;
  // The copy holds sealed credentials: owner-only, also when it replaced a file that was not.
  if (::chmod(to.c_str(), 0600) != 0) return os_failure(errno);
  // UTIME_OMIT leaves the access time as the write left it; only the modification time takes the
  // source's.
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) return os_failure(errno);
  return ok_status();
}

Status write_file_owner_only(const std::filesystem::path& path, std::string_view content) {
  auto opened = vault::open_regular_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!opened) return Failure{opened.error()};
  vault::FileDescriptor fd = std::move(opened).value();
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
    if (n < 0) {
      // A write interrupted before any byte sets errno to EINTR and is simply retried.
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    // Short writes are normal; the loop continues from where the last one stopped.
    done += static_cast<std::size_t>(n);
  }
  // release hands the descriptor over so that close's result can be checked and the wrapper does
  // not close it a second time.
  if (::close(fd.release()) != 0) return os_failure(errno);
  return ok_status();
}

}  // namespace cindrel::commands
