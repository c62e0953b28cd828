// Runs the headless browser on a page, for the tests that look at the
// tools' output as a person would: a screenshot, the document after its
// script has run, or the page printed. Its output is kept and shown when
// it fails.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tool_run.h"

namespace stichel::testing {

struct browser_image {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> rgba;

  const std::uint8_t* pixel(unsigned x, unsigned y) const {
    return &rgba[4 * (static_cast<std::size_t>(y) * width + x)];
  }
};

// The start of every command that runs the browser `program`: the program
// and the options that every run takes. Its sandbox is off: the tests open
// only files that they wrote themselves, and the sandbox cannot start as
// root, nor for any user where no user namespace can be made (a container,
// a chroot), where the browser would stop at "No usable sandbox!".
inline std::string browser_command(const std::string& program = STICHEL_BROWSER) {
  return "'" + program + "' --no-sandbox --disable-gpu";
}

// Runs the browser with `arguments` on `url` and returns what it wrote to
// standard output; a failed run is a test failure with its messages.
inline std::string run_browser(const std::string& arguments, const std::string& url) {
  const std::string log = ::testing::TempDir() + "stichel-browser-" + std::to_string(getpid());
  const std::string command = browser_command() + " --hide-scrollbars " + arguments + " '" + url +
                              "' > '" + log + ".out' 2> '" + log + ".err'";
  const int status = std::system(command.c_str());
  std::string out = read_file(log + ".out");
  EXPECT_EQ(status, 0) << command << "\n" << read_file(log + ".err");
  std::filesystem::remove(log + ".out");
  std::filesystem::remove(log + ".err");
  return out;
}

// Reads the PNG file at `path` into `image`; false, with libpng's reason in
// `problem`, when it cannot be read.
inline bool read_png(const std::string& path, browser_image& image, std::string& problem) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    problem = png.message;
    return false;
  }
  png.format = PNG_FORMAT_RGBA;
  image.width = png.width;
  image.height = png.height;
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
    problem = png.message;
    return false;
  }
  return true;
}

inline browser_image screenshot(const std::string& url, const std::string& png_path, unsigned width,
                                unsigned height) {
  run_browser("--window-size=" + std::to_string(width) + "," + std::to_string(height) +
                  " --screenshot='" + png_path + "'",
              url);
  browser_image result;
  std::string problem;
  if (!read_png(png_path, result, problem)) ADD_FAILURE() << "no screenshot: " << problem;
  return result;
}

// Whether a pixel is within a small distance of `rgb` (0xrrggbb).
inline bool near_color(const std::uint8_t* pixel, std::uint32_t rgb) {
  const auto near = [](int value, std::uint32_t wanted) {
    return std::abs(value - static_cast<int>(wanted & 255)) < 40;
  };
  return near(pixel[0], rgb >> 16) && near(pixel[1], rgb >> 8) && near(pixel[2], rgb);
}

}  // namespace stichel::testing
