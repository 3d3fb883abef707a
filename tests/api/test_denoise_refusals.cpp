// Every refusal of the denoising library: the exact bytes on standard output
// (with or without a line break) and exit status 255, and the order in which
// the checks run when more than one input is wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include <korvane/denoise.h>

namespace {

struct Refusal {
  const char* what;
  std::function<void()> call;
  std::string message;
};

void expect_refusals(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    const auto o = korvane_test::run_in_child(c.call);
    EXPECT_EQ(o.signal, 0) << c.what;
    EXPECT_EQ(o.status, 255) << c.what;
    EXPECT_EQ(o.output, c.message) << c.what;
  }
}

std::vector<double> ramp(int n) {
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = std::sin(0.1 * i) + 0.01 * (i % 7);
  return x;
}

const std::string methods_text = "Acceptable Denoising methods are - sureshrink, visushrink and modwtshrink\n";
const std::string wt_methods_text = "Acceptable WT methods are - dwt and swt\n";
const std::string noise_mode_text = "Acceptable Noise estimation level values are - first and all \n";
const std::string sym_direct_text = "Symmetric Extension is not available for direct method";
const std::string extension_text = "Signal extension can be either per or sym";

std::string level_text(int limit) {
  return "\n Error - The Signal Can only be iterated " + std::to_string(limit) +
         " times using this wavelet. Exiting\n";
}

// One call of a rule by name, with the arguments of the dwt/swt rules; for
// "modwtshrink" the method argument is the convolution method and the noise
// mode is not passed.
void run_rule(const std::string& rule, int N, int J, const char* wavelet, const char* method, const char* ext,
              const char* threshold, const char* mode) {
  const std::vector<double> x = ramp(N > 0 ? N : 1);
  std::vector<double> out(x.size());
  if (rule == "visushrink")
    visushrink(x.data(), N, J, wavelet, method, ext, threshold, mode, out.data());
  else if (rule == "sureshrink")
    sureshrink(x.data(), N, J, wavelet, method, ext, threshold, mode, out.data());
  else
    modwtshrink(x.data(), N, J, wavelet, method, ext, threshold, out.data());
}

TEST(DenoiseRefusals, Setters) {
  auto with_record = [](std::function<void(denoise_rec*)> f) {
    return [f] {
      denoise_rec* obj = denoise_init(256, 3, "db4");
      f(obj);
      denoise_free(obj);
    };
  };
  expect_refusals({
      {"method in capitals", with_record([](denoise_rec* o) { setDenoiseMethod(o, "SureShrink"); }), methods_text},
      {"method unknown", with_record([](denoise_rec* o) { setDenoiseMethod(o, "bayesshrink"); }), methods_text},
      {"transform in capitals",
       with_record([](denoise_rec* o) { setDenoiseWTMethod(o, "DWT"); }),
       "Wavelet decomposition method can be one of dwt, modwt or swt.\n"},
      {"transform unknown",
       with_record([](denoise_rec* o) { setDenoiseWTMethod(o, "cwt"); }),
       "Wavelet decomposition method can be one of dwt, modwt or swt.\n"},
      {"extension with a capital", with_record([](denoise_rec* o) { setDenoiseWTExtension(o, "Sym"); }),
       extension_text},
      {"extension unknown", with_record([](denoise_rec* o) { setDenoiseWTExtension(o, "zpd"); }), extension_text},
      {"threshold rule in capitals", with_record([](denoise_rec* o) { setDenoiseParameters(o, "SOFT", "all"); }),
       "Thresholding Method - soft or hard"},
      {"rule checked before mode", with_record([](denoise_rec* o) { setDenoiseParameters(o, "medium", "none"); }),
       "Thresholding Method - soft or hard"},
      {"mode after a good rule", with_record([](denoise_rec* o) { setDenoiseParameters(o, "hard", "both"); }),
       "Noise Estimation at level - first or all"},
      {"mode with a capital", with_record([](denoise_rec* o) { setDenoiseParameters(o, "soft", "First"); }),
       "Noise Estimation at level - first or all"},
  });
}

TEST(DenoiseRefusals, DispatchPairsTheMethodWithTheTransform) {
  const std::string sure_text =
      "sureshrink method only works with swt and dwt. Please use setDenoiseWTMethod to set the correct method\n";
  const std::string visu_text =
      "visushrink method only works with swt and dwt. Please use setDenoiseWTMethod to set the correct method\n";
  const std::string modwt_text =
      "modwtshrink method only works with modwt. Please use setDenoiseWTMethod to set the correct method\n";
  // The pairing is tested before the rule runs: the levels (far too many
  // here) are never looked at.
  auto dispatch = [](const char* method, const char* transform, int J) {
    return [=] {
      denoise_rec* obj = denoise_init(64, J, "db5");
      if (method) setDenoiseMethod(obj, method);
      setDenoiseWTMethod(obj, transform);
      const std::vector<double> x = ramp(64);
      std::vector<double> out(64);
      denoise(obj, x.data(), out.data());
      denoise_free(obj);
    };
  };
  expect_refusals({
      {"fresh record with modwt", dispatch(nullptr, "modwt", 2), sure_text},
      {"sureshrink with modwt", dispatch("sureshrink", "modwt", 20), sure_text},
      {"visushrink with modwt", dispatch("visushrink", "modwt", 20), visu_text},
      {"modwtshrink with dwt", dispatch("modwtshrink", "dwt", 20), modwt_text},
      {"modwtshrink with swt", dispatch("modwtshrink", "swt", 20), modwt_text},
      {"a method written into the record by hand",
       [] {
         denoise_rec* obj = denoise_init(64, 2, "db5");
         std::strcpy(obj->denoise_method, "neighshrnk");
         const std::vector<double> x = ramp(64);
         std::vector<double> out(64);
         denoise(obj, x.data(), out.data());
       },
       methods_text},
  });
}

TEST(DenoiseRefusals, SettingsAcceptWhatTheDispatchRefusesLater) {
  // "modwtshrink" is accepted while the transform is still "dwt".
  const auto o = korvane_test::run_in_child([] {
    denoise_rec* obj = denoise_init(64, 2, "db5");
    setDenoiseMethod(obj, "modwtshrink");
    std::printf("stored %s/%s\n", obj->denoise_method, obj->transform_method);
    denoise_free(obj);
  });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.output, "stored modwtshrink/dwt\n");
}

TEST(DenoiseRefusals, WaveletNameLongerThanNineCharacters) {
  expect_refusals({
      {"ten characters", [] { denoise_init(64, 2, "abcdefghij"); },
       "denoise_init: the wavelet name \"abcdefghij\" is longer than 9 characters\n"},
      {"a long name is shown cut",
       [] { denoise_init(64, 2, "a-wavelet-name-much-longer-than-the-field"); },
       "denoise_init: the wavelet name \"a-wavelet-name-m...\" is longer than 9 characters\n"},
  });
}

TEST(DenoiseRefusals, LevelCountCheckOfEveryRule) {
  std::vector<Refusal> cases;
  for (const char* rule : {"visushrink", "sureshrink", "modwtshrink"}) {
    const bool m = std::string(rule) == "modwtshrink";
    const char* method = m ? "fft" : "dwt";
    const char* ext = m ? "per" : "sym";
    // db5 has 10 taps: N = 64 allows 2 levels, N = 1024 allows 6.
    cases.push_back({rule, [=] { run_rule(rule, 64, 3, "db5", method, ext, "soft", "all"); }, level_text(2)});
    cases.push_back({rule, [=] { run_rule(rule, 1024, 7, "db5", method, ext, "soft", "all"); }, level_text(6)});
    // A quotient N / (L - 1) below one half gives a negative limit.
    cases.push_back({rule, [=] { run_rule(rule, 2, 1, "db5", method, ext, "soft", "all"); }, level_text(-2)});
    // Truncation toward zero: log2(8 / 9) is about -0.17 and gives 0, not -1.
    cases.push_back({rule, [=] { run_rule(rule, 8, 1, "db5", method, ext, "soft", "all"); }, level_text(0)});
    // The check runs before the transform record exists, so nothing that is
    // tested later (method, pairing, mode) is reported.
    cases.push_back({rule, [=] { run_rule(rule, 64, 3, "db5", "bogus", "bogus", "soft", "bogus"); },
                     level_text(2)});
    // J below 1 is refused by the rule itself, before any transform exists.
    const std::string low = std::string(rule) + ": the number of levels must be at least 1, got ";
    cases.push_back({rule, [=] { run_rule(rule, 64, 0, "db5", method, ext, "soft", "all"); }, low + "0\n"});
    cases.push_back({rule, [=] { run_rule(rule, 64, -3, "db5", "bogus", "bogus", "soft", "all"); }, low + "-3\n"});
    // N = 9 with 10 taps: the limit is exactly 0 and J = 0 is not above it.
    cases.push_back({rule, [=] { run_rule(rule, 9, 0, "db5", method, ext, "soft", "all"); }, low + "0\n"});
  }
  expect_refusals(cases);
}

TEST(DenoiseRefusals, TransformMethodOfTheDwtSwtRules) {
  std::vector<Refusal> cases;
  for (const char* rule : {"visushrink", "sureshrink"}) {
    for (const char* method : {"modwt", "DWT", "Swt", ""})
      cases.push_back({rule, [=] { run_rule(rule, 256, 3, "db4", method, "sym", "soft", "all"); }, wt_methods_text});
    // The method is tested before the noise mode.
    cases.push_back({rule, [=] { run_rule(rule, 256, 3, "db4", "modwt", "sym", "soft", "bogus"); }, wt_methods_text});
  }
  expect_refusals(cases);
}

TEST(DenoiseRefusals, NoiseModeOnlyAfterTheForwardTransform) {
  std::vector<Refusal> cases;
  for (const char* rule : {"visushrink", "sureshrink"}) {
    for (const char* method : {"dwt", "swt"})
      for (const char* mode : {"First", "ALL", "none", ""})
        cases.push_back({rule, [=] { run_rule(rule, 256, 3, "db4", method, "per", "hard", mode); }, noise_mode_text});
    // With "dwt" the extension goes to the library before the mode is looked
    // at, so a bad extension is the library's refusal.
    cases.push_back({rule, [=] { run_rule(rule, 256, 3, "db4", "dwt", "zpd", "soft", "bogus"); },
                     "setDWTExtension: extension \"zpd\" is not one of sym, per\n"});
    // An unknown threshold rule is no error, whatever the mode.
    cases.push_back({rule, [=] { run_rule(rule, 256, 3, "db4", "swt", "zpd", "medium", "bogus"); }, noise_mode_text});
  }
  expect_refusals(cases);
}

TEST(DenoiseRefusals, PairingOfExtensionAndConvolutionInModwtshrink) {
  auto call = [](const char* conv, const char* ext) {
    return [=] { run_rule("modwtshrink", 256, 3, "db4", conv, ext, "soft", nullptr); };
  };
  expect_refusals({
      {"sym with direct", call("direct", "sym"), sym_direct_text},
      {"sym with an unknown convolution", call("FFT", "sym"), extension_text},
      {"per with an unknown convolution", call("Direct", "per"), extension_text},
      {"unknown extension with fft", call("fft", "zpd"), extension_text},
      {"unknown extension with direct", call("direct", "Per"), extension_text},
      {"nothing matches", call("", ""), extension_text},
  });
}

}  // namespace
