#include "platform/hardware/adlib_card.h"

#include <algorithm>

namespace platform {

static_assert(opl_timer::MaskTimer1 == opl_timer::Timer1Flag &&
              opl_timer::MaskTimer2 == opl_timer::Timer2Flag);

AdlibCard::AdlibCard(IoBus& bus, const MachineClock& clock)
    : clock_(clock), cardTime_(clock.now()), ports_(bus, adlib_port::IndexStatus, 2, *this) {}

uint8_t AdlibCard::readPort(uint16_t port) {
  // The data port is write-only: a read there finds nobody answering.
  return port == adlib_port::IndexStatus ? readStatus() : IoBus::FloatingBus;
}

void AdlibCard::readPortRepeatedly(uint16_t port, int count, uint64_t clocksApart) {
  if (port != adlib_port::IndexStatus || count <= 0) {
    PortDevice::readPortRepeatedly(port, count, clocksApart);
    return;
  }
  // As `count` status reads one by one, each taking the card to the later of one read on and the
  // clock at that read: the card ends one read on per read, or at the clock of the last read plus
  // what the reads gained on a clock slower than they are. The timers' flags only ever gather, so
  // one look at the end finds what the last read would have.
  const auto reads = static_cast<uint64_t>(count);
  const uint64_t gained =
      clocksApart >= StatusReadClocks ? 0 : (reads - 1) * (StatusReadClocks - clocksApart);
  cardTime_ = std::max(cardTime_ + reads * StatusReadClocks, clock_.now() + gained);
  updateTimers();
}

void AdlibCard::writePort(uint16_t port, uint8_t value) {
  if (port == adlib_port::IndexStatus) {
    writeIndex(value);
  } else {
    writeData(value);
  }
}

void AdlibCard::addListener(OplWriteListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
    listeners_.push_back(listener);
  }
}

void AdlibCard::removeListener(OplWriteListener* listener) {
  std::erase(listeners_, listener);
}

uint8_t AdlibCard::readStatus() {
  cardTime_ = std::max(cardTime_ + StatusReadClocks, clock_.now());
  updateTimers();
  return flags_ == 0 ? 0 : static_cast<uint8_t>(flags_ | opl_timer::InterruptFlag);
}

void AdlibCard::writeData(uint8_t value) {
  const OplWrite write{clock_.now(), index_, value};
  switch (index_) {
    case opl_timer::Timer1Count:
      timer1Count_ = value;
      break;
    case opl_timer::Timer2Count:
      timer2Count_ = value;
      break;
    case opl_timer::Control:
      writeControl(value);
      break;
    default:
      break;
  }
  ++writeCount_;
  for (OplWriteListener* listener : listeners_) listener->onOplWrite(write);
}

void AdlibCard::writeControl(uint8_t value) {
  updateTimers();
  if (value & opl_timer::ResetFlags) {
    flags_ = 0;
    return;
  }
  // A masked timer raises no flag, and masking it clears the one it raised.
  mask_ = value & (opl_timer::MaskTimer1 | opl_timer::MaskTimer2);
  flags_ &= static_cast<uint8_t>(~mask_);
  const auto control = [this](Timer& timer, bool run, uint8_t count) {
    if (!run) {
      timer.running = false;
    } else if (!timer.running) {
      start(timer, count);
    }
  };
  control(timer1_, value & opl_timer::StartTimer1, timer1Count_);
  control(timer2_, value & opl_timer::StartTimer2, timer2Count_);
}

uint64_t AdlibCard::cardTime() {
  cardTime_ = std::max(cardTime_, clock_.now());
  return cardTime_;
}

void AdlibCard::start(Timer& timer, uint8_t count) {
  timer.running = true;
  timer.startedAt = cardTime();
  timer.overflowPeriod = 256u - count;
  timer.overflowsSeen = 0;
}

uint64_t AdlibCard::overflowsBy(const Timer& timer, uint64_t time) const {
  if (!timer.running || time < timer.startedAt) return timer.overflowsSeen;
  // Whole microseconds since the start, split so that the product cannot overflow.
  const uint64_t elapsed = time - timer.startedAt;
  const uint64_t microseconds =
      elapsed / PitClockHz * 1'000'000 + elapsed % PitClockHz * 1'000'000 / PitClockHz;
  return microseconds / (timer.overflowPeriod * timer.stepMicroseconds);
}

void AdlibCard::updateTimers() {
  const uint64_t now = cardTime();
  for (Timer* timer : {&timer1_, &timer2_}) {
    const uint64_t overflows = overflowsBy(*timer, now);
    if (overflows > timer->overflowsSeen) {
      // The mask bits sit where the flags do.
      if ((mask_ & timer->flag) == 0) flags_ |= timer->flag;
      timer->overflowsSeen = overflows;
    }
  }
}

}  // namespace platform
