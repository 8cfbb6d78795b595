/*
 * Binds the FM driver to the MIDI device table. A device record pairs plain functions with the
 * address of one Driver; a call through a slot casts that address back, hands on the arguments the
 * method takes and turns its status into a SlotResult. The four devices share a single Driver, and
 * with it the register shadow, the patch table in use and the voices. Since the records hold a
 * bare pointer, the driver must outlive every record it has given out.
 */
#include "adlib/adlib.h"

#include "adlib/banks/loaded_bank.h"
#include "adlib/instruments.h"
#include "adlib/patch_tables.h"
#include "adlib/percussion.h"
#include "adlib/register_access.h"
#include "adlib/shared_voices.h"
#include "adlib/voices.h"
#include "platform/firmware/dos.h"
#include "platform/interrupt_flag.h"
#include "platform/machine.h"

namespace adlib {

namespace {

Driver& driverOf(void* driver) {
  // The records store `this` as a void pointer, so the cast holds only while the stored address is
  // that of a Driver itself.
  return *static_cast<Driver*>(driver);
}

midi::SlotResult status(int16_t value) {
  // The sign alone decides the refused flag: -1 gives {-1, true}, 0 gives {0, false}, and a
  // positive value passes through as a success.
  return {value, value < 0};
}

// Goes through openOwnVoicesMelodic rather than AdlibOpenMelodic, so that the host also learns
// which channel each voice serves.
midi::SlotResult openMelodic(void* driver, const midi::SlotArguments& arguments) {
  return status(driverOf(driver).openOwnVoicesMelodic(arguments.pointer));
}

midi::SlotResult openPercussive(void* driver, const midi::SlotArguments& arguments) {
  return status(driverOf(driver).openOwnVoicesPercussive(arguments.pointer));
}

midi::SlotResult reset(void* driver, const midi::SlotArguments&) {
  return status(driverOf(driver).AdlibReset());
}

midi::SlotResult selectPatchMap(void* driver, const midi::SlotArguments& arguments) {
  const auto table = driverOf(driver).AdlibSelectPatchMap(arguments.first);
  // Refusal is told by the empty optional and not by the sign as in status(): a packed address
  // with its top bit set turns negative as int32_t and is still a good answer.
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

midi::SlotResult slotOpenSharedMelodic(void* driver, const midi::SlotArguments& arguments) {
  return status(driverOf(driver).openSharedMelodic(arguments.pointer));
}

midi::SlotResult slotOpenSharedPercussive(void* driver, const midi::SlotArguments& arguments) {
  return status(driverOf(driver).openSharedPercussive(arguments.pointer));
}

midi::SlotResult slotSharedReset(void* driver, const midi::SlotArguments&) {
  return status(driverOf(driver).sharedReset());
}

midi::SlotResult slotSharedNoteOn(void* driver, const midi::SlotArguments& arguments) {
  return status(driverOf(driver).sharedNoteOn(arguments.first, arguments.second));
}

midi::SlotResult slotSharedNoteOff(void* driver, const midi::SlotArguments& arguments) {
  return status(driverOf(driver).sharedNoteOff(arguments.first, arguments.second));
}

midi::SlotResult slotSharedControlChange(void* driver, const midi::SlotArguments& arguments) {
  return status(
      driverOf(driver).sharedControlChange(arguments.first, arguments.second, arguments.third));
}

midi::SlotResult slotSharedProgramChange(void* driver, const midi::SlotArguments& arguments) {
  return status(driverOf(driver).sharedProgramChange(arguments.first, arguments.second));
}

midi::SlotResult slotSharedSetLevel(void* driver, const midi::SlotArguments& arguments) {
  return status(
      driverOf(driver).sharedSetLevel(arguments.first, arguments.second, arguments.third));
}

midi::SlotResult slotSharedPitchBend(void* driver, const midi::SlotArguments& arguments) {
  return status(driverOf(driver).sharedPitchBend(arguments.first, arguments.second));
}

}  // namespace

// General MIDI and the melodic operators are in force from the start, so the table and key map
// pointers are never null, even before the first map select.
Driver::Driver(platform::Machine& machine)
    : machine_(machine),
      operatorTable_(MelodicOperators),
      currentPatchTable_(&BuiltInPatchTables.generalMidi),
      currentKeyMap_(&KeyMapGM),
      shared_(std::make_unique<SharedVoices>()) {
  // The delay selector lives in the shadow's last byte, where delaySelector() reads it, so it is
  // set before anything can write to the chip.
  registerShadow_[RegisterCount - 1] = DelayAtLoad;
  // The member's initialiser leaves each bend at 0, so the neutral value has to be put in before a
  // note can read it.
  voiceBend_.fill(BendCentre);
  copyPatchTablesToMemory();
}

// Defined here, where SharedVoices and LoadedBank are complete types, because the unique_ptr
// members delete them. The machine must still exist, as its DOS takes the memory blocks back.
Driver::~Driver() {
  // Either block may be absent: the built-in tables if DOS had no room, the bank's table if no
  // bank was installed.
  if (!patchTables_.isNull()) machine_.dos().release(patchTables_.segment);
  if (!bankTableInMemory_.isNull()) machine_.dos().release(bankTableInMemory_.segment);
}

// The flag is held for the life of the returned object, so a caller keeps it in a local until its
// work is done; a discarded temporary would end the hold at once.
platform::InterruptsDisabled Driver::holdInterrupts() {
  return platform::InterruptsDisabled(machine_.cpu());
}

// ControlChange is not set here, so that slot keeps what a new MidiDevice holds; the shared
// devices do set it.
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

// Only Open differs: the driver remembers the mode chosen there, and the other slots work from
// that state.
midi::MidiDevice Driver::percussiveDevice() {
  midi::MidiDevice device = melodicDevice();
  device[midi::Slot::Open] = {openPercussive, this};
  return device;
}

midi::MidiDevice Driver::sharedMelodicDevice() {
  midi::MidiDevice device;
  device[midi::Slot::Open] = {slotOpenSharedMelodic, this};
  // The same function as on the devices with own voices, so a map selected through one device
  // changes the table for all four.
  device[midi::Slot::Control] = {selectPatchMap, this};
  device[midi::Slot::Reset] = {slotSharedReset, this};
  device[midi::Slot::NoteOn] = {slotSharedNoteOn, this};
  device[midi::Slot::NoteOff] = {slotSharedNoteOff, this};
  device[midi::Slot::ControlChange] = {slotSharedControlChange, this};
  device[midi::Slot::ProgramChange] = {slotSharedProgramChange, this};
  device[midi::Slot::SetLevel] = {slotSharedSetLevel, this};
  device[midi::Slot::PitchBend] = {slotSharedPitchBend, this};
  return device;
}

midi::MidiDevice Driver::sharedPercussiveDevice() {
  midi::MidiDevice device = sharedMelodicDevice();
  device[midi::Slot::Open] = {slotOpenSharedPercussive, this};
  return device;
}

// The constructor creates the shared state, so the counters can be read even if no shared device
// was opened.
uint32_t Driver::notesCutShort() const {
  return shared_->notesCutShort;
}

uint32_t Driver::drumsEndedByTheirGroup() const {
  return shared_->drumsEndedByTheirGroup;
}

}  // namespace adlib
