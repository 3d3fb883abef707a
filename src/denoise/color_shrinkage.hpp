// Colour image denoising: an image of C channels (1 grey, 2 grey + alpha,
// 3 RGB, 4 RGBA), interleaved (rows x cols x C) or planar (C x rows x
// cols). The colour channels go through a decorrelating transform, each
// transformed channel is denoised by denoise_image with its own noise
// level, and the result comes back through the inverse; alpha is copied
// as it is.
//
// Transforms (rows of the matrix applied to (R, G, B)):
//   opponent  the orthonormal opponent transform (the default):
//             (1, 1, 1) / sqrt 3, (1, 0, -1) / sqrt 2, (1, -2, 1) / sqrt 6;
//             white noise of one level in every channel stays white with
//             that level in every transformed channel
//   ycbcr     the full-range luma/chroma of JPEG (ITU-R BT.601 weights)
//   none      each channel on its own
// On the colour photographs measured (docs/images.md) the opponent
// transform wins over YCbCr by 0.4 to 0.7 dB and over none by 0.8 to
// 1.6 dB.
//
// Noise: with a known sigma (one level for every input channel) each
// transformed channel takes sigma times the norm of its matrix row;
// otherwise each transformed channel's level is estimated on it
// (estimate_image_noise), or, with one_sigma, one level is estimated for
// all: the median of the input channels' estimates, carried through the
// matrix the same way.
#pragma once

#include "denoise/image_shrinkage.hpp"

namespace korvane::detail {

enum class ColorTransform { opponent, ycbcr, none };
enum class ChannelLayout { interleaved, planar };

struct ColorOptions {
  int channels = 3;
  ChannelLayout layout = ChannelLayout::interleaved;
  ColorTransform transform = ColorTransform::opponent;
  bool one_sigma = false;
};

ColorTransform expect_color_transform(std::string_view w);
ChannelLayout expect_channel_layout(std::string_view w);
const char* name_of(ColorTransform t);
const char* name_of(ChannelLayout l);

// Refuses a channel count outside 1 .. 4 and a pixel count whose values
// (times the channels) do not fit an int.
void check_channels(int rows, int cols, int channels);

// Denoises rows * cols * channels values of x into out (out may be x); the
// range of o clamps the colour channels only.
void denoise_color_image(const double* x, int rows, int cols, const ColorOptions& c,
                         const FilterBank& fb, const ImageOptions& o, double* out);

}  // namespace korvane::detail
