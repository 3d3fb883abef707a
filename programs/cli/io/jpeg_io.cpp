// JPEG images through libjpeg-turbo's libjpeg interface, all in memory:
// grey and colour (YCbCr or RGB coded) JPEGs of 8-bit samples, read as 1 or
// 3 channels of 0 .. 255, and written back as JPEG with the input's
// colour space, chroma subsampling, progressive mode and its APPn and
// comment markers (EXIF, ICC profile), at the quality whose standard tables
// match the input's luminance table best (95 when there is none). CMYK and
// YCCK JPEGs and 12-bit JPEGs are refused by name.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>

#include "../failure.hpp"
#include "dataset_io.hpp"

namespace kcli {

struct jpeg_extras {
  J_COLOR_SPACE color_space = JCS_YCbCr;
  bool progressive = false;
  int h_samp[3] = {1, 1, 1}, v_samp[3] = {1, 1, 1};
  struct marker {
    int code = 0;
    std::string data;
  };
  std::vector<marker> markers;
};

namespace {

constexpr std::size_t max_pixels = std::size_t{1} << 27;
// A JPEG's entropy-coded data hold at least one bit per 8 x 8 block but
// for runs of empty blocks in a progressive scan: a declared size beyond
// this many pixels per byte of the file is refused before the pixels are
// allocated.
constexpr std::size_t max_pixels_per_byte = std::size_t{1} << 14;
// libjpeg's own working memory for one image.
constexpr long max_jpeg_memory = 1L << 30;

struct jpeg_fail {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {0};
};

void on_error(j_common_ptr c) {
  auto* f = reinterpret_cast<jpeg_fail*>(c->err);
  (*c->err->format_message)(c, f->message);
  std::longjmp(f->jump, 1);
}

// Warnings (level -1: corrupt or truncated data) are counted, not printed.
void on_message(j_common_ptr c, int level) {
  if (level < 0) ++c->err->num_warnings;
}

// The IJG standard luminance table (natural order) and the scaling of
// jpeg_set_quality: the quality whose table is nearest to the file's.
constexpr unsigned std_luminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                        14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                        18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

int estimated_quality(const JQUANT_TBL* t) {
  if (!t) return 0;
  int best = 0;
  long best_error = -1;
  for (int q = 1; q <= 100; ++q) {
    const long scale = q < 50 ? 5000 / q : 200 - 2 * q;
    long error = 0;
    for (int i = 0; i < 64; ++i) {
      const long v = std::clamp<long>((std_luminance[i] * scale + 50) / 100, 1, 255);
      error += std::labs(v - static_cast<long>(t->quantval[i]));
    }
    if (best_error < 0 || error < best_error) {
      best_error = error;
      best = q;
    }
  }
  return best;
}

struct decoded {
  int width = 0, height = 0, components = 0, quality = 0;
  std::vector<unsigned char> pixels;
};

// Returns false with f.message set when libjpeg refuses; `what` gets a
// refusal of this tool's own.
bool jpeg_decode(std::string_view bytes, jpeg_fail& f, decoded& out, jpeg_extras& ex, std::string& what) {
  jpeg_decompress_struct c;
  c.err = jpeg_std_error(&f.mgr);
  f.mgr.error_exit = on_error;
  f.mgr.emit_message = on_message;
  if (setjmp(f.jump)) {
    jpeg_destroy_decompress(&c);
    return false;
  }
  jpeg_create_decompress(&c);
  c.mem->max_memory_to_use = max_jpeg_memory;
  jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&c, JPEG_COM, 0xffff);
  for (int m = 0; m < 16; ++m) jpeg_save_markers(&c, JPEG_APP0 + m, 0xffff);
  jpeg_read_header(&c, TRUE);
  auto refuse = [&](std::string text) {
    what = std::move(text);
    jpeg_destroy_decompress(&c);
    return false;
  };
  if (c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK)
    return refuse(std::string("is a ") + (c.jpeg_color_space == JCS_CMYK ? "CMYK" : "YCCK") +
                  " JPEG; only grey and colour (YCbCr or RGB) JPEGs are read");
  if (c.data_precision != 8) return refuse("is a " + std::to_string(c.data_precision) + "-bit JPEG; only 8-bit JPEGs are read");
  if (c.num_components != 1 && c.num_components != 3)
    return refuse("is a JPEG of " + std::to_string(c.num_components) + " components; only 1 (grey) or 3 (colour) are read");
  const std::size_t w = c.image_width, h = c.image_height;
  if (w == 0 || h == 0) return refuse("holds an image of no pixels");
  if (h > max_pixels / w) return refuse("holds an image larger than 2^27 pixels");
  if (w * h / max_pixels_per_byte > bytes.size())
    return refuse("declares " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than its " +
                  std::to_string(bytes.size()) + " bytes can hold (at most " + std::to_string(max_pixels_per_byte) +
                  " pixels a byte)");
  ex.color_space = c.jpeg_color_space;
  ex.progressive = c.progressive_mode != 0;
  for (int i = 0; i < c.num_components && i < 3; ++i) {
    ex.h_samp[i] = c.comp_info[i].h_samp_factor;
    ex.v_samp[i] = c.comp_info[i].v_samp_factor;
  }
  for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next)
    ex.markers.push_back({m->marker, std::string(reinterpret_cast<const char*>(m->data), m->data_length)});
  out.quality = estimated_quality(c.quant_tbl_ptrs[0]);
  c.out_color_space = c.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&c);
  out.width = static_cast<int>(c.output_width);
  out.height = static_cast<int>(c.output_height);
  out.components = c.output_components;
  const std::size_t stride = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.components);
  out.pixels.resize(stride * static_cast<std::size_t>(out.height));
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = out.pixels.data() + stride * c.output_scanline;
    if (jpeg_read_scanlines(&c, &row, 1) != 1) break;
  }
  // A file that ends early gives a warning and grey rows: refused.
  const bool short_data = c.err->num_warnings > 0 && c.output_scanline < c.output_height;
  const long warnings = c.err->num_warnings;
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  if (short_data || warnings > 0) {
    what = "is a damaged or truncated JPEG (libjpeg warned " + std::to_string(warnings) + " times while decoding it)";
    return false;
  }
  return true;
}

// The compression of px (rows x cols x C bytes) into a buffer of
// libjpeg's; false with f.message set when libjpeg refuses. No object with
// a destructor lives here, so a jump skips none.
bool jpeg_encode(jpeg_fail& f, const image_layout& im, const unsigned char* px, int C, unsigned char** buffer,
                 unsigned long* size) {
  jpeg_compress_struct c;
  c.err = jpeg_std_error(&f.mgr);
  f.mgr.error_exit = on_error;
  f.mgr.emit_message = on_message;
  if (setjmp(f.jump)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, buffer, size);
  c.image_width = static_cast<JDIMENSION>(im.cols);
  c.image_height = static_cast<JDIMENSION>(im.rows);
  c.input_components = C;
  c.in_color_space = C == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, im.jpeg_quality > 0 ? im.jpeg_quality : 95, TRUE);
  const jpeg_extras* ex = im.jpeg.get();
  if (ex && C == 3 && (ex->color_space == JCS_RGB || ex->color_space == JCS_YCbCr)) {
    jpeg_set_colorspace(&c, ex->color_space);
    for (int i = 0; i < 3; ++i) {
      c.comp_info[i].h_samp_factor = ex->h_samp[i];
      c.comp_info[i].v_samp_factor = ex->v_samp[i];
    }
  }
  if (ex && ex->progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  if (ex)
    for (const jpeg_extras::marker& m : ex->markers) {
      // The JFIF header is written by libjpeg itself.
      if (m.code == JPEG_APP0 && m.data.size() >= 5 && std::memcmp(m.data.data(), "JFIF\0", 5) == 0) continue;
      jpeg_write_marker(&c, m.code, reinterpret_cast<const JOCTET*>(m.data.data()),
                        static_cast<unsigned>(m.data.size()));
    }
  const std::size_t stride = static_cast<std::size_t>(im.cols) * static_cast<std::size_t>(C);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(px) + stride * c.next_scanline;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

}  // namespace

void read_jpeg(std::string_view bytes, dataset& d) {
  if (bytes.size() < 3 || static_cast<unsigned char>(bytes[0]) != 0xff || static_cast<unsigned char>(bytes[1]) != 0xd8)
    throw bad_data("is not a JPEG image (it does not start with the JPEG start-of-image marker)");
  jpeg_fail f;
  decoded img;
  auto ex = std::make_shared<jpeg_extras>();
  std::string what;
  if (!jpeg_decode(bytes, f, img, *ex, what)) {
    if (!what.empty()) throw bad_data(what);
    throw bad_data(std::string("is not a JPEG image it can read (") + f.message + ")");
  }
  image_layout& im = d.image;
  im.rows = img.height;
  im.cols = img.width;
  im.maxval = 255;
  im.bit_depth = 8;
  im.channels = img.components;
  im.jpeg_quality = img.quality;
  im.jpeg = ex;
  const std::size_t n = static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height);
  d.channels.assign(static_cast<std::size_t>(img.components), std::vector<double>(n));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < static_cast<std::size_t>(img.components); ++c)
      d.channels[c][i] = img.pixels[i * static_cast<std::size_t>(img.components) + c];
  d.channel_names.clear();
  static const char* const rgb[3] = {"red", "green", "blue"};
  for (int c = 0; c < img.components; ++c) d.channel_names.push_back(img.components == 1 ? "" : rgb[c]);
}

std::string encode_jpeg(const image_layout& im, const std::vector<std::vector<double>>& channels) {
  const std::size_t C = channels.size() >= 3 ? 3 : 1;  // alpha has no place in a JPEG
  const std::size_t n = static_cast<std::size_t>(im.rows) * static_cast<std::size_t>(im.cols);
  const double scale = im.maxval > 0 ? 255.0 / im.maxval : 1.0;
  std::vector<unsigned char> px(n * C);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < C; ++c) {
      const double v = i < channels[c].size() ? channels[c][i] * scale : 0.0;
      px[i * C + c] = static_cast<unsigned char>(!(v > 0) ? 0 : v >= 255 ? 255 : std::lround(v));
    }
  jpeg_fail f;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (!jpeg_encode(f, im, px.data(), static_cast<int>(C), &buffer, &size)) {
    std::free(buffer);
    throw bad_data(std::string("cannot write the JPEG image (") + f.message + ")");
  }
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

}  // namespace kcli
