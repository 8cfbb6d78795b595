#pragma once
// Where the window host's samples go: SDL2's sound device, whose own thread asks for each buffer as
// it needs it. The callback only takes samples that the main thread made already.

#include <SDL2/SDL_audio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace platform::host {

// Fills `samples` (mono, 16-bit) with the next stretch of sound; called on the device's thread.
using SamplePull = std::function<void(std::span<int16_t> samples)>;

// Frames per pull at `rate`: the largest power of two that lasts at most 10 ms, so that a device
// holding two pulls keeps at most 20 ms of sound ahead.
int framesPerPull(uint32_t rate);

class SdlSoundDevice {
 public:
  // Opens the default device (SDL's audio subsystem must be up); nullptr and `error` set when it
  // cannot be opened.
  static std::unique_ptr<SdlSoundDevice> open(uint32_t rate, SamplePull pull, std::string& error);
  SdlSoundDevice(const SdlSoundDevice&) = delete;
  SdlSoundDevice& operator=(const SdlSoundDevice&) = delete;
  ~SdlSoundDevice();

  void start();
  // Returns once no pull runs any more and none will.
  void stop();
  // How many samples one pull asks for.
  int pullFrames() const { return pullFrames_; }

 private:
  SdlSoundDevice(SDL_AudioDeviceID device, SamplePull pull)
      : device_(device), pull_(std::move(pull)) {}
  static void callback(void* self, Uint8* stream, int length);

  SDL_AudioDeviceID device_;
  SamplePull pull_;
  int pullFrames_ = 0;
};

}  // namespace platform::host
