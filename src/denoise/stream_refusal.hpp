// How the stream denoiser refuses a request: every refusal goes through
// stream_refuse, which throws std::invalid_argument carrying the message;
// the texts are made here and nowhere else.
#pragma once

#include <cstddef>
#include <string>

namespace korvane::shrinkage {

[[noreturn]] void stream_refuse(const std::string& text);

// The messages, one per refusal.
namespace stream_text {
std::string levels(int J);
std::string delay(long long D);
std::string filters();
std::string rule();
std::string fixed_count(std::size_t given, int J);
std::string fixed_value(int level);
std::string sigma();
std::string nominal_length();
std::string window(int W);
std::string not_finite(long long position);
std::string push_after_flush();
std::string flush_after_flush();
std::string output_too_short(std::size_t holds, std::size_t needs);
std::string unknown_wavelet(const char* name);
}  // namespace stream_text

}  // namespace korvane::shrinkage
