// Reads any bytes as a bank file. A bank the readers give must hold what the driver can play: names
// of printable characters within their storage, fixed notes and shifted keys on MIDI's keyboard,
// parameters within their fields. An accepted bank is installed and selected on a driver, which
// writes its patch table to machine memory.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "adlib/adlib.h"
#include "adlib/banks/loaded_bank.h"
#include "adlib/instruments.h"
#include "platform/machine.h"

namespace {

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "bank_fuzz: %s\n", what);
  __builtin_trap();
}

constexpr uint8_t ParameterMaximum[adlib::ParameterCount] = {3,  15, 7, 15, 15, 1, 15,
                                                             15, 63, 1, 1,  1,  1};

void checkRecord(const adlib::InstrumentRecord& record) {
  for (size_t i = 0; i < adlib::ParameterCount; ++i) {
    if (record.operator1[i] > ParameterMaximum[i]) finding("an operator 1 field out of range");
    const auto parameter = static_cast<adlib::Parameter>(i);
    const bool heard =
        parameter != adlib::Parameter::Feedback && parameter != adlib::Parameter::Connection;
    if (heard && record.operator2[i] > ParameterMaximum[i]) {
      finding("an operator 2 field out of range");
    }
  }
  if (record.waveform1 > 3 || record.waveform2 > 3) finding("a waveform out of range");
}

void checkInstrument(const adlib::BankInstrument& instrument, std::span<const char> storage) {
  if (instrument.fixedPitch && instrument.fixedNote > 127) finding("a fixed note beyond 127");
  for (const adlib::BankVoice* voice : {&instrument.first, &instrument.second}) {
    if (voice->noteOffset < -127 || voice->noteOffset > 127) finding("a note offset off the keys");
    checkRecord(voice->record);
  }
  if (instrument.name.size() > adlib::banks::NameCapacity) finding("a name longer than its room");
  if (!instrument.name.empty() &&
      (instrument.name.data() < storage.data() ||
       instrument.name.data() + instrument.name.size() > storage.data() + storage.size())) {
    // The built-in drums' names are the built-in bank's own.
    return;
  }
  for (const char c : instrument.name) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
      finding("a name character the panel cannot draw");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  adlib::banks::BankReading reading = adlib::banks::readBankFile({data, size});
  if (!reading.bank) {
    if (reading.problem.empty()) finding("a refusal without a reason");
    return 0;
  }
  if (!reading.problem.empty()) finding("a bank with a problem");
  const adlib::banks::LoadedBank& bank = *reading.bank;
  const std::span<const char> storage(bank.nameText.front().data(),
                                      bank.nameText.size() * adlib::banks::NameCapacity);
  for (const adlib::BankInstrument& instrument : bank.instruments.melodic) {
    checkInstrument(instrument, storage);
  }
  for (const adlib::BankInstrument& instrument : bank.instruments.drums) {
    checkInstrument(instrument, storage);
  }
  platform::Machine machine;
  adlib::Driver driver(machine);
  if (driver.installBank(std::move(reading.bank), "FUZZ.BNK") != adlib::Success) return 0;
  if (!driver.AdlibSelectPatchMap(adlib::patch_map::InstalledBank)) {
    finding("an installed bank that its map does not select");
  }
  return 0;
}
