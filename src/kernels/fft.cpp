/*
 * Creates, runs and destroys the FFTW plans behind the transform records. RealFft, ComplexFft and
 * BatchInverseFft own both their arrays and their estimated plans, so a caller fills the record's
 * array, runs it and reads the result there. SharedInverseFft and SharedForwardFft own neither:
 * they borrow a plan from a table that lasts as long as the process and run it on the caller's
 * arrays. That table first tries the measured record built into the library and falls back to an
 * estimate. Whichever way a plan is made, planner_thread_safe must have run before it.
 */
#include "kernels/fft.hpp"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>

#include "core/block_memory.hpp"

#ifdef KORVANE_FFT_WISDOM
#include "fft_wisdom.inc"
#endif
#ifdef KORVANE_FFT_MEASURED
#include "fft_measured_wisdom.inc"
#endif

namespace korvane::detail {

bool import_estimated_wisdom() {
#ifdef KORVANE_FFT_WISDOM
  return fftw_import_wisdom_from_string(estimated_wisdom) != 0;
#else
  return false;
#endif
}

namespace {

// Turns on FFTW's planner lock once, before the library's first plan, and
// hands FFTW the wisdom of its own estimated plans (fft.hpp).
void planner_thread_safe() {
  static std::once_flag once;
  // Threads that arrive during the first call wait until it has finished, so none goes on to plan
  // before FFTW's lock is on.
  std::call_once(once, [] {
    fftw_make_planner_thread_safe();
    import_estimated_wisdom();
  });
}

// The library makes its plans one at a time: SharedInverseFft lends FFTW
// its measured record for the length of one plan, and no estimated plan
// of the library may see it meanwhile.
std::mutex& plan_mutex() {
  static std::mutex m;
  return m;
}

// FFT arrays are working blocks (block_memory.hpp): 64-byte aligned, as
// FFTW's vector loops want them, and found again by the next transform of
// the thread.
template <class T>
T* fftw_array(std::size_t count) {
  return static_cast<T*>(allocate_block(sizeof(T) * count));
}
}  // namespace

// The pointers start null because a constructor that throws gets no destructor call: the catch
// block calls release() itself, which must be able to tell what was already made.
RealFft::RealFft(int n) : n_(n), real_(nullptr), spec_(nullptr), plan_forward_(nullptr), plan_inverse_(nullptr) {
  try {
    real_ = fftw_array<double>(static_cast<std::size_t>(n));
    // The spectrum of n real values is conjugate symmetric, so n / 2 + 1 bins hold all of it: 5
    // for n = 8, 4 for n = 7.
    spec_ = fftw_array<std::complex<double>>(static_cast<std::size_t>(n / 2 + 1));
    auto* bins = reinterpret_cast<fftw_complex*>(spec_);
    planner_thread_safe();
    const std::lock_guard<std::mutex> lock(plan_mutex());
    // FFTW_ESTIMATE leaves the arrays untouched while planning. The plan is bound to these two
    // arrays, which must therefore live as long as it does.
    plan_forward_ = fftw_plan_dft_r2c_1d(n, real_, bins, FFTW_ESTIMATE);
    plan_inverse_ = fftw_plan_dft_c2r_1d(n, bins, real_, FFTW_ESTIMATE);
    // FFTW reports a failed plan by returning null; throwing here sends it through the same
    // cleanup as a failed allocation.
    if (plan_forward_ == nullptr || plan_inverse_ == nullptr) throw std::bad_alloc();
  } catch (...) {
    release();
    throw;
  }
}

RealFft::RealFft(int n, bool in_place)
    : n_(n), real_(nullptr), spec_(nullptr), plan_forward_(nullptr), plan_inverse_(nullptr) {
  try {
    // In place, the n / 2 + 1 complex values hold the n real ones.
    spec_ = fftw_array<std::complex<double>>(static_cast<std::size_t>(n / 2 + 1));
    auto* bins = reinterpret_cast<fftw_complex*>(spec_);
    // The shared array is always large enough: for n = 8 the 5 complex values span 10 doubles, of
    // which the real signal uses the first 8.
    real_ = in_place ? reinterpret_cast<double*>(spec_) : fftw_array<double>(static_cast<std::size_t>(n));
    planner_thread_safe();
    plan_forward_ = fftw_plan_dft_r2c_1d(n, real_, bins, FFTW_ESTIMATE);
    plan_inverse_ = fftw_plan_dft_c2r_1d(n, bins, real_, FFTW_ESTIMATE);
    if (plan_forward_ == nullptr || plan_inverse_ == nullptr) throw std::bad_alloc();
  } catch (...) {
    release();
    throw;
  }
}

RealFft::~RealFft() { release(); }

// Serves both the destructor and the constructors' catch blocks, so any of the members may still
// be null here.
void RealFft::release() noexcept {
  if (plan_forward_) fftw_destroy_plan(static_cast<fftw_plan>(plan_forward_));
  if (plan_inverse_) fftw_destroy_plan(static_cast<fftw_plan>(plan_inverse_));
  if (real_ != reinterpret_cast<double*>(spec_)) release_block(real_);  // one array in place
  release_block(spec_);
}

// Runs on the arrays the plan was made with, so two threads must not run the same record at once.
void RealFft::forward() { fftw_execute(static_cast<fftw_plan>(plan_forward_)); }
void RealFft::inverse() { fftw_execute(static_cast<fftw_plan>(plan_inverse_)); }

ComplexFft::ComplexFft(int n) : n_(n), data_(nullptr), plan_forward_(nullptr), plan_inverse_(nullptr) {
  try {
    data_ = fftw_array<std::complex<double>>(static_cast<std::size_t>(n));
    auto* d = reinterpret_cast<fftw_complex*>(data_);
    planner_thread_safe();
    const std::lock_guard<std::mutex> lock(plan_mutex());
    plan_forward_ = fftw_plan_dft_1d(n, d, d, FFTW_FORWARD, FFTW_ESTIMATE);
    plan_inverse_ = fftw_plan_dft_1d(n, d, d, FFTW_BACKWARD, FFTW_ESTIMATE);
    if (plan_forward_ == nullptr || plan_inverse_ == nullptr) throw std::bad_alloc();
  } catch (...) {
    release();
    throw;
  }
}

ComplexFft::~ComplexFft() { release(); }

void ComplexFft::release() noexcept {
  if (plan_forward_) fftw_destroy_plan(static_cast<fftw_plan>(plan_forward_));
  if (plan_inverse_) fftw_destroy_plan(static_cast<fftw_plan>(plan_inverse_));
  release_block(data_);
}

void ComplexFft::forward() { fftw_execute(static_cast<fftw_plan>(plan_forward_)); }
void ComplexFft::inverse() { fftw_execute(static_cast<fftw_plan>(plan_inverse_)); }
void ComplexFft::inverse(std::complex<double>* other) {
  // The plan was made in place, and FFTW's new-array call requires the same placement and
  // alignment, so one array is passed as both input and output.
  auto* d = reinterpret_cast<fftw_complex*>(other);
  fftw_execute_dft(static_cast<fftw_plan>(plan_inverse_), d, d);
}

BatchInverseFft::BatchInverseFft(int n, int count)
    : n_(n), count_(count), in_(nullptr), out_(nullptr), plan_(nullptr) {
  try {
    // Widened before multiplying: n = 65536 with count = 65536 gives 2^32, which a 32-bit int
    // cannot hold.
    const auto total = static_cast<std::size_t>(n) * static_cast<std::size_t>(count);
    in_ = fftw_array<std::complex<double>>(total);
    out_ = fftw_array<std::complex<double>>(total);
    planner_thread_safe();
    const std::lock_guard<std::mutex> lock(plan_mutex());
    // Stride 1 and distance n lay the transforms end to end: with n = 16 and count = 4 they start
    // at elements 0, 16, 32 and 48.
    plan_ = fftw_plan_many_dft(1, &n_, count, reinterpret_cast<fftw_complex*>(in_), nullptr, 1, n,
                               reinterpret_cast<fftw_complex*>(out_), nullptr, 1, n, FFTW_BACKWARD,
                               FFTW_ESTIMATE);
    if (plan_ == nullptr) throw std::bad_alloc();
  } catch (...) {
    release();
    throw;
  }
}

BatchInverseFft::~BatchInverseFft() { release(); }

void BatchInverseFft::release() noexcept {
  if (plan_) fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  release_block(in_);
  release_block(out_);
}

void BatchInverseFft::run() { fftw_execute(static_cast<fftw_plan>(plan_)); }

// ---- shared measured inverses -----------------------------------------------------

namespace {

// With count 1 the plan is in place and out is ignored; a batch is always a backward transform,
// whatever sign says.
fftw_plan shared_inverse_plan(int n, int count, unsigned flags, std::complex<double>* in,
                              std::complex<double>* out, int sign = FFTW_BACKWARD) {
  auto* a = reinterpret_cast<fftw_complex*>(in);
  if (count == 1) return fftw_plan_dft_1d(n, a, a, sign, flags);
  return fftw_plan_many_dft(1, &n, count, a, nullptr, 1, n, reinterpret_cast<fftw_complex*>(out), nullptr, 1, n,
                            FFTW_BACKWARD, flags);
}

// The plan of the build's measured record, or nullptr; FFTW's wisdom is
// put back as it was. Called with plan_mutex held.
fftw_plan plan_from_measured_record([[maybe_unused]] int n, [[maybe_unused]] int count,
                                    [[maybe_unused]] std::complex<double>* in,
                                    [[maybe_unused]] std::complex<double>* out, [[maybe_unused]] int sign) {
#ifdef KORVANE_FFT_MEASURED
  // The current wisdom is saved first, since the next step empties FFTW's planner of all it has
  // gathered. If it cannot be saved, nothing has been changed yet and the caller estimates
  // instead.
  char* saved = fftw_export_wisdom_to_string();
  if (saved == nullptr) return nullptr;
  fftw_forget_wisdom();
  fftw_plan p = nullptr;
  // FFTW_WISDOM_ONLY makes FFTW return null for a problem the record does not hold, rather than
  // spend time measuring it here.
  if (fftw_import_wisdom_from_string(measured_wisdom) != 0)
    p = shared_inverse_plan(n, count, FFTW_MEASURE | FFTW_WISDOM_ONLY, in, out, sign);
  // Importing adds to the wisdom already present, so the measured record is dropped before the
  // saved one returns; otherwise later estimated plans could pick up measured choices.
  fftw_forget_wisdom();
  fftw_import_wisdom_from_string(saved);
  fftw_free(saved);
  return p;
#else
  return nullptr;
#endif
}

// The process's shared plans by (n, count, sign), with whether each was
// measured.
struct SharedPlans {
  std::map<std::tuple<int, int, int>, std::pair<fftw_plan, bool>> plans;
  // Declaring the deleted copy constructor suppresses the implicit default one, so it is asked for
  // explicitly.
  SharedPlans() = default;
  // A copy would destroy the same plans a second time.
  SharedPlans(const SharedPlans&) = delete;
  SharedPlans& operator=(const SharedPlans&) = delete;
  ~SharedPlans() {
    for (auto& entry : plans) fftw_destroy_plan(entry.second.first);
  }
};

SharedPlans& shared_plans() {
  static SharedPlans plans;
  return plans;
}

// Arrays of the planning problem: SharedInverseFft's callers bring blocks
// of the same alignment.
struct PlanArrays {
  std::complex<double>* in = nullptr;
  std::complex<double>* out = nullptr;
  PlanArrays(int n, int count) {
    const auto total = static_cast<std::size_t>(n) * static_cast<std::size_t>(count);
    in = fftw_array<std::complex<double>>(total);
    // If the second allocation throws, the destructor does not run, so the first array is released
    // by hand.
    try {
      // For count 1 both pointers name one array, matching the in-place plan; the destructor
      // compares them so as to release it once.
      out = count == 1 ? in : fftw_array<std::complex<double>>(total);
    } catch (...) {
      release_block(in);
      throw;
    }
  }
  ~PlanArrays() {
    if (out != in) release_block(out);
    release_block(in);
  }
  PlanArrays(const PlanArrays&) = delete;
  PlanArrays& operator=(const PlanArrays&) = delete;
};

// The shared plan of (n, count, sign), made at its first use.
std::pair<void*, bool> shared_plan(int n, int count, int sign) {
  planner_thread_safe();
  // Held from the lookup to the insertion, so threads asking for the same problem at once get one
  // plan: the second finds what the first stored.
  const std::lock_guard<std::mutex> lock(plan_mutex());
  auto& plans = shared_plans().plans;
  const auto key = std::make_tuple(n, count, sign);
  auto it = plans.find(key);
  if (it == plans.end()) {
    // Needed for planning only. The arrays go at the end of this block while the plan stays,
    // because run() always supplies arrays of its own.
    const PlanArrays arrays(n, count);
    bool measured = true;
    fftw_plan p = plan_from_measured_record(n, count, arrays.in, arrays.out, sign);
    if (p == nullptr) {
      measured = false;
      p = shared_inverse_plan(n, count, FFTW_ESTIMATE, arrays.in, arrays.out, sign);
    }
    if (p == nullptr) throw std::bad_alloc();
    it = plans.emplace(key, std::make_pair(p, measured)).first;
  }
  // The table keeps ownership; callers must not destroy the plan they receive.
  return {it->second.first, it->second.second};
}

}  // namespace

// Holds a borrowed plan, so there is nothing to release and copies of the object can share it.
SharedInverseFft::SharedInverseFft(int n, int count) : n_(n), count_(count), plan_(nullptr), measured_(false) {
  const auto plan = shared_plan(n, count, FFTW_BACKWARD);
  plan_ = plan.first;
  measured_ = plan.second;
}

SharedForwardFft::SharedForwardFft(int n) : n_(n), plan_(nullptr), measured_(false) {
  const auto plan = shared_plan(n, 1, FFTW_FORWARD);
  plan_ = plan.first;
  measured_ = plan.second;
}

void SharedForwardFft::run(std::complex<double>* data) const {
  auto* d = reinterpret_cast<fftw_complex*>(data);
  fftw_execute_dft(static_cast<fftw_plan>(plan_), d, d);
}

void SharedInverseFft::run(std::complex<double>* data) const {
  // This form fits a plan made with count 1, which is in place; a batch plan needs the two-array
  // form with distinct arrays.
  auto* d = reinterpret_cast<fftw_complex*>(data);
  fftw_execute_dft(static_cast<fftw_plan>(plan_), d, d);
}

void SharedInverseFft::run(std::complex<double>* in, std::complex<double>* out) const {
  fftw_execute_dft(static_cast<fftw_plan>(plan_), reinterpret_cast<fftw_complex*>(in),
                   reinterpret_cast<fftw_complex*>(out));
}

void measure_shared_inverse(int n, int count) {
  planner_thread_safe();
  const std::lock_guard<std::mutex> lock(plan_mutex());
  const PlanArrays arrays(n, count);
  // Without FFTW_WISDOM_ONLY, FFTW times its candidates here, overwriting the arrays. The choice
  // stays in its wisdom after the plan is destroyed, ready to be exported; a null plan simply adds
  // nothing.
  fftw_plan p = shared_inverse_plan(n, count, FFTW_MEASURE, arrays.in, arrays.out);
  if (p != nullptr) fftw_destroy_plan(p);
}

void measure_shared_forward(int n) {
  planner_thread_safe();
  const std::lock_guard<std::mutex> lock(plan_mutex());
  const PlanArrays arrays(n, 1);
  // Goes through the same planning call as shared_plan with count 1, so that the recorded problem
  // matches the one looked up later.
  fftw_plan p = shared_inverse_plan(n, 1, FFTW_MEASURE, arrays.in, arrays.out, FFTW_FORWARD);
  if (p != nullptr) fftw_destroy_plan(p);
}

}  // namespace korvane::detail
