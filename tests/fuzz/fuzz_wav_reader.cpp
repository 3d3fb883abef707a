// The command-line tool's audio reader (libsndfile in memory) on arbitrary
// bytes, mostly WAV headers and data.
//
// Every outcome must be audio or a refusal; audio has every channel of one
// length, NaN exactly where samples were reported missing, and written back
// in its own format (when that format can be written) reads again with the
// same rate and channels, and for linear PCM and float samples with the
// same length and values.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "failure.hpp"
#include "io/dataset_io.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_wav_reader: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

bool exact_subtype(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: return true;
    default: return false;
  }
}

kcli::format container(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV: return kcli::format::wav;
    case SF_FORMAT_AIFF: return kcli::format::aiff;
    case SF_FORMAT_FLAC: return kcli::format::flac;
    default: return kcli::format::text;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  kcli::dataset d;
  d.fmt = kcli::format::wav;
  try {
    kcli::read_audio(bytes, d, std::size_t{1} << 22);
  } catch (const kcli::failure& e) {
    check(e.status() == 1, "a refusal with another status");
    check(std::strlen(e.what()) > 0, "a refusal without a message");
    return 0;
  }
  check(!d.channels.empty() && d.length() > 0, "audio without samples");
  std::size_t nans = 0;
  for (const auto& ch : d.channels) {
    check(ch.size() == d.length(), "channels of different lengths");
    for (double v : ch) {
      check(!std::isinf(v), "an infinity kept as a sample");
      nans += std::isnan(v) ? 1 : 0;
    }
  }
  check(nans == d.missing.count, "NaNs differ from the missing count");

  const kcli::format f = container(d.audio.sf_format);
  if (f == kcli::format::text) return 0;   // a container the tool does not write
  d.fmt = f;
  std::string again;
  try {
    again = kcli::encode_dataset(d, d.channels, f);
  } catch (const kcli::failure&) {
    return 0;   // a sample format this container cannot be written with
  }
  kcli::dataset e;
  e.fmt = f;
  try {
    kcli::read_audio(again, e, std::size_t{1} << 23);
  } catch (const kcli::failure& x) {
    std::fprintf(stderr, "re-read: %s\n", x.what());
    fail("audio written back is refused");
  }
  check(e.audio.samplerate == d.audio.samplerate, "sample rate changed");
  check(e.channels.size() == d.channels.size(), "channel count changed");
  // Block codecs (ADPCM, GSM) pad the last block: only linear PCM and float
  // samples keep the length and every value.
  if (!exact_subtype(d.audio.sf_format)) return 0;
  check((e.audio.sf_format & SF_FORMAT_SUBMASK) == (d.audio.sf_format & SF_FORMAT_SUBMASK), "sample format changed");
  check(e.length() == d.length(), "length changed");
  for (std::size_t c = 0; c < d.channels.size(); ++c)
      for (std::size_t i = 0; i < d.length(); ++i) {
        const double a = d.channels[c][i], b = e.channels[c][i];
        check((std::isnan(a) && std::isnan(b)) || a == b, "a sample changed");
      }
  return 0;
}
