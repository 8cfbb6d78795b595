#include "adlib/genmidi_bank.h"

namespace adlib {

// The declaration in the header gives the table external linkage.
// clang-format off
constexpr InstrumentBank GenmidiBank =
#include "adlib/genmidi_bank.inc"
;
// clang-format on

}  // namespace adlib
