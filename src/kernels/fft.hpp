// FFTW plans owned by transform records. Plans are made once per record with
// FFTW_ESTIMATE on buffers the plan owns, and destroyed with the record.
// Making and destroying plans is the one thing FFTW does not allow from
// several threads at once; before its first plan the library turns on
// FFTW's own planner lock (fftw_make_planner_thread_safe), which also covers
// an application that plans with FFTW in threads of its own.
#pragma once

#include <complex>

namespace korvane::detail {

// Real-to-complex and complex-to-real transforms of length n (unnormalised).
// FFTW's wisdom of the plans the classes below make for the powers of two
// up to 2^20, recorded at build time from FFTW_ESTIMATE plans of these very
// classes (fft_wisdom_gen), and imported before the library's first plan.
// Estimating a plan costs about 1 ms for 4,096 points; taking it from the
// wisdom 0.1 ms. The wisdom holds estimated plans only, so it answers the
// estimated plans of the same problems, with the same choices as FFTW
// would make (every output bit for bit), and never a measured plan's
// request. FFTW refuses wisdom of another FFTW build or of a processor with
// other instruction sets (returns false): the plans are then estimated as
// before. Also false when the build made none.
bool import_estimated_wisdom();

class RealFft {
 public:
  explicit RealFft(int n);
  // With in_place, real() and spectrum() are one array (FFTW's in-place
  // layout; spectrum() overwrites real() and the other way round). For the
  // powers of two from 2^17 to 2^19 the estimated in-place plans take half
  // the time of the out-of-place ones (about 1.1x at 2^20); their outputs
  // differ from those in the last bits.
  RealFft(int n, bool in_place);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  int size() const { return n_; }
  int bins() const { return n_ / 2 + 1; }
  double* real() { return real_; }                      // n values
  std::complex<double>* spectrum() { return spec_; }    // n / 2 + 1 values
  void forward();   // real() -> spectrum()
  void inverse();   // spectrum() -> real(), times n; spectrum() is overwritten

 private:
  void release() noexcept;  // the plans and the arrays made so far
  int n_;
  double* real_;
  std::complex<double>* spec_;
  void* plan_forward_;
  void* plan_inverse_;
};

// In-place complex transforms of length n (unnormalised), both directions.
class ComplexFft {
 public:
  explicit ComplexFft(int n);
  ~ComplexFft();
  ComplexFft(const ComplexFft&) = delete;
  ComplexFft& operator=(const ComplexFft&) = delete;

  int size() const { return n_; }
  std::complex<double>* data() { return data_; }   // n values
  void forward();   // exp(-2 pi i k t / n)
  void inverse();   // exp(+2 pi i k t / n), times n
  // The inverse transform in place on another array of n values, aligned
  // to 64 bytes; several threads may run it at once on distinct arrays.
  void inverse(std::complex<double>* other);

 private:
  void release() noexcept;
  int n_;
  std::complex<double>* data_;
  void* plan_forward_;
  void* plan_inverse_;
};

// `count` inverse complex transforms of length n in one plan (unnormalised,
// exp(+2 pi i k t / n)), out of place: transform r reads input()[r n + k]
// and writes output()[r n + t]; input() is left as it was.
class BatchInverseFft {
 public:
  BatchInverseFft(int n, int count);
  ~BatchInverseFft();
  BatchInverseFft(const BatchInverseFft&) = delete;
  BatchInverseFft& operator=(const BatchInverseFft&) = delete;

  int size() const { return n_; }
  int count() const { return count_; }
  std::complex<double>* input() { return in_; }     // n * count values
  std::complex<double>* output() { return out_; }   // n * count values
  void run();

 private:
  void release() noexcept;
  int n_, count_;
  std::complex<double>* in_;
  std::complex<double>* out_;
  void* plan_;
};

// Complex inverse transforms (unnormalised, exp(+2 pi i k t / n)) of a
// power-of-two length n, `count` at a time, for loops that run them many
// thousands of times: one in place (count 1) or `count` out of place in
// BatchInverseFft's layout. The plan is the one FFTW measured at build time
// for this very problem (the fastest of its candidates on the build
// machine; fft_measured_gen records n = 16 .. 2^16, every count down to
// transforms of 16), taken from that record alone; FFTW's wisdom is left as
// it was, so the estimated plans made later keep their choices and their
// bits. Where the build made no record, FFTW refuses it or the problem has
// none, the plan is estimated as above. One plan per problem for the
// process, made at its first use and shared by every thread (each brings
// its own arrays, 64-byte aligned), so every thread computes the same bits.
class SharedInverseFft {
 public:
  SharedInverseFft(int n, int count);
  int size() const { return n_; }
  int count() const { return count_; }
  bool measured() const { return measured_; }
  // count == 1: in place on data (n values); otherwise reads in (n * count
  // values, left as they were) and writes out.
  void run(std::complex<double>* data) const;
  void run(std::complex<double>* in, std::complex<double>* out) const;

 private:
  int n_, count_;
  void* plan_;
  bool measured_;
};

// The forward transform (exp(-2 pi i k t / n)) of a power-of-two length n
// in place, planned and shared as SharedInverseFft (n = 16 .. 2^16 measured).
class SharedForwardFft {
 public:
  explicit SharedForwardFft(int n);
  int size() const { return n_; }
  bool measured() const { return measured_; }
  void run(std::complex<double>* data) const;

 private:
  int n_;
  void* plan_;
  bool measured_;
};

// For fft_measured_gen: measures the problems of SharedInverseFft (n,
// count) and SharedForwardFft (n) into FFTW's wisdom, with the same arrays
// and calls as they make.
void measure_shared_inverse(int n, int count);
void measure_shared_forward(int n);

}  // namespace korvane::detail
