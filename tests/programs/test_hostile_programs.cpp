// The korvane tool against hostile files and requests: each case sets up
// its files with the shell, runs the tool, and checks the status, the one
// line it ends with, and (with the shell again) that no file was lost or
// changed and nothing non-finite was written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "korvane_test.hpp"

using korvane_test::TempDir;
using korvane_test::data;
using korvane_test::korvane_bin;
using korvane_test::slurp;

namespace {

// Drives the command-line tool from the outside, the way a user's shell would, and judges it by
// exit status, standard error and what is left on disk. Each row of the case table becomes up to
// three shell scripts, setup, run and check, and the loop in the test passes them to run_shell in
// that order. The scripts share nothing but the row's own temporary directory, so a file made by
// the setup is there for the run and its remains are there for the check. Only the run's status
// and standard error are compared with the row.
struct run_result {
  // Stays at -1 when the shell did not end by an ordinary exit. No row expects -1, so such a run
  // fails its status comparison.
  int status = -1;
  std::string err;
};

// Runs `script` with sh in `dir`; $K is the tool. Its standard error is
// kept; the status is the script's.
run_result run_shell(const TempDir& dir, const std::string& script) {
  // The script goes into a file instead of onto the command line of sh, because the rows mix
  // single and double quotes freely and would need another layer of escaping there. Each call in
  // the same directory overwrites the previous script.
  const std::string file = dir.file(".script");
  {
    // The stream lives in its own block so that it is closed, and its text flushed, before the
    // shell below opens the file.
    std::ofstream s(file);
    // The scripts use $K without quotes, so the tool's path must hold no blanks. LSAN_OPTIONS is
    // exported because the tool, a child of the shell, has to inherit it; print_suppressions=0
    // keeps the leak checker's summary off standard error, where it would break the rows that
    // expect no output.
    s << "K='" << korvane_bin << "'\nDATA='" << std::string(KORVANE_DATA_DIR) << "'\nexport LSAN_OPTIONS=suppressions='"
      << data("../tests/programs/cli_lsan.supp") << "':print_suppressions=0\n"
      << script << "\n";
  }
  // The cd makes the bare file names in the rows refer to the row's directory. The redirection is
  // on sh itself, so it collects the messages of the shell and of whatever the script starts, not
  // only those of the tool. Standard output is left alone.
  const std::string cmd = "cd '" + dir.path() + "' && sh .script 2> .stderr";
  const int st = std::system(cmd.c_str());
  run_result r;
  // system returns a wait status, not the exit code, so the code has to be extracted before it can
  // be compared with a row's 0, 1 or 2. A tool killed by a signal inside the script normally shows
  // up as a shell status above 128, which no row expects either.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = slurp(dir.file(".stderr"));
  return r;
}

struct hostile_case {
  const char* name;
  const char* setup;    // shell, before the run (nino.dat is there: data/sst_nino3.dat)
  const char* run;      // shell: the tool's run ($K)
  // This is the status of the script's last command, so a row that adds a command after the tool's
  // run, as the FIFO row does with its sleep, compares that command's status instead.
  int status;
  const char* message;  // a part of what it prints on standard error ("" : nothing)
  const char* check;    // shell that must succeed after the run ("" : none)
};

// Files that must not hold a non-finite number.
#define FINITE(f) "! grep -qiE 'nan|inf' " f

const hostile_case cases[] = {
    // ---- the continuous transform's scales
    {"dt whose scales overflow", "", "$K scalogram nino.dat --dt 2e307 -o p.csv", 1,
     "the sampling interval 2e+307 gives frequencies or a span of the series that are not finite", "test ! -e p.csv"},
    {"more scales than the series shows", "", "$K scalogram nino.dat --scales 10000 -o p.csv", 1,
     "at most 41 scales are allowed", "test ! -e p.csv"},
    {"more scales than the series shows, with a picture", "", "$K scalogram nino.dat --scales 4100 --plot p.png", 1,
     "at most 41 scales are allowed", "test ! -e p.png"},
    // ---- option ranges: usage errors, status 2, before any work
    {"--sigma 0", "", "$K denoise nino.dat --sigma 0 -o c.txt", 2, "--sigma: must be greater than 0, got \"0\"",
     "test ! -e c.txt"},
    {"--sigma nan", "", "$K denoise nino.dat --sigma nan -o c.txt", 2, "--sigma: must be greater than 0, got \"nan\"",
     "test ! -e c.txt"},
    {"--laplace-scale nan", "", "$K denoise nino.dat --method empbayes --laplace-scale nan", 2,
     "--laplace-scale: must be greater than 0", ""},
    {"--dj nan", "", "$K scalogram nino.dat --dj nan -o p.csv", 2, "--dj: must be greater than 0", "test ! -e p.csv"},
    {"--s0 nan", "", "$K scalogram nino.dat --s0 nan -o p.csv", 2, "--s0: must be greater than 0", "test ! -e p.csv"},
    {"--t0 nan", "", "$K scalogram nino.dat --t0 nan -o p.csv", 2, "--t0: must be a finite number, got \"nan\"",
     "test ! -e p.csv"},
    {"--dj 1e-300", "", "$K scalogram nino.dat --dj 1e-300 -o p.csv", 2,
     "more than the 10000 a scalogram may have", "test ! -e p.csv"},
    {"--entropy norm:0.5", "", "$K packets nino.dat --entropy norm:0.5", 2, "the P of norm:P must be at least 1", ""},
    {"--entropy shannon:3", "", "$K packets nino.dat --entropy shannon:3", 2, "shannon takes no parameter", ""},
    {"--threshold of the wrong count", "", "$K denoise nino.dat --method visushrink --threshold 10,5", 2,
     "--threshold gives 2 thresholds, and there are 4 levels", ""},
    {"a missing input", "", "$K denoise missing.txt", 2, "missing.txt: No such file or directory", ""},
    {"--nominal-length beyond 2^53", "", "$K denoise --stream --sigma 1 --nominal-length 2305843009213693952 < nino.dat",
     2, "--nominal-length: must be a whole number from 0 to 2^53", ""},
    {"--nominal-length at 2^53", "",
     "$K denoise --stream --sigma 1 --nominal-length 9007199254740992 < nino.dat > out.txt", 0, "",
     FINITE("out.txt") " && test -s out.txt"},
    // ---- text as editors and generators write it
    {"a byte-order mark before a text signal, kept on write", "(printf '\\357\\273\\277'; seq 1 32) > bom.txt",
     "$K denoise bom.txt --method visushrink -w haar -l 1 -o out.txt", 0, "",
     "test \"$(head -c 3 out.txt | od -An -tx1 | tr -d ' ')\" = efbbbf"},
    {"a byte-order mark with --nan=zero keeps the first sample", "(printf '\\357\\273\\2775\\n'; seq 1 31) > bom.txt",
     "$K transform bom.txt --nan=zero -w haar -l 1 -o c.csv && $K reconstruct c.csv -o back.txt", 0, "",
     "awk 'NR == 1 { exit !($1 > 4.999 && $1 < 5.001) }' back.txt"},
    {"a byte-order mark before a CSV header", "(printf '\\357\\273\\277time,v\\n'; seq 1 32 | sed 's/.*/&,&/') > bom.csv",
     "$K denoise bom.csv --column time --method visushrink -w haar -l 1 -o out.csv", 0, "",
     "head -c 7 out.csv | tail -c 4 | grep -q time"},
    {"a byte-order mark before a stream", "(printf '\\357\\273\\277'; seq 1 64) > bom.txt",
     "$K denoise --stream --sigma 1 -l 1 < bom.txt > out.txt", 0, "", "test $(wc -l < out.txt) = 64"},
    {"blank lines of a CSV are written back", "(echo a,b; seq 1 16 | sed 's/.*/&,&/'; echo; seq 1 16 | sed 's/.*/&,&/') > t.csv",
     "$K denoise t.csv --column b --method visushrink -w haar -l 1 -o out.csv", 0, "",
     "test $(wc -l < out.csv) = 34 && test -z \"$(sed -n 18p out.csv)\""},
    {"a long decimal without an exponent is tiny, not infinite",
     "(printf '0.'; head -c 400 /dev/zero | tr '\\0' 0; echo 1; seq 1 31) > long.txt",
     "$K transform long.txt -w haar -l 1 -o c.csv", 0, "", FINITE("c.csv")},
    {"a stream of zero bytes", "", "head -c 10000000 /dev/zero | $K denoise --stream", 1,
     "a token of more than 65536 bytes without a blank is not a number", ""},
    // ---- audio cut short: a header of 4096 frames, 478 of them there
    {"a WAV cut short", "printf 'RIFF\\044\\040\\000\\000WAVEfmt \\020\\000\\000\\000\\001\\000\\001\\000\\100\\037\\000\\000\\200\\076\\000\\000\\002\\000\\020\\000data\\000\\040\\000\\000' > h.wav && head -c 956 /dev/urandom >> h.wav",
     "$K denoise h.wav -o out.wav", 1, "h.wav: is cut short: its header declares 4096 frames, and it holds 478",
     "test ! -e out.wav"},
    {"an AIFF cut short", "printf 'FORM\\000\\000\\040\\056AIFFCOMM\\000\\000\\000\\022\\000\\001\\000\\000\\020\\000\\000\\020\\100\\013\\372\\000\\000\\000\\000\\000\\000\\000SSND\\000\\000\\040\\010\\000\\000\\000\\000\\000\\000\\000\\000' > h.aiff && head -c 956 /dev/urandom >> h.aiff",
     "$K denoise h.aiff -o out.aiff", 1, "h.aiff: is cut short: its header declares 4096 frames, and it holds 478",
     "test ! -e out.aiff"},
    {"a whole WAV of the same header", "printf 'RIFF\\044\\040\\000\\000WAVEfmt \\020\\000\\000\\000\\001\\000\\001\\000\\100\\037\\000\\000\\200\\076\\000\\000\\002\\000\\020\\000data\\000\\040\\000\\000' > h.wav && head -c 8192 /dev/urandom >> h.wav",
     "$K denoise h.wav -o out.wav", 0, "", "test -s out.wav"},
    // ---- sizes a small file declares
    {"a coefficient file declaring a length its values cannot fill",
     "seq 1 64 > s.txt && $K transform s.txt -w haar -l 2 -o c.csv && sed 's/# length: 64/# length: 999999999/' c.csv > big.csv",
     "$K reconstruct big.csv -o out.txt", 1,
     "\"# length: 999999999\" declares more samples than its 64 coefficients can give", "test ! -e out.txt"},
    {"a coefficient file declaring 2^30 samples", "seq 1 64 > s.txt && $K transform s.txt -w haar -l 2 -o c.csv && "
     "sed 's/# length: 64/# length: 1073741824/' c.csv > big.csv",
     "$K reconstruct big.csv -o out.txt", 1, "\"# length: 1073741824\" declares more samples", ""},
    // ---- magnitudes where squares overflow
    {"neighcoeff at 1e155", "awk '{ print $1 * 1e155 }' nino.dat > big.txt",
     "$K denoise big.txt --method neighcoeff -o out.txt", 0, "", FINITE("out.txt") " && test -s out.txt"},
    {"neighblock at 1e154", "awk '{ print $1 * 1e154 }' nino.dat > big.txt",
     "$K denoise big.txt --method neighblock -o out.txt", 0, "", FINITE("out.txt") " && test -s out.txt"},
    {"bayesshrink at 1e300", "awk '{ print $1 * 1e300 }' nino.dat > big.txt",
     "$K denoise big.txt --method bayesshrink -o out.txt", 0, "", FINITE("out.txt") " && test -s out.txt"},
    // ---- outputs over inputs and over each other
    {"picture over the input", "cp nino.dat keep", "$K denoise nino.dat -o clean.txt --plot nino.dat", 2,
     "the picture is a PNG file", "cmp nino.dat keep && test ! -e clean.txt"},
    {"picture over a PNG input", "$K denoise nino.dat -o first.txt --plot in.png && cp in.png keep",
     "$K denoise in.png -o clean.png --plot in.png", 2, "the output in.png (--plot) is the input in.png",
     "cmp in.png keep && test ! -e clean.png"},
    {"picture over the result", "", "$K denoise nino.dat -o clean.png --plot clean.png --output-format txt", 2,
     "the outputs of -o and --plot are the same file, clean.png", "test ! -e clean.png"},
    {"spectrum over the input", "cp nino.dat keep", "$K scalogram nino.dat --spectrum nino.dat", 2,
     "the output nino.dat (--spectrum) is the input nino.dat", "cmp nino.dat keep"},
    {"band over the input through a link", "cp nino.dat keep && ln -s nino.dat other.dat",
     "$K scalogram nino.dat --band 2:8 --band-out other.dat", 2, "(--band-out) is the input nino.dat",
     "cmp nino.dat keep"},
    {"spectrum over the table", "", "$K scalogram nino.dat -o p.csv --spectrum p.csv", 2,
     "the outputs of -o and --spectrum are the same file, p.csv", "test ! -e p.csv"},
    {"coherence over an input", "cp nino.dat other.dat && cp nino.dat keep",
     "$K coherence nino.dat other.dat --dt 0.25years --surrogates 10 -o nino.dat", 2,
     "the output nino.dat (-o) is the input nino.dat", "cmp nino.dat keep"},
    {"stream over its standard input", "cp nino.dat f.txt", "$K denoise --stream -o f.txt < f.txt", 2,
     "the output f.txt (-o) is the input standard input", "cmp f.txt nino.dat"},
    // ---- special files, links, read-only files
    {"a FIFO written in place", "mkfifo pipe && (cat pipe > got &)", "$K denoise nino.dat -o pipe; sleep 0.5", 0, "",
     "test -p pipe && test -s got"},
    {"the null device written in place", "", "$K denoise nino.dat -o /dev/null", 0, "", "test -c /dev/null"},
    {"--in-place on a link writes its target", "cp nino.dat real.dat && ln -s real.dat link.dat",
     "$K denoise link.dat --in-place", 0, "", "test -L link.dat && ! cmp -s real.dat nino.dat"},
    {"a read-only output is kept", "echo 1 > ro.txt && chmod 444 ro.txt", "$K denoise nino.dat -o ro.txt", 2,
     "will not replace ro.txt: it is read-only", "test \"$(cat ro.txt)\" = 1"},
    {"--force replaces a read-only output", "echo 1 > ro.txt && chmod 444 ro.txt",
     "$K denoise nino.dat -o ro.txt --force", 0, "", "test \"$(cat ro.txt)\" != 1 && test ! -w ro.txt -o $(id -u) = 0"},
    // ---- a full disk (the file size limit) and killed runs
    {"a picture cut short keeps the old one", "$K denoise nino.dat -o a.txt --plot p.png && cp p.png keep",
     "ulimit -f 40; trap '' XFSZ; $K denoise nino.dat -o b.txt --plot p.png", 1, "the picture was cut short",
     "cmp p.png keep"},
    {"a killed run's temporary file is removed", "touch .out.txt.korvane-4000000-3 .out.txt.korvane-1-3",
     "$K denoise nino.dat -o out.txt", 0, "", "test ! -e .out.txt.korvane-4000000-3 && test -e .out.txt.korvane-1-3"},
};

TEST(HostileInput, EveryCaseIsRefusedOrHeldAsItShouldBe) {
  for (const hostile_case& c : cases) {
    // Adds the row's name to each failure message below, which otherwise would show only this
    // loop's line.
    SCOPED_TRACE(c.name);
    // A new directory for each row keeps one row's files from reaching the next. Checks such as
    // "test ! -e p.csv" depend on it, since several rows use the same output names.
    TempDir dir;
    dir.copy_in(data("sst_nino3.dat"), "nino.dat");
    // The strings are tested by their first character, so an absent step has to be written as an
    // empty literal and not as a null pointer.
    if (*c.setup) {
      // A setup that fails leaves nothing worth testing, so the whole test stops here and later
      // rows are not run. What a successful setup prints on standard error is ignored, because the
      // run overwrites that file.
      ASSERT_EQ(run_shell(dir, c.setup).status, 0) << c.setup;
    }
    const run_result r = run_shell(dir, c.run);
    // This and the following comparisons do not stop the test, so the check on the files still
    // runs after a wrong status and the remaining rows are still tried.
    EXPECT_EQ(r.status, c.status) << r.err;
    // An empty message needs its own branch: searching for an empty string succeeds in any text,
    // so the search alone would let unexpected output pass.
    if (*c.message) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    if (*c.check) {
      // The check runs last, in the directory as the tool left it, and its exit status alone
      // decides. That is how the rows state that an input is unchanged or that no output was
      // created.
      EXPECT_EQ(run_shell(dir, c.check).status, 0) << c.check;
    }
  }
}

}  // namespace
