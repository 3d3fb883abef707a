/*
 * Finds wavelets by a linear scan of the table for an exact name match.
 */
#include "wavelets/filter_bank.hpp"

#include <string>

#include "core/messages.hpp"

namespace korvane::detail {

const WaveletEntry* lookup_wavelet(std::string_view name) {
  for (const auto& e : wavelet_table())
    if (name == e.name) return &e;
  return nullptr;
}

const WaveletEntry& find_wavelet(std::string_view name) {
  if (const WaveletEntry* e = lookup_wavelet(name)) return *e;
  // A string_view need not end in a null character, so c_str() needs this copy.
  const std::string text(name);
  refuse(msg::unknown_wavelet, text.c_str());
}

}  // namespace korvane::detail
