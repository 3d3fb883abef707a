// The command-line tool's image readers (PNG, JPEG, TIFF, PGM, all in
// memory) on arbitrary bytes, told apart by their signatures.
//
// Every outcome must be an image or a refusal with status 1: an image has
// one grid per channel, each of pages x rows x cols values within the
// range of its samples, and written back in its own format reads again
// with the same size, channels and pages (and, but for JPEG, the same
// values).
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
  std::fprintf(stderr, "fuzz_image_reader: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

kcli::dataset read(const std::string& bytes) {
  kcli::read_options o;
  return kcli::read_dataset("in", bytes, o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const kcli::format f = kcli::sniff_format(bytes);
  if (!kcli::is_image(f)) return 0;
  kcli::dataset d;
  try {
    d = read(bytes);
  } catch (const kcli::failure& e) {
    check(e.status() == 1, "a refusal with another status");
    check(std::strlen(e.what()) > 0, "a refusal without a message");
    return 0;
  }
  const kcli::image_layout& im = d.image;
  check(im.rows > 0 && im.cols > 0 && im.pages > 0, "an image of no pixels");
  check(im.channels >= 1 && im.channels <= 4, "a channel count outside 1 .. 4");
  check(d.channels.size() == static_cast<std::size_t>(im.channels), "grids unlike the channel count");
  const std::size_t n = static_cast<std::size_t>(im.rows) * static_cast<std::size_t>(im.cols) *
                        static_cast<std::size_t>(im.pages);
  for (const auto& g : d.channels) {
    check(g.size() == n, "a grid of another size");
    for (const double v : g)
      if (im.maxval > 0) check(v >= 0 && v <= im.maxval, "a sample outside its range");
  }
  std::string again;
  try {
    again = kcli::encode_dataset(d, d.channels, d.fmt);
  } catch (const kcli::failure& e) {
    check(e.status() == 1 || e.status() == 2, "a write refused with another status");
    return 0;
  }
  kcli::dataset back;
  try {
    back = read(again);
  } catch (const kcli::failure& e) {
    std::fprintf(stderr, "fuzz_image_reader: %s\n", e.what());
    fail("an image written back does not read again");
  }
  check(back.image.rows == im.rows && back.image.cols == im.cols, "written back in another size");
  check(back.image.channels == im.channels || (d.fmt == kcli::format::jpeg && back.image.channels <= 3),
        "written back with other channels");
  check(back.image.pages == im.pages, "written back with other pages");
  if (d.fmt != kcli::format::jpeg) {
    bool same = back.channels.size() == d.channels.size();
    for (std::size_t c = 0; same && c < d.channels.size(); ++c)
      for (std::size_t i = 0; same && i < n; ++i)
        same = back.channels[c][i] == d.channels[c][i] || (std::isnan(back.channels[c][i]) && std::isnan(d.channels[c][i]));
    // A float TIFF keeps its values; a palette image its colours.
    check(same, "written back with other values");
  }
  return 0;
}
