// failure.hpp - what goes wrong in the command-line tool, as a person reads it.
//
// A failure carries the message (naming the file and where in it), the exit
// status (1: the data, 2: the request) and an optional hint: what to do about
// it. main() prints "korvane <command>: <message>" and "hint: <hint>" on
// standard error and ends with the status.
#pragma once

#include <stdexcept>
#include <string>

namespace kcli {

enum exit_status : int { status_ok = 0, status_bad_data = 1, status_bad_usage = 2 };

class failure : public std::runtime_error {
 public:
  failure(int status, const std::string& message, std::string hint = {})
      : std::runtime_error(message), status_(status), hint_(std::move(hint)) {}
  int status() const noexcept { return status_; }
  const std::string& hint() const noexcept { return hint_; }

 private:
  int status_;
  std::string hint_;
};

inline failure bad_data(const std::string& message, std::string hint = {}) {
  return failure(status_bad_data, message, std::move(hint));
}
inline failure bad_usage(const std::string& message, std::string hint = {}) {
  return failure(status_bad_usage, message, std::move(hint));
}

// The same failure with "prefix: " before its message (e.g. the file's name).
inline failure prefixed(const std::string& prefix, const failure& f) {
  return failure(f.status(), prefix + ": " + f.what(), f.hint());
}

}  // namespace kcli
