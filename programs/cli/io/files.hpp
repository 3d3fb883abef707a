// files.hpp - reading inputs and writing outputs.
//
// Outputs are written to a temporary file in the output's folder and renamed
// over the output at the end, so that a failure leaves neither a half-written
// file nor a damaged earlier one. "-" is standard input or output.
//
// The file is flushed to the disk before the rename and its folder after it
// (unless --no-sync), so that a power loss leaves the old file or the new.
// A temporary file is named ".NAME.korvane-PID-N" beside NAME; one that a
// killed run left is removed by the next run that writes NAME, once its
// process is gone. A symbolic link is written through (the link stays); a
// device, FIFO or socket is written in place, never replaced; a file the
// user could not write (no write bit, for the superuser) is not replaced
// unless --force.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kcli {

// The whole file (or standard input). Throws (status 2) when it cannot be read.
std::string read_bytes(const std::string& path);

// Writes `bytes` to `path` ("-": standard output).
void write_output(const std::string& path, std::string_view bytes);

// --force (replace read-only files) and --no-sync (sync = false), for the
// whole run; set before any output is written.
void set_output_settings(bool force, bool sync);

// Refuses (status 2) a regular file at `path` the user could not write,
// unless --force.
void check_replaceable(const std::string& path);

// One path a command will write and the option that names it ("-o").
struct planned_output {
  std::string path;
  std::string option;
};

// Refuses (status 2), before any work, an output that is one of the inputs
// (standard input included, when it is a file) or another output, by device
// and inode where the file exists and by its absolute name where it does
// not; with `in_place` the outputs of "-o" may be their inputs. Checks that
// every output may be replaced (check_replaceable).
void check_paths(const std::vector<std::string>& inputs, const std::vector<planned_output>& outputs, bool in_place);

// A temporary name in path's folder for a writer that must open the file
// itself (the file exists, empty), and the rename that completes it.
class temporary_output {
 public:
  explicit temporary_output(const std::string& path);
  // Takes charge of a temporary file already made for path.
  temporary_output(const std::string& path, const std::string& temp);
  ~temporary_output();   // removes the temporary file unless committed
  temporary_output(const temporary_output&) = delete;
  temporary_output& operator=(const temporary_output&) = delete;
  const std::string& name() const { return temp_; }
  void commit();         // renames it over the output

 private:
  std::string path_, temp_;
  bool done_ = false;
};

// A file (or standard input) read piece by piece as its bytes come.
class stream_input {
 public:
  explicit stream_input(const std::string& path);   // throws (status 2) when it cannot be opened
  ~stream_input();
  stream_input(const stream_input&) = delete;
  stream_input& operator=(const stream_input&) = delete;
  // What one read gives (at most `size` bytes; waits only when nothing is
  // there yet); 0 at the end.
  std::size_t read(char* buffer, std::size_t size);

 private:
  std::string path_;
  int fd_ = -1;
  bool owned_ = false;
};

// An output written piece by piece: standard output directly, a file
// through a temporary beside it, renamed over it by commit().
class stream_output {
 public:
  explicit stream_output(const std::string& path);
  ~stream_output();      // removes the temporary file unless committed
  stream_output(const stream_output&) = delete;
  stream_output& operator=(const stream_output&) = delete;
  void write(std::string_view bytes);
  void commit();

 private:
  std::string path_, temp_;
  int fd_ = -1;
  bool done_ = false;
  bool special_ = false;   // a device or FIFO, written in place
};

// True when both names are the same existing file (links and other
// spellings included).
bool same_file(const std::string& a, const std::string& b);

}  // namespace kcli
