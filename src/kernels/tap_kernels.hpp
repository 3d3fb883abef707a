// The inner loops of every convolution of the library: sums over the taps of
// a filter where each tap reads its own contiguous run of inputs. The
// decimated steps read even and odd samples as two runs, the undecimated
// ones read the input shifted by the dilation, the column passes of the
// grids read whole rows; all of them end here.
//
// Two implementations compute exactly the same values: plain loops, and
// vector loops (Google Highway) compiled for several instruction sets and
// chosen at run time for the processor (AVX-512, AVX2, SSE4, or 128-bit
// emulation). Every output is a sum over the taps in ascending order,
// starting from 0.0, one rounded product (or one rounded sum of two products)
// added at a time, with no fused multiply-add; a vector lane does what the
// plain loop does for its output, so both give the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::detail {

struct TapKernels {
  // out0[i] = sum_{m < taps} c0[m] src[m][i], and out1 likewise with c1 when
  // out1 is not null, for i < count. The outputs overlap no input.
  void (*analysis)(const double* const* src, const double* c0, const double* c1, int taps,
                   std::size_t count, double* out0, double* out1);
  // out[i] = sum_{m < taps} (c0[m] s0[m][i] + c1[m] s1[m][i]), or, with s1
  // null, sum_{m < taps} c0[m] s0[m][i].
  void (*synthesis)(const double* const* s0, const double* const* s1, const double* c0,
                    const double* c1, int taps, std::size_t count, double* out);
  // even[i] = x[2i], odd[i] = x[2i + 1] for i < pairs.
  void (*deinterleave)(const double* x, std::size_t pairs, double* even, double* odd);
  // out[2i] = even[i], out[2i + 1] = odd[i] for i < pairs.
  void (*interleave)(const double* even, const double* odd, std::size_t pairs, double* out);
  // Both phases of a decimated synthesis step, written interleaved: for
  // i < count, with x[-m] meaning x[i - m],
  //   out[2i]     = sum_{m < taps} (ce0[m] a0[-m] + ce1[m] d0[-m]),
  //   out[2i + 1] = sum_{m < taps} (co0[m] a1[-m] + co1[m] d1[-m]),
  // each sum as synthesis forms it; with d0 null the one-band sums of ce0
  // and co0. When a1 is a0 (and d1 is d0), each input is loaded once for both.
  void (*synthesis_pairs)(const double* a0, const double* d0, const double* a1, const double* d1,
                          const double* ce0, const double* ce1, const double* co0, const double* co1, int taps,
                          std::size_t count, double* out);
  const char* name;
};

// The plain loops.
const TapKernels& scalar_tap_kernels();
// The vector loops of the best instruction set this processor has among
// those compiled in.
const TapKernels& vector_tap_kernels();

// The kernels the transforms use: the vector ones, unless a test chose the
// plain loops.
const TapKernels& tap_kernels();
enum class KernelPath { vector, scalar };
// For tests and measurements: which implementation tap_kernels() returns
// from now on (process-wide).
void set_kernel_path(KernelPath path);
KernelPath kernel_path();

}  // namespace korvane::detail
