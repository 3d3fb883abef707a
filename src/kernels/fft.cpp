#include "kernels/fft.hpp"

#include <fftw3.h>

#include <mutex>
#include <new>

#include "core/block_memory.hpp"

#ifdef KORVANE_FFT_WISDOM
#include "fft_wisdom.inc"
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
  std::call_once(once, [] {
    fftw_make_planner_thread_safe();
    import_estimated_wisdom();
  });
}

// FFT arrays are working blocks (block_memory.hpp): 64-byte aligned, as
// FFTW's vector loops want them, and found again by the next transform of
// the thread.
template <class T>
T* fftw_array(std::size_t count) {
  return static_cast<T*>(allocate_block(sizeof(T) * count));
}
}  // namespace

RealFft::RealFft(int n) : n_(n), real_(nullptr), spec_(nullptr), plan_forward_(nullptr), plan_inverse_(nullptr) {
  try {
    real_ = fftw_array<double>(static_cast<std::size_t>(n));
    spec_ = fftw_array<std::complex<double>>(static_cast<std::size_t>(n / 2 + 1));
    auto* bins = reinterpret_cast<fftw_complex*>(spec_);
    planner_thread_safe();
    plan_forward_ = fftw_plan_dft_r2c_1d(n, real_, bins, FFTW_ESTIMATE);
    plan_inverse_ = fftw_plan_dft_c2r_1d(n, bins, real_, FFTW_ESTIMATE);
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

void RealFft::release() noexcept {
  if (plan_forward_) fftw_destroy_plan(static_cast<fftw_plan>(plan_forward_));
  if (plan_inverse_) fftw_destroy_plan(static_cast<fftw_plan>(plan_inverse_));
  if (real_ != reinterpret_cast<double*>(spec_)) release_block(real_);  // one array in place
  release_block(spec_);
}

void RealFft::forward() { fftw_execute(static_cast<fftw_plan>(plan_forward_)); }
void RealFft::inverse() { fftw_execute(static_cast<fftw_plan>(plan_inverse_)); }

ComplexFft::ComplexFft(int n) : n_(n), data_(nullptr), plan_forward_(nullptr), plan_inverse_(nullptr) {
  try {
    data_ = fftw_array<std::complex<double>>(static_cast<std::size_t>(n));
    auto* d = reinterpret_cast<fftw_complex*>(data_);
    planner_thread_safe();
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
  auto* d = reinterpret_cast<fftw_complex*>(other);
  fftw_execute_dft(static_cast<fftw_plan>(plan_inverse_), d, d);
}

BatchInverseFft::BatchInverseFft(int n, int count)
    : n_(n), count_(count), in_(nullptr), out_(nullptr), plan_(nullptr) {
  try {
    const auto total = static_cast<std::size_t>(n) * static_cast<std::size_t>(count);
    in_ = fftw_array<std::complex<double>>(total);
    out_ = fftw_array<std::complex<double>>(total);
    planner_thread_safe();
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


}  // namespace korvane::detail
