// The table of discrete wavelets, generated at build time from data/wavelets.tsv.
#pragma once

#include <span>

namespace korvane::detail {

struct WaveletEntry {
  const char* name;
  const char* family;
  bool orthogonal;
  int vanishing_moments;  // -1 where the family has no such number (dmey)
  int length;             // taps of each of the four filters
  const double* dec_lo;
  const double* dec_hi;
  const double* rec_lo;
  const double* rec_hi;
};

std::span<const WaveletEntry> wavelet_table();

}  // namespace korvane::detail
