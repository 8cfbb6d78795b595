#pragma once
// The SDL2 window that shows the adapter's picture. It opens with the first picture, keeps its
// size while modes of the same shown size follow, and sends to the screen only the rows that
// changed. The host pointer is hidden over it; the host draws the mouse driver's arrow itself.
// Everything here runs on the main thread, as SDL's video functions require.

#include <SDL2/SDL_video.h>

#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "platform/host/window/picture_scaler.h"
#include "platform/host/window/window_layout.h"

namespace platform::host {

struct WindowDisplayOptions {
  std::optional<int> scale;  // unset: 2, smaller when the display is small
  bool fullscreen = false;
};

class WindowDisplay {
 public:
  static constexpr int DefaultScale = 2;

  explicit WindowDisplay(WindowDisplayOptions options) : options_(options) {}
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;
  ~WindowDisplay() { close(); }

  bool isOpen() const { return window_ != nullptr; }
  bool hasFocus() const;
  // One frame of the display the window opened on (60 a second when it does not say).
  std::chrono::nanoseconds frameTime() const { return frameTime_; }

  // Shows `picture`, of which only `changed` (in mode pixels) differs from what the window shows,
  // opening the window for the first picture and laying it out again when the size changes.
  // False when no window could be opened.
  bool show(const RgbFrame& picture, std::span<const Rect> changed);
  // Paints the whole window again, after the window system lost its contents.
  void repaint();
  // The window changed its size: the next picture is laid out anew.
  void resized() { pictureSize_ = {}; }
  void close();
  // Forgets the window without a word to the window system, whose connection has gone: any call
  // on it could wait for an answer that never comes.
  void abandon();

  // The mode pixel under a window point, and the window point of a mode pixel.
  Point modePixelAt(Point windowPoint) const {
    return platform::host::modePixelAt(placed_, pictureSize_, windowPoint);
  }
  void movePointerTo(Point modePixel);

 private:
  bool open(Size pictureSize);
  void layOut(const RgbFrame& picture);
  void present(const std::vector<Rect>& outputRects);

  WindowDisplayOptions options_;
  SDL_Window* window_ = nullptr;
  Size windowSize_;
  Rect placed_;       // the picture's place in the window
  Size pictureSize_;  // the size of the mode's picture on the screen
  std::chrono::nanoseconds frameTime_{1'000'000'000 / 60};
  std::vector<uint32_t> scaled_;  // the picture at its place's size
  SDL_Surface* scaledSurface_ = nullptr;
};

}  // namespace platform::host
