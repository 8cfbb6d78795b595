#pragma once
// The AdLib card: an OPL2 behind an index/status port (388h) and a data port (389h). Writes to the
// index port select a register, writes to the data port go to the chip. Reads of the index port
// answer the chip's status from its two timers, which run on the machine clock plus the time the
// status reads themselves take on the bus, so a program that waits by reading the status sees a
// timer run out even while the machine clock stands still. The card never moves the machine clock.
//
// Every data write is handed, with its machine clock, to the registered listeners (the synthesiser,
// the VGM capture, a test's log), on the thread that runs the machine; the card itself keeps no
// history, so its memory stays the same however long it plays.

#include <cstdint>
#include <vector>

#include "platform/hardware/io_bus.h"
#include "platform/hardware/opl_write_listener.h"
#include "platform/machine_clock.h"

namespace platform {

namespace adlib_port {
inline constexpr uint16_t IndexStatus = 0x388;
inline constexpr uint16_t Data = 0x389;
}  // namespace adlib_port

namespace opl_timer {
inline constexpr uint8_t Timer1Count = 0x02;
inline constexpr uint8_t Timer2Count = 0x03;
inline constexpr uint8_t Control = 0x04;

// Register 04h: with bit 7 set the write only resets the flags; otherwise bits 6 and 5 mask (and
// clear) the timers' flags and bits 0 and 1 start or stop them.
inline constexpr uint8_t ResetFlags = 0x80;
inline constexpr uint8_t MaskTimer1 = 0x40;
inline constexpr uint8_t MaskTimer2 = 0x20;
inline constexpr uint8_t StartTimer2 = 0x02;
inline constexpr uint8_t StartTimer1 = 0x01;

// Status register.
inline constexpr uint8_t InterruptFlag = 0x80;
inline constexpr uint8_t Timer1Flag = 0x40;
inline constexpr uint8_t Timer2Flag = 0x20;

inline constexpr uint64_t Timer1StepMicroseconds = 80;
inline constexpr uint64_t Timer2StepMicroseconds = 320;
}  // namespace opl_timer

class AdlibCard final : public PortDevice {
 public:
  // What one status read takes on the ISA bus, about a microsecond, in machine clocks.
  static constexpr uint64_t StatusReadClocks = 1;

  AdlibCard(IoBus& bus, const MachineClock& clock);
  AdlibCard(const AdlibCard&) = delete;
  AdlibCard& operator=(const AdlibCard&) = delete;

  // Data writes since power-on.
  uint64_t writeCount() const { return writeCount_; }

  void addListener(OplWriteListener* listener);
  void removeListener(OplWriteListener* listener);

 private:
  struct Timer {
    uint64_t stepMicroseconds;
    uint8_t flag;
    bool running = false;
    uint64_t startedAt = 0;       // card time of the start
    uint64_t overflowPeriod = 0;  // steps from the start count to an overflow
    uint64_t overflowsSeen = 0;   // overflows already accounted for
  };

  // PortDevice: the index/status port and the data port.
  uint8_t readPort(uint16_t port) override;
  void readPortRepeatedly(uint16_t port, int count, uint64_t clocksApart) override;
  void writePort(uint16_t port, uint8_t value) override;
  uint8_t readStatus();
  void writeIndex(uint8_t value) { index_ = value; }
  void writeData(uint8_t value);
  void writeControl(uint8_t value);
  // The card's time: the machine clock, or ahead of it by the status reads it has answered.
  uint64_t cardTime();
  // Latches the flag of every timer that ran out since it was last looked at.
  void updateTimers();
  void start(Timer& timer, uint8_t count);
  uint64_t overflowsBy(const Timer& timer, uint64_t time) const;

  const MachineClock& clock_;
  uint64_t cardTime_ = 0;
  uint8_t index_ = 0;
  uint8_t timer1Count_ = 0;
  uint8_t timer2Count_ = 0;
  uint8_t mask_ = 0;   // MaskTimer1 | MaskTimer2 as last written
  uint8_t flags_ = 0;  // Timer1Flag | Timer2Flag
  Timer timer1_{opl_timer::Timer1StepMicroseconds, opl_timer::Timer1Flag};
  Timer timer2_{opl_timer::Timer2StepMicroseconds, opl_timer::Timer2Flag};
  uint64_t writeCount_ = 0;
  std::vector<OplWriteListener*> listeners_;
  IoPort ports_;
};

}  // namespace platform
