// The wisdom of the library's estimated FFT plans (kernels/fft.hpp): FFTW
// takes it (same FFTW, same processor as the build), it holds the very
// problems the FFT classes plan, and plans made from it give every output
// bit for bit what plans estimated from nothing give.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "core/block_memory.hpp"
#include "kernels/fft.hpp"

namespace {

using korvane::detail::ComplexFft;
using korvane::detail::RealFft;
using Vec = std::vector<double>;

void fill(double* v, std::size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (std::size_t i = 0; i < n; ++i) v[i] = dist(gen);
}

// Forward and inverse of a real and of a complex transform of n points.
Vec outputs(int n) {
  const std::size_t N = static_cast<std::size_t>(n), bins = N / 2 + 1;
  Vec out;
  RealFft r(n);
  fill(r.real(), N, 1);
  r.forward();
  const double* s = reinterpret_cast<const double*>(r.spectrum());
  out.insert(out.end(), s, s + 2 * bins);
  fill(reinterpret_cast<double*>(r.spectrum()), 2 * bins, 2);
  r.spectrum()[0].imag(0.0);
  r.inverse();
  out.insert(out.end(), r.real(), r.real() + N);
  ComplexFft c(n);
  double* d = reinterpret_cast<double*>(c.data());
  fill(d, 2 * N, 3);
  c.forward();
  out.insert(out.end(), d, d + 2 * N);
  c.inverse();
  out.insert(out.end(), d, d + 2 * N);
  return out;
}

std::vector<int> sizes() {
  std::vector<int> n;
  for (int k = 1; k <= 20; ++k) n.push_back(1 << k);
  for (int m : {3, 12, 1000, 4095, 12345}) n.push_back(m);  // beyond the wisdom
  return n;
}

TEST(FftWisdom, HoldsTheProblemsOfTheFftClasses) {
  fftw_forget_wisdom();
  ASSERT_TRUE(korvane::detail::import_estimated_wisdom());
  for (int k = 1; k <= 20; ++k) {
    const int n = 1 << k;
    // Arrays as the classes make them (working blocks, 64-byte aligned).
    auto* real = static_cast<double*>(korvane::detail::allocate_block(sizeof(double) * n));
    auto* bins = static_cast<fftw_complex*>(korvane::detail::allocate_block(sizeof(fftw_complex) * (n / 2 + 1)));
    auto* data = static_cast<fftw_complex*>(korvane::detail::allocate_block(sizeof(fftw_complex) * n));
    const unsigned only = FFTW_ESTIMATE | FFTW_WISDOM_ONLY;
    fftw_plan plans[] = {fftw_plan_dft_r2c_1d(n, real, bins, only), fftw_plan_dft_c2r_1d(n, bins, real, only),
                         fftw_plan_dft_1d(n, data, data, FFTW_FORWARD, only),
                         fftw_plan_dft_1d(n, data, data, FFTW_BACKWARD, only)};
    for (fftw_plan p : plans) {
      EXPECT_NE(p, nullptr) << "n = " << n;
      if (p) fftw_destroy_plan(p);
    }
    korvane::detail::release_block(real);
    korvane::detail::release_block(bins);
    korvane::detail::release_block(data);
  }
}

TEST(FftWisdom, PlansFromTheWisdomGiveTheBitsOfPlansEstimatedFromNothing) {
  fftw_forget_wisdom();
  ASSERT_TRUE(korvane::detail::import_estimated_wisdom());
  std::vector<Vec> from_wisdom;
  for (int n : sizes()) from_wisdom.push_back(outputs(n));
  std::size_t i = 0;
  for (int n : sizes()) {
    fftw_forget_wisdom();
    const Vec fresh = outputs(n);
    ASSERT_EQ(fresh.size(), from_wisdom[i].size());
    EXPECT_EQ(std::memcmp(fresh.data(), from_wisdom[i].data(), fresh.size() * sizeof(double)), 0) << "n = " << n;
    ++i;
  }
  // As the library left it.
  fftw_forget_wisdom();
  korvane::detail::import_estimated_wisdom();
}

}  // namespace
