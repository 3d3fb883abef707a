// Grey images: PNG of 1 to 16 bits through libpng, and PGM (P5 binary, P2
// text), all in memory. Pixels are held in their own units (0 .. maxval);
// written pixels are rounded and clamped to that range.
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <string>

#include "../failure.hpp"
#include "dataset_io.hpp"
#include "numbers.hpp"

namespace kcli {

namespace {

// About 134 million pixels, which take 1 GiB as doubles. The message in check_size() names this
// limit, so change both together.
constexpr std::size_t max_pixels = std::size_t{1} << 27;

// libpng reports errors by longjmp: every object with a destructor lives in
// the caller of the function that calls setjmp, so a jump skips none.
struct png_job {
  const unsigned char* data = nullptr;  // reading
  std::size_t size = 0, pos = 0;
  std::string* out = nullptr;           // writing
  char message[256] = {0};
  std::jmp_buf jump;
};

void png_fail(png_structp p, png_const_charp text) {
  auto* job = static_cast<png_job*>(png_get_error_ptr(p));
  // Copied before the jump, cut to 255 characters if longer, so that the caller can put it in an
  // exception after libpng's structures are destroyed.
  std::snprintf(job->message, sizeof job->message, "%s", text ? text : "broken PNG data");
  // libpng requires that an error handler does not return.
  std::longjmp(job->jump, 1);
}

// Warnings are dropped; without this handler libpng would print them to standard error.
void png_warn(png_structp, png_const_charp) {}

void png_read_bytes(png_structp p, png_bytep out, png_size_t n) {
  auto* job = static_cast<png_job*>(png_get_io_ptr(p));
  // pos never exceeds size, so the subtraction cannot wrap. png_error() does not return, so the
  // copy runs only when all n bytes are there.
  if (n > job->size - job->pos) png_error(p, "the file ends before the image does");
  std::memcpy(out, job->data + job->pos, n);
  job->pos += n;
}

void png_write_bytes(png_structp p, png_bytep in, png_size_t n) {
  static_cast<png_job*>(png_get_io_ptr(p))->out->append(reinterpret_cast<const char*>(in), n);
}

void png_flush(png_structp) {}

struct png_header {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, color_type = 0;
  std::size_t rowbytes = 0;
};

// Reads the header, or the header and the pixels when pixels is given
// (png_read_image needs the row pointers of a buffer already sized).
bool png_decode(png_job* job, png_header* h, unsigned char* pixels, png_bytep* rows) {
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, png_fail, png_warn);
  if (!p) return false;
  png_infop info = png_create_info_struct(p);
  if (!info) {
    png_destroy_read_struct(&p, nullptr, nullptr);
    return false;
  }
  // setjmp gives 0 at first and 1 when png_fail() jumps back. p and info are set before it and not
  // changed between it and a jump, so their values are still defined here for the cleanup.
  if (setjmp(job->jump)) {
    png_destroy_read_struct(&p, &info, nullptr);
    return false;
  }
  png_set_read_fn(p, job, png_read_bytes);
  // Limits each side to 65536 pixels, so a larger image fails in png_read_info(). The product can
  // still be far above max_pixels, which check_size() covers.
  png_set_user_limits(p, 1u << 16, 1u << 16);
  png_read_info(p, info);
  h->width = png_get_image_width(p, info);
  h->height = png_get_image_height(p, info);
  h->bit_depth = png_get_bit_depth(p, info);
  h->color_type = png_get_color_type(p, info);
  if (pixels && h->color_type == PNG_COLOR_TYPE_GRAY) {
    // Scales small depths to the full byte range: in a 1-bit image, 1 becomes 255. After this each
    // sample takes one or two bytes, as read_png() assumes when it sizes the buffer.
    if (h->bit_depth < 8) png_set_expand_gray_1_2_4_to_8(p);
    // Lets png_read_image() run all passes of an interlaced image.
    png_set_interlace_handling(p);
    png_read_update_info(p, info);
    // Asked after png_read_update_info(), so it counts the expanded samples and agrees with the
    // row size of the caller's buffer.
    const std::size_t rb = png_get_rowbytes(p, info);
    for (png_uint_32 r = 0; r < h->height; ++r) rows[r] = pixels + r * rb;
    png_read_image(p, rows);
    // Reads on to the end of the file, so data broken after the last pixel also fails the decode.
    png_read_end(p, nullptr);
  }
  png_destroy_read_struct(&p, &info, nullptr);
  return true;
}

bool png_encode(png_job* job, const image_layout* im, png_bytep* rows) {
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, png_fail, png_warn);
  if (!p) return false;
  png_infop info = png_create_info_struct(p);
  if (!info) {
    png_destroy_write_struct(&p, nullptr);
    return false;
  }
  // Works as in png_decode(): an error in any call below lands here, and out may then hold part of
  // a file that the caller discards by throwing.
  if (setjmp(job->jump)) {
    png_destroy_write_struct(&p, &info);
    return false;
  }
  png_set_write_fn(p, job, png_write_bytes, png_flush);
  png_set_IHDR(p, info, static_cast<png_uint_32>(im->cols), static_cast<png_uint_32>(im->rows), im->bit_depth,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  png_write_image(p, rows);
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return true;
}

unsigned pixel_value(double v, int maxval) {
  if (!(v > 0)) return 0;   // NaN too
  // Clamping comes before rounding, since lround() has no defined result for infinity or values
  // outside long. Within the range, halves round up: 2.5 gives 3.
  if (v >= maxval) return static_cast<unsigned>(maxval);
  return static_cast<unsigned>(std::lround(v));
}

void check_size(std::size_t rows, std::size_t cols) {
  if (rows == 0 || cols == 0) throw bad_data("holds an image of no pixels");
  // Divides instead of multiplying, so huge sizes cannot overflow; the line above rules out
  // division by zero. With 4096 columns the limit is 32768 rows.
  if (rows > max_pixels / cols) throw bad_data("holds an image larger than 2^27 pixels");
}

}  // namespace

void read_png(std::string_view bytes, dataset& d) {
  png_job job;
  job.data = reinterpret_cast<const unsigned char*>(bytes.data());
  job.size = bytes.size();
  png_header h;
  // The first pass reads only the header, so colour, alpha and size are refused before any pixel
  // memory is allocated.
  if (!png_decode(&job, &h, nullptr, nullptr))
    throw bad_data(std::string("is not a PNG image it can read (") + job.message + ")");
  if (h.color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
    throw bad_data("is a grey image with an alpha channel", "save it without transparency");
  if (h.color_type != PNG_COLOR_TYPE_GRAY)
    throw bad_data("is a colour image; only grey images are read",
                   "convert it to grey first (e.g. convert IN.png -colorspace Gray OUT.png)");
  check_size(h.height, h.width);
  const std::size_t depth = h.bit_depth == 16 ? 2 : 1;
  // Must match the decoder's row size: 3 pixels of 16 bits take 6 bytes.
  const std::size_t rb = h.width * depth;
  std::vector<unsigned char> pixels(rb * h.height);
  std::vector<png_bytep> rows(h.height);
  // The first pass moved the cursor past the header, and the second starts a new decoder that
  // expects the signature.
  job.pos = 0;
  if (!png_decode(&job, &h, pixels.data(), rows.data()))
    throw bad_data(std::string("is not a PNG image it can read (") + job.message + ")");
  d.image.rows = static_cast<int>(h.height);
  d.image.cols = static_cast<int>(h.width);
  // Images of 1, 2 or 4 bits count as 8-bit from here on, because the decoder has expanded them.
  d.image.bit_depth = depth == 2 ? 16 : 8;
  d.image.maxval = depth == 2 ? 65535 : 255;
  std::vector<double> grid(static_cast<std::size_t>(h.width) * h.height);
  // 16-bit samples come high byte first: 0x12 0x34 gives 18 * 256 + 52 = 4660.
  for (std::size_t i = 0; i < grid.size(); ++i)
    grid[i] = depth == 2 ? pixels[2 * i] * 256.0 + pixels[2 * i + 1] : pixels[i];
  d.channels.assign(1, std::move(grid));
  d.channel_names.assign(1, "");
}

std::string encode_png(const image_layout& im, const std::vector<double>& grid) {
  const std::size_t depth = im.bit_depth == 16 ? 2 : 1;
  const std::size_t rb = static_cast<std::size_t>(im.cols) * depth;
  // The clamp limit follows from the bit depth, not from im.maxval.
  const int maxval = depth == 2 ? 65535 : 255;
  std::vector<unsigned char> pixels(rb * static_cast<std::size_t>(im.rows));
  // Bounded by both sizes, so a grid that is too long cannot write past the buffer, and one that
  // is too short leaves the remaining pixels at 0.
  for (std::size_t i = 0; i < grid.size() && i * depth < pixels.size(); ++i) {
    const unsigned v = pixel_value(grid[i], maxval);
    if (depth == 2) {
      pixels[2 * i] = static_cast<unsigned char>(v >> 8);
      pixels[2 * i + 1] = static_cast<unsigned char>(v & 0xff);
    } else {
      pixels[i] = static_cast<unsigned char>(v);
    }
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(im.rows));
  // The row pointers point into pixels, which must not be resized until the encoder is done.
  for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = pixels.data() + r * rb;
  std::string out;
  png_job job;
  job.out = &out;
  image_layout layout = im;
  // The depth in the PNG header has to agree with the bytes packed above, so any depth other than
  // 16 is written as 8.
  layout.bit_depth = depth == 2 ? 16 : 8;
  if (!png_encode(&job, &layout, rows.data()))
    throw bad_data(std::string("cannot write the PNG image (") + job.message + ")");
  return out;
}

// ---------------------------------------------------------------------------
// PGM
// ---------------------------------------------------------------------------

namespace {

// Walks the header, and for P2 the pixels as well, with one shared position.
struct pgm_cursor {
  std::string_view b;
  std::size_t pos = 0;

  void skip_space_and_comments() {
    while (pos < b.size()) {
      // A comment runs up to its newline, which the next turn skips as whitespace.
      if (b[pos] == '#') {
        while (pos < b.size() && b[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(b[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
  }
  // A header number (digits only), or nothing.
  std::optional<unsigned long> number() {
    // When no digit follows, pos stays at the offending character, which lets read_pgm() tell the
    // end of the file from a bad token.
    skip_space_and_comments();
    const std::size_t start = pos;
    unsigned long v = 0;
    while (pos < b.size() && b[pos] >= '0' && b[pos] <= '9' && pos - start < 10)
      v = v * 10 + static_cast<unsigned long>(b[pos++] - '0');
    if (pos == start) return std::nullopt;
    return v;
  }
};

}  // namespace

void read_pgm(std::string_view b, dataset& d) {
  if (b.size() < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '2'))
    throw bad_data("is not a grey PGM image (P2 or P5)");
  const bool binary = b[1] == '5';
  // Starts after the two characters of the signature.
  pgm_cursor c{b, 2};
  // The declarations are evaluated from left to right, which matches the order of the header:
  // width, height, maximum.
  const auto w = c.number(), h = c.number(), maxval = c.number();
  if (!w || !h || !maxval) throw bad_data("has a broken PGM header");
  if (*maxval < 1 || *maxval > 65535) throw bad_data("has a PGM maximum outside 1..65535");
  // Must come before the product below: it keeps n within 2^27, and so both sides within int.
  check_size(*h, *w);
  const std::size_t n = *w * *h;
  std::vector<double> grid(n);
  if (binary) {
    // Exactly one whitespace byte separates the header from binary pixels. Skipping more would
    // swallow pixels, since a value of 10 is itself a newline byte.
    if (c.pos >= b.size() || !std::isspace(static_cast<unsigned char>(b[c.pos])))
      throw bad_data("has a broken PGM header");
    ++c.pos;
    const std::size_t depth = *maxval > 255 ? 2 : 1;
    // pos is within b here, so the difference cannot wrap. The message counts whole pixels: 9
    // bytes left at two bytes each are 4.
    if (b.size() - c.pos < n * depth)
      throw bad_data("ends after " + std::to_string((b.size() - c.pos) / depth) + " of its " + std::to_string(n) +
                     " pixels");
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + c.pos);
    for (std::size_t i = 0; i < n; ++i) {
      // Two-byte pixels come high byte first: 0x01 0x2C gives 256 + 44 = 300.
      const unsigned v = depth == 2 ? p[2 * i] * 256u + p[2 * i + 1] : p[i];
      if (v > *maxval)
        throw bad_data("pixel " + std::to_string(i + 1) + " is " + std::to_string(v) + ", above the maximum " +
                       std::to_string(*maxval));
      grid[i] = v;
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = c.number();
      if (!v) {
        c.skip_space_and_comments();
        if (c.pos >= b.size())
          throw bad_data("ends after " + std::to_string(i) + " of its " + std::to_string(n) + " pixels");
        // If no blank follows the token, the length is larger than what is left and substr() stops
        // at the end of the data.
        throw bad_data("pixel " + std::to_string(i + 1) + ": " +
                       quote_token(b.substr(c.pos, b.find_first_of(" \t\r\n", c.pos) - c.pos)) +
                       " is not a whole number");
      }
      if (*v > *maxval)
        throw bad_data("pixel " + std::to_string(i + 1) + " is " + std::to_string(*v) + ", above the maximum " +
                       std::to_string(*maxval));
      grid[i] = static_cast<double>(*v);
    }
  }
  d.image.rows = static_cast<int>(*h);
  d.image.cols = static_cast<int>(*w);
  d.image.maxval = static_cast<int>(*maxval);
  // The depth is derived, for writing the image as PNG: a maximum of 255 gives 8 bits, 256 gives
  // 16.
  d.image.bit_depth = *maxval > 255 ? 16 : 8;
  d.channels.assign(1, std::move(grid));
  d.channel_names.assign(1, "");
}

std::string encode_pgm(const image_layout& im, const std::vector<double>& grid) {
  const int maxval = im.maxval;
  // The output is binary even when the input was P2. The newline after the maximum is the single
  // separator that read_pgm() expects.
  std::string out = "P5\n" + std::to_string(im.cols) + " " + std::to_string(im.rows) + "\n" +
                    std::to_string(maxval) + "\n";
  const std::size_t header = out.size();
  // The same rule as in read_pgm(), so the written pixels have the width a reader derives from the
  // maximum.
  const std::size_t depth = maxval > 255 ? 2 : 1;
  // Sized once for header and pixels, so the loop can store by index. The pixel count comes from
  // the grid, which therefore has to hold cols * rows values.
  out.resize(header + grid.size() * depth);
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const unsigned v = pixel_value(grid[i], maxval);
    if (depth == 2) {
      out[header + 2 * i] = static_cast<char>(v >> 8);
      out[header + 2 * i + 1] = static_cast<char>(v & 0xff);
    } else {
      out[header + i] = static_cast<char>(v);
    }
  }
  return out;
}

}  // namespace kcli
