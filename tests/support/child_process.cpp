/*
 * Runs a function or a program in a forked child with standard output sent into a pipe, and
 * returns the text with the exit status or signal. The parent closes its write end, reads to end
 * of file, then reaps the child. Temporary directories and line splitting support such runs.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_TEST_ASAN 1
#endif
#ifdef KORVANE_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace korvane_test {
namespace {

std::string drain(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    // End of file comes only once every copy of the write end is closed, hence the callers'
    // close(fds[1]).
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Outcome wait_for(pid_t pid, int fd) {
  Outcome o;
  // Read before waiting: a child blocked on a full pipe would never exit, and waitpid would hang.
  o.output = drain(fd);
  close(fd);
  int st = 0;
  waitpid(pid, &st, 0);
  // Exit code 3 gives status 3, signal 0; death by SIGABRT leaves status -1.
  if (WIFEXITED(st)) o.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) o.signal = WTERMSIG(st);
  return o;
}

}  // namespace

Outcome run_in_child(const std::function<void()>& body) {
  // Text still buffered here would be copied into the child and could reach the captured output.
  std::fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
#ifdef KORVANE_TEST_ASAN
    // A refusal ends the process without releasing what the call holds.
    __lsan_disable();
#endif
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    body();
    std::fflush(stdout);
    std::exit(0);
  }
  close(fds[1]);
  return wait_for(pid, fds[0]);
}

Outcome run_program(const std::string& program, const std::string& workdir) {
  std::fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    if (chdir(workdir.c_str()) != 0) _exit(127);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit skips the parent's inherited exit handlers.
    _exit(127);
  }
  close(fds[1]);
  return wait_for(pid, fds[0]);
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With ec, a failed removal doesn't throw from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& contents) const {
  std::ofstream(file(name), std::ios::binary) << contents;
}

void TempDir::copy_in(const std::string& source, const std::string& name) const {
  std::filesystem::copy_file(source, file(name), std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace korvane_test
