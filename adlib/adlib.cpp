#include "adlib/adlib.h"

namespace adlib {

namespace {
midi::SlotResult refuseOpen(void*, const midi::SlotArguments&) {
  return {-1, true};
}
}  // namespace

Driver::Driver(platform::Machine& machine) : machine_(machine) {}

midi::MidiDevice Driver::melodicDevice() {
  midi::MidiDevice device;
  device[midi::Slot::Open] = {refuseOpen, this};
  return device;
}

midi::MidiDevice Driver::percussiveDevice() {
  return melodicDevice();
}

int16_t Driver::AdlibSetTotalLevel(uint16_t, uint16_t) {
  return -1;
}

void Driver::AdlibSequencerEvent(std::span<const uint8_t>) {}

}  // namespace adlib
