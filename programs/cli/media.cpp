// The tool's side of korvane-media.so (see media.hpp): the module is loaded
// at the first call of one of these functions, once per process.
#include "media.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

#include "failure.hpp"

namespace kcli {

namespace {

// Where the module is looked for: the tool's own folder's path to it (as
// the tool's run-path finds the library: the build tree and an installed
// tree alike), then the folder of the libkorvane that was loaded (a copied
// tool run with LD_LIBRARY_PATH). The first that exists is the one.
std::vector<std::string> module_paths() {
  std::vector<std::string> paths;
  char self[PATH_MAX];
  // One byte of the buffer is held back because readlink does not terminate the string; the
  // terminator is written at n below. On failure n is -1 and this candidate is left out.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    // Cuts the program's name off the path, so /usr/bin/korvane gives /usr/bin.
    // KORVANE_CLI_MEDIA_PATH is therefore relative to the tool's folder.
    if (const char* slash = std::strrchr(self, '/'))
      paths.push_back(std::string(self, static_cast<std::size_t>(slash - self)) + "/" + KORVANE_CLI_MEDIA_PATH);
  }
  // With RTLD_NOLOAD this loads nothing and gives a handle only if the library is already in the
  // process. The handle still counts as a reference, which the dlclose below gives back.
  if (void* library = ::dlopen("libkorvane.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
    char origin[PATH_MAX] = {};
    if (::dlinfo(library, RTLD_DI_ORIGIN, origin) == 0 && origin[0] != '\0')
      paths.push_back(std::string(origin) + "/korvane/korvane-media.so");
    ::dlclose(library);
  }
  return paths;
}

// Tests only that a file exists, not that it can be loaded. If none exists, the first candidate is
// returned so that the load error names a path where the module was expected; with no candidates,
// the bare name leaves the search to the dynamic loader.
std::string module_path() {
  const std::vector<std::string> paths = module_paths();
  for (const std::string& p : paths)
    if (::access(p.c_str(), F_OK) == 0) return p;
  return paths.empty() ? std::string("korvane-media.so") : paths.front();
}

// The handle is not closed after success, because the returned table and the functions it points
// to live inside the module.
const media_functions& load() {
  const std::string path = module_path();
  const std::string hint = "it is installed with the tool (the korvane package); reinstall it";
  // RTLD_NOW resolves the module's symbols at once, so one that cannot be resolved fails here with
  // a message instead of in the middle of a later call.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    throw bad_data("cannot load the audio, image and picture support: " + std::string(why ? why : path), hint);
  }
  using entry = const media_functions* (*)();
  const auto get = reinterpret_cast<entry>(::dlsym(handle, "korvane_cli_media_functions"));
  const media_functions* table = get ? get() : nullptr;
  // The order of the tests matters: the pointer is checked before it is used, and the table's
  // version and size before tool_version is read, since a table of another layout may hold
  // something else there. The tool's version has to match exactly.
  if (!table || table->version != media_table_version || table->size != sizeof(media_functions) ||
      std::strcmp(table->tool_version, KORVANE_CLI_VERSION) != 0)
    throw bad_data("cannot load the audio, image and picture support: " + path + " is not this tool's (" +
                       KORVANE_CLI_VERSION + ")",
                   hint);
  return *table;
}

const media_functions& media() {
  // The static is initialised once even when several threads arrive together; the others wait. If
  // load throws, it stays uninitialised and the next call tries again.
  static const media_functions& table = load();
  return table;
}

}  // namespace

void read_audio(std::string_view bytes, dataset& d, std::size_t max_samples) {
  media().read_audio(bytes, d, max_samples);
}
void read_png(std::string_view bytes, dataset& d) { media().read_png(bytes, d); }
void read_pgm(std::string_view bytes, dataset& d) { media().read_pgm(bytes, d); }
void read_jpeg(std::string_view bytes, dataset& d) { media().read_jpeg(bytes, d); }
void read_tiff(std::string_view bytes, dataset& d) { media().read_tiff(bytes, d); }

std::string encode_audio(const dataset& in, const std::vector<std::vector<double>>& channels, format out) {
  return media().encode_audio(in, channels, out);
}
std::string encode_png(const image_layout& image, const std::vector<std::vector<double>>& channels) {
  return media().encode_png(image, channels);
}
// Unlike the other image encoders, this one takes a single grid of values, as a PGM file holds one
// grey channel.
std::string encode_pgm(const image_layout& image, const std::vector<double>& grid) {
  return media().encode_pgm(image, grid);
}
std::string encode_jpeg(const image_layout& image, const std::vector<std::vector<double>>& channels) {
  return media().encode_jpeg(image, channels);
}
std::string encode_tiff(const image_layout& image, const std::vector<std::vector<double>>& channels) {
  return media().encode_tiff(image, channels);
}

void plot_denoise(const std::string& path, const std::string& title, const time_axis& t,
                  const std::vector<denoise_panel>& panels, plot_size size) {
  media().plot_denoise(path, title, t, panels, size);
}
// The two overloads go to different entries of the table, because members of a struct cannot share
// a name the way these functions do. This one takes one plane of values for each picture, the next
// a list of planes.
void plot_image_denoise(const std::string& path, const std::string& title, int rows, int cols,
                        const std::vector<double>& noisy, const std::vector<double>& denoised, double maxval,
                        plot_size size) {
  media().plot_image_denoise_grey(path, title, rows, cols, noisy, denoised, maxval, size);
}
void plot_image_denoise(const std::string& path, const std::string& title, int rows, int cols,
                        const std::vector<std::vector<double>>& noisy, const std::vector<std::vector<double>>& denoised,
                        double maxval, plot_size size) {
  media().plot_image_denoise(path, title, rows, cols, noisy, denoised, maxval, size);
}
void plot_scalogram(const std::string& path, const scalogram_picture& s, plot_size size) {
  media().plot_scalogram(path, s, size);
}
void plot_coherence(const std::string& path, const coherence_picture& p, plot_size size) {
  media().plot_coherence(path, p, size);
}

}  // namespace kcli
