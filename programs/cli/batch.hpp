// batch.hpp - running one command over many files: in parallel (--jobs), with
// a progress bar on a terminal, stopping at the first failure unless asked to
// keep going, and a one-line summary.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kcli {

struct batch_item {
  std::string input;
  std::string output;   // "" when the command writes no converted file
};

struct batch_options {
  std::string command;      // "denoise": messages start with "korvane denoise: "
  std::string done_word;    // "denoised": for the summary
  int jobs = 1;
  bool quiet = false;
  bool keep_going = false;
  // Show the bar when standard error is a terminal (tests turn it on).
  bool progress_on_terminal = true;
};

// Prints "korvane <command>: <message>" and the hint, if any, on standard error.
void report_failure(const std::string& command, const std::string& message, const std::string& hint);

// A message of several lines as one line.
std::string one_line(const std::string& text);

// Runs `work` on every item and returns the exit status: 0, or that of the
// first failure. A failure names the item's input before its message.
int run_batch(const std::vector<batch_item>& items, const std::function<void(const batch_item&)>& work,
              const batch_options& options);

// What the progress bar shows after `done` of `total` items (width columns).
std::string progress_line(std::size_t done, std::size_t total, std::size_t failed, double seconds, int width);

}  // namespace kcli
