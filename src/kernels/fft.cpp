#include "kernels/fft.hpp"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace korvane::detail {

namespace {

// Turns on FFTW's planner lock once, before the library's first plan.
void planner_thread_safe() {
  static std::once_flag once;
  std::call_once(once, [] { fftw_make_planner_thread_safe(); });
}

template <class T>
T* fftw_array(std::size_t count) {
  void* p = fftw_malloc(sizeof(T) * count);
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}
}  // namespace

RealFft::RealFft(int n) : n_(n) {
  real_ = fftw_array<double>(static_cast<std::size_t>(n));
  spec_ = fftw_array<std::complex<double>>(static_cast<std::size_t>(n / 2 + 1));
  auto* bins = reinterpret_cast<fftw_complex*>(spec_);
  planner_thread_safe();
  plan_forward_ = fftw_plan_dft_r2c_1d(n, real_, bins, FFTW_ESTIMATE);
  plan_inverse_ = fftw_plan_dft_c2r_1d(n, bins, real_, FFTW_ESTIMATE);
  if (plan_forward_ == nullptr || plan_inverse_ == nullptr) throw std::bad_alloc();
}

RealFft::~RealFft() {
  if (plan_forward_) fftw_destroy_plan(static_cast<fftw_plan>(plan_forward_));
  if (plan_inverse_) fftw_destroy_plan(static_cast<fftw_plan>(plan_inverse_));
  fftw_free(real_);
  fftw_free(spec_);
}

void RealFft::forward() { fftw_execute(static_cast<fftw_plan>(plan_forward_)); }
void RealFft::inverse() { fftw_execute(static_cast<fftw_plan>(plan_inverse_)); }

ComplexFft::ComplexFft(int n) : n_(n) {
  data_ = fftw_array<std::complex<double>>(static_cast<std::size_t>(n));
  auto* d = reinterpret_cast<fftw_complex*>(data_);
  planner_thread_safe();
  plan_forward_ = fftw_plan_dft_1d(n, d, d, FFTW_FORWARD, FFTW_ESTIMATE);
  plan_inverse_ = fftw_plan_dft_1d(n, d, d, FFTW_BACKWARD, FFTW_ESTIMATE);
  if (plan_forward_ == nullptr || plan_inverse_ == nullptr) throw std::bad_alloc();
}

ComplexFft::~ComplexFft() {
  if (plan_forward_) fftw_destroy_plan(static_cast<fftw_plan>(plan_forward_));
  if (plan_inverse_) fftw_destroy_plan(static_cast<fftw_plan>(plan_inverse_));
  fftw_free(data_);
}

void ComplexFft::forward() { fftw_execute(static_cast<fftw_plan>(plan_forward_)); }
void ComplexFft::inverse() { fftw_execute(static_cast<fftw_plan>(plan_inverse_)); }

}  // namespace korvane::detail
