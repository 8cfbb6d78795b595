/*
 * Notes the loss of the X11 connection in one flag, which the Xlib handlers set and
 * displayConnectionLost reads, and words the message for a missing display. Without
 * PLOVEN_WITH_X11 watching does nothing and the flag stays false.
 */
#include "platform/host/window/display_connection.h"

#include <SDL2/SDL_syswm.h>

#include <atomic>

#ifdef PLOVEN_WITH_X11
#include <X11/Xlib.h>
#endif

namespace platform::host {

namespace {

std::atomic<bool> lost = false;

#ifdef PLOVEN_WITH_X11
// Xlib calls this first and then the exit handler; on its own, a return from here would still end
// the process.
int noteLoss(Display*) {
  lost = true;
  return 0;
}

// Returning, rather than ending the process as Xlib's own handler does, leaves the connection
// marked dead: later calls on it do nothing.
void carryOn(Display*, void*) {
  lost = true;
}
#endif

}  // namespace

void watchDisplayConnection([[maybe_unused]] SDL_Window* window) {
#ifdef PLOVEN_WITH_X11
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo needs the caller's SDL version filled in beforehand and fails without it.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  XSetIOErrorHandler(noteLoss);
  XSetIOErrorExitHandler(info.info.x11.display, carryOn, nullptr);
#endif
}

bool displayConnectionLost() {
  return lost;
}

std::string missingDisplayReason(const char* x11Display, const char* waylandDisplay) {
  constexpr const char* Otherwise = "or use --headless or --render=FILE.wav to play without one";
  const auto named = [](const char* value) { return value != nullptr && *value != '\0'; };
  // DISPLAY is tried first, so with both set the message speaks of the X server; an empty value
  // counts as unset.
  if (named(x11Display)) {
    const std::string display = x11Display;
    return "no X server answers on display " + display + " (DISPLAY=" + display +
           "): start it, set DISPLAY to a display that runs (xvfb-run gives a virtual one), " +
           Otherwise;
  }
  if (named(waylandDisplay)) {
    return std::string("the Wayland display ") + waylandDisplay +
           " (WAYLAND_DISPLAY) does not answer and DISPLAY is not set: start the desktop's "
           "X server (Xwayland) or set DISPLAY, " +
           Otherwise;
  }
  return std::string(
             "no display: DISPLAY is not set (run it in a desktop session, or under "
             "xvfb-run for a virtual display), ") +
         Otherwise;
}

}  // namespace platform::host
