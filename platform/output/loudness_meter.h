#pragma once
// The loudness of a stream of samples as EBU R128 measures it (integrated, with libebur128), and
// its sample peak: the first pass of a normalized render.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/output/sample_sink.h"

namespace platform {

class LoudnessMeter final : public SampleSink {
 public:
  explicit LoudnessMeter(uint32_t rate);
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;
  ~LoudnessMeter() override;

  void consume(std::span<const int16_t> samples) override;

  // Integrated loudness in LUFS; minus infinity for silence.
  double integratedLoudness() const;
  // The largest sample magnitude seen, 0 to 32768.
  int peak() const { return peak_; }

 private:
  struct State;  // libebur128's
  std::unique_ptr<State> state_;
  int peak_ = 0;
};

}  // namespace platform
