/*
 * Draws a mode's picture through an SDL window surface. The picture is first scaled into
 * `scaled_`, which `scaledSurface_` wraps, and blitted from there, so `repaint` can restore the
 * window without asking for the picture again. `show` opens the window on demand, then either lays
 * everything out anew or rescales just the changed bands. An emptied `pictureSize_` is the signal
 * for a new layout.
 */
#include "platform/host/window/window_display.h"

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_hints.h>
#include <SDL2/SDL_mouse.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/host/window/display_connection.h"

namespace platform::host {

namespace {

// "scale 2", or for a window smaller than the picture, "83% of scale 1".
std::string scaleText(double scale) {
  // The casts cut off fractions: 0.839 reads as "83% of scale 1".
  if (scale >= 1) return "scale " + std::to_string(static_cast<int>(scale));
  return std::to_string(static_cast<int>(scale * 100)) + "% of scale 1";
}

}  // namespace

bool WindowDisplay::hasFocus() const {
  return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool WindowDisplay::open(Size pictureSize) {
  const Size shown = shownSize(pictureSize);
  Uint32 flags = 0;
  int width = shown.width;
  int height = shown.height;
  SDL_DisplayMode desktop{};
  if (options_.fullscreen) {
    // As large as the screen from the start, also where no window manager makes it so.
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // If the desktop mode can't be read, the window is asked for at the picture's unscaled shown
    // size.
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
      width = desktop.w;
      height = desktop.h;
    }
  } else {
    const int scale = options_.scale.value_or(DefaultScale);
    width *= scale;
    height *= scale;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      const WindowScale fitted = windowScale(scale, pictureSize, {usable.w, usable.h});
      // Only a scale the user asked for is worth a message; the default shrinks silently. The
      // message needs the unfitted `width` and `height`, so they are overwritten after it.
      if (fitted.shrunk && options_.scale) {
        std::fprintf(stderr,
                     "ploven: --scale=%d makes a %d x %d window, larger than the %d x %d of the "
                     "screen that windows may use; the window opens at %s (%d x %d)\n",
                     scale, width, height, usable.w, usable.h, scaleText(fitted.scale).c_str(),
                     fitted.window.width, fitted.window.height);
      }
      width = fitted.window.width;
      height = fitted.window.height;
    }
  }
  // Only changed areas are sent to the screen; a window surface kept in a texture would draw the
  // whole window again for each of them.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  window_ = SDL_CreateWindow("PLOVEN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             height, flags);
  if (window_ == nullptr) {
    std::fprintf(stderr, "ploven: cannot open a window: %s\n", SDL_GetError());
    return false;
  }
  watchDisplayConnection(window_);
  // The program's own cursor is drawn into the picture; the host's would only be in the way.
  SDL_ShowCursor(SDL_DISABLE);
  SDL_DisplayMode mode{};
  // SDL gives a negative index on failure, hence display 0 as fallback. A refresh rate of 0 means
  // unknown; `frameTime_` then keeps its initial 1/60 s, and the division by zero is avoided.
  if (SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window_), 0), &mode) == 0 &&
      mode.refresh_rate > 0) {
    frameTime_ = std::chrono::nanoseconds(1'000'000'000 / mode.refresh_rate);
  }
  return true;
}

void WindowDisplay::layOut(const RgbFrame& picture) {
  pictureSize_ = sizeOf(picture);
  // The surface, not the window's nominal size, is what there is to draw on.
  if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) windowSize_ = {surface->w, surface->h};
  placed_ = pictureRect(pictureSize_, windowSize_);
  // This may move the buffer, so the surface pointing into it is made again below. That surface
  // doesn't own its pixels; freeing the old one leaves `scaled_` alone.
  scaled_.assign(static_cast<size_t>(placed_.width) * placed_.height, 0);
  if (scaledSurface_ != nullptr) SDL_FreeSurface(scaledSurface_);
  scaledSurface_ = SDL_CreateRGBSurfaceWithFormatFrom(
      scaled_.data(), placed_.width, placed_.height, 32, placed_.width * 4, SDL_PIXELFORMAT_RGB888);
  // The buffer was just zeroed, so the whole picture is scaled, whatever areas changed.
  scaleBand(picture, {0, 0, picture.width, picture.height}, {0, 0, placed_.width, placed_.height},
            scaled_, placed_.width);
}

bool WindowDisplay::show(const RgbFrame& picture, std::span<const Rect> changed) {
  if (window_ == nullptr && !open(sizeOf(picture))) return false;
  // Also true after `resized()`, which empties `pictureSize_`. `changed` is ignored on this path.
  if (sizeOf(picture) != pictureSize_ || scaledSurface_ == nullptr) {
    layOut(picture);
    repaint();
    return true;
  }
  std::vector<Rect> written;
  written.reserve(changed.size());
  for (const Rect& band : changed) {
    written.push_back(
        scaleBand(picture, band, {0, 0, placed_.width, placed_.height}, scaled_, placed_.width));
  }
  present(written);
  return true;
}

void WindowDisplay::repaint() {
  if (window_ == nullptr || scaledSurface_ == nullptr) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  // Blackens the borders around the picture; it must come before the blit, which it would
  // otherwise erase.
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  present({{0, 0, placed_.width, placed_.height}});
  // `present` sends only the picture's rectangle; this sends the borders too.
  SDL_UpdateWindowSurface(window_);
}

void WindowDisplay::present(const std::vector<Rect>& outputRects) {
  if (outputRects.empty()) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  std::vector<SDL_Rect> updated;
  updated.reserve(outputRects.size());
  for (const Rect& rect : outputRects) {
    SDL_Rect from{rect.x, rect.y, rect.width, rect.height};
    // `outputRects` count from the picture's corner, the surface from the window's: with `placed_`
    // at (0, 40), a band at y 10 lands at y 50.
    SDL_Rect to{placed_.x + rect.x, placed_.y + rect.y, rect.width, rect.height};
    SDL_BlitSurface(scaledSurface_, &from, surface, &to);
    // The blit has clipped `to` to the surface, so no area outside it is sent.
    updated.push_back(to);
  }
  SDL_UpdateWindowSurfaceRects(window_, updated.data(), static_cast<int>(updated.size()));
}

void WindowDisplay::movePointerTo(Point modePixel) {
  if (!hasFocus()) return;
  const Point at = outputPointOf(placed_, pictureSize_, modePixel);
  SDL_WarpMouseInWindow(window_, at.x, at.y);
}

void WindowDisplay::close() {
  // The window surface goes with its window. A second call finds null pointers and does nothing.
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  abandon();
}

void WindowDisplay::abandon() {
  // This surface is plain memory, so freeing it needs no window system.
  if (scaledSurface_ != nullptr) SDL_FreeSurface(scaledSurface_);
  scaledSurface_ = nullptr;
  window_ = nullptr;
  pictureSize_ = {};
}

}  // namespace platform::host
