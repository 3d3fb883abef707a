// The tool on image files end to end: a noisy RGBA PNG comes back RGBA
// with its alpha and less noise, a JPEG and a grey TIFF stack go through,
// an image is told by its bytes whatever its name, and hostile or broken
// images are refused with the file's name, status 1 and nothing written.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "korvane_test.hpp"

using korvane_test::TempDir;
using korvane_test::data;
using korvane_test::run_result;
using korvane_test::run_tool;
using korvane_test::slurp;

namespace {

// A 48 x 64 picture of shapes, RGBA (alpha a ramp), with noise of 20 units.
std::vector<unsigned char> picture(bool noisy) {
  std::vector<unsigned char> px(48 * 64 * 4);
  std::mt19937 gen(3);
  std::normal_distribution<double> noise(0.0, 20.0);
  for (int r = 0; r < 48; ++r)
    for (int c = 0; c < 64; ++c)
      for (int ch = 0; ch < 4; ++ch) {
        double v = (r - 24) * (r - 24) + (c - 30) * (c - 30) < 150 ? 60.0 + 60 * ch : 200.0 - c - 20 * ch;
        if (ch == 3) v = 4 * c;
        else if (noisy) v += noise(gen);
        px[static_cast<std::size_t>((r * 64 + c) * 4 + ch)] =
            static_cast<unsigned char>(std::lround(std::min(255.0, std::max(0.0, v))));
      }
  return px;
}

void write_png(const std::string& path, const std::vector<unsigned char>& px) {
  png_image im{};
  im.version = PNG_IMAGE_VERSION;
  im.width = 64;
  im.height = 48;
  im.format = PNG_FORMAT_RGBA;
  ASSERT_TRUE(png_image_write_to_file(&im, path.c_str(), 0, px.data(), 0, nullptr));
}

std::vector<unsigned char> read_png(const std::string& path, png_uint_32* format = nullptr) {
  png_image im{};
  im.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&im, path.c_str())) return {};
  if (format) *format = im.format;
  im.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> px(PNG_IMAGE_SIZE(im));
  if (!png_image_finish_read(&im, nullptr, px.data(), 0, nullptr)) return {};
  return px;
}

double colour_error(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  double e = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (i % 4 != 3) e += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return e;
}

}  // namespace

TEST(ImagePrograms, ColourPngJpegAndTheBytesDecide) {
  TempDir dir;
  write_png(dir.file("noisy.png"), picture(true));
  const std::vector<unsigned char> clean = picture(false), noisy = picture(true);
  ASSERT_EQ(run_tool(dir, "denoise noisy.png -o clean.png").status, 0);
  png_uint_32 format = 0;
  const std::vector<unsigned char> out = read_png(dir.file("clean.png"), &format);
  ASSERT_EQ(out.size(), clean.size());
  EXPECT_EQ(format, static_cast<png_uint_32>(PNG_FORMAT_RGBA));
  for (std::size_t i = 3; i < out.size(); i += 4) ASSERT_EQ(out[i], noisy[i]);  // alpha as it came
  EXPECT_LT(colour_error(out, clean), 0.5 * colour_error(noisy, clean));
  // As JPEG (alpha has no place there), and back in through its bytes.
  ASSERT_EQ(run_tool(dir, "denoise noisy.png -o clean.jpg").status, 0);
  EXPECT_EQ(slurp(dir.file("clean.jpg")).substr(0, 3), "\xff\xd8\xff");
  std::filesystem::copy_file(dir.file("clean.jpg"), dir.file("named.txt"));
  EXPECT_EQ(run_tool(dir, "denoise named.txt -o again.jpg").status, 0);
  std::filesystem::copy_file(dir.file("noisy.png"), dir.file("photo.dat"));
  EXPECT_EQ(run_tool(dir, "denoise photo.dat -o again.png").status, 0);
}

TEST(ImagePrograms, BrokenAndHostileImagesAreRefusedAndNothingIsWritten) {
  TempDir dir;
  write_png(dir.file("good.png"), picture(true));
  ASSERT_EQ(run_tool(dir, "denoise good.png -o good.jpg").status, 0);
  const std::string png = slurp(dir.file("good.png")), jpg = slurp(dir.file("good.jpg"));
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"short.jpg", jpg.substr(0, jpg.size() / 2), "short.jpg: is a damaged or truncated JPEG"},
      {"short.png", png.substr(0, png.size() / 2), "short.png: ends inside its PNG chunk IDAT"},
      {"huge.png", png.substr(0, 33) + std::string("\x7f\xff\xff\xff", 4) + "tEXtComment",
       "huge.png: has a PNG chunk tEXt of 2147483647 bytes, above the limit of 16777216 (16 MiB)"},
      {"huge.pgm", "P5\n11585 11585\n255\n", "huge.pgm: ends after 0 of its 134212225 pixels"},
      {"short.tif", std::string("II*\0\x08\0\0\0", 8), "short.tif: is not a TIFF image it can read"},
  };
  for (const auto& c : cases) {
    std::ofstream(dir.file(c.name), std::ios::binary) << c.bytes;
    const run_result r = run_tool(dir, std::string("denoise ") + c.name + " -o out.png");
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err.rfind("korvane denoise: " + c.message, 0), 0u) << c.name << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.png"))) << c.name;
  }
}

// --verbose on a grey image says when the default's guard blended the
// estimate back toward the noisy image (a fine grating at low noise), and
// says nothing of it where the estimate was kept.
TEST(ImagePrograms, VerboseSaysWhenTheGuardBlendedBack) {
  TempDir dir;
  std::mt19937 gen(29);
  std::normal_distribution<double> noise(0.0, 5.0);
  for (const bool grating : {true, false}) {
    std::vector<unsigned char> px(128 * 128);
    for (int r = 0; r < 128; ++r)
      for (int c = 0; c < 128; ++c) {
        const double v = grating ? 128.0 + 100.0 * std::cos(0.9 * 3.14159265358979 * (r + c) / std::sqrt(2.0))
                                 : 128.0 + 60.0 * std::sin(0.04 * r) * std::cos(0.03 * c);
        px[static_cast<std::size_t>(r * 128 + c)] =
            static_cast<unsigned char>(std::lround(std::min(255.0, std::max(0.0, v + noise(gen)))));
      }
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    im.width = 128;
    im.height = 128;
    im.format = PNG_FORMAT_GRAY;
    ASSERT_TRUE(png_image_write_to_file(&im, dir.file("grey.png").c_str(), 0, px.data(), 0, nullptr));
    // A noise level 3x the true one on the grating: the estimate alone loses.
    // A given level keeps the 4 levels (the grating, flat at coarser scales,
    // would take 5 with its own level, and those lose to the noisy image).
    const run_result r = run_tool(
        dir, std::string("denoise grey.png -o out.png --verbose") + (grating ? " --sigma 15 --sigma-unit file" : ""));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("was above the noisy image's") != std::string::npos, grating) << r.err;
    EXPECT_EQ(r.err.find("blended back") != std::string::npos, grating) << r.err;
  }
}

TEST(ImagePrograms, TheWindowStageOnRequestOnlyWhereItApplies) {
  TempDir dir;
  write_png(dir.file("noisy.png"), picture(true));
  const auto clean = picture(false);
  const run_result plain = run_tool(dir, "denoise noisy.png -o plain.png");
  const run_result staged = run_tool(dir, "denoise noisy.png -o staged.png --dct-stage --verbose");
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(staged.status, 0) << staged.err;
  EXPECT_NE(staged.err.find("the window stage"), std::string::npos) << staged.err;
  const auto a = read_png(dir.file("plain.png")), b = read_png(dir.file("staged.png"));
  ASSERT_EQ(a.size(), clean.size());
  ASSERT_EQ(b.size(), clean.size());
  EXPECT_LT(colour_error(b, clean), colour_error(a, clean));
  for (std::size_t i = 3; i < b.size(); i += 4) ASSERT_EQ(b[i], clean[i]);  // alpha as it came
  // Other methods and transforms, and series, refuse it; nothing is written.
  for (const char* args : {"denoise noisy.png -o x.png --dct-stage --method bayesshrink",
                           "denoise noisy.png -o x.png --dct-stage --transform dwt"}) {
    const run_result r = run_tool(dir, args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("--dct-stage is for"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png"))) << args;
  }
  {
    std::ofstream(dir.file("s.txt")) << "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n";
    const run_result r = run_tool(dir, "denoise s.txt -o x.txt --dct-stage");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--dct-stage is for images"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.txt")));
  }
}
