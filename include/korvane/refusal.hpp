// korvane/refusal.hpp - what the C++ interface throws when it refuses a
// request: the reason the C interface prints for the same request, and
// whether the C interface follows it with a line break. Each interface puts
// its own function's name before the reason: C's setWTConv prints
// "setWTConv: fft convolution is available for modwt only", C++'s
// transform::set_convolution throws "set_convolution: fft convolution is
// available for modwt only". Where both use the same name (dwt, icwt,
// visushrink, ...) and for the texts that name no function, the two are the
// same bytes.
#pragma once

#include <stdexcept>
#include <string>

#if defined(__GNUC__)
#define KORVANE_CXX_API __attribute__((visibility("default")))
#else
#define KORVANE_CXX_API
#endif

namespace korvane {

class KORVANE_CXX_API refusal : public std::invalid_argument {
 public:
  refusal(const std::string& text, bool line_break);
  ~refusal() override;
  refusal(const refusal&) = default;
  refusal& operator=(const refusal&) = default;

  // True when the C interface prints a line break after what().
  bool line_break() const noexcept { return line_break_; }

 private:
  bool line_break_;
};

}  // namespace korvane
