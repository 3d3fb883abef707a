// Images: PNG (grey, grey + alpha, RGB, RGBA, palette; 1 to 16 bits) through
// libpng, written back in the kind, depth and chunks they came with, and PGM
// (P5 binary, P2 text), all in memory. Pixels are held in their own units (0 .. maxval);
// written pixels are rounded and clamped to that range.
#include <png.h>

#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "../failure.hpp"
#include "dataset_io.hpp"
#include "numbers.hpp"

namespace kcli {

namespace {

// The limit check_size applies to both PNG and PGM. At 2^27 pixels one channel of doubles already
// takes 1 GiB.
constexpr std::size_t max_pixels = std::size_t{1} << 27;

// The ancillary chunks a PNG is written back with.
}  // namespace

// Filled by keep_chunks on reading and replayed by restore_chunks on writing. The has_ flags tell
// an absent chunk from one whose value is zero. It holds copies, so it outlives the libpng
// structures it was read from.
struct png_chunks {
  int interlace = PNG_INTERLACE_NONE;
  bool has_gamma = false, has_srgb = false, has_chrm = false, has_phys = false, has_iccp = false;
  bool has_trns = false, has_bkgd = false, has_sbit = false, has_time = false;
  png_fixed_point gamma = 0;
  int srgb_intent = 0;
  png_fixed_point chrm[8] = {};
  png_uint_32 phys_x = 0, phys_y = 0;
  int phys_unit = 0;
  std::string icc_name, icc_profile;
  std::vector<unsigned char> trns_alpha;  // a palette's transparency table
  // trns_color is the single transparent colour of a grey or RGB image; a palette image uses
  // trns_alpha instead.
  png_color_16 trns_color{}, bkgd{};
  png_color_8 sbit{};
  png_time time{};
  struct text {
    int compression = PNG_TEXT_COMPRESSION_NONE;
    std::string key, value, lang, lang_key;
  };
  std::vector<text> texts;
  struct unknown {
    std::string name;
    std::string data;
    // libpng's flag for where the chunk stood relative to the palette and the image data, handed
    // back unchanged on writing.
    int location = 0;
  };
  std::vector<unknown> unknowns;
};

namespace {

// A chunk of a PNG larger than this is refused before libpng reads it (an
// ICC profile or a text is a few megabytes at most; the image data come in
// many IDAT chunks of any size, each within the file).
constexpr std::uint32_t max_png_chunk = std::uint32_t{1} << 24;
// zlib's deflate expands at most 1032 times: the pixel data a PNG declares
// are checked against what its IDAT chunks can hold.
constexpr std::size_t max_inflate_ratio = 1032;

// libpng reports errors by longjmp: every object with a destructor lives in
// the caller of the function that calls setjmp, so a jump skips none.
struct png_job {
  const unsigned char* data = nullptr;  // reading
  // pos stays at or below size: png_read_bytes checks before it advances, so size - pos cannot
  // wrap.
  std::size_t size = 0, pos = 0;
  std::string* out = nullptr;           // writing
  // Filled by png_fail before the jump; read_png and encode_png quote it in the exception they
  // throw.
  char message[256] = {0};
  // Set anew by each run of png_decode or png_encode, and valid only until that function returns.
  std::jmp_buf jump;
};

// libpng requires that its error handler does not return, so this one copies the text (cut to fit
// the buffer) and jumps back to the setjmp in png_decode or png_encode, which frees the libpng
// structures and returns false.
void png_fail(png_structp p, png_const_charp text) {
  auto* job = static_cast<png_job*>(png_get_error_ptr(p));
  std::snprintf(job->message, sizeof job->message, "%s", text ? text : "broken PNG data");
  std::longjmp(job->jump, 1);
}

// Warnings are dropped; without a handler of its own libpng would print them to standard error.
void png_warn(png_structp, png_const_charp) {}

// Serves libpng from memory. A request beyond the end goes through png_error, so it ends in
// png_fail and the memcpy is not reached.
void png_read_bytes(png_structp p, png_bytep out, png_size_t n) {
  auto* job = static_cast<png_job*>(png_get_io_ptr(p));
  if (n > job->size - job->pos) png_error(p, "the file ends before the image does");
  std::memcpy(out, job->data + job->pos, n);
  job->pos += n;
}

void png_write_bytes(png_structp p, png_bytep in, png_size_t n) {
  static_cast<png_job*>(png_get_io_ptr(p))->out->append(reinterpret_cast<const char*>(in), n);
}

// Nothing to flush, as the output is a string in memory.
void png_flush(png_structp) {}

struct png_header {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, color_type = 0, interlace = 0;
  // Entry e occupies bytes 3e to 3e + 2; empty for an image without a palette.
  std::vector<unsigned char> palette;  // RGB triples
};

// PNG stores its integers most significant byte first: the bytes 00 00 01 02 give 258.
std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The chunks' declared lengths, walked before libpng sees them: each within
// the file and below max_png_chunk; returns the bytes of the IDAT chunks.
std::size_t check_png_chunks(std::string_view b) {
  const auto* u = reinterpret_cast<const unsigned char*>(b.data());
  // Chunks start right after the 8-byte signature, which read_png has compared before calling
  // this.
  std::size_t pos = 8, idat = 0;
  // Needs the 8 bytes of length and type to be present; this also keeps b.size() - pos - 8 below
  // from wrapping.
  while (pos + 8 <= b.size()) {
    const std::uint32_t length = be32(u + pos);
    const std::string type(b.substr(pos + 4, 4));
    // Chunk types are four letters. Checking them first means that the messages below quote only
    // letters from the file.
    for (const char c : type)
      if (!std::isalpha(static_cast<unsigned char>(c)))
        throw bad_data("has a broken PNG chunk at byte " + std::to_string(pos));
    if (length > max_png_chunk)
      throw bad_data("has a PNG chunk " + type + " of " + std::to_string(length) + " bytes, above the limit of " +
                     std::to_string(max_png_chunk) + " (16 MiB)");
    // The four checksum bytes are not counted here; a file cut inside them passes this test and
    // ends the loop at the next step.
    if (length > b.size() - pos - 8)
      throw bad_data("ends inside its PNG chunk " + type + " (" + std::to_string(length) + " bytes declared, " +
                     std::to_string(b.size() - pos - 8) + " left)");
    if (type == "IDAT") idat += length;
    if (type == "IEND") break;
    // 12 is the length, type and checksum fields of 4 bytes each. The 13-byte IHDR at byte 8 thus
    // leads to the next chunk at 8 + 12 + 13 = 33.
    pos += std::size_t{12} + length;
  }
  return idat;
}

// Copies out what png_read_info has gathered. The pointers libpng hands back belong to info and
// die with it, so each string, table and struct is copied rather than referenced.
void keep_chunks(png_structp p, png_infop info, png_chunks& k) {
  k.interlace = png_get_interlace_type(p, info);
  k.has_gamma = png_get_gAMA_fixed(p, info, &k.gamma) != 0;
  k.has_srgb = png_get_sRGB(p, info, &k.srgb_intent) != 0;
  k.has_chrm = png_get_cHRM_fixed(p, info, &k.chrm[0], &k.chrm[1], &k.chrm[2], &k.chrm[3], &k.chrm[4], &k.chrm[5],
                                  &k.chrm[6], &k.chrm[7]) != 0;
  k.has_phys = png_get_pHYs(p, info, &k.phys_x, &k.phys_y, &k.phys_unit) != 0;
  // The profile is binary and may hold zero bytes, so it is copied by its length, unlike its name.
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(p, info, &name, &compression, &profile, &length) != 0) {
    k.has_iccp = true;
    k.icc_name = name ? name : "ICC profile";
    k.icc_profile.assign(reinterpret_cast<const char*>(profile), length);
  }
  png_bytep alpha = nullptr;
  int count = 0;
  png_color_16p colour = nullptr;
  if (png_get_tRNS(p, info, &alpha, &count, &colour) != 0) {
    k.has_trns = true;
    // A palette image fills the alpha table, which may be shorter than the palette; the entries
    // beyond it count as opaque.
    if (alpha && count > 0) k.trns_alpha.assign(alpha, alpha + count);
    if (colour) k.trns_color = *colour;
  }
  png_color_16p bkgd = nullptr;
  if (png_get_bKGD(p, info, &bkgd) != 0 && bkgd) {
    k.has_bkgd = true;
    k.bkgd = *bkgd;
  }
  png_color_8p sbit = nullptr;
  if (png_get_sBIT(p, info, &sbit) != 0 && sbit) {
    k.has_sbit = true;
    k.sbit = *sbit;
  }
  png_timep t = nullptr;
  if (png_get_tIME(p, info, &t) != 0 && t) {
    k.has_time = true;
    k.time = *t;
  }
  png_textp texts = nullptr;
  const int n = png_get_text(p, info, &texts, nullptr);
  for (int i = 0; i < n; ++i) {
    png_chunks::text x;
    x.compression = texts[i].compression;
    x.key = texts[i].key ? texts[i].key : "";
    // libpng keeps the length of an international text (iTXt) in a field of its own; the plain
    // kinds use text_length.
    const std::size_t len = texts[i].compression >= PNG_ITXT_COMPRESSION_NONE ? texts[i].itxt_length : texts[i].text_length;
    if (texts[i].text) x.value.assign(texts[i].text, len);
    if (texts[i].lang) x.lang = texts[i].lang;
    if (texts[i].lang_key) x.lang_key = texts[i].lang_key;
    k.texts.push_back(std::move(x));
  }
  // Chunks libpng has no reader for. They are present because png_decode asks for them to be kept
  // whenever it is given a place for the chunks.
  png_unknown_chunkp unknowns = nullptr;
  const int u = png_get_unknown_chunks(p, info, &unknowns);
  for (int i = 0; i < u; ++i)
    k.unknowns.push_back({std::string(reinterpret_cast<const char*>(unknowns[i].name), 4),
                          std::string(reinterpret_cast<const char*>(unknowns[i].data), unknowns[i].size),
                          unknowns[i].location});
}

// Reads the header (and keeps the chunks in k), or the header and the
// pixels when pixels is given (png_read_image needs the row pointers of a
// buffer already sized): samples of 1, 2 and 4 bits unpacked to a byte
// each, their values kept; 16-bit samples big-endian.
bool png_decode(png_job* job, png_header* h, png_chunks* k, unsigned char* pixels, png_bytep* rows) {
  // read_png calls this twice over the same bytes: first for the header and chunks with no pixels,
  // then, once the sizes are checked and the buffer allocated, for the pixels. Results go out
  // through pointers to the caller's objects, so they survive a jump. False means job->message may
  // say why.
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, png_fail, png_warn);
  if (!p) return false;
  png_infop info = png_create_info_struct(p);
  if (!info) {
    png_destroy_read_struct(&p, nullptr, nullptr);
    return false;
  }
  // setjmp returns 0 when set and 1 after png_fail jumps. From here on each libpng error arrives
  // in this branch, which is why the read struct and info must both exist already.
  if (setjmp(job->jump)) {
    png_destroy_read_struct(&p, &info, nullptr);
    return false;
  }
  png_set_read_fn(p, job, png_read_bytes);
  // At most 65536 pixels on a side; libpng raises an error for a larger image while it reads the
  // header.
  png_set_user_limits(p, 1u << 16, 1u << 16);
  png_set_chunk_malloc_max(p, max_png_chunk);
  // Must come before png_read_info, which would otherwise skip the unknown chunks as it passes
  // them.
  if (k) png_set_keep_unknown_chunks(p, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
  png_read_info(p, info);
  h->width = png_get_image_width(p, info);
  h->height = png_get_image_height(p, info);
  h->bit_depth = png_get_bit_depth(p, info);
  h->color_type = png_get_color_type(p, info);
  h->interlace = png_get_interlace_type(p, info);
  png_colorp palette = nullptr;
  int entries = 0;
  if (h->color_type == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(p, info, &palette, &entries) != 0)
    for (int i = 0; i < entries; ++i) h->palette.insert(h->palette.end(), {palette[i].red, palette[i].green, palette[i].blue});
  if (k) keep_chunks(p, info, *k);
  if (pixels) {
    // Gives one byte per sample for depths below 8, so that a row has the length read_png
    // allocated for it.
    if (h->bit_depth < 8) png_set_packing(p);
    // Lets png_read_image run all the passes of an interlaced image; it revisits rows, hence the
    // pointers to the whole image.
    png_set_interlace_handling(p);
    // Applies the packing choice to info, so the row size asked for next is that of the unpacked
    // rows.
    png_read_update_info(p, info);
    const std::size_t rb = png_get_rowbytes(p, info);
    for (png_uint_32 r = 0; r < h->height; ++r) rows[r] = pixels + r * rb;
    png_read_image(p, rows);
    // Reads on to the end of the PNG, so an error after the pixels also makes the decode fail.
    png_read_end(p, nullptr);
  }
  png_destroy_read_struct(&p, &info, nullptr);
  return true;
}

// The mirror of keep_chunks, called between png_set_IHDR and png_write_info. color_type is that of
// the image being written and decides which form of transparency is set.
void restore_chunks(png_structp p, png_infop info, const png_chunks& k, int color_type) {
  if (k.has_gamma) png_set_gAMA_fixed(p, info, k.gamma);
  if (k.has_srgb) png_set_sRGB(p, info, k.srgb_intent);
  if (k.has_chrm)
    png_set_cHRM_fixed(p, info, k.chrm[0], k.chrm[1], k.chrm[2], k.chrm[3], k.chrm[4], k.chrm[5], k.chrm[6], k.chrm[7]);
  if (k.has_phys) png_set_pHYs(p, info, k.phys_x, k.phys_y, k.phys_unit);
  if (k.has_iccp)
    png_set_iCCP(p, info, k.icc_name.c_str(), PNG_COMPRESSION_TYPE_BASE,
                 reinterpret_cast<png_const_bytep>(k.icc_profile.data()), static_cast<png_uint_32>(k.icc_profile.size()));
  // An image with an alpha channel gets neither form, as PNG forbids tRNS there.
  if (k.has_trns) {
    if (color_type == PNG_COLOR_TYPE_PALETTE)
      png_set_tRNS(p, info, k.trns_alpha.data(), static_cast<int>(k.trns_alpha.size()), nullptr);
    else if (!(color_type & PNG_COLOR_MASK_ALPHA))
      png_set_tRNS(p, info, nullptr, 0, &k.trns_color);
  }
  if (k.has_bkgd) png_set_bKGD(p, info, &k.bkgd);
  if (k.has_sbit) png_set_sBIT(p, info, &k.sbit);
  if (k.has_time) png_set_tIME(p, info, &k.time);
  // libpng wants arrays of its own structs with non-const pointers, hence the casts. They point
  // into k, and libpng makes its own copies when they are set.
  std::vector<png_text> texts(k.texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const png_chunks::text& t = k.texts[i];
    texts[i] = png_text{};
    texts[i].compression = t.compression;
    texts[i].key = const_cast<char*>(t.key.c_str());
    texts[i].text = const_cast<char*>(t.value.c_str());
    // The same split as in keep_chunks: the length goes into the field that belongs to the kind of
    // text.
    if (t.compression >= PNG_ITXT_COMPRESSION_NONE) {
      texts[i].itxt_length = t.value.size();
      texts[i].lang = const_cast<char*>(t.lang.c_str());
      texts[i].lang_key = const_cast<char*>(t.lang_key.c_str());
    } else {
      texts[i].text_length = t.value.size();
    }
  }
  if (!texts.empty()) png_set_text(p, info, texts.data(), static_cast<int>(texts.size()));
  std::vector<png_unknown_chunk> unknowns(k.unknowns.size());
  for (std::size_t i = 0; i < unknowns.size(); ++i) {
    unknowns[i] = png_unknown_chunk{};
    std::memcpy(unknowns[i].name, k.unknowns[i].name.data(), 4);
    unknowns[i].data = reinterpret_cast<png_bytep>(const_cast<char*>(k.unknowns[i].data.data()));
    unknowns[i].size = k.unknowns[i].data.size();
    unknowns[i].location = static_cast<png_byte>(k.unknowns[i].location);
  }
  if (!unknowns.empty()) {
    // Without this libpng may leave out chunks it does not know when it writes the file.
    png_set_keep_unknown_chunks(p, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_set_unknown_chunks(p, info, unknowns.data(), static_cast<int>(unknowns.size()));
  }
}

// What png_encode is to write. Both pointers are borrowed and must outlive the call; null means no
// palette, or no chunks to restore and no interlacing.
struct png_target {
  int width = 0, height = 0, bit_depth = 8, color_type = PNG_COLOR_TYPE_GRAY;
  const std::vector<unsigned char>* palette = nullptr;
  const png_chunks* chunks = nullptr;
};

// Writes the image into job->out through png_write_bytes. rows must hold height pointers, each to
// a row of one byte per sample, or two (high byte first) at depth 16.
bool png_encode(png_job* job, const png_target& t, png_bytep* rows) {
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, png_fail, png_warn);
  if (!p) return false;
  png_infop info = png_create_info_struct(p);
  if (!info) {
    png_destroy_write_struct(&p, nullptr);
    return false;
  }
  if (setjmp(job->jump)) {
    png_destroy_write_struct(&p, &info);
    return false;
  }
  png_set_write_fn(p, job, png_write_bytes, png_flush);
  const int interlace = t.chunks ? t.chunks->interlace : PNG_INTERLACE_NONE;
  png_set_IHDR(p, info, static_cast<png_uint_32>(t.width), static_cast<png_uint_32>(t.height), t.bit_depth,
               t.color_type, interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // Set before restore_chunks, since a palette's transparency table refers to its entries.
  if (t.palette) {
    for (std::size_t i = 0; i + 2 < t.palette->size(); i += 3)
      palette.push_back({(*t.palette)[i], (*t.palette)[i + 1], (*t.palette)[i + 2]});
    png_set_PLTE(p, info, palette.data(), static_cast<int>(palette.size()));
  }
  if (t.chunks) restore_chunks(p, info, *t.chunks, t.color_type);
  png_write_info(p, info);
  // The rows come with one byte per sample; libpng packs them, so eight 1-bit samples fill one
  // byte.
  if (t.bit_depth < 8) png_set_packing(p);
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(p);
  png_write_image(p, rows);
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return true;
}

// Rounds to the nearest whole value, halves upwards, and clamps to 0 .. maxval: with maxval 255,
// -3 gives 0, 2.5 gives 3 and 300 gives 255.
unsigned pixel_value(double v, int maxval) {
  // Written as a negated comparison because a comparison with NaN is false; lround of a NaN has no
  // defined result.
  if (!(v > 0)) return 0;   // NaN too
  if (v >= maxval) return static_cast<unsigned>(maxval);
  return static_cast<unsigned>(std::lround(v));
}

void check_size(std::size_t rows, std::size_t cols) {
  // Tested first, as the next line divides by cols.
  if (rows == 0 || cols == 0) throw bad_data("holds an image of no pixels");
  // Dividing instead of multiplying avoids an overflow of rows * cols. With 16384 columns up to
  // 8192 rows pass.
  if (rows > max_pixels / cols) throw bad_data("holds an image larger than 2^27 pixels");
}

// The palette entry nearest to a colour (and alpha, when the palette has a
// transparency table), by squared distance.
class palette_match {
 public:
  palette_match(const std::vector<unsigned char>& rgb, const std::vector<unsigned char>& alpha)
      : rgb_(rgb), alpha_(alpha) {}
  unsigned char operator()(unsigned r, unsigned g, unsigned b, unsigned a) {
    // Each component must be at most 255 to keep to its own byte of the key; encode_png clamps
    // them to that.
    const std::uint32_t key = (r << 24) | (g << 16) | (b << 8) | a;
    if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
    const std::size_t n = rgb_.size() / 3;
    long best = -1;
    unsigned char chosen = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const long dr = long(rgb_[3 * i]) - long(r), dg = long(rgb_[3 * i + 1]) - long(g),
                 db = long(rgb_[3 * i + 2]) - long(b);
      // Entries past the end of a short transparency table count as opaque (255). Without a table,
      // alpha plays no part in the distance.
      const long da = alpha_.empty() ? 0 : long(i < alpha_.size() ? alpha_[i] : 255) - long(a);
      const long d = dr * dr + dg * dg + db * db + da * da;
      // Strictly less, so the first of several equally near entries wins. A pixel whose colour
      // occurs twice in the palette therefore comes back as the lower index.
      if (best < 0 || d < best) {
        best = d;
        chosen = static_cast<unsigned char>(i);
      }
    }
    // Stops growing at 2^20 colours to bound the memory; later colours are searched for each time.
    if (cache_.size() < (std::size_t{1} << 20)) cache_.emplace(key, chosen);
    return chosen;
  }

 private:
  // References, not copies: the palette and the table must outlive the matcher.
  const std::vector<unsigned char>& rgb_;
  const std::vector<unsigned char>& alpha_;
  std::unordered_map<std::uint32_t, unsigned char> cache_;
};

}  // namespace

// Checks what the file declares before memory is spent on it: signature, chunk lengths, image
// size, then whether the compressed data could hold that many pixels. Only then does the second
// decode fill the buffer, which is spread into one vector of doubles per channel.
void read_png(std::string_view bytes, dataset& d) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) != 0)
    throw bad_data("is not a PNG image (its first 8 bytes are not the PNG signature)");
  const std::size_t idat = check_png_chunks(bytes);
  png_job job;
  job.data = reinterpret_cast<const unsigned char*>(bytes.data());
  job.size = bytes.size();
  png_header h;
  auto chunks = std::make_shared<png_chunks>();
  if (!png_decode(&job, &h, chunks.get(), nullptr, nullptr))
    throw bad_data(std::string("is not a PNG image it can read (") + job.message + ")");
  check_size(h.height, h.width);
  // A palette image keeps 1 here, its index, although it ends up with 3 or 4 channels.
  int stored = 1;  // samples per pixel as stored
  switch (h.color_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: stored = 2; break;
    case PNG_COLOR_TYPE_RGB: stored = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: stored = 4; break;
    default: break;
  }
  const std::size_t depth = h.bit_depth == 16 ? 2 : 1;
  const std::size_t n = std::size_t{h.width} * h.height;
  // What the IDAT chunks can hold, checked before the pixels are allocated.
  const std::size_t raw = (std::size_t{h.width} * stored * h.bit_depth + 7) / 8 * h.height + h.height;
  // raw is each row rounded up to whole bytes plus one filter byte per row; 64 bytes are allowed
  // as slack. An 8-bit RGB image of 4000 x 4000 needs 12000 * 4000 + 4000 = 48004000 bytes, and
  // 48004000 / 1032 = 46515, so fewer than 46451 bytes of IDAT are refused.
  if (raw / max_inflate_ratio > idat + 64)
    throw bad_data("declares " + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels (" +
                   std::to_string(raw) + " bytes), more than its " + std::to_string(idat) +
                   " bytes of compressed data can hold (deflate expands at most 1032 times)");
  if (h.color_type == PNG_COLOR_TYPE_PALETTE && h.palette.empty()) throw bad_data("is a palette PNG without a palette");
  // Must equal the row size libpng reports in png_decode after unpacking, since the rows are laid
  // out there by that size.
  const std::size_t rb = std::size_t{h.width} * stored * depth;
  std::vector<unsigned char> pixels(rb * h.height);
  std::vector<png_bytep> rows(h.height);
  // The first decode has moved the position; the second starts again from the signature.
  job.pos = 0;
  png_header again;
  if (!png_decode(&job, &again, nullptr, pixels.data(), rows.data()))
    throw bad_data(std::string("is not a PNG image it can read (") + job.message + ")");

  image_layout& im = d.image;
  im.rows = static_cast<int>(h.height);
  im.cols = static_cast<int>(h.width);
  im.png_color_type = h.color_type;
  im.bit_depth = h.bit_depth;
  im.png = chunks;
  // bit_depth stays that of the indices, for writing back, while maxval is 255 because the
  // channels hold palette colours.
  if (h.color_type == PNG_COLOR_TYPE_PALETTE) {
    // The indices through the palette: RGB, or RGBA with a transparency table.
    const std::vector<unsigned char>& alpha = chunks->trns_alpha;
    im.palette = h.palette;
    im.maxval = 255;
    im.channels = alpha.empty() ? 3 : 4;
    d.channels.assign(static_cast<std::size_t>(im.channels), std::vector<double>(n));
    const std::size_t entries = h.palette.size() / 3;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t e = pixels[i];
      // An index can exceed the palette: 4 bits reach 15 even when only 10 entries are stored.
      if (e >= entries)
        throw bad_data("pixel " + std::to_string(i + 1) + " is palette entry " + std::to_string(e) + " of a palette of " +
                       std::to_string(entries));
      for (std::size_t c = 0; c < 3; ++c) d.channels[c][i] = h.palette[3 * e + c];
      if (im.channels == 4) d.channels[3][i] = e < alpha.size() ? alpha[e] : 255;
    }
  } else {
    // 1 bit gives 1, 8 bits give 255 and 16 bits give 65535.
    im.maxval = (1 << h.bit_depth) - 1;
    im.channels = stored;
    d.channels.assign(static_cast<std::size_t>(stored), std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t c = 0; c < static_cast<std::size_t>(stored); ++c) {
        // Samples are interleaved by pixel. In 16-bit RGB the green of pixel 2 is at (2 * 3 + 1) *
        // 2 = 14, and the bytes 12 34 (hex) there give 18 * 256 + 52 = 4660.
        const std::size_t at = (i * stored + c) * depth;
        d.channels[c][i] = depth == 2 ? pixels[at] * 256.0 + pixels[at + 1] : pixels[at];
      }
  }
  static const char* const names[4][4] = {{""}, {"grey", "alpha"}, {"red", "green", "blue"},
                                          {"red", "green", "blue", "alpha"}};
  d.channel_names.clear();
  // A single channel has an empty name; otherwise the row of the table is picked by the number of
  // channels.
  for (int c = 0; c < im.channels; ++c) d.channel_names.push_back(im.channels == 1 ? "" : names[im.channels - 1][c]);
}

// Builds a byte buffer in the layout png_encode expects and then encodes it. The number of
// channels given, not the one read, decides the kind of image, so a colour image reduced to one
// channel is written as grey.
std::string encode_png(const image_layout& im, const std::vector<std::vector<double>>& channels) {
  const std::size_t n = static_cast<std::size_t>(im.rows) * static_cast<std::size_t>(im.cols);
  png_target t;
  t.width = im.cols;
  t.height = im.rows;
  t.chunks = im.png.get();
  std::vector<unsigned char> pixels;
  std::size_t rb = 0;
  const std::size_t C = channels.size();
  // A channel shorter than the image is filled up with 0.
  auto value = [&](std::size_t c, std::size_t i, int maxval) {
    return i < channels[c].size() ? pixel_value(channels[c][i], maxval) : 0u;
  };
  // Taken only while there are still colour channels; a palette image reduced to fewer is written
  // as grey or grey + alpha below.
  if (im.png_color_type == PNG_COLOR_TYPE_PALETTE && C >= 3 && !im.palette.empty()) {
    // Back to indices of the image's own palette: each pixel the nearest entry.
    static const std::vector<unsigned char> none;
    palette_match match(im.palette, im.png ? im.png->trns_alpha : none);
    t.color_type = PNG_COLOR_TYPE_PALETTE;
    t.bit_depth = im.bit_depth;
    t.palette = &im.palette;
    // One byte per index whatever the depth; png_encode packs them.
    rb = static_cast<std::size_t>(im.cols);
    pixels.resize(rb * static_cast<std::size_t>(im.rows));
    for (std::size_t i = 0; i < n; ++i)
      pixels[i] = match(value(0, i, 255), value(1, i, 255), value(2, i, 255), C == 4 ? value(3, i, 255) : 255);
  } else {
    // Grey of 1 to 16 bits, grey + alpha, RGB, RGBA of 8 or 16 bits: the
    // depth kept when the input was a PNG of this many channels.
    static constexpr int types[4] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                     PNG_COLOR_TYPE_RGB_ALPHA};
    t.color_type = types[std::min<std::size_t>(std::max<std::size_t>(C, 1), 4) - 1];
    int bits = im.bit_depth;
    // A 4-bit palette image written as one grey channel becomes 8-bit grey, since its 4 bits
    // counted palette entries and not levels.
    if (im.png_color_type != t.color_type) bits = im.bit_depth > 8 ? 16 : 8;  // from a PGM or another kind
    if (t.color_type != PNG_COLOR_TYPE_GRAY && bits < 8) bits = 8;
    t.bit_depth = bits;
    // Chunks such as transparency, background and significant bits depend on the colour type, so
    // they are dropped together with the interlacing when it changes.
    if (im.png_color_type != t.color_type) t.chunks = nullptr;
    const int maxval = (1 << bits) - 1;
    const std::size_t depth = bits == 16 ? 2 : 1;
    rb = static_cast<std::size_t>(im.cols) * C * depth;
    pixels.resize(rb * static_cast<std::size_t>(im.rows));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t c = 0; c < C; ++c) {
        const unsigned v = value(c, i, maxval);
        const std::size_t at = (i * C + c) * depth;
        if (depth == 2) {
          pixels[at] = static_cast<unsigned char>(v >> 8);
          pixels[at + 1] = static_cast<unsigned char>(v & 0xff);
        } else {
          pixels[at] = static_cast<unsigned char>(v);
        }
      }
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(im.rows));
  // The pointers are taken after the last resize of pixels, which could have moved the buffer.
  for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = pixels.data() + r * rb;
  std::string out;
  png_job job;
  job.out = &out;
  if (!png_encode(&job, t, rows.data()))
    throw bad_data(std::string("cannot write the PNG image (") + job.message + ")");
  return out;
}

// ---------------------------------------------------------------------------
// PGM
// ---------------------------------------------------------------------------

namespace {

// Walks the numbers of a PGM header, and the pixels of a P2 file. pos is left on the first byte
// after the last number taken, which read_pgm relies on to find the binary pixels.
struct pgm_cursor {
  std::string_view b;
  std::size_t pos = 0;

  void skip_space_and_comments() {
    while (pos < b.size()) {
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
    skip_space_and_comments();
    const std::size_t start = pos;
    unsigned long v = 0;
    // Stops after ten digits: the largest such number, 9999999999, fits a 64-bit unsigned long.
    while (pos < b.size() && b[pos] >= '0' && b[pos] <= '9' && pos - start < 10)
      v = v * 10 + static_cast<unsigned long>(b[pos++] - '0');
    if (pos == start) return std::nullopt;
    return v;
  }
};

}  // namespace

// Reads both kinds through the same header code. P5 pixels are then taken at fixed offsets, while
// P2 pixels are parsed one number at a time.
void read_pgm(std::string_view b, dataset& d) {
  if (b.size() < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '2'))
    throw bad_data("is not a grey PGM image (P2 or P5)");
  const bool binary = b[1] == '5';
  pgm_cursor c{b, 2};
  // The declarations are evaluated left to right, which matches the header's order: width, height,
  // maximum.
  const auto w = c.number(), h = c.number(), maxval = c.number();
  if (!w || !h || !maxval) throw bad_data("has a broken PGM header");
  if (*maxval < 1 || *maxval > 65535) throw bad_data("has a PGM maximum outside 1..65535");
  // Also keeps n, and n * 2 for 16-bit pixels, from overflowing below.
  check_size(*h, *w);
  const std::size_t n = *w * *h;
  // The pixels the file can hold, checked before the grid is allocated: a
  // byte or two each in P5.
  const std::size_t left = b.size() - std::min(b.size(), c.pos + 1);
  if (binary) {
    const std::size_t depth = *maxval > 255 ? 2 : 1;
    if (left < n * depth)
      throw bad_data("ends after " + std::to_string(left / depth) + " of its " + std::to_string(n) + " pixels");
  }
  // P2: the grid grows as the pixels are read, from what the bytes can hold.
  std::vector<double> grid;
  // A P2 pixel takes at least a digit and a separator, the last one perhaps no separator: the 5
  // bytes "1 0 1" hold at most 5 / 2 + 1 = 3. A header declaring more reserves no more than that.
  if (binary)
    grid.resize(n);
  else
    grid.reserve(std::min(n, left / 2 + 1));
  if (binary) {
    if (c.pos >= b.size() || !std::isspace(static_cast<unsigned char>(b[c.pos])))
      throw bad_data("has a broken PGM header");
    // Exactly one byte is skipped, because the first pixel may itself have the value of a space or
    // a newline.
    ++c.pos;
    const std::size_t depth = *maxval > 255 ? 2 : 1;
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + c.pos);
    for (std::size_t i = 0; i < n; ++i) {
      // Two-byte pixels have the high byte first: 01 2C (hex) is 256 + 44 = 300.
      const unsigned v = depth == 2 ? p[2 * i] * 256u + p[2 * i + 1] : p[i];
      if (v > *maxval)
        throw bad_data("pixel " + std::to_string(i + 1) + " is " + std::to_string(v) + ", above the maximum " +
                       std::to_string(*maxval));
      grid[i] = v;
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = c.number();
      // Nothing was parsed, so either the data have ended, perhaps in blanks or a comment, or a
      // token such as "-3" stands here; the two get different messages.
      if (!v) {
        c.skip_space_and_comments();
        if (c.pos >= b.size())
          throw bad_data("ends after " + std::to_string(i) + " of its " + std::to_string(n) + " pixels");
        throw bad_data("pixel " + std::to_string(i + 1) + ": " +
                       quote_token(b.substr(c.pos, b.find_first_of(" \t\r\n", c.pos) - c.pos)) +
                       " is not a whole number");
      }
      if (*v > *maxval)
        throw bad_data("pixel " + std::to_string(i + 1) + " is " + std::to_string(*v) + ", above the maximum " +
                       std::to_string(*maxval));
      grid.push_back(static_cast<double>(*v));
    }
  }
  d.image.rows = static_cast<int>(*h);
  d.image.cols = static_cast<int>(*w);
  d.image.maxval = static_cast<int>(*maxval);
  // PGM has no depth of its own; this one lets encode_png choose between 8 and 16 bits.
  d.image.bit_depth = *maxval > 255 ? 16 : 8;
  d.channels.assign(1, std::move(grid));
  d.channel_names.assign(1, "");
}

// Writes the binary kind (P5) even for an image read from P2. The maximum of the layout goes into
// the header and also sets the clamping and the bytes per pixel.
std::string encode_pgm(const image_layout& im, const std::vector<double>& grid) {
  const int maxval = im.maxval;
  std::string out = "P5\n" + std::to_string(im.cols) + " " + std::to_string(im.rows) + "\n" +
                    std::to_string(maxval) + "\n";
  const std::size_t header = out.size();
  // The same rule as in read_pgm: a maximum of 255 takes one byte per pixel, 256 already two.
  const std::size_t depth = maxval > 255 ? 2 : 1;
  // Sized once, so that the pixels can be stored by index behind the header.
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
