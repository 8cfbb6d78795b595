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
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  XSetIOErrorHandler(noteLoss);
  XSetIOErrorExitHandler(info.info.x11.display, carryOn, nullptr);
#endif
}

bool displayConnectionLost() {
  return lost;
}

}  // namespace platform::host
