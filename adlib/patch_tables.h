#pragma once
// The two built-in patch tables, "PATCHES_GM" and "PATCHES_MT32", 128 named instruments each. Eight
// records are fixed by hand; the other General MIDI records come from the freedoom GENMIDI bank
// (genmidi_instruments.inc, made by tools/convert_genmidi), and each other MT-32 record repeats the
// General MIDI record of the nearest instrument.

#include "adlib/instruments.h"

namespace adlib {

extern const PatchTables BuiltInPatchTables;

// The General MIDI program nearest to an MT-32 program: the one whose record the MT-32 table
// repeats, or for the records fixed by hand the General MIDI instrument they stand nearest to.
uint8_t generalMidiProgramOfMt32(size_t program);

}  // namespace adlib
