/*
 * Logs what a midi library does to its device as readable text, in the order it happens. The table
 * handed to the library points each slot it fills at an instantiation of one template, with a
 * numbered record as context; a call appends its line to the log and then answers with a preset
 * result. The fixture's event hooks write to the same log, so tests can check device calls and
 * events in one sequence. Taking the log empties it, so a test can check one stretch of play at a
 * time.
 */
#include "tests/midi/recording_device.h"

#include <sstream>

#include "platform/hardware/pit.h"

namespace midi_test {

namespace {

const char* slotName(midi::Slot slot) {
  switch (slot) {
    case midi::Slot::Open:
      return "Open";
    case midi::Slot::Control:
      return "Control";
    case midi::Slot::Reset:
      return "Reset";
    case midi::Slot::NoteOn:
      return "NoteOn";
    case midi::Slot::NoteOff:
      return "NoteOff";
    case midi::Slot::ControlChange:
      return "ControlChange";
    case midi::Slot::ProgramChange:
      return "ProgramChange";
    case midi::Slot::SetLevel:
      return "SetLevel";
    case midi::Slot::PitchBend:
      return "PitchBend";
  }
  return "?";
}

std::string hex(std::span<const uint8_t> bytes) {
  std::ostringstream text;
  text << std::hex;
  // The cast to int keeps a byte from streaming as a character. Nothing is zero-padded: the bytes
  // 00 02 read "0 2".
  for (size_t i = 0; i < bytes.size(); ++i) text << (i ? " " : "") << int{bytes[i]};
  return text.str();
}

}  // namespace

// The slot is a template parameter because the arguments don't carry it. The interrupt check only
// ever clears its flag, so a single call with interrupts enabled marks the whole run.
template <midi::Slot slot>
midi::SlotResult RecordingDevice::record(void* opaque, const midi::SlotArguments& arguments) {
  const auto& record = *static_cast<Record*>(opaque);
  RecordingDevice& device = *record.device;
  // The device opens with interrupts enabled, before the library takes the timer.
  if (slot != midi::Slot::Open && !device.flag_.held()) device.allWithInterruptsDisabled = false;
  std::ostringstream text;
  if (record.number != 0) text << "[" << record.number << "] ";
  text << slotName(slot) << "(";
  switch (slot) {
    case midi::Slot::Open:
      text << arguments.pointer.segment << ":" << arguments.pointer.offset;
      break;
    case midi::Slot::Control:
      text << arguments.first;
      break;
    case midi::Slot::SetLevel:
    case midi::Slot::ControlChange:
      text << arguments.first << ", " << arguments.second << ", " << arguments.third;
      break;
    default:
      text << arguments.first << ", " << arguments.second;
      break;
  }
  text << ")";
  device.calls.push_back(text.str());
  if (slot == midi::Slot::Open) return device.openResult;
  if (slot == midi::Slot::Control) return device.controlResult;
  // The call is already in the log here, so a test still sees the attempt: with the limit at 10,
  // SetLevel on channel 12 is logged and then refused.
  if (slot == midi::Slot::SetLevel && arguments.first >= device.firstChannelWithoutVoice)
    return {-1, true};
  return {};
}

midi::MidiDeviceTable RecordingDevice::table() {
  midi::MidiDeviceTable table;
  for (int number = 0; number < 2; ++number) {
    midi::MidiDevice& device = table[static_cast<size_t>(number)];
    // The context points into this object, so the device has to outlive every use of the table.
    void* context = &records_[number];
    device[midi::Slot::Open] = {record<midi::Slot::Open>, context};
    device[midi::Slot::Control] = {record<midi::Slot::Control>, context};
    device[midi::Slot::NoteOn] = {record<midi::Slot::NoteOn>, context};
    device[midi::Slot::NoteOff] = {record<midi::Slot::NoteOff>, context};
    device[midi::Slot::ProgramChange] = {record<midi::Slot::ProgramChange>, context};
    device[midi::Slot::SetLevel] = {record<midi::Slot::SetLevel>, context};
    device[midi::Slot::PitchBend] = {record<midi::Slot::PitchBend>, context};
  }
  return table;
}

std::vector<std::string> RecordingDevice::take() {
  std::vector<std::string> taken;
  taken.swap(calls);
  return taken;
}

void placeImage(platform::Machine& machine, const std::vector<uint8_t>& bytes,
                platform::FarPtr at) {
  auto memory = machine.memory().bytes(at, static_cast<uint32_t>(bytes.size()) + 300);
  std::copy(bytes.begin(), bytes.end(), memory.begin());
  // Note 60 at velocity 127; the closing 0 is the delta time before the next repeat.
  static constexpr uint8_t NoteOnChannel15[] = {0x9F, 0x3C, 0x7F, 0x00};
  for (size_t i = bytes.size(); i < memory.size(); ++i) {
    memory[i] = NoteOnChannel15[(i - bytes.size()) % std::size(NoteOnChannel15)];
  }
}

void runInterrupts(platform::Machine& machine, uint32_t count) {
  // The expiry is read afresh on each pass because an interrupt may reprogram the timer.
  for (uint32_t i = 0; i < count; ++i) machine.advanceTo(machine.pit().nextExpiry());
}

// The member order matters: the device is declared before the library, so it is built by the time
// its table is taken.
LibraryTest::LibraryTest()
    : library(machine, device.table(),
              midi::EventHooks{
                  .sequencerEvent =
                      [this](std::span<const uint8_t> data) {
                        device.note("AdlibSequencerEvent(" + hex(data) + ")");
                      },
                  .metaEvent =
                      [this](uint16_t track, uint8_t type, uint32_t dataOffset, uint32_t size) {
                        device.note("MetaEventHook(" + std::to_string(track) + ", " +
                                    std::to_string(type) + ", @" + std::to_string(dataOffset) +
                                    ", " + std::to_string(size) + ")");
                      },
                  .seqSpecific =
                      [this](uint32_t dataOffset, uint32_t size) {
                        device.note("SeqSpecificHook(@" + std::to_string(dataOffset) + ", " +
                                    std::to_string(size) + ")");
                      },
              }) {}

// The limit keeps a song that never stops from hanging the test. Reaching it reports nothing, so
// callers check for the stop themselves.
void LibraryTest::playToEnd(uint32_t limit) {
  for (uint32_t i = 0; i < limit && info().stopped == 0; ++i) runInterrupts(machine, 1);
}

}  // namespace midi_test
