#pragma once
// The two built-in patch tables, "PATCHES_GM" and "PATCHES_MT32", 128 named instruments each. Eight
// records are fixed by hand; the other General MIDI records come from the freedoom GENMIDI bank
// (genmidi_instruments.inc, made by tools/convert_genmidi), and each other MT-32 record repeats the
// General MIDI record of the nearest instrument.

#include "adlib/instruments.h"

namespace adlib {

extern const PatchTables BuiltInPatchTables;

}  // namespace adlib
