/*
 * Runs one callable over a list of files on a pool of threads and turns each exception into a
 * message and an exit status. Workers draw indices from a shared atomic counter and store each
 * result in the slot of its index, so results need no lock. One mutex guards what is shared on
 * standard error, the bar and the failure messages, and the count of live workers. Meanwhile the
 * calling thread draws the bar and waits; it builds the summary and status only after the workers
 * have ended.
 */
#include "batch.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "failure.hpp"
#include "io/dataset.hpp"

namespace kcli {

namespace {

using clock_type = std::chrono::steady_clock;

struct outcome {
  bool failed = false;
  int status = 0;
  std::string message, hint;
};

// Catches everything derived from std::exception, because an exception leaving a thread's function
// would terminate the program. Handlers are tried in order, so the general one must stay last;
// failure comes first because it brings its own status and hint.
outcome run_one(const batch_item& item, const std::function<void(const batch_item&)>& work) {
  outcome o;
  const std::string name = display_name(item.input);
  try {
    work(item);
    return o;
  } catch (const failure& f) {
    o.status = f.status();
    o.message = name + ": " + f.what();
    o.hint = f.hint();
  } catch (const std::invalid_argument& e) {   // the library's refusals
    o.status = status_bad_data;
    o.message = name + ": " + kcli::one_line(e.what());
  } catch (const std::bad_alloc&) {
    o.status = status_bad_data;
    o.message = name + ": not enough memory";
  } catch (const std::exception& e) {
    o.status = status_bad_data;
    o.message = name + ": " + e.what();
  }
  o.failed = true;
  return o;
}

std::string seconds_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, s < 10 ? "%.2f s" : "%.1f s", s);
  return buf;
}

}  // namespace

// A message of several lines as one, without the blanks around it.
std::string one_line(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    // Drops a blank at the start or after another blank, so "a\n  b" becomes "a b". One trailing
    // blank can still remain and is removed after the loop.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}


void report_failure(const std::string& command, const std::string& message, const std::string& hint) {
  std::string text = "korvane" + (command.empty() ? std::string() : " " + command) + ": " + message + "\n";
  if (!hint.empty()) text += "hint: " + hint + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

std::string progress_line(std::size_t done, std::size_t total, std::size_t failed, double seconds, int width) {
  std::string counts(1, ' ');
  counts += std::to_string(done);
  counts += '/';
  counts += std::to_string(total);
  if (failed) {
    counts += " (";
    counts += std::to_string(failed);
    counts += " failed)";
  }
  counts += ' ';
  counts += seconds_text(seconds);
  // The 2 is for the brackets. For 3 of 10 items at 1.5 s and width 72, counts is " 3/10 1.50 s",
  // 12 characters, so the bar gets 58 cells, of which int(58 * 3 / 10) = 17 are filled. The line
  // keeps the same width as counts grows, so a redraw covers the previous one, until the minimum
  // of 10 cells applies.
  int bar = width - static_cast<int>(counts.size()) - 2;
  if (bar < 10) bar = 10;
  const int filled = total ? static_cast<int>(static_cast<double>(bar) * static_cast<double>(done) /
                                              static_cast<double>(total))
                           : bar;
  std::string s = "[";
  for (int i = 0; i < bar; ++i) s += i < filled ? '#' : '.';
  return s + "]" + counts;
}

int run_batch(const std::vector<batch_item>& items, const std::function<void(const batch_item&)>& work,
              const batch_options& options) {
  const auto start = clock_type::now();
  const std::size_t total = items.size();
  std::vector<outcome> outcomes(total);
  std::atomic<std::size_t> next{0}, done{0}, failed{0};
  std::atomic<bool> stop{false};
  std::atomic<int> active{0};
  std::size_t first_reported = total;
  std::mutex m;
  std::condition_variable cv;
  bool bar_shown = false;

  auto clear_bar = [&] {
    if (bar_shown) std::fputs("\r\033[K", stderr);
  };
  auto work_loop = [&] {
    for (;;) {
      if (stop.load()) return;
      // Hands each index to exactly one worker. The counter may run past total, once per worker,
      // which is harmless.
      const std::size_t k = next.fetch_add(1);
      if (k >= total) return;
      outcomes[k] = run_one(items[k], work);
      if (outcomes[k].failed) {
        ++failed;
        std::lock_guard<std::mutex> lock(m);
        // exchange returns the old value, so exactly one failing worker sees false and reports.
        // Items already running when stop is set still finish and are counted.
        if (!options.keep_going && stop.exchange(true)) {
          // Another file failed first: only the first failure is reported.
          outcomes[k].message.clear();
        } else {
          clear_bar();
          bar_shown = false;
          if (first_reported == total) first_reported = k;
          report_failure(options.command, outcomes[k].message, outcomes[k].hint);
        }
      }
      ++done;
    }
  };
  auto worker = [&] {
    work_loop();
    std::lock_guard<std::mutex> lock(m);
    // Decremented under the mutex, so the waiting thread cannot test active and then miss this
    // wake-up before it starts to wait.
    --active;
    cv.notify_all();
  };

  // An empty list still gives one job, whose loop ends at once.
  const int jobs = std::max(1, std::min<int>(options.jobs, static_cast<int>(total)));
  const bool terminal = options.progress_on_terminal && !options.quiet && total > 1 && ::isatty(STDERR_FILENO);
  // With a bar to draw, even a single job gets its own thread, because the calling thread must be
  // free to redraw.
  if (jobs == 1 && !terminal) {
    work_loop();
  } else {
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(jobs));
    active = jobs;
    for (int j = 0; j < jobs; ++j) threads.emplace_back(worker);
    std::unique_lock<std::mutex> lock(m);
    while (active > 0) {
      // Wakes at least every 100 ms to redraw, or earlier when a worker ends. The mutex is
      // released while waiting, which lets failures be reported between redraws.
      cv.wait_for(lock, std::chrono::milliseconds(100));
      const double s = std::chrono::duration<double>(clock_type::now() - start).count();
      if (terminal && s > 1.0) {
        const std::string line = progress_line(done.load(), total, failed.load(), s, 72);
        std::fprintf(stderr, "\r%s", line.c_str());
        std::fflush(stderr);
        bar_shown = true;
      }
    }
    lock.unlock();
    for (auto& t : threads) t.join();
    clear_bar();
  }

  const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
  int status = 0;
  std::vector<std::string> failures;
  std::size_t finished = 0;
  for (std::size_t k = 0; k < total; ++k) {
    if (outcomes[k].failed) {
      // Takes the status of the failed item that comes first in the list, which need not be the
      // one that failed first in time.
      if (status == 0) status = outcomes[k].status;
      failures.push_back(display_name(items[k].input));
    }
  }
  // done counts failed items too, so they are subtracted. Items never started after a stop are in
  // neither number.
  finished = done.load() - failures.size();
  if (total > 1 && !options.quiet) {
    std::string s = "korvane " + options.command + ": ";
    if (failures.empty()) {
      s += std::to_string(total) + " files " + options.done_word;
    } else if (options.keep_going) {
      s += std::to_string(finished) + " of " + std::to_string(total) + " files " + options.done_word + "; " +
           std::to_string(failures.size()) + " failed:";
      for (std::size_t i = 0; i < failures.size() && i < 20; ++i) s += " " + failures[i];
      if (failures.size() > 20) s += " ...";
    } else {
      s += "stopped at " + display_name(items[first_reported < total ? first_reported : 0].input) + " after " + std::to_string(finished) + " of " +
           std::to_string(total) + " files " + options.done_word + " (--keep-going goes past bad files)";
    }
    s += " in " + seconds_text(seconds);
    if (jobs > 1) s += " (" + std::to_string(jobs) + " jobs)";
    std::fprintf(stderr, "%s\n", s.c_str());
  }
  return status;
}

}  // namespace kcli
