// Running code that ends the process, and running the programs, with their
// standard output captured: the library's refusals print to standard output
// and exit, so the tests look at both the exact text and the exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace korvane_test {

struct Outcome {
  int status = -1;        // exit status as the parent sees it (0..255), or -1
  int signal = 0;         // the signal that ended the child, 0 when it exited
  std::string output;     // everything the child wrote on standard output
};

// Runs body in a forked child. If body returns, the child exits with 0.
Outcome run_in_child(const std::function<void()>& body);

// Runs a program with no arguments in the working directory `workdir`.
Outcome run_program(const std::string& program, const std::string& workdir);

// A fresh temporary directory, removed with its contents when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& contents) const;
  void copy_in(const std::string& source, const std::string& name) const;

 private:
  std::string path_;
};

// The lines of a text, split at '\n' (a text ending in '\n' has no empty last line).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace korvane_test
