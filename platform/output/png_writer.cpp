/*
 * Converts between display frames and PNG files through libpng's simplified API, with pixels as
 * tightly packed 8-bit RGB rows.
 */
#include "platform/output/png_writer.h"

#include <png.h>

namespace platform {

bool writePng(const std::filesystem::path& path, const RgbFrame& frame, std::string* error) {
  // libpng gets only a pointer to the pixels, so their number must match the dimensions exactly:
  // 320 by 200 needs 192,000 bytes.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() !=
          static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 3) {
    if (error != nullptr) *error = "the frame has no picture";
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(frame.width);
  image.height = static_cast<png_uint_32>(frame.height);
  image.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&image, path.c_str(), 0, frame.rgb.data(), 0, nullptr) == 0) {
    if (error != nullptr) *error = "cannot write " + path.string() + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

std::optional<RgbFrame> readPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  // Set between the two read calls: the first fills in the file's own format, and overriding it
  // makes libpng convert to RGB. PNG_IMAGE_SIZE depends on it too.
  image.format = PNG_FORMAT_RGB;
  RgbFrame frame;
  frame.width = static_cast<int>(image.width);
  frame.height = static_cast<int>(image.height);
  frame.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, frame.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return frame;
}

}  // namespace platform
