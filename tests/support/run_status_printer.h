#pragma once
// How a test failure shows a run status: its fields by name, not as the bytes of the record.

#include <ostream>

#include "platform/program_status.h"

namespace platform::program {

inline void PrintTo(const RunStatus& status, std::ostream* out) {
  *out << "{status " << status.status << ", source " << static_cast<int>(status.source)
       << ", device " << status.device << ", file length " << status.fileLength << ", longest file "
       << status.longestFile << ", format " << status.format << ", tracks " << status.trackCount
       << ", \"" << status.fileName << "\", skipped entries " << status.skippedEntries << "}";
}

}  // namespace platform::program
