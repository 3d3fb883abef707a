// Audio files (WAV, FLAC, AIFF) through libsndfile, in memory.
//
// Samples are read as doubles in libsndfile's normalised scale (integer
// formats on [-1, 1), floating-point formats as stored) and written back in
// the same scale, so that an integer file read and written unchanged keeps
// every sample; values beyond an integer format's range are clipped.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "../failure.hpp"
#include "dataset_io.hpp"

namespace kcli {

namespace {

// The state behind libsndfile's callbacks, which receive it as their user pointer, so it has to
// outlive the open SNDFILE. A null out means reading from data and size; otherwise the string is
// the file itself and its current size is the length. The callbacks share pos as the one file
// position.
struct memory_file {
  const char* data = nullptr;   // reading
  std::string* out = nullptr;   // writing
  sf_count_t size = 0;
  sf_count_t pos = 0;
};

sf_count_t mem_length(void* user) {
  auto* m = static_cast<memory_file*>(user);
  return m->out ? static_cast<sf_count_t>(m->out->size()) : m->size;
}

// Positions before the start become 0. When reading, a position past the end is pulled back to the
// end; when writing it is kept, and the next mem_write fills the gap with zero bytes by resizing
// the string.
sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<memory_file*>(user);
  const sf_count_t len = mem_length(user);
  sf_count_t p = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->pos + offset : len + offset;
  if (p < 0) p = 0;
  if (!m->out && p > len) p = len;
  m->pos = p;
  return p;
}

// A read near the end is cut short: with 100 bytes, pos 90 and count 40 it copies 10 and returns
// 10, and the next call returns 0.
sf_count_t mem_read(void* ptr, sf_count_t count, void* user) {
  auto* m = static_cast<memory_file*>(user);
  const sf_count_t len = mem_length(user);
  if (m->pos >= len || count <= 0) return 0;
  const sf_count_t n = std::min(count, len - m->pos);
  std::memcpy(ptr, (m->out ? m->out->data() : m->data) + m->pos, static_cast<std::size_t>(n));
  m->pos += n;
  return n;
}

// Grows the string only when the write runs past its end, so going back to rewrite a header
// overwrites bytes in place and keeps what follows them.
sf_count_t mem_write(const void* ptr, sf_count_t count, void* user) {
  auto* m = static_cast<memory_file*>(user);
  if (!m->out || count <= 0) return 0;
  const auto end = static_cast<std::size_t>(m->pos + count);
  if (m->out->size() < end) m->out->resize(end);
  std::memcpy(m->out->data() + m->pos, ptr, static_cast<std::size_t>(count));
  m->pos += count;
  return count;
}

sf_count_t mem_tell(void* user) { return static_cast<memory_file*>(user)->pos; }

SF_VIRTUAL_IO memory_io() {
  SF_VIRTUAL_IO io;
  io.get_filelen = mem_length;
  io.seek = mem_seek;
  io.read = mem_read;
  io.write = mem_write;
  io.tell = mem_tell;
  return io;
}

// Closes the file on every way out, including the throws. For a written file the close is also
// what completes the header, through the callbacks above.
struct sndfile_closer {
  SNDFILE* f;
  ~sndfile_closer() {
    if (f) sf_close(f);
  }
};

// Only the sample format bits are looked up, so the name describes the samples and not the
// container. The fallback word still fits the message: "cannot hold these samples".
std::string sample_format_name(int sf_format) {
  SF_FORMAT_INFO info{};
  info.format = sf_format & SF_FORMAT_SUBMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) return info.name;
  return "these";
}

int container_of(format f) {
  switch (f) {
    case format::wav: return SF_FORMAT_WAV;
    case format::flac: return SF_FORMAT_FLAC;
    case format::aiff: return SF_FORMAT_AIFF;
    default: return 0;
  }
}

std::uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint32_t be32(const unsigned char* p) { return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint16_t be16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// The frames a WAV or uncompressed AIFF header declares and the frames the
// file holds (both 0 when the header does not say, or the format is another).
struct frame_count {
  std::uint64_t declared = 0, found = 0;
};

frame_count frames_of(std::string_view bytes) {
  frame_count r;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n < 12) return r;
  const std::string_view form = bytes.substr(0, 4), kind = bytes.substr(8, 4);
  if (form == "RIFF" && kind == "WAVE") {
    std::uint64_t block = 0;
    for (std::size_t at = 12; at + 8 <= n;) {
      const std::string_view id = bytes.substr(at, 4);
      const std::uint64_t size = le32(b + at + 4);
      if (id == "fmt " && at + 8 + 14 <= n) block = le16(b + at + 8 + 12);
      if (id == "data") {
        // 0 and 0xFFFFFFFF: a writer that did not know the length.
        if (block == 0 || size == 0 || size == 0xFFFFFFFFu) return r;
        r.declared = size / block;
        r.found = std::min<std::uint64_t>(size, n - (at + 8)) / block;
        return r;
      }
      at += 8 + size + (size & 1);
    }
    return r;
  }
  if (form == "FORM" && (kind == "AIFF" || kind == "AIFC")) {
    std::uint64_t declared = 0, block = 0;
    bool comm = false;
    for (std::size_t at = 12; at + 8 <= n;) {
      const std::string_view id = bytes.substr(at, 4);
      const std::uint64_t size = be32(b + at + 4);
      if (id == "COMM" && at + 8 + 8 <= n) {
        const std::uint64_t channels = be16(b + at + 8), bits = be16(b + at + 14);
        declared = be32(b + at + 10);
        block = channels * ((bits + 7) / 8);
        comm = true;
        // Compressed AIFC: bytes per frame are not the sample size's.
        if (kind == "AIFC" && at + 8 + 22 <= n) {
          const std::string_view type = bytes.substr(at + 8 + 18, 4);
          if (type != "NONE" && type != "sowt" && type != "twos") return r;
        }
      }
      if (id == "SSND" && comm && block > 0 && at + 16 <= n) {
        const std::uint64_t offset = be32(b + at + 8);
        const std::uint64_t start = at + 16 + offset;
        const std::uint64_t end = std::min<std::uint64_t>(at + 8 + size, n);
        r.declared = declared;
        r.found = end > start ? (end - start) / block : 0;
        return r;
      }
      at += 8 + size + (size & 1);
    }
  }
  return r;
}

// The integer step of an integer sample format, as a count of steps in the
// normalised full scale [-1, 1) (0 for the other formats). libsndfile turns a
// double into an integer sample by truncation; a value already on the grid of
// steps passes through exactly, so samples are rounded to it here first.
double integer_steps(int sf_format) {
  switch (sf_format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 128.0;
    case SF_FORMAT_PCM_16: return 32768.0;
    case SF_FORMAT_PCM_24: return 8388608.0;
    case SF_FORMAT_PCM_32: return 2147483648.0;
    default: return 0.0;
  }
}

// Rounds to the nearest step and clips to the format's range.
double to_integer_grid(double v, double steps) {
  if (steps == 0.0 || std::isnan(v)) return v;
  const double k = std::nearbyint(v * steps);
  return std::min(std::max(k, -steps), steps - 1.0) / steps;
}

// The integer format whose grid holds every sample, for a file whose frames
// carry finer samples than its header's depth (a FLAC stream declaring 8 bits
// whose frames hold 16): the samples are kept, and written back at the depth
// they have, not clipped to the declared one. The format itself otherwise.
int holding_format(int sf_format, const std::vector<double>& samples) {
  const auto on_grid = [&](double steps) {
    for (double v : samples)
      if (std::isfinite(v) && v * steps != std::nearbyint(v * steps)) return false;
    return true;
  };
  const double steps = integer_steps(sf_format);
  if (steps == 0.0 || on_grid(steps)) return sf_format;
  for (int sub : {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32})
    if (integer_steps(sub) > steps && on_grid(integer_steps(sub))) return (sf_format & ~SF_FORMAT_SUBMASK) | sub;
  return sf_format;
}

void put_be32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(v >> (24 - 8 * k) & 0xFF);
}

// libsndfile counts the pad byte of an odd-length sound chunk as a frame when
// it writes mono 8-bit AIFF: the file declares one frame more than was written
// and reads back one sample longer. The header is set to the frames written;
// the pad byte stays, outside the chunk, as the format has it.
void mend_aiff_frames(std::string& bytes, std::uint64_t frames, std::uint64_t channels) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "FORM") != 0) return;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t comm = 0;
  std::uint64_t block = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint64_t size = be32(b + at + 4);
    if (bytes.compare(at, 4, "COMM") == 0 && at + 16 <= bytes.size()) {
      comm = at;
      block = channels * ((be16(b + at + 14) + 7u) / 8u);
    }
    if (bytes.compare(at, 4, "SSND") == 0 && comm != 0 && block != 0) {
      if (be32(b + comm + 10) == frames) return;
      const std::uint64_t data = 8 + frames * block;
      if (data > size || frames > 0xFFFFFFFFu) return;
      put_be32(bytes, comm + 10, static_cast<std::uint32_t>(frames));
      put_be32(bytes, at + 4, static_cast<std::uint32_t>(data));
      return;
    }
    at += 8 + size + (size & 1);
  }
}

}  // namespace

void read_audio(std::string_view bytes, dataset& d, std::size_t max_samples) {
  // A file cut short is refused, not read in part without a word.
  const frame_count frames = frames_of(bytes);
  if (frames.found < frames.declared)
    throw bad_data("is cut short: its header declares " + std::to_string(frames.declared) + " frames, and it holds " +
                   std::to_string(frames.found));
  memory_file m;
  m.data = bytes.data();
  m.size = static_cast<sf_count_t>(bytes.size());
  SF_VIRTUAL_IO io = memory_io();
  SF_INFO info{};
  sndfile_closer f{sf_open_virtual(&io, SFM_READ, &info, &m)};
  if (!f.f) throw bad_data(std::string("is not an audio file it can read (") + sf_strerror(nullptr) + ")");
  if (info.channels < 1 || info.frames < 1) throw bad_data("holds no audio samples");
  if (info.channels > 1024) throw bad_data("has " + std::to_string(info.channels) + " channels, more than 1024");
  // Read in blocks: the header's frame count is not trusted with memory.
  const auto channels = static_cast<std::size_t>(info.channels);
  std::vector<double> interleaved;
  std::vector<double> block(4096 * channels);
  for (;;) {
    const sf_count_t got = sf_readf_double(f.f, block.data(), 4096);
    if (got <= 0) break;
    if (interleaved.size() + static_cast<std::size_t>(got) * channels > max_samples)
      throw bad_data("holds more than " + std::to_string(max_samples) + " samples");
    interleaved.insert(interleaved.end(), block.begin(), block.begin() + got * info.channels);
  }
  if (interleaved.empty()) throw bad_data(std::string("its samples cannot be read (") + sf_strerror(f.f) + ")");
  const std::size_t n = interleaved.size() / channels;
  d.audio.samplerate = info.samplerate;
  d.audio.sf_format = holding_format(info.format, interleaved);
  d.channels.assign(channels, std::vector<double>(n));
  d.channel_names.clear();
  for (std::size_t c = 0; c < channels; ++c) d.channel_names.push_back("channel " + std::to_string(c + 1));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < channels; ++c) {
      const double v = interleaved[i * channels + c];
      d.channels[c][i] = v;
      if (!std::isfinite(v) && d.missing.count++ == 0)
        d.missing.first = "sample " + std::to_string(i + 1) + " of channel " + std::to_string(c + 1) + " is " +
                          (std::isnan(v) ? "NaN" : v > 0 ? "+infinity" : "-infinity");
    }
  for (auto& ch : d.channels)
    for (auto& v : ch)
      if (!std::isfinite(v)) v = std::nan("");
}

std::string encode_audio(const dataset& in, const std::vector<std::vector<double>>& channels, format out) {
  const int container = container_of(out);
  int sub = in.audio.sf_format & SF_FORMAT_SUBMASK;
  int endian = in.audio.sf_format & SF_FORMAT_ENDMASK;
  if ((in.audio.sf_format & SF_FORMAT_TYPEMASK) != container) endian = 0;
  SF_INFO info{};
  info.samplerate = in.audio.samplerate;
  info.channels = static_cast<int>(channels.size());
  info.format = container | sub | endian;
  if (!sf_format_check(&info)) {
    info.format = container | sub;
    if (!sf_format_check(&info))
      throw bad_usage(std::string(format_name(out)) + " files cannot hold " + sample_format_name(sub) +
                          " samples",
                      "write a ." + std::string(format_name(in.fmt)) + " file instead");
  }
  std::string bytes;
  memory_file m;
  m.out = &bytes;
  SF_VIRTUAL_IO io = memory_io();
  {
    sndfile_closer f{sf_open_virtual(&io, SFM_WRITE, &info, &m)};
    if (!f.f) throw bad_data(std::string("cannot write the audio (") + sf_strerror(nullptr) + ")");
    sf_command(f.f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const std::size_t n = channels.empty() ? 0 : channels.front().size();
    const std::size_t nc = channels.size();
    const double steps = integer_steps(info.format);
    std::vector<double> interleaved(n * nc);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t c = 0; c < nc; ++c) interleaved[i * nc + c] = to_integer_grid(channels[c][i], steps);
    if (sf_writef_double(f.f, interleaved.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n))
      throw bad_data(std::string("cannot write the audio (") + sf_strerror(f.f) + ")");
  }
  if (container == SF_FORMAT_AIFF)
    mend_aiff_frames(bytes, channels.empty() ? 0 : channels.front().size(), channels.size());
  return bytes;
}

}  // namespace kcli
