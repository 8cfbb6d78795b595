#pragma once
// Keys of the host keyboard as the PC BIOS keyboard service delivers them: the SDL key (the
// layout's unshifted character, or a named key) and the modifiers held become the character and
// scan code pair that a US PC keyboard gives for that key in that shift state.

#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <optional>

#include "platform/firmware/key_codes.h"

namespace platform::host {

// The pair the BIOS stores for `key` pressed with `modifiers` (SDL_Keymod bits), or nothing when
// the BIOS stores no key for it (a lone modifier, Ctrl with most digits, keys a PC lacks).
std::optional<KeyStroke> biosKeyFromSdl(SDL_Keycode key, uint16_t modifiers);

}  // namespace platform::host
