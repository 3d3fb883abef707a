#include "files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

std::atomic<bool> force_replace{false};
std::atomic<bool> sync_outputs{true};

// The name of a temporary file beside `leaf`: ".LEAF.korvane-PID-N".
std::string temporary_prefix(const std::string& leaf) { return "." + leaf + ".korvane-"; }

// Removes the temporary files beside `leaf` that an earlier run left when it
// was killed: those whose process (the pid in the name) is gone.
void remove_stale_temporaries(const fs::path& dir, const std::string& leaf) {
  const std::string prefix = temporary_prefix(leaf);
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789-") != std::string::npos) continue;
    const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
    if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(it->path().c_str());
  }
}

// Makes an empty temporary file beside `path` (a regular file or none),
// open for writing; returns its descriptor. It is created with the mode of
// the file it will replace, or the usual mode for a new file (0666 less the
// umask).
int make_temporary(const std::string& path, std::string& temp) {
  const fs::path p(path);
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  struct stat st;
  const bool replaces = ::stat(path.c_str(), &st) == 0;
  const mode_t mode = replaces ? (st.st_mode & 07777) : 0666;
  remove_stale_temporaries(dir, p.filename().string());
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, "%d-%u", static_cast<int>(::getpid()), counter.fetch_add(1));
    temp = (dir / (temporary_prefix(p.filename().string()) + suffix)).string();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      if (replaces && (mode & ~creation_mask) != mode) ::fchmod(fd, mode);
      return fd;
    }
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

// Syncs the folder of `path`, so that a rename into it outlives a power loss.
void sync_folder(const std::string& path) {
  if (!sync_outputs.load()) return;
  const fs::path p(path);
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Flushes the file to the disk (unless --no-sync) and closes it.
bool sync_and_close(int fd) {
  bool ok = true;
  if (sync_outputs.load() && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) ok = false;
  const int error = errno;
  if (::close(fd) != 0) return false;
  errno = error;
  return ok;
}

// Where an output really goes: a symbolic link's target (the link stays).
std::string resolved(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::error_code ec;
  fs::path target = fs::weakly_canonical(path, ec);
  return ec ? path : target.string();
}

// A special file (device, FIFO, socket) is written in place: it cannot be
// replaced by a rename. Returns its descriptor, or -1 for a regular file or none.
int open_special(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return -1;
  if (S_ISDIR(st.st_mode)) throw bad_usage("cannot write " + path + ": it is a folder");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw bad_usage("cannot write " + path + ": " + reason());
  return fd;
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

void set_output_settings(bool force, bool sync) {
  force_replace = force;
  sync_outputs = sync;
}

void check_replaceable(const std::string& path) {
  if (path == "-" || force_replace.load()) return;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // As the shell's '>' would: a file the user may not write is not
  // replaced. The superuser may write any file; for it the file's mode
  // bits decide (no write bit for anyone: read-only).
  const bool writable = ::geteuid() == 0 ? (st.st_mode & 0222) != 0 : ::access(path.c_str(), W_OK) == 0;
  if (!writable)
    throw bad_usage("will not replace " + path + ": it is read-only", "give --force to replace it anyway");
}

void write_output(const std::string& path, std::string_view bytes) {
  if (path == "-") {
    if (!write_all(STDOUT_FILENO, bytes)) throw bad_data("cannot write standard output: " + reason());
    return;
  }
  const std::string target = resolved(path);
  if (const int fd = open_special(target); fd >= 0) {
    const bool ok = write_all(fd, bytes);
    const std::string why = ok ? std::string() : reason();
    ::close(fd);
    if (!ok) throw bad_data("cannot write " + path + ": " + why);
    return;
  }
  check_replaceable(target);
  std::string temp;
  const int fd = make_temporary(target, temp);
  temporary_output t(target, temp);
  const bool ok = write_all(fd, bytes);
  const std::string why = ok ? std::string() : reason();
  if (!sync_and_close(fd) && ok) throw bad_data("cannot write " + path + ": " + reason());
  if (!ok) throw bad_data("cannot write " + path + ": " + why);
  t.commit();
}

temporary_output::temporary_output(const std::string& path) : path_(resolved(path)) {
  check_replaceable(path_);
  const int fd = make_temporary(path_, temp_);
  ::close(fd);
}

temporary_output::temporary_output(const std::string& path, const std::string& temp) : path_(path), temp_(temp) {}

temporary_output::~temporary_output() {
  if (!done_) ::unlink(temp_.c_str());
}

void temporary_output::commit() {
  // What its writer closed, flushed to the disk before the rename.
  if (sync_outputs.load()) {
    const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  if (::rename(temp_.c_str(), path_.c_str()) != 0) throw bad_usage("cannot write " + path_ + ": " + reason());
  done_ = true;
  sync_folder(path_);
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
  const std::string target = resolved(path);
  fd_ = open_special(target);
  if (fd_ >= 0) {
    special_ = true;
    return;
  }
  check_replaceable(target);
  path_ = target;
  fd_ = make_temporary(target, temp_);
}

stream_output::~stream_output() {
  if (special_ && fd_ >= 0) ::close(fd_);
  if (temp_.empty()) return;
  if (fd_ >= 0) ::close(fd_);
  if (!done_) ::unlink(temp_.c_str());
}

void stream_output::write(std::string_view bytes) {
  if (!write_all(fd_, bytes))
    throw bad_data("cannot write " + (fd_ == STDOUT_FILENO ? std::string("standard output") : path_) + ": " + reason());
}

void stream_output::commit() {
  if (special_) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw bad_data("cannot write " + path_ + ": " + reason());
    return;
  }
  if (temp_.empty()) return;
  const int fd = fd_;
  fd_ = -1;
  if (!sync_and_close(fd)) throw bad_data("cannot write " + path_ + ": " + reason());
  if (::rename(temp_.c_str(), path_.c_str()) != 0) throw bad_usage("cannot write " + path_ + ": " + reason());
  done_ = true;
  sync_folder(path_);
}

namespace {

// What tells files apart: device and inode of an existing file (links
// followed), else the absolute name in its folder's real path.
struct file_identity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;
  bool operator==(const file_identity& o) const {
    return exists == o.exists && (exists ? dev == o.dev && ino == o.ino : name == o.name);
  }
};

file_identity identity_of(const std::string& path) {
  file_identity id;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
  }
  std::error_code ec;
  const fs::path p = fs::absolute(path, ec).lexically_normal();
  const fs::path dir = fs::weakly_canonical(p.parent_path(), ec);
  id.name = ((ec ? p.parent_path() : dir) / p.filename()).string();
  return id;
}

bool is_regular(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void check_paths(const std::vector<std::string>& inputs, const std::vector<planned_output>& outputs, bool in_place) {
  std::vector<std::pair<file_identity, std::string>> ins;
  for (const auto& in : inputs) {
    if (in == "-") {
      // Standard input from a file: writing that file would replace what
      // is being read.
      struct stat st;
      if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
        file_identity id;
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        ins.emplace_back(id, "standard input");
      }
      continue;
    }
    if (is_regular(in)) ins.emplace_back(identity_of(in), in);
  }
  std::vector<std::pair<file_identity, const planned_output*>> seen;
  for (const auto& o : outputs) {
    if (o.path.empty() || o.path == "-") continue;
    struct stat st;
    // Devices and FIFOs are written in place and may take several outputs.
    if (::stat(o.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    const file_identity id = identity_of(o.path);
    if (!(in_place && o.option == "-o"))
      for (const auto& [in_id, in_name] : ins)
        if (id == in_id)
          throw bad_usage("the output " + o.path + " (" + o.option + ") is the input " + in_name +
                              ": it would be overwritten",
                          "choose another name for " + o.option);
    for (const auto& [other_id, other] : seen)
      if (id == other_id)
        throw bad_usage("the outputs of " + other->option + " and " + o.option + " are the same file, " + o.path +
                            ": one would overwrite the other",
                        "give each output its own name");
    seen.emplace_back(id, &o);
    check_replaceable(o.path);
  }
}

bool same_file(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return false;
  std::error_code ec;
  // The error code form does not throw; a name that does not exist yet gives false.
  const bool same = fs::equivalent(a, b, ec);
  return !ec && same;
}

}  // namespace kcli
