#include "platform/host/window/sound_device.h"

namespace platform::host {

int framesPerPull(uint32_t rate) {
  // Doubled while the doubled pull is nearer 10 ms than this one (2f - r/100 < r/100 - f).
  int frames = 64;
  while (static_cast<uint64_t>(frames) * 300 < uint64_t{2} * rate) frames *= 2;
  return frames;
}

std::unique_ptr<SdlSoundDevice> SdlSoundDevice::open(uint32_t rate, SamplePull pull,
                                                     std::string& error) {
  std::unique_ptr<SdlSoundDevice> device(new SdlSoundDevice(0, std::move(pull)));
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(rate);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = static_cast<Uint16>(framesPerPull(rate));
  wanted.callback = &SdlSoundDevice::callback;
  wanted.userdata = device.get();
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts to what the device takes, and the pulls keep our rate.
  device->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device->device_ == 0) {
    error = SDL_GetError();
    return nullptr;
  }
  device->pullFrames_ = obtained.samples;
  return device;
}

SdlSoundDevice::~SdlSoundDevice() {
  stop();
}

void SdlSoundDevice::callback(void* self, Uint8* stream, int length) {
  auto* samples = reinterpret_cast<int16_t*>(stream);
  static_cast<SdlSoundDevice*>(self)->pull_(
      {samples, static_cast<size_t>(length) / sizeof(int16_t)});
}

void SdlSoundDevice::start() {
  SDL_PauseAudioDevice(device_, 0);
}

void SdlSoundDevice::stop() {
  // Closing waits for the device's thread, which a hold would keep waiting.
  release();
  // Closing waits for a running callback to return.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlSoundDevice::hold() {
  if (held_ || device_ == 0) return;
  // The callback runs under the device's lock: while this thread has it, the device's thread
  // waits for it before its next pull, asleep.
  SDL_LockAudioDevice(device_);
  held_ = true;
}

void SdlSoundDevice::release() {
  if (!held_) return;
  SDL_UnlockAudioDevice(device_);
  held_ = false;
}

}  // namespace platform::host
