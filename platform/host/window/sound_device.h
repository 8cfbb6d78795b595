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

// Frames per pull at `rate`: the power of two nearest 10 ms (512 at 44.1 kHz, 11.6 ms). Every pull
// wakes the device's thread, which is dear: 512 frames in place of 256 took about a quarter off a
// playing window's CPU, for a lead 5.8 ms longer (and a device buffer as much longer) between a key
// and its sound.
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
  // Keeps the device's thread from pulling, and from waking at all, until release(): the device
  // plays out what it has and then nothing. (SDL's pause still wakes the thread for every buffer,
  // to play silence: 90 times a second at 44.1 kHz.) Returns once no pull runs.
  void hold();
  void release();
  bool held() const { return held_; }
  // How many samples one pull asks for.
  int pullFrames() const { return pullFrames_; }

 private:
  SdlSoundDevice(SDL_AudioDeviceID device, SamplePull pull)
      : device_(device), pull_(std::move(pull)) {}
  static void callback(void* self, Uint8* stream, int length);

  SDL_AudioDeviceID device_;
  SamplePull pull_;
  int pullFrames_ = 0;
  bool held_ = false;
};

}  // namespace platform::host
