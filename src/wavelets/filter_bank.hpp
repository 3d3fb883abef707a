// A transform's own copy of a wavelet's four filters.
#pragma once

#include <span>
#include <string>
#include <vector>

#include <korvane/korvane.h>

namespace korvane::detail {

struct FilterBank {
  std::string name;
  bool orthogonal = true;
  std::vector<double> dec_lo, dec_hi, rec_lo, rec_hi;

  explicit FilterBank(const wave_rec& w)
      : name(w.name),
        orthogonal(w.orthogonal != 0),
        dec_lo(w.dec_lo, w.dec_lo + w.dec_lo_length),
        dec_hi(w.dec_hi, w.dec_hi + w.dec_hi_length),
        rec_lo(w.rec_lo, w.rec_lo + w.rec_lo_length),
        rec_hi(w.rec_hi, w.rec_hi + w.rec_hi_length) {}

  int length() const { return static_cast<int>(dec_lo.size()); }
};

}  // namespace korvane::detail
