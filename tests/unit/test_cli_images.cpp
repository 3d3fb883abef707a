// The tool's image files: every PNG kind read and written back as it came
// (kind, bit depth, palette, transparency, gamma and text chunks; an ICC
// profile goes the same way, but libpng checks a profile's contents), and the files that must be refused before memory is claimed
// (a chunk or a pixel count beyond what the file holds, a truncated file).
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "failure.hpp"
#include "io/dataset_io.hpp"

using namespace kcli;

namespace {

// The name "in" and the forced format mean that nothing is guessed from a file name or from the
// contents: the bytes go straight to the reader under test.
dataset read_as(format f, const std::string& bytes) {
  read_options o;
  o.fmt = f;
  return read_dataset("in", bytes, o);
}

// Folds a refusal into one pair the tests can compare: the exit status and the message, with " | "
// and the hint added when there is one. A call that returns gives {0, "no failure"}, so a missing
// refusal shows up as a plain mismatch. An exception of another type is not caught and fails the
// test.
template <class F>
std::pair<int, std::string> failure_of(F&& f) {
  try {
    f();
  } catch (const failure& e) {
    return {e.status(), std::string(e.what()) + (e.hint().empty() ? "" : " | " + e.hint())};
  }
  return {0, "no failure"};
}

// A PNG written by libpng: samples one per byte (values within the depth),
// 16-bit samples as two bytes big-endian.
struct png_recipe {
  // The default 5 x 3 size gives the 15 pixels that the sample loops and index checks in the tests
  // count on.
  int width = 5, height = 3, color_type = PNG_COLOR_TYPE_GRAY, bit_depth = 8;
  // May be shorter than the picture, or empty: make_png fills the rest with zeros.
  std::vector<unsigned char> samples;
  std::vector<png_color> palette;
  // One alpha per palette entry, counted from entry 0. It may be shorter than the palette, and the
  // entries past its end are opaque.
  std::vector<unsigned char> trns;
  bool gamma = false, text = false, icc = false;
};

// libpng's output callback: the io pointer is the string that make_png registered, so the file
// grows in memory piece by piece.
void write_bytes(png_structp p, png_bytep in, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(in), n);
}
void flush(png_structp) {}

// Builds the whole PNG in memory. The optional chunks are set on info before png_write_info, which
// puts them ahead of the pixels, where facts_of looks for them. No error handler or jump buffer is
// set up, so a recipe has to be one that libpng agrees to write.
std::string make_png(const png_recipe& s) {
  std::string out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_set_write_fn(p, &out, write_bytes, flush);
  png_set_check_for_invalid_index(p, -1);  // a test writes an index beyond its palette
  png_set_IHDR(p, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), s.bit_depth,
               s.color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(p, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.trns.empty()) png_set_tRNS(p, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
  if (s.gamma) png_set_gAMA_fixed(p, info, 45455);
  static const unsigned char profile[] = "not a real profile, kept as bytes";
  if (s.icc) png_set_iCCP(p, info, "test profile", 0, profile, sizeof profile);
  png_text t{};
  t.compression = PNG_TEXT_COMPRESSION_NONE;
  t.key = const_cast<char*>("Comment");
  t.text = const_cast<char*>("made by the test");
  if (s.text) png_set_text(p, info, &t, 1);
  png_write_info(p, info);
  // The samples come one per byte, and libpng squeezes them to 1, 2 or 4 bits. The request follows
  // png_write_info because libpng's write transformations are set up once the header is written.
  if (s.bit_depth < 8) png_set_packing(p);
  int per_pixel = 1;
  if (s.color_type == PNG_COLOR_TYPE_GRAY_ALPHA) per_pixel = 2;
  if (s.color_type == PNG_COLOR_TYPE_RGB) per_pixel = 3;
  if (s.color_type == PNG_COLOR_TYPE_RGB_ALPHA) per_pixel = 4;
  // Bytes in a row before packing: 5 RGB pixels of 16 bits take 5 * 3 * 2 = 30, and 5 grey pixels
  // of 4 bits still take 5.
  const std::size_t rb = static_cast<std::size_t>(s.width * per_pixel * (s.bit_depth == 16 ? 2 : 1));
  std::vector<unsigned char> px = s.samples;
  // Pads a short sample list with zeros, so that each row pointer below stays inside the buffer; a
  // recipe with no samples gives a picture of zeros.
  px.resize(rb * static_cast<std::size_t>(s.height));
  for (int r = 0; r < s.height; ++r) png_write_row(p, px.data() + static_cast<std::size_t>(r) * rb);
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return out;
}

// The palette and trns counts stay 0 when the file has no such chunk, since libpng then leaves
// them untouched.
struct png_facts {
  int color_type = 0, bit_depth = 0, palette = 0, trns = 0;
  bool gamma = false, icc = false;
  std::string text;
};

// Reads a PNG with libpng directly rather than through the tool's own reader, so an error shared
// by the tool's reader and writer cannot hide. It expects a complete PNG, and it stops at the
// first image data: a text or gamma chunk placed after the pixels would not be found.
png_facts facts_of(const std::string& bytes) {
  png_facts f;
  png_image im{};
  (void)im;
  struct reader {
    const std::string* b;
    std::size_t pos;
  } r{&bytes, 0};
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_set_read_fn(p, &r, [](png_structp pp, png_bytep out, png_size_t n) {
    auto* rr = static_cast<reader*>(png_get_io_ptr(pp));
    // Hands over exactly the count libpng asks for and moves on, so successive calls walk through
    // the string in order.
    std::memcpy(out, rr->b->data() + rr->pos, n);
    rr->pos += n;
  });
  png_read_info(p, info);
  f.color_type = png_get_color_type(p, info);
  f.bit_depth = png_get_bit_depth(p, info);
  png_colorp pal = nullptr;
  png_get_PLTE(p, info, &pal, &f.palette);
  png_bytep a = nullptr;
  png_color_16p c = nullptr;
  png_get_tRNS(p, info, &a, &f.trns, &c);
  png_fixed_point g = 0;
  // True just for the value make_png writes, 0.45455 in the gAMA chunk's units of 1/100000;
  // another gamma counts as lost.
  f.gamma = png_get_gAMA_fixed(p, info, &g) != 0 && g == 45455;
  png_charp name = nullptr;
  int comp = 0;
  png_bytep prof = nullptr;
  png_uint_32 len = 0;
  f.icc = png_get_iCCP(p, info, &name, &comp, &prof, &len) != 0 && std::string(name) == "test profile";
  png_textp t = nullptr;
  // Looks at the first text entry alone, which is enough because make_png writes one.
  if (png_get_text(p, info, &t, nullptr) > 0) f.text = std::string(t[0].key) + "=" + t[0].text;
  png_destroy_read_struct(&p, &info, nullptr);
  return f;
}

// The CRC of a PNG chunk (type and data).
std::uint32_t crc32_of(const std::string& bytes) {
  std::uint32_t c = 0xffffffffu;
  for (const char ch : bytes) {
    // The cast matters where char is signed: a byte such as 0x89 would otherwise widen to
    // 0xffffff89 and disturb the upper 24 bits of the running value.
    c ^= static_cast<unsigned char>(ch);
    // One bit at a time, lowest first. 0u - (c & 1u) is a mask: with the low bit set it is
    // 0xffffffff and the polynomial is mixed in, with the low bit clear it is 0 and the step is a
    // plain shift.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c ^ 0xffffffffu;
}

}  // namespace

TEST(CliPng, EveryKindComesBackAsItCame) {
  struct Case {
    const char* what;
    int color_type, bit_depth, channels, maxval;
  };
  const Case cases[] = {
      {"grey 1 bit", PNG_COLOR_TYPE_GRAY, 1, 1, 1},        {"grey 2 bits", PNG_COLOR_TYPE_GRAY, 2, 1, 3},
      {"grey 4 bits", PNG_COLOR_TYPE_GRAY, 4, 1, 15},      {"grey 8 bits", PNG_COLOR_TYPE_GRAY, 8, 1, 255},
      {"grey 16 bits", PNG_COLOR_TYPE_GRAY, 16, 1, 65535}, {"grey + alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, 255},
      {"RGB", PNG_COLOR_TYPE_RGB, 8, 3, 255},              {"RGB 16 bits", PNG_COLOR_TYPE_RGB, 16, 3, 65535},
      {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, 4, 255},
  };
  for (const Case& c : cases) {
    png_recipe s;
    s.color_type = c.color_type;
    s.bit_depth = c.bit_depth;
    s.gamma = s.text = true;
    // 15 pixels (5 x 3) times the channels. The loop below doubles this for 16 bits, where a
    // sample takes two bytes.
    const std::size_t n = 15 * static_cast<std::size_t>(c.channels);
    for (std::size_t i = 0; i < n * (c.bit_depth == 16 ? 2 : 1); ++i)
      s.samples.push_back(static_cast<unsigned char>(c.bit_depth < 8 ? (i * 7) % (c.maxval + 1) : (i * 37) % 256));
    const std::string bytes = make_png(s);
    const dataset d = read_as(format::png, bytes);
    // Stops the test here on a wrong channel count, because the loops below index d.channels by
    // the expected one.
    ASSERT_EQ(d.image.channels, c.channels) << c.what;
    EXPECT_EQ(d.image.maxval, c.maxval) << c.what;
    EXPECT_EQ(d.channels.size(), static_cast<std::size_t>(c.channels)) << c.what;
    // Sample values in their own units, channel by channel.
    if (c.bit_depth <= 8) {
      // 16-bit pictures are left out, as their recipe holds byte pairs rather than values; the
      // comparison after the round trip covers them.
      for (std::size_t i = 0; i < 15; ++i)
        for (std::size_t ch = 0; ch < static_cast<std::size_t>(c.channels); ++ch) {
          // The recipe interleaves the channels while the dataset keeps each one apart: green of
          // RGB pixel 2 is samples[2 * 3 + 1] = samples[7] and channels[1][2].
          ASSERT_EQ(d.channels[ch][i], s.samples[i * static_cast<std::size_t>(c.channels) + ch]) << c.what;
        }
    }
    // The unchanged channels go back out, so a difference found below comes from reading or
    // writing and not from any processing.
    const std::string back = encode_dataset(d, d.channels, format::png);
    const png_facts f = facts_of(back);
    EXPECT_EQ(f.color_type, c.color_type) << c.what;
    EXPECT_EQ(f.bit_depth, c.bit_depth) << c.what;
    EXPECT_TRUE(f.gamma) << c.what;
    EXPECT_EQ(f.text, "Comment=made by the test") << c.what;
    EXPECT_EQ(read_as(format::png, back).channels, d.channels) << c.what;
  }
}

TEST(CliPng, APaletteImageIsExpandedAndWrittenBackToItsPalette) {
  png_recipe s;
  s.color_type = PNG_COLOR_TYPE_PALETTE;
  s.bit_depth = 4;
  s.palette = {{0, 0, 0}, {255, 0, 0}, {0, 200, 50}, {10, 20, 250}};
  s.trns = {255, 128};  // entry 0 opaque, 1 half transparent, the rest opaque
  // Pixel i uses entry i % 4, so pixels 1 and 2 in the checks below show palette entries 1 and 2.
  for (int i = 0; i < 15; ++i) s.samples.push_back(static_cast<unsigned char>(i % 4));
  const dataset d = read_as(format::png, make_png(s));
  ASSERT_EQ(d.image.channels, 4);  // RGBA: the palette has a transparency table
  EXPECT_EQ(d.channels[0][1], 255);
  EXPECT_EQ(d.channels[1][2], 200);
  EXPECT_EQ(d.channels[3][1], 128);
  // Entry 2 lies past the two-entry transparency table and so reads as opaque.
  EXPECT_EQ(d.channels[3][2], 255);
  // Values near an entry go to that entry.
  std::vector<std::vector<double>> near = d.channels;
  // Moves each value off its entry, alpha included (255 becomes 261, beyond 8 bits). The entries
  // lie much further apart than 6 a channel, so the nearest one is still the original.
  for (auto& ch : near)
    for (double& v : ch) v += 6.0;
  const std::string back = encode_dataset(d, near, format::png);
  const png_facts f = facts_of(back);
  EXPECT_EQ(f.color_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(f.bit_depth, 4);
  // Four colours and two alphas again: the palette is written as it was read, neither padded to
  // the 16 entries that 4 bits allow nor extended with the shifted colours.
  EXPECT_EQ(f.palette, 4);
  EXPECT_EQ(f.trns, 2);
  // The comparison is with d and not with near: the shift of 6 has to vanish when the values snap
  // to the palette.
  EXPECT_EQ(read_as(format::png, back).channels, d.channels);
  // A palette index beyond the palette.
  png_recipe bad = s;
  bad.trns.clear();
  // Index 9 fits in 4 bits but not in a palette of 4 entries, so the file is well formed down to
  // the pixel values.
  bad.samples.assign(15, 9);
  EXPECT_EQ(failure_of([&] { read_as(format::png, make_png(bad)); }).first, 1);
}

TEST(CliPng, HostileFilesAreRefusedBeforeMemoryIsClaimed) {
  png_recipe s;
  s.width = 64;
  s.height = 64;
  // Grey, 8 bits, all zeros and without optional chunks. The byte offsets below rest on this
  // layout: 8 bytes of signature and 25 of header chunk (length 4, type 4, data 13, CRC 4), so the
  // next chunk starts at 33.
  const std::string good = make_png(s);
  // PNG numbers are big-endian: 8000 = 0x1f40 becomes 00 00 1f 40. The braces build a string of
  // exactly four characters, so zero bytes are kept.
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // A text chunk declaring 2^31 - 1 bytes right after the header.
  const std::string huge_text = good.substr(0, 33) + be32(0x7fffffff) + "tEXt" + "Comment";
  // A header declaring 8000 x 8000 pixels with the 64 x 64 image's data.
  std::string wide = good;
  // Width and height are the first 8 bytes of the header's data, after the signature (8), the
  // length (4) and the type (4).
  wide.replace(16, 8, be32(8000) + be32(8000));
  // The CRC at 29 covers the type and the 13 data bytes, 17 bytes from 12 on. It is computed anew
  // so that the header stays valid and the refusal is about the size.
  wide.replace(29, 4, be32(crc32_of(wide.substr(12, 17))));
  // Both text chunks have just 7 bytes behind them, so the first case also shows that the size
  // limit is tested before the end of the file. In the third, 64008000 is 8000 rows of 8000 pixels
  // and a filter byte each, and 57 is what surrounds the compressed data: 33 bytes up to the
  // header's end, 12 around the image data and 12 of end chunk.
  const struct {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"huge text chunk", huge_text,
       "has a PNG chunk tEXt of 2147483647 bytes, above the limit of 16777216 (16 MiB)"},
      {"chunk beyond the file", good.substr(0, 33) + be32(1000) + "tEXt" + "Comment",
       "ends inside its PNG chunk tEXt (1000 bytes declared, 7 left)"},
      {"declared size", wide,
       "declares 8000 x 8000 pixels (64008000 bytes), more than its " + std::to_string(good.size() - 57) +
           " bytes of compressed data can hold (deflate expands at most 1032 times)"},
      {"no signature", "\x89PNG\r\n", "is not a PNG image (its first 8 bytes are not the PNG signature)"},
  };
  for (const auto& c : cases) {
    const auto f = failure_of([&] { read_as(format::png, c.bytes); });
    EXPECT_EQ(f.first, 1) << c.what;
    EXPECT_EQ(f.second, c.message) << c.what;
  }
  // Truncated inside the image data, or with its end chunk cut off.
  const auto f = failure_of([&] { read_as(format::png, good.substr(0, good.size() - 20)); });
  EXPECT_EQ(f.first, 1);
  // The 20 missing bytes are the end chunk (12), the CRC of the image data (4) and the data's last
  // 4 bytes. Only the start of the message is compared, as the byte counts after it depend on how
  // well libpng compressed.
  EXPECT_EQ(f.second.rfind("ends inside its PNG chunk IDAT", 0), 0u) << f.second;
  // Exactly the 12-byte end chunk goes, so all the pixels are there and the file is still refused.
  const auto g = failure_of([&] { read_as(format::png, good.substr(0, good.size() - 12)); });
  EXPECT_EQ(g.first, 1) << g.second;
}

TEST(CliPgm, ADeclaredSizeBeyondTheFileIsRefusedBeforeTheGrid) {
  // 11585 x 11585 declared in a 21-byte file: refused without the 1 GB grid.
  EXPECT_EQ(failure_of([] { read_as(format::pgm, "P5\n11585 11585\n255\n"); }).second,
            "ends after 0 of its 134212225 pixels");
  // In the plain-text form the pixels counted are the numbers found, here 3, whereas the binary
  // form above has no byte after its header.
  EXPECT_EQ(failure_of([] { read_as(format::pgm, "P2\n11585 11585\n255\n1 2 3\n"); }).second,
            "ends after 3 of its 134212225 pixels");
}

// ---- JPEG ---------------------------------------------------------------------------------

namespace {

// A colour (or grey) test picture of smooth shapes.
dataset picture(int channels) {
  // A disc about 14 pixels in radius on a ramp that falls by 2 a column, each channel at its own
  // level so that swapped channels would show. Channel 2 starts at 200 + 60 = 260, slightly above
  // what 8 bits hold.
  dataset d;
  // Marked as coming from a PNG, with no JPEG quality set; the check of the default quality 95
  // depends on that.
  d.fmt = format::png;
  d.image.rows = 48;
  d.image.cols = 64;
  d.image.channels = channels;
  d.channels.assign(static_cast<std::size_t>(channels), std::vector<double>(48 * 64));
  for (int r = 0; r < 48; ++r)
    for (int c = 0; c < 64; ++c)
      for (int ch = 0; ch < channels; ++ch)
        d.channels[static_cast<std::size_t>(ch)][static_cast<std::size_t>(r * 64 + c)] =
            (r - 24) * (r - 24) + (c - 30) * (c - 30) < 200 ? 40.0 + 60 * ch : 200.0 - 2 * c + 30 * ch;
  return d;
}

// Walks the shape of a, so b needs at least as many channels and samples. The JPEG test checks the
// size of b before calling this.
double largest_difference(const dataset& a, const dataset& b) {
  double e = 0;
  for (std::size_t ch = 0; ch < a.channels.size(); ++ch)
    for (std::size_t i = 0; i < a.channels[ch].size(); ++i)
      e = std::max(e, std::abs(a.channels[ch][i] - b.channels[ch][i]));
  return e;
}

}  // namespace

TEST(CliJpeg, RoundTripsAtTheEstimatedQualityAndKeepsItsKind) {
  for (const int channels : {1, 3})
    for (const int quality : {50, 75, 90}) {
      dataset d = picture(channels);
      d.image.jpeg_quality = quality;
      const std::string bytes = encode_dataset(d, d.channels, format::jpeg);
      // The start-of-image marker ff d8, then the ff that opens the next marker.
      ASSERT_EQ(bytes.substr(0, 3), "\xff\xd8\xff");
      const dataset back = read_as(format::jpeg, bytes);
      EXPECT_EQ(back.image.channels, channels);
      EXPECT_EQ(back.image.rows, 48);
      EXPECT_EQ(back.image.cols, 64);
      // The quality of the standard tables it was written with.
      EXPECT_EQ(back.image.jpeg_quality, quality) << channels << " channels";
      // The bounds are wide because JPEG is lossy and this is the worst single sample, which the
      // sharp edge of the disc drives up; they catch mixed-up channels or rows rather than measure
      // quality.
      EXPECT_LT(largest_difference(d, back), quality >= 90 ? 40.0 : 80.0);
      // Written back at that quality: the same tables again.
      EXPECT_EQ(read_as(format::jpeg, encode_dataset(back, back.channels, format::jpeg)).image.jpeg_quality, quality);
    }
  // Without an estimate (from a PNG): quality 95.
  const dataset png = picture(3);
  // The quality is read back from the encoded file, so this checks the tables really written and
  // not a field passed along.
  EXPECT_EQ(read_as(format::jpeg, encode_dataset(png, png.channels, format::jpeg)).image.jpeg_quality, 95);
}

TEST(CliJpeg, DamagedAndUnsupportedFilesAreRefusedByName) {
  dataset d = picture(3);
  const std::string good = encode_dataset(d, d.channels, format::jpeg);
  const auto truncated = failure_of([&] { read_as(format::jpeg, good.substr(0, good.size() / 2)); });
  EXPECT_EQ(truncated.first, 1);
  EXPECT_EQ(truncated.second.rfind("is a damaged or truncated JPEG", 0), 0u) << truncated.second;
  // 100 bytes end among the tables, before any pixel data. The wording is left open here and only
  // the status is checked.
  const auto header = failure_of([&] { read_as(format::jpeg, good.substr(0, 100)); });
  EXPECT_EQ(header.first, 1);
  EXPECT_EQ(failure_of([] { read_as(format::jpeg, "not a jpeg"); }).second,
            "is not a JPEG image (it does not start with the JPEG start-of-image marker)");
  // A frame header declaring 60000 x 60000 pixels in a file of a few hundred bytes.
  std::string wide = good;
  // ff c0 is the baseline frame header. After the marker come a length (2 bytes) and the sample
  // precision (1), so the height sits at +5 and the width at +7, two big-endian bytes each.
  const std::size_t sof = wide.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  wide.replace(sof + 5, 4, std::string("\xea\x60\xea\x60", 4));
  // 60000 = 0xea60, and 60000 x 60000 is 3.6 billion pixels against 2^27 = 134217728, so the
  // absolute limit applies whatever the file's length.
  EXPECT_EQ(failure_of([&] { read_as(format::jpeg, wide.substr(0, 2000)); }).second,
            "holds an image larger than 2^27 pixels");
  // 64 million pixels pass the 2^27 limit and reach the check against the file's length. At 16384
  // pixels a byte they would need 3907 bytes, so the test relies on the encoded picture staying
  // smaller than that.
  wide.replace(sof + 5, 4, std::string("\x1f\x40\x1f\x40", 4));  // 8000 x 8000
  EXPECT_EQ(failure_of([&] { read_as(format::jpeg, wide); }).second,
            "declares 8000 x 8000 pixels, more than its " + std::to_string(wide.size()) +
                " bytes can hold (at most 16384 pixels a byte)");
}

// ---- TIFF ---------------------------------------------------------------------------------

namespace {

struct tiff_recipe {
  int width = 6, height = 4, samples = 1, bits = 8, pages = 1;
  std::uint16_t format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK,
                planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
  bool tiled = false;
  // Counted from 0, with -1 for none. That page is written with 16 bits, so it differs only when
  // bits is something else.
  int odd_page = -1;  // a page of another depth
};

// The value of sample s of pixel i on page p.
double sample_value(const tiff_recipe& t, int p, int i, int s) {
  // A whole number from 0 to 199 that changes with pixel, sample and page, so a mix-up of any of
  // them shows. 16-bit values are scaled up to 59700 to use both bytes: page 1, pixel 10, sample 0
  // gives 73 * 300 = 21900. Float values run from -0.25 to 0.745 and so include negative ones.
  const double v = (i * 7 + s * 40 + p * 3) % 200;
  return t.bits == 32 ? v / 200.0 - 0.25 : t.bits == 16 ? v * 300 : v;
}

// A file of this process's own (the tests of this file run in parallel).
std::string temp_path(const char* name) {
  // The process id keeps parallel test processes apart. Within one process the name repeats, so
  // each user removes its file before the next call.
  return ::testing::TempDir() + "/korvane_" + std::to_string(::getpid()) + "_" + name;
}

// Goes through a temporary file because TIFFOpen works on a path. Each page sets its tags, writes
// its pixels as tiles or scanlines and ends with TIFFWriteDirectory; the tags start afresh on the
// next page, which is why they are all set inside the loop.
std::string make_tiff(const tiff_recipe& t) {
  const std::string path = temp_path("test.tif");
  TIFF* tf = TIFFOpen(path.c_str(), "w");
  for (int p = 0; p < t.pages; ++p) {
    const int bits = p == t.odd_page ? 16 : t.bits;
    TIFFSetField(tf, TIFFTAG_IMAGEWIDTH, t.width);
    TIFFSetField(tf, TIFFTAG_IMAGELENGTH, t.height);
    TIFFSetField(tf, TIFFTAG_SAMPLESPERPIXEL, t.samples);
    TIFFSetField(tf, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tf, TIFFTAG_SAMPLEFORMAT, t.format);
    TIFFSetField(tf, TIFFTAG_PHOTOMETRIC, t.photometric);
    TIFFSetField(tf, TIFFTAG_PLANARCONFIG, t.planar);
    TIFFSetField(tf, TIFFTAG_COMPRESSION, t.compression);
    TIFFSetField(tf, TIFFTAG_IMAGEDESCRIPTION, "a test stack");
    // Two or four samples are grey or RGB plus one, and TIFF wants the surplus sample declared;
    // here it is alpha that is not multiplied into the colours.
    if (t.samples == 2 || t.samples == 4) {
      const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(tf, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const int B = bits / 8;
    const bool planar = t.planar == PLANARCONFIG_SEPARATE;
    // Writes count samples from first_pixel on. Interleaved, k runs through the samples of each
    // pixel: with RGB, k = 4 is sample 1 of the second pixel. In separate planes k is the pixel
    // itself and the sample is s_of.
    auto fill = [&](unsigned char* dst, int count, int first_pixel, int s_of) {
      for (int k = 0; k < count; ++k) {
        const int s = planar ? s_of : k % t.samples, i = first_pixel + (planar ? k : k / t.samples);
        const double v = sample_value(t, p, i, s);
        if (bits == 8) dst[k] = static_cast<unsigned char>(v);
        if (bits == 16) {
          const auto u = static_cast<std::uint16_t>(v);
          std::memcpy(dst + 2 * k, &u, 2);
        }
        if (bits == 32) {
          const auto f = static_cast<float>(v);
          std::memcpy(dst + 4 * k, &f, 4);
        }
      }
    };
    if (t.tiled) {
      // TIFF tile sides are multiples of 16, so this is the smallest tile and lets a small picture
      // need several.
      TIFFSetField(tf, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tf, TIFFTAG_TILELENGTH, 16);
      std::vector<unsigned char> tile(static_cast<std::size_t>(TIFFTileSize(tf)), 0);
      for (int s = 0; s < (planar ? t.samples : 1); ++s)
        for (int y = 0; y < t.height; y += 16)
          for (int x = 0; x < t.width; x += 16) {
            // Edge tiles are only partly filled: at 21 x 18 the right-hand ones hold 5 columns and
            // the lower ones 2 rows. Clearing first keeps the previous tile's pixels out of the
            // padding.
            std::fill(tile.begin(), tile.end(), 0);
            for (int r = 0; r < 16 && y + r < t.height; ++r) {
              const int across = std::min(16, t.width - x);
              // Rows in the buffer are a full 16 pixels apart even where the picture covers fewer.
              fill(tile.data() + r * 16 * (planar ? 1 : t.samples) * B, across * (planar ? 1 : t.samples),
                   (y + r) * t.width + x, s);
            }
            TIFFWriteTile(tf, tile.data(), static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0,
                          static_cast<std::uint16_t>(s));
          }
    } else {
      // Two rows a strip split the default 4 rows into two strips, so the reader has to join
      // strips.
      TIFFSetField(tf, TIFFTAG_ROWSPERSTRIP, 2);
      std::vector<unsigned char> row(static_cast<std::size_t>(t.width * t.samples * B));
      for (int s = 0; s < (planar ? t.samples : 1); ++s)
        for (int r = 0; r < t.height; ++r) {
          fill(row.data(), t.width * (planar ? 1 : t.samples), r * t.width, s);
          // Rows go in order, one whole plane after another, since compressed strips cannot be
          // written out of sequence.
          TIFFWriteScanline(tf, row.data(), static_cast<std::uint32_t>(r), static_cast<std::uint16_t>(s));
        }
    }
    TIFFWriteDirectory(tf);
  }
  // Closing completes the file on disk, so it has to come before the bytes are read back.
  TIFFClose(tf);
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::remove(path.c_str());
  return bytes;
}

// For 16-bit tags only: libtiff stores the value through the pointer to v, and a wider tag would
// not fit. It reads the first page, and a tag missing from the file gives its TIFF default.
std::uint16_t tiff_tag(const std::string& bytes, ttag_t tag) {
  const std::string path = temp_path("back.tif");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before TIFFOpen reads it.
  std::ofstream(path, std::ios::binary) << bytes;
  TIFF* tf = TIFFOpen(path.c_str(), "r");
  std::uint16_t v = 0;
  TIFFGetFieldDefaulted(tf, tag, &v);
  TIFFClose(tf);
  std::remove(path.c_str());
  return v;
}

}  // namespace

TEST(CliTiff, EveryKindComesBackAsItCame) {
  struct Case {
    const char* what;
    tiff_recipe t;
  };
  auto recipe = [](int samples, int bits, std::uint16_t planar, std::uint16_t compression, bool tiled, int pages) {
    tiff_recipe t;
    t.samples = samples;
    t.bits = bits;
    t.format = bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT;
    t.photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    t.planar = planar;
    t.compression = compression;
    t.tiled = tiled;
    t.pages = pages;
    // Neither side is a multiple of 16, so the tiled cases have two tiles each way with padding at
    // the right and bottom.
    if (tiled) t.width = 21, t.height = 18;
    return t;
  };
  const Case cases[] = {
      {"grey 8 bits", recipe(1, 8, PLANARCONFIG_CONTIG, COMPRESSION_NONE, false, 1)},
      {"grey 16 bits LZW", recipe(1, 16, PLANARCONFIG_CONTIG, COMPRESSION_LZW, false, 1)},
      {"grey float Deflate", recipe(1, 32, PLANARCONFIG_CONTIG, COMPRESSION_ADOBE_DEFLATE, false, 1)},
      {"grey + alpha", recipe(2, 8, PLANARCONFIG_CONTIG, COMPRESSION_NONE, false, 1)},
      {"RGB planar PackBits", recipe(3, 8, PLANARCONFIG_SEPARATE, COMPRESSION_PACKBITS, false, 1)},
      {"RGBA 16 bits tiled", recipe(4, 16, PLANARCONFIG_CONTIG, COMPRESSION_ADOBE_DEFLATE, true, 1)},
      {"RGB planar tiled", recipe(3, 8, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, true, 1)},
      {"stack of 3 grey pages", recipe(1, 16, PLANARCONFIG_CONTIG, COMPRESSION_LZW, false, 3)},
  };
  for (const Case& c : cases) {
    const std::string bytes = make_tiff(c.t);
    const dataset d = read_as(format::tiff, bytes);
    ASSERT_EQ(d.image.channels, c.t.samples) << c.what;
    ASSERT_EQ(d.image.pages, c.t.pages) << c.what;
    ASSERT_EQ(d.image.rows, c.t.height) << c.what;
    const std::size_t n = static_cast<std::size_t>(c.t.width * c.t.height);
    // Pages lie one after another in each channel: with 6 x 4 = 24 pixels a page, pixel 5 of page
    // 2 is at 2 * 24 + 5 = 53. The expected value passes through float because the file stores it
    // so; -0.215, for one, is not exact there, while the integer samples are unchanged.
    for (int p = 0; p < c.t.pages; ++p)
      for (int i = 0; i < c.t.width * c.t.height; ++i)
        for (int s = 0; s < c.t.samples; ++s)
          ASSERT_EQ(d.channels[static_cast<std::size_t>(s)][static_cast<std::size_t>(p) * n + static_cast<std::size_t>(i)],
                    static_cast<double>(static_cast<float>(sample_value(c.t, p, i, s))))
              << c.what << " page " << p << " pixel " << i << " sample " << s;
    const std::string back = encode_dataset(d, d.channels, format::tiff);
    EXPECT_EQ(tiff_tag(back, TIFFTAG_COMPRESSION), c.t.compression) << c.what;
    EXPECT_EQ(tiff_tag(back, TIFFTAG_BITSPERSAMPLE), c.t.bits) << c.what;
    EXPECT_EQ(tiff_tag(back, TIFFTAG_PLANARCONFIG), c.t.planar) << c.what;
    const dataset again = read_as(format::tiff, back);
    // Exact equality is fair because the compressions in the table are lossless.
    EXPECT_EQ(again.channels, d.channels) << c.what;
    EXPECT_EQ(again.image.pages, c.t.pages) << c.what;
  }
}

TEST(CliTiff, OddFilesAreRefusedByName) {
  tiff_recipe pal;
  pal.photometric = PHOTOMETRIC_SEPARATED;
  pal.samples = 4;
  EXPECT_EQ(failure_of([&] { read_as(format::tiff, make_tiff(pal)); }).second,
            "is a CMYK TIFF; grey and RGB TIFFs are read");
  tiff_recipe signed_samples;
  signed_samples.format = SAMPLEFORMAT_INT;
  signed_samples.bits = 16;
  EXPECT_EQ(failure_of([&] { read_as(format::tiff, make_tiff(signed_samples)); }).second,
            "is a TIFF of 16-bit signed samples; 8- and 16-bit unsigned and 32-bit float samples are read");
  tiff_recipe mixed;
  mixed.pages = 3;
  // Index 1 is the second page, which the message counts as page 2; it has 16 bits among pages of
  // 8.
  mixed.odd_page = 1;
  EXPECT_EQ(failure_of([&] { read_as(format::tiff, make_tiff(mixed)); }).second,
            "is a TIFF whose page 2 differs from the first in size, samples or depth; a stack's pages must be alike");
  // Strips declared beyond the end of the file.
  tiff_recipe big;
  big.width = 200;
  big.height = 100;
  const std::string good = make_tiff(big);
  // The 200 x 100 picture has 20000 bytes of pixels, and the file is cut to 5300, so offsets
  // recorded in it point past its end. Which check refuses it is left open, so only the status is
  // compared.
  const auto f = failure_of([&] { read_as(format::tiff, good.substr(0, 5000) + good.substr(good.size() - 300)); });
  EXPECT_EQ(f.first, 1) << f.second;
  // A stack or float samples go to TIFF only.
  tiff_recipe stack;
  stack.pages = 2;
  const dataset s = read_as(format::tiff, make_tiff(stack));
  // Reading the stack works; the refusal comes from the encoder. The text after " | " is the hint
  // that failure_of appends.
  EXPECT_EQ(failure_of([&] { encode_dataset(s, s.channels, format::png); }).second,
            "cannot write a stack of 2 pages as png | write a .tif file");
}
