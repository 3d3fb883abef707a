#include "core/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane::detail {
namespace {

int threads_from_environment() {
  const char* text = std::getenv("KORVANE_THREADS");
  if (text == nullptr || *text == '\0') return 1;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v < 1 || v > kMaxThreads) return 1;
  return static_cast<int>(v);
}

std::atomic<int>& setting() {
  static std::atomic<int> count{threads_from_environment()};
  return count;
}

// One parallel_ranges call: its ranges are claimed one at a time under the
// pool's lock, by the workers and by the caller.
struct Job {
  const std::function<void(std::size_t, std::size_t)>* body;
  std::vector<std::size_t> bounds;  // range r is [bounds[r], bounds[r + 1])
  int parts = 0;
  int next = 0;
  int done = 0;
  std::exception_ptr error;
  std::condition_variable finished;
};

// Set while a thread runs a range: nested calls stay on that thread.
thread_local bool t_in_range = false;

// Workers live as long as the process; they sleep while no job waits.
class Pool {
 public:
  void run(Job& job) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      grow(job.parts - 1);
      queue_.push_back(&job);
    }
    wake_.notify_all();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const int r = claim(job);
      if (r < 0) break;
      lock.unlock();
      const std::exception_ptr error = execute(job, r);
      lock.lock();
      if (error && !job.error) job.error = error;
      finish(job);
    }
    job.finished.wait(lock, [&] { return job.done == job.parts; });
    remove(job);
  }

 private:
  // Caller holds the lock. The next range of job, or -1 when all are taken.
  int claim(Job& job) {
    if (job.next >= job.parts) {
      remove(job);
      return -1;
    }
    return job.next++;
  }

  void remove(Job& job) {
    const auto it = std::find(queue_.begin(), queue_.end(), &job);
    if (it != queue_.end()) queue_.erase(it);
  }

  // Caller holds the lock.
  void finish(Job& job) {
    if (++job.done == job.parts) job.finished.notify_all();
  }

  // Runs range r; what it throws comes back as the result.
  static std::exception_ptr execute(Job& job, int r) {
    std::exception_ptr error;
    t_in_range = true;
    try {
      (*job.body)(job.bounds[static_cast<std::size_t>(r)], job.bounds[static_cast<std::size_t>(r) + 1]);
    } catch (...) {
      error = std::current_exception();
    }
    t_in_range = false;
    return error;
  }

  void grow(int wanted) {
    // A thread the system will not start leaves its share to the others.
    while (static_cast<int>(workers_) < wanted) {
      try {
        std::thread(&Pool::work, this).detach();
      } catch (...) {
        return;
      }
      ++workers_;
    }
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      Job& job = *queue_.front();
      const int r = claim(job);
      if (r < 0) continue;
      lock.unlock();
      const std::exception_ptr error = execute(job, r);
      lock.lock();
      if (error && !job.error) job.error = error;
      finish(job);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job*> queue_;
  std::size_t workers_ = 0;
};

// Never destroyed: workers may still wait on it while the process exits.
Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

}  // namespace

int thread_count() { return setting().load(std::memory_order_relaxed); }

void set_thread_count(int count) {
  setting().store(std::clamp(count, 1, kMaxThreads), std::memory_order_relaxed);
}

int range_count(std::size_t total, std::size_t grain) {
  if (total == 0) return 0;
  const std::size_t by_grain = std::max<std::size_t>(1, total / std::max<std::size_t>(grain, 1));
  return static_cast<int>(std::min<std::size_t>(by_grain, static_cast<std::size_t>(thread_count())));
}

void parallel_ranges(std::size_t total, std::size_t grain, std::size_t align,
                     const std::function<void(std::size_t, std::size_t)>& body) {
  if (total == 0) return;
  int parts = range_count(total, grain);
  align = std::max<std::size_t>(align, 1);
  if (parts <= 1 || t_in_range) {
    body(0, total);
    return;
  }
  Job job;
  job.body = &body;
  // Equal ranges rounded to the alignment; the last takes the rest.
  const std::size_t step = (total / static_cast<std::size_t>(parts) + align - 1) / align * align;
  job.bounds.push_back(0);
  for (std::size_t b = step; b < total; b += step) job.bounds.push_back(b);
  job.bounds.push_back(total);
  job.parts = static_cast<int>(job.bounds.size()) - 1;
  pool().run(job);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace korvane::detail
