#pragma once
// The connection to the window system, watched. Should it be lost (the X server ends, the
// connection breaks), Xlib would end the process at once and leave the run's files unfinished;
// instead the loss is noted, the connection is left for dead, and the host ends the run as Alt-X
// ends it, with its files complete. Other window systems than X11 are left as they are.

#include <SDL2/SDL_video.h>

#include <string>

namespace platform::host {

// Watches the connection that `window` was made on; watching it again changes nothing.
void watchDisplayConnection(SDL_Window* window);

// Whether a watched connection was lost.
bool displayConnectionLost();

// Why no window could be opened where none could, from the display the environment names
// (DISPLAY, WAYLAND_DISPLAY; nullptr or empty when unset): the display, and what to do.
std::string missingDisplayReason(const char* x11Display, const char* waylandDisplay);

}  // namespace platform::host
