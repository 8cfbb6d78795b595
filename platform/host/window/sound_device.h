#pragma once
// Where the window host's samples go: SDL2's sound device, whose thread pulls each buffer as it
// needs it, or, when no device opens, a thread that pulls in real time and drops the samples.
// Either way the pulls are the beat that moves the machine clock.

#include <SDL2/SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

namespace platform::host {

// Fills `samples` (mono, 16-bit) with the next stretch of sound; called on the pulling thread.
using SamplePull = std::function<void(std::span<int16_t> samples)>;

// Frames per pull at `rate`: the largest power of two that lasts at most 10 ms, so that a device
// holding two pulls keeps at most 20 ms of sound ahead.
int framesPerPull(uint32_t rate);

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  virtual void start() = 0;
  // Returns once no pull runs any more and none will.
  virtual void stop() = 0;
  virtual bool audible() const = 0;
  // How many samples one pull asks for.
  virtual int pullFrames() const = 0;
};

class SdlSoundDevice final : public SoundOutput {
 public:
  // Opens the default device (SDL's audio subsystem must be up); nullptr and `error` set when it
  // cannot be opened.
  static std::unique_ptr<SdlSoundDevice> open(uint32_t rate, SamplePull pull, std::string& error);
  ~SdlSoundDevice() override;

  void start() override;
  void stop() override;
  bool audible() const override { return true; }
  int pullFrames() const override { return pullFrames_; }

 private:
  SdlSoundDevice(SDL_AudioDeviceID device, SamplePull pull)
      : device_(device), pull_(std::move(pull)) {}
  static void callback(void* self, Uint8* stream, int length);

  SDL_AudioDeviceID device_;
  SamplePull pull_;
  int pullFrames_ = 0;
};

class SilentPuller final : public SoundOutput {
 public:
  // Nobody listens, so the pulls need not come often: each costs a wake-up of its own.
  static constexpr int PullsPerSecond = 50;

  SilentPuller(uint32_t rate, SamplePull pull) : rate_(rate), pull_(std::move(pull)) {}
  ~SilentPuller() override { stop(); }

  void start() override;
  void stop() override;
  bool audible() const override { return false; }
  int pullFrames() const override { return static_cast<int>(rate_ / PullsPerSecond); }

 private:
  void run();

  uint32_t rate_;
  SamplePull pull_;
  std::atomic<bool> running_ = false;
  std::thread thread_;
};

}  // namespace platform::host
