// What the C entry points share: the filters of a wave_rec, and the copy of
// a short word into a record's text field.
#pragma once

#include <cstdio>
#include <memory>

#include <korvane/korvane.h>

#include "core/refusal.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane::detail {

class Transform1D;

// The filters of the table entry a wave_rec was made from.
FilterBank filter_bank_of(const wave_rec& w);
// The private transform of a wt_rec; nullptr for a null record and for one
// a caller filled by hand.
Transform1D* transform_of(const wt_rec* wt);

// A new record whose private state make() builds; neither leaks when the
// other cannot be had.
template <class Record, class Make>
Record* new_record(Make&& make) {
  std::unique_ptr<Record> record(new Record{});
  record->state = make();
  return record.release();
}

// The table entry of a wavelet name; an unknown name is refused as
// wave_init refuses it, whichever C function was given it.
inline const WaveletEntry& c_wavelet(std::string_view name) {
  return named_in("wave_init", [&]() -> const WaveletEntry& { return find_wavelet(name); });
}

template <std::size_t Size>
void set_text(char (&field)[Size], const char* text) {
  std::snprintf(field, Size, "%s", text);
}

}  // namespace korvane::detail
