#include "adlib/adlib.h"

#include "adlib/instruments.h"
#include "adlib/patch_tables.h"
#include "adlib/percussion.h"
#include "adlib/register_access.h"
#include "adlib/voices.h"
#include "platform/firmware/dos.h"
#include "platform/interrupt_flag.h"
#include "platform/machine.h"

namespace adlib {

namespace {

Driver& driverOf(void* driver) {
  return *static_cast<Driver*>(driver);
}

midi::SlotResult status(int16_t value) {
  return {value, value < 0};
}

midi::SlotResult openMelodic(void* driver, const midi::SlotArguments& arguments) {
  return status(driverOf(driver).AdlibOpenMelodic(arguments.pointer));
}

midi::SlotResult openPercussive(void* driver, const midi::SlotArguments& arguments) {
  return status(driverOf(driver).AdlibOpenPercussive(arguments.pointer));
}

midi::SlotResult reset(void* driver, const midi::SlotArguments&) {
  return status(driverOf(driver).AdlibReset());
}

midi::SlotResult selectPatchMap(void* driver, const midi::SlotArguments& arguments) {
  const auto table = driverOf(driver).AdlibSelectPatchMap(arguments.first);
  if (!table) return {0, true};
  return {static_cast<int32_t>(table->packed()), false};
}

midi::SlotResult noteOn(void* driver, const midi::SlotArguments& arguments) {
  return status(driverOf(driver).AdlibNoteOn(arguments.first, arguments.second));
}

midi::SlotResult noteOff(void* driver, const midi::SlotArguments& arguments) {
  return status(driverOf(driver).AdlibNoteOff(arguments.first, arguments.second));
}

midi::SlotResult programChange(void* driver, const midi::SlotArguments& arguments) {
  return status(driverOf(driver).AdlibProgramChange(arguments.first, arguments.second));
}

midi::SlotResult setLevel(void* driver, const midi::SlotArguments& arguments) {
  return status(driverOf(driver).AdlibSetLevel(arguments.first, arguments.second, arguments.third));
}

midi::SlotResult pitchBend(void* driver, const midi::SlotArguments& arguments) {
  return status(driverOf(driver).AdlibPitchBend(arguments.first, arguments.second));
}

}  // namespace

Driver::Driver(platform::Machine& machine)
    : machine_(machine),
      operatorTable_(MelodicOperators),
      currentPatchTable_(&BuiltInPatchTables.generalMidi),
      currentKeyMap_(&KeyMapGM) {
  registerShadow_[RegisterCount - 1] = DelayAtLoad;
  voiceBend_.fill(BendCentre);
  copyPatchTablesToMemory();
}

Driver::~Driver() {
  if (!patchTables_.isNull()) machine_.dos().release(patchTables_.segment);
}

platform::InterruptsDisabled Driver::holdInterrupts() {
  return platform::InterruptsDisabled(machine_.cpu());
}

midi::MidiDevice Driver::melodicDevice() {
  midi::MidiDevice device;
  device[midi::Slot::Open] = {openMelodic, this};
  device[midi::Slot::Control] = {selectPatchMap, this};
  device[midi::Slot::Reset] = {reset, this};
  device[midi::Slot::NoteOn] = {noteOn, this};
  device[midi::Slot::NoteOff] = {noteOff, this};
  device[midi::Slot::ProgramChange] = {programChange, this};
  device[midi::Slot::SetLevel] = {setLevel, this};
  device[midi::Slot::PitchBend] = {pitchBend, this};
  return device;
}

midi::MidiDevice Driver::percussiveDevice() {
  midi::MidiDevice device = melodicDevice();
  device[midi::Slot::Open] = {openPercussive, this};
  return device;
}

}  // namespace adlib
