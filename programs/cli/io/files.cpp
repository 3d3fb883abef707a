/*
 * Reads whole inputs or pieces of them through file descriptors, and writes outputs to a temporary
 * file that a rename puts in place. The output paths for named files share one helper that makes
 * the temporary beside the target, so the rename stays within one folder. The order is fixed:
 * write, close, then commit; an output object destroyed before its commit unlinks the temporary
 * and leaves the earlier output as it was. Failures are thrown with the text of errno, which has
 * to be taken before another system call can change it.
 */
#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "../failure.hpp"

namespace kcli {

namespace fs = std::filesystem;

namespace {

std::string reason() { return std::strerror(errno); }

// The process's file creation mask, read once before any thread starts
// (reading it means setting it).
mode_t read_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}
const mode_t creation_mask = read_umask();

// Loops because one write may accept only part of the bytes. On false, errno still holds the cause
// for reason(). Empty input succeeds without a call to write.
bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Makes an empty temporary file beside `path`, open for writing; returns its
// descriptor. It is created with the mode of the file it will replace, or the
// usual mode for a new file (0666 less the umask).
int make_temporary(const std::string& path, std::string& temp) {
  const fs::path p(path);
  // A bare name such as "out.csv" has no parent path, so the temporary goes into the current
  // folder.
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  struct stat st;
  const bool replaces = ::stat(path.c_str(), &st) == 0;
  const mode_t mode = replaces ? (st.st_mode & 07777) : 0666;
  // The process id separates processes and the atomic counter separates threads and repeated
  // outputs within one process.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".korvane-%d-%u", static_cast<int>(::getpid()), counter.fetch_add(1));
    std::string leaf = ".";
    leaf += p.filename().string();
    leaf += suffix;
    temp = (dir / leaf).string();
    // O_EXCL makes the open fail when the name exists, so no other file is ever truncated; the
    // loop then tries the next counter value.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      // open() strips the bits of the umask. Replacing a 0664 file under umask 022 would give
      // 0644, so fchmod restores 0664. A new file keeps the stripped mode.
      if (replaces && (mode & ~creation_mask) != mode) ::fchmod(fd, mode);
      return fd;
    }
    // Saved at once, since the calls below may overwrite errno.
    const int error = errno;
    if (error == EEXIST) continue;
    const std::string why = std::strerror(error);
    std::error_code ec;
    if (error == ENOENT && !fs::is_directory(dir, ec))
      throw bad_usage("cannot write " + path + ": the folder " + dir.string() + " does not exist");
    throw bad_usage("cannot write " + path + ": " + why);
  }
  throw bad_usage("cannot write " + path + ": no free temporary name beside it");
}

}  // namespace

std::string read_bytes(const std::string& path) {
  std::string out;
  const bool stdin_input = path == "-";
  const int fd = stdin_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw bad_usage(reason());
  struct stat st;
  // Opening a folder read-only succeeds, so it has to be recognised here, before the first read.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (!stdin_input) ::close(fd);
    throw bad_usage("is a folder, not a file");
  }
  if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  // Reads until read() returns 0 rather than trusting a size, so pipes and growing files work too.
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Taken before close(), which may set errno itself.
      const std::string why = reason();
      if (!stdin_input) ::close(fd);
      throw bad_usage("cannot be read: " + why);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  if (!stdin_input) ::close(fd);
  return out;
}

void write_output(const std::string& path, std::string_view bytes) {
  if (path == "-") {
    if (!write_all(STDOUT_FILENO, bytes)) throw bad_data("cannot write standard output: " + reason());
    return;
  }
  std::string temp;
  const int fd = make_temporary(path, temp);
  // From here on, a throw removes the temporary file through the destructor of t.
  temporary_output t(path, temp);
  const bool ok = write_all(fd, bytes);
  const std::string why = ok ? std::string() : reason();
  // Some file systems report a failed write only at close, so this is checked before the rename.
  // If the write had already failed, its own reason is the one reported.
  if (::close(fd) != 0 && ok) throw bad_data("cannot write " + path + ": " + reason());
  if (!ok) throw bad_data("cannot write " + path + ": " + why);
  t.commit();
}

temporary_output::temporary_output(const std::string& path) : path_(path) {
  // Only the name is needed: the descriptor is closed, and the file stays to reserve the name and
  // carry its mode.
  const int fd = make_temporary(path, temp_);
  ::close(fd);
}

temporary_output::temporary_output(const std::string& path, const std::string& temp) : path_(path), temp_(temp) {}

temporary_output::~temporary_output() {
  if (!done_) ::unlink(temp_.c_str());
}

void temporary_output::commit() {
  // A failed rename leaves done_ false, so the destructor still removes the temporary.
  if (::rename(temp_.c_str(), path_.c_str()) != 0) throw bad_usage("cannot write " + path_ + ": " + reason());
  done_ = true;
}

stream_input::stream_input(const std::string& path) : path_(path) {
  if (path == "-") {
    fd_ = STDIN_FILENO;
    return;
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw bad_usage(reason());
  struct stat st;
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    throw bad_usage("is a folder, not a file");
  }
  // Set last: standard input is never owned and so never closed here. A constructor that throws
  // runs no destructor, which is why the folder case closes by hand.
  owned_ = true;
}

stream_input::~stream_input() {
  if (owned_) ::close(fd_);
}

std::size_t stream_input::read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    // A short count is passed on as it is; callers must not take it for the end, which is 0.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw bad_usage("cannot be read: " + reason());
  }
}

stream_output::stream_output(const std::string& path) : path_(path) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    return;
  }
  fd_ = make_temporary(path, temp_);
}

stream_output::~stream_output() {
  // An empty temp_ marks standard output, which is neither closed nor removed.
  if (temp_.empty()) return;
  if (fd_ >= 0) ::close(fd_);
  if (!done_) ::unlink(temp_.c_str());
}

void stream_output::write(std::string_view bytes) {
  if (!write_all(fd_, bytes))
    throw bad_data("cannot write " + (temp_.empty() ? std::string("standard output") : path_) + ": " + reason());
}

void stream_output::commit() {
  if (temp_.empty()) return;
  const int fd = fd_;
  // Cleared before the close, so that the destructor does not close the same descriptor again if
  // this close fails.
  fd_ = -1;
  if (::close(fd) != 0) throw bad_data("cannot write " + path_ + ": " + reason());
  if (::rename(temp_.c_str(), path_.c_str()) != 0) throw bad_usage("cannot write " + path_ + ": " + reason());
  done_ = true;
}

bool same_file(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return false;
  std::error_code ec;
  // The error code form does not throw; a name that does not exist yet gives false.
  const bool same = fs::equivalent(a, b, ec);
  return !ec && same;
}

}  // namespace kcli
