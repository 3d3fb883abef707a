// A transform's own copy of a wavelet's four filters, and the lookup of a
// wavelet in the table by name.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wavelets/wavelet_table.hpp"

namespace korvane::detail {

// The table entry of a name; nullptr when the table has no such wavelet.
const WaveletEntry* lookup_wavelet(std::string_view name);
// The same, refusing an unknown name with wave_init's message.
const WaveletEntry& find_wavelet(std::string_view name);

struct FilterBank {
  std::string name;
  bool orthogonal = true;
  std::vector<double> dec_lo, dec_hi, rec_lo, rec_hi;

  explicit FilterBank(const WaveletEntry& e)
      : name(e.name),
        orthogonal(e.orthogonal),
        dec_lo(e.dec_lo, e.dec_lo + e.length),
        dec_hi(e.dec_hi, e.dec_hi + e.length),
        rec_lo(e.rec_lo, e.rec_lo + e.length),
        rec_hi(e.rec_hi, e.rec_hi + e.length) {}

  int length() const { return static_cast<int>(dec_lo.size()); }
};

}  // namespace korvane::detail
