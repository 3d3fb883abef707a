// Image denoising of images whose magnitudes reach where squares overflow
// (from about 1e154): the image, its known noise level and its range are
// scaled by a power of two (exactly) to a largest magnitude near 1, the
// image denoised, and the result scaled back. Every image method is
// equivariant under that scaling, so images below 2^480 are denoised as
// they are and larger ones give what they would with unbounded squares.
#pragma once

#include "denoise/image_shrinkage.hpp"

namespace korvane::detail {

// denoise_image (same checks, same refusals), its squares kept finite.
void denoise_image_in_range(const double* x, int rows, int cols, const FilterBank& fb,
                            const ImageOptions& o, double* out, ImageGuardReport* report = nullptr);

}  // namespace korvane::detail
