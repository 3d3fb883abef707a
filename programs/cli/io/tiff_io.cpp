// TIFF images through libtiff, all in memory: grey (black or white is
// zero), grey + alpha, RGB and RGBA, of 8- or 16-bit unsigned integers or
// 32-bit floats, in strips or tiles, interleaved or planar, with any
// compression libtiff decodes; a file of several pages of one size and
// kind is a stack. Written back with the input's sample format, planar
// configuration, compression (where libtiff can encode it, else Deflate),
// predictor and the text tags people look for (description, software,
// artist, date, resolution). Palette, CMYK, YCbCr-coded, signed, 1-bit and
// other depths are refused by name.
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "../failure.hpp"
#include "dataset_io.hpp"

namespace kcli {

// What read_tiff keeps of a file beyond its samples, so that encode_tiff can write a like one. The
// defaults stand in for an image that did not come from a TIFF; a zero resolution or unit and an
// empty text mean the tag is not written.
struct tiff_extras {
  int pages = 1;
  std::uint16_t compression = COMPRESSION_NONE, predictor = 1, planar = PLANARCONFIG_CONTIG, format = 1;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  float x_resolution = 0, y_resolution = 0;
  std::uint16_t resolution_unit = 0;
  std::string description, software, artist, datetime;
};

namespace {

// Held as doubles, this many samples take 2 GiB.
constexpr std::size_t max_values = std::size_t{1} << 28;

// A memory file for libtiff: reading a view, or writing a growing string.
struct memory_file {
  // A non-null out selects writing and makes in irrelevant. The object has to outlive the TIFF
  // handle that points to it, since closing the handle may still write.
  std::string_view in;
  std::string* out = nullptr;
  std::size_t pos = 0;
};

// Serves both modes, because libtiff may read back parts of a file it is writing, for instance to
// link one directory to the next.
tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<memory_file*>(h);
  const std::size_t size = f->out ? f->out->size() : f->in.size();
  const char* data = f->out ? f->out->data() : f->in.data();
  // A seek may have gone past the end; returning here also keeps size - pos below from wrapping
  // round.
  if (f->pos >= size) return 0;
  const std::size_t k = std::min(static_cast<std::size_t>(n), size - f->pos);
  std::memcpy(buf, data + f->pos, k);
  f->pos += k;
  return static_cast<tmsize_t>(k);
}
tmsize_t mem_write(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<memory_file*>(h);
  if (!f->out) return 0;
  const std::size_t k = static_cast<std::size_t>(n);
  // Writing after a seek past the end fills the gap with zero bytes. The data pointer is taken
  // after the resize, which may move the buffer.
  if (f->pos + k > f->out->size()) f->out->resize(f->pos + k);
  std::memcpy(f->out->data() + f->pos, buf, k);
  f->pos += k;
  return n;
}
// toff_t is unsigned, so a step backwards arrives as a huge number, and the unsigned sum wraps
// round to the right position. The new position is not held to the size; mem_read and mem_write
// deal with one past the end.
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<memory_file*>(h);
  const std::size_t size = f->out ? f->out->size() : f->in.size();
  std::size_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? size : 0;
  f->pos = base + static_cast<std::size_t>(off);
  return f->pos;
}
// Nothing to release: the bytes belong to whoever set up the memory_file.
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) {
  auto* f = static_cast<memory_file*>(h);
  return f->out ? f->out->size() : f->in.size();
}
// Returning 0 says that mapping is not available, so libtiff reads through mem_read.
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

// libtiff's messages go to the thread's last message instead of the terminal.
thread_local std::string last_error;
// The handlers are set for the whole process, but the text is kept per thread, so one thread's
// failure does not show up in another's message. Text beyond 511 characters is cut.
void on_error(const char*, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  last_error = text;
}
void on_warning(const char*, const char*, va_list) {}

struct tiff_closer {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using tiff_ptr = std::unique_ptr<TIFF, tiff_closer>;

// The fields that pages of a stack must share. The defaulted comparison covers every field, so a
// page that differs only in photometric or planar layout is refused as well.
struct page_kind {
  std::uint32_t width = 0, height = 0;
  std::uint16_t samples = 1, bits = 8, format = SAMPLEFORMAT_UINT, photometric = 0, planar = PLANARCONFIG_CONTIG;
  bool operator==(const page_kind&) const = default;
};

// page counts from 0, and the first gets no mention: 0 gives an empty string, 1 gives (page 2).
std::string page_words(int page) { return page > 0 ? " (page " + std::to_string(page + 1) + ")" : std::string(); }

// Reads the directory libtiff is currently on; page only serves the messages. What it returns has
// 1 to 4 samples, a known depth and at least one pixel, and the code after it relies on that.
page_kind kind_of(TIFF* t, int page) {
  page_kind k;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &k.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &k.height);
  // The defaulted calls supply the standard value when a tag is absent. Photometric is fetched
  // without one, so its absence is an error.
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &k.samples);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &k.bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &k.format);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &k.planar);
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &k.photometric))
    throw bad_data("is a TIFF without a photometric interpretation" + page_words(page));
  const std::string where = page_words(page);
  switch (k.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      if (k.samples != 1 && k.samples != 2)
        throw bad_data("is a grey TIFF of " + std::to_string(k.samples) + " samples a pixel" + where +
                       "; grey and grey + alpha are read");
      break;
    case PHOTOMETRIC_RGB:
      if (k.samples != 3 && k.samples != 4)
        throw bad_data("is an RGB TIFF of " + std::to_string(k.samples) + " samples a pixel" + where +
                       "; RGB and RGBA are read");
      break;
    case PHOTOMETRIC_PALETTE: throw bad_data("is a palette TIFF" + where + "; grey and RGB TIFFs are read");
    case PHOTOMETRIC_SEPARATED: throw bad_data("is a CMYK TIFF" + where + "; grey and RGB TIFFs are read");
    case PHOTOMETRIC_YCBCR: throw bad_data("is a YCbCr TIFF" + where + "; grey and RGB TIFFs are read");
    default:
      throw bad_data("is a TIFF of photometric interpretation " + std::to_string(k.photometric) + where +
                     "; grey and RGB TIFFs are read");
  }
  // Format and depth are checked as a pair: 16-bit floats and 32-bit integers are both refused.
  const bool integer = k.format == SAMPLEFORMAT_UINT && (k.bits == 8 || k.bits == 16);
  const bool real = k.format == SAMPLEFORMAT_IEEEFP && k.bits == 32;
  if (!integer && !real) {
    const char* f = k.format == SAMPLEFORMAT_INT ? "signed" : k.format == SAMPLEFORMAT_IEEEFP ? "float" : "unsigned";
    throw bad_data("is a TIFF of " + std::to_string(k.bits) + "-bit " + f + " samples" + where +
                   "; 8- and 16-bit unsigned and 32-bit float samples are read");
  }
  // read_tiff divides by the width later, so a zero must not get that far.
  if (k.width == 0 || k.height == 0) throw bad_data("holds an image of no pixels" + where);
  return k;
}

// The samples of one page as doubles, channel by channel (planar).
void read_page(TIFF* t, const page_kind& k, std::size_t file_size, std::vector<std::vector<double>>& planes,
               std::size_t offset) {
  const std::size_t W = k.width, H = k.height, S = k.samples, B = k.bits / 8;
  // Spreads a run of decoded samples over the planes, starting at the given row and column. In
  // contiguous data the samples of a pixel lie together: with 3 samples, i = 7 is channel 1 of the
  // pixel 2 to the right of col. In separate data the whole run belongs to sample_of.
  auto put = [&](const unsigned char* src, std::size_t count, std::size_t row, std::size_t col, std::size_t sample_of,
                 bool contig) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t s = contig ? i % S : sample_of;
      const std::size_t x = col + (contig ? i / S : i);
      // Tiles at the right edge are full width, so their padding falls outside the image and is
      // dropped. Without this it would land in the next row.
      if (x >= W) continue;
      double v = 0;
      if (k.bits == 8) {
        v = src[i];
      } else if (k.bits == 16) {
        std::uint16_t u;
        // libtiff has already put the samples in the host's byte order; the copy avoids a
        // misaligned read.
        std::memcpy(&u, src + 2 * i, 2);
        v = u;
      } else {
        float f;
        std::memcpy(&f, src + 4 * i, 4);
        v = f;
      }
      planes[s][offset + row * W + x] = v;
    }
  };
  // With one sample a pixel both layouts are the same, so that case takes the contiguous path.
  const bool contig = k.planar == PLANARCONFIG_CONTIG || S == 1;
  if (TIFFIsTiled(t)) {
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
    const tmsize_t ts = TIFFTileSize(t);
    // Checked before the buffer is allocated, and a zero tile side would keep the loops below from
    // advancing.
    if (tw == 0 || th == 0 || ts <= 0 || static_cast<std::size_t>(ts) > std::size_t{1} << 28)
      throw bad_data("has broken TIFF tiles");
    std::vector<unsigned char> tile(static_cast<std::size_t>(ts));
    // Bytes from one pixel to the next within a tile row; separate planes hold one sample there.
    const std::size_t per_pixel = contig ? S * B : B;
    for (std::size_t s = 0; s < (contig ? 1 : S); ++s)
      for (std::uint32_t y = 0; y < H; y += th)
        for (std::uint32_t x = 0; x < W; x += tw) {
          if (TIFFReadTile(t, tile.data(), x, y, 0, static_cast<std::uint16_t>(s)) < 0)
            throw bad_data("has a TIFF tile it cannot read (" + last_error + ")");
          // Rows of the bottom tiles that lie below the image are skipped: at height 100 with
          // tiles of 64, the second row of tiles gives 36 rows.
          for (std::uint32_t r = 0; r < th && y + r < H; ++r)
            put(tile.data() + r * tw * per_pixel, contig ? tw * S : tw, y + r, x, s, contig);
        }
    return;
  }
  const tmsize_t line = TIFFScanlineSize(t);
  if (line <= 0) throw bad_data("has broken TIFF strips");
  // The strips the file declares must lie within it.
  std::uint64_t* offsets = nullptr;
  std::uint64_t* counts = nullptr;
  // The count is compared with what is left after the offset, because offset + count could
  // overflow. In a file of 1000 bytes, a strip of 200 at byte 900 fails, as 200 > 100.
  if (TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets) && TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts))
    for (std::uint32_t i = 0; i < TIFFNumberOfStrips(t); ++i)
      if (offsets[i] > file_size || counts[i] > file_size - offsets[i])
        throw bad_data("ends inside its TIFF strip " + std::to_string(i + 1) + " (" + std::to_string(counts[i]) +
                       " bytes declared at byte " + std::to_string(offsets[i]) + " of " + std::to_string(file_size) + ")");
  std::vector<unsigned char> buf(static_cast<std::size_t>(line));
  // Rows are read in ascending order within a sample, as compressed strips need to be decoded from
  // their start. Contiguous data takes one pass, separate planes one pass each.
  for (std::size_t s = 0; s < (contig ? 1 : S); ++s)
    for (std::uint32_t r = 0; r < H; ++r) {
      if (TIFFReadScanline(t, buf.data(), r, static_cast<std::uint16_t>(s)) < 0)
        throw bad_data("has a TIFF row it cannot read (row " + std::to_string(r + 1) + ": " + last_error + ")");
      put(buf.data(), contig ? W * S : W, r, 0, s, contig);
    }
}

// The pointer libtiff hands out is its own, so the text is copied. An absent tag gives an empty
// string.
std::string text_tag(TIFF* t, ttag_t tag) {
  char* v = nullptr;
  return TIFFGetField(t, tag, &v) && v ? std::string(v) : std::string();
}

}  // namespace

// Walks the pages once to count and compare them, checks the declared size, and then goes back for
// the tags and the samples. The planes are allocated after those checks, so a small file cannot
// ask for a huge buffer by its header alone.
void read_tiff(std::string_view bytes, dataset& d) {
  TIFFSetErrorHandler(on_error);
  TIFFSetWarningHandler(on_warning);
  last_error.clear();
  memory_file mf{bytes, nullptr, 0};
  // mf is declared before t and so destroyed after it, which keeps the callbacks' pointer valid
  // while the handle closes.
  tiff_ptr t(TIFFClientOpen("in", "rm", &mf, mem_read, mem_write, mem_seek, mem_close, mem_size, mem_map, mem_unmap));
  if (!t) throw bad_data("is not a TIFF image it can read (" + (last_error.empty() ? "no TIFF header" : last_error) + ")");
  const page_kind first = kind_of(t.get(), 0);
  int pages = 1;
  // Moves to the next directory and makes it current; the count so far is also the 0-based number
  // of that page.
  while (TIFFReadDirectory(t.get())) {
    if (!(kind_of(t.get(), pages) == first))
      throw bad_data("is a TIFF whose page " + std::to_string(pages + 1) +
                     " differs from the first in size, samples or depth; a stack's pages must be alike");
    ++pages;
    if (pages > 65536) throw bad_data("is a TIFF of more than 65536 pages");
  }
  const std::size_t n = std::size_t{first.width} * first.height;
  // Dividing the limit step by step avoids a product that could overflow. For 20000 x 20000 RGB on
  // one page the right side is 4473, so a height of 20000 is refused.
  if (first.height > max_values / first.width / first.samples / static_cast<std::size_t>(pages))
    throw bad_data("holds more than 2^28 samples");
  // Compressed or not, a sample takes some room in the file; a declared size
  // far beyond it (deflate's 1032 times) is refused before the allocation.
  const std::size_t declared = n * first.samples * (first.bits / 8) * static_cast<std::size_t>(pages);
  // 10000 x 10000 pixels of 8-bit grey declare 100000000 bytes; divided by 1032 that is 96899, so
  // a file smaller than that is refused.
  if (declared / 1032 > bytes.size())
    throw bad_data("declares " + std::to_string(first.width) + " x " + std::to_string(first.height) + " pixels" +
                   (pages > 1 ? " on " + std::to_string(pages) + " pages" : std::string()) + ", more than its " +
                   std::to_string(bytes.size()) + " bytes can hold");
  auto ex = std::make_shared<tiff_extras>();
  // The count left libtiff on the last page. The tags kept are those of the first, and encode_tiff
  // repeats them on every page it writes.
  TIFFSetDirectory(t.get(), 0);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_COMPRESSION, &ex->compression);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_PREDICTOR, &ex->predictor);
  ex->planar = first.planar;
  ex->format = first.format;
  ex->photometric = first.photometric;
  ex->pages = pages;
  TIFFGetField(t.get(), TIFFTAG_XRESOLUTION, &ex->x_resolution);
  TIFFGetField(t.get(), TIFFTAG_YRESOLUTION, &ex->y_resolution);
  TIFFGetField(t.get(), TIFFTAG_RESOLUTIONUNIT, &ex->resolution_unit);
  ex->description = text_tag(t.get(), TIFFTAG_IMAGEDESCRIPTION);
  ex->software = text_tag(t.get(), TIFFTAG_SOFTWARE);
  ex->artist = text_tag(t.get(), TIFFTAG_ARTIST);
  ex->datetime = text_tag(t.get(), TIFFTAG_DATETIME);
  // One plane per channel, with the pages one after another inside it: page p starts at n * p.
  std::vector<std::vector<double>> planes(first.samples, std::vector<double>(n * static_cast<std::size_t>(pages)));
  for (int p = 0; p < pages; ++p) {
    TIFFSetDirectory(t.get(), static_cast<tdir_t>(p));
    read_page(t.get(), first, bytes.size(), planes, n * static_cast<std::size_t>(p));
  }
  const bool white = first.photometric == PHOTOMETRIC_MINISWHITE;
  image_layout& im = d.image;
  im.rows = static_cast<int>(first.height);
  im.cols = static_cast<int>(first.width);
  im.pages = pages;
  im.channels = first.samples;
  im.bit_depth = first.bits;
  im.maxval = first.bits == 8 ? 255 : first.bits == 16 ? 65535 : 0;  // 0: float, no range
  if (first.bits == 32) {
    // A float image lies where its values lie: the clamp is to that range.
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& pl : planes)
      for (const double v : pl)
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    // Without a single finite value lo and hi are still infinite, and the range becomes 0 to 0.
    im.float_low = std::isfinite(lo) ? lo : 0.0;
    im.float_high = std::isfinite(hi) ? hi : 0.0;
  }
  // Flips integer samples so that larger means lighter: an 8-bit 10 becomes 245. Only plane 0 is
  // turned, since a second one is alpha. Floats stay as stored, and encode_tiff leaves them alone
  // too.
  if (white && first.bits != 32)
    for (double& v : planes[0]) v = im.maxval - v;
  im.tiff = ex;
  // planes is empty in effect from here on, so the range and the flip have to come before.
  d.channels = std::move(planes);
  static const char* const names[4][4] = {{""}, {"grey", "alpha"}, {"red", "green", "blue"},
                                          {"red", "green", "blue", "alpha"}};
  d.channel_names.clear();
  // kind_of lets 1 to 4 samples through, which keeps the index inside the table.
  for (int c = 0; c < im.channels; ++c) d.channel_names.push_back(im.channels == 1 ? "" : names[im.channels - 1][c]);
}

// The reverse of read_tiff: takes planes laid out as it leaves them, pages in sequence, and
// returns the bytes of a whole file. Layout choices come from im.tiff when there is one, otherwise
// from the defaults.
std::string encode_tiff(const image_layout& im, const std::vector<std::vector<double>>& channels) {
  TIFFSetErrorHandler(on_error);
  TIFFSetWarningHandler(on_warning);
  last_error.clear();
  const tiff_extras defaults;
  const tiff_extras& ex = im.tiff ? *im.tiff : defaults;
  const std::size_t S = channels.size(), W = static_cast<std::size_t>(im.cols), H = static_cast<std::size_t>(im.rows);
  const int pages = std::max(im.pages, 1);
  // A depth from another format is rounded up to 8 or 16, so 32-bit floats are written only for an
  // image that came from a TIFF.
  const int bits = im.tiff ? im.bit_depth : (im.bit_depth > 8 ? 16 : 8);
  // Used for integer samples. An image from another format with a maxval of 1023 and a depth of 10
  // is written with 16 bits and scaled by 65535 / 1023, about 64.06.
  const int maxval = bits == 8 ? 255 : 65535;
  // From another format the values are in its units (0 .. maxval).
  const double scale = im.tiff || im.maxval <= 0 ? 1.0 : static_cast<double>(maxval) / im.maxval;
  std::uint16_t compression = ex.compression;
  // JPEG input is written as Deflate even where the codec is present; Deflate keeps the samples
  // exactly, which JPEG does not.
  if (!TIFFIsCODECConfigured(compression) || compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG)
    compression = COMPRESSION_ADOBE_DEFLATE;
  std::string out;
  memory_file mf{{}, &out, 0};
  tiff_ptr t(TIFFClientOpen("out", "w", &mf, mem_read, mem_write, mem_seek, mem_close, mem_size, mem_map, mem_unmap));
  if (!t) throw bad_data("cannot write the TIFF image (" + last_error + ")");
  // The layout decides the row buffer: one sample a pixel when planar, S of them when not.
  const bool planar = ex.planar == PLANARCONFIG_SEPARATE && S > 1;
  const std::size_t per_row = planar ? W : W * S;
  std::vector<unsigned char> row(per_row * static_cast<std::size_t>(bits / 8));
  const bool white = ex.photometric == PHOTOMETRIC_MINISWHITE && S <= 2;
  for (int p = 0; p < pages; ++p) {
    TIFF* tp = t.get();
    // Every tag is set again for each page, because TIFFWriteDirectory starts the next one with an
    // empty directory.
    TIFFSetField(tp, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(W));
    TIFFSetField(tp, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(H));
    TIFFSetField(tp, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(S));
    TIFFSetField(tp, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits));
    TIFFSetField(tp, TIFFTAG_SAMPLEFORMAT, static_cast<std::uint16_t>(bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    TIFFSetField(tp, TIFFTAG_PHOTOMETRIC,
                 static_cast<std::uint16_t>(S >= 3 ? PHOTOMETRIC_RGB : white ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tp, TIFFTAG_PLANARCONFIG, static_cast<std::uint16_t>(planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG));
    // Photometric accounts for one grey or three colour samples; the one left over has to be
    // declared as alpha.
    if (S == 2 || S == 4) {
      const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(tp, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // Has to come before the predictor: that tag belongs to the codec, and libtiff does not know
    // it until the codec is chosen.
    TIFFSetField(tp, TIFFTAG_COMPRESSION, compression);
    // Predictor 3 works on floating-point samples only, so integer data gets 2, horizontal
    // differencing, instead.
    if (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE)
      TIFFSetField(tp, TIFFTAG_PREDICTOR, ex.predictor == 3 && bits != 32 ? std::uint16_t{2} : ex.predictor);
    // Passing 0 lets libtiff choose; it works from the row size, so the dimensions, depth and
    // layout are set first.
    TIFFSetField(tp, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tp, 0));
    if (ex.x_resolution > 0) TIFFSetField(tp, TIFFTAG_XRESOLUTION, ex.x_resolution);
    if (ex.y_resolution > 0) TIFFSetField(tp, TIFFTAG_YRESOLUTION, ex.y_resolution);
    if (ex.resolution_unit) TIFFSetField(tp, TIFFTAG_RESOLUTIONUNIT, ex.resolution_unit);
    if (!ex.description.empty()) TIFFSetField(tp, TIFFTAG_IMAGEDESCRIPTION, ex.description.c_str());
    if (!ex.software.empty()) TIFFSetField(tp, TIFFTAG_SOFTWARE, ex.software.c_str());
    if (!ex.artist.empty()) TIFFSetField(tp, TIFFTAG_ARTIST, ex.artist.c_str());
    if (!ex.datetime.empty()) TIFFSetField(tp, TIFFTAG_DATETIME, ex.datetime.c_str());
    if (pages > 1) {
      TIFFSetField(tp, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tp, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(pages));
    }
    const std::size_t base = static_cast<std::size_t>(p) * W * H;
    // A planar page writes all rows of one channel before the next, as its strips are stored.
    for (std::size_t s = 0; s < (planar ? S : 1); ++s)
      for (std::size_t r = 0; r < H; ++r) {
        for (std::size_t i = 0; i < per_row; ++i) {
          // The inverse of the mapping in read_page: position i in the row back to a channel and a
          // pixel.
          const std::size_t ch = planar ? s : i % S, x = planar ? i : i / S;
          const std::size_t at = base + r * W + x;
          // A channel shorter than the layout is filled up with 0 instead of being read past its
          // end.
          double v = at < channels[ch].size() ? channels[ch][at] * scale : 0.0;
          // Floats are neither clamped nor rounded, and NaN passes through. The scale is 1 here.
          if (bits == 32) {
            const float f = static_cast<float>(v);
            std::memcpy(row.data() + 4 * i, &f, 4);
            continue;
          }
          // Undoes the flip in read_tiff, so 245 goes back to 10; alpha is left as it is.
          if (white && ch == 0) v = maxval - v;
          // Written as !(v > 0) so that NaN becomes 0 too and never reaches lround. With 8 bits,
          // -3 gives 0, 300 gives 255 and 127.5 gives 128.
          const unsigned u = !(v > 0) ? 0u : v >= maxval ? static_cast<unsigned>(maxval) : static_cast<unsigned>(std::lround(v));
          if (bits == 8) {
            row[i] = static_cast<unsigned char>(u);
          } else {
            const std::uint16_t w16 = static_cast<std::uint16_t>(u);
            std::memcpy(row.data() + 2 * i, &w16, 2);
          }
        }
        if (TIFFWriteScanline(tp, row.data(), static_cast<std::uint32_t>(r), static_cast<std::uint16_t>(s)) < 0)
          throw bad_data("cannot write the TIFF image (" + last_error + ")");
      }
    // Completes this page; the next pass of the loop fills a new one.
    if (!TIFFWriteDirectory(tp)) throw bad_data("cannot write the TIFF image (" + last_error + ")");
  }
  // Closing flushes what libtiff still holds into out, so it must happen before out is returned.
  t.reset();
  return out;
}

}  // namespace kcli
