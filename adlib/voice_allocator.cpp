#include "adlib/voice_allocator.h"

#include <algorithm>
#include <tuple>

namespace adlib {

namespace {

std::optional<size_t> releasingVoice(std::span<const VoiceUse> voices,
                                     const InstrumentRecord& instrument, uint64_t now) {
  std::optional<size_t> best;
  // A voice that already holds the instrument and has gone quiet needs no load and cuts no tail;
  // else the quietest tail is the least heard.
  const auto rank = [&](const VoiceUse& use) {
    const bool ready = use.instrument == instrument && use.silent(now);
    return std::tuple(!ready, use.levelLeft(now), use.sounding(), use.releaseOrder, use.startOrder);
  };
  for (size_t voice = 0; voice < voices.size(); ++voice) {
    if (!voices[voice].releasing(now)) continue;
    if (!best || rank(voices[voice]) < rank(voices[*best])) best = voice;
  }
  return best;
}

template <typename Test>
std::optional<size_t> oldestWhere(std::span<const VoiceUse> voices, Test test) {
  std::optional<size_t> best;
  for (size_t voice = 0; voice < voices.size(); ++voice) {
    if (!test(voices[voice])) continue;
    if (!best || voices[voice].startOrder < voices[*best].startOrder) best = voice;
  }
  return best;
}

// The oldest note of the channel that holds the most voices; of channels holding as many, the one
// whose oldest note is oldest.
size_t oldestOfBusiestChannel(std::span<const VoiceUse> voices) {
  std::array<size_t, 256> held{};
  for (const VoiceUse& use : voices) ++held[use.channel];
  size_t best = 0;
  const auto rank = [&](const VoiceUse& use) {
    return std::tuple(-static_cast<int>(held[use.channel]), use.startOrder);
  };
  for (size_t voice = 1; voice < voices.size(); ++voice) {
    if (rank(voices[voice]) < rank(voices[best])) best = voice;
  }
  return best;
}

}  // namespace

VoiceChoice chooseVoice(std::span<const VoiceUse> voices, const InstrumentRecord& instrument,
                        uint64_t now) {
  if (const auto voice = releasingVoice(voices, instrument, now)) return {*voice, false};
  const auto sustained = [](const VoiceUse& use) { return use.sustained; };
  if (const auto voice = oldestWhere(voices, sustained)) return {*voice, true};
  return {oldestOfBusiestChannel(voices), true};
}

std::optional<size_t> soundingVoice(std::span<const VoiceUse> voices, uint8_t channel,
                                    uint8_t note) {
  for (size_t voice = 0; voice < voices.size(); ++voice) {
    const VoiceUse& use = voices[voice];
    if (use.sounding() && use.channel == channel && use.note == note) return voice;
  }
  return std::nullopt;
}

}  // namespace adlib
