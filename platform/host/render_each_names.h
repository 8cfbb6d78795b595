#pragma once
// The file names of --render-each: each entry's file is named after its song, the file name of
// its line without the folders before it and without its extension; a name given already (in any
// case, so that the files stay apart on every file system) gets -2, -3, ... in list order.

#include <string>
#include <string_view>
#include <vector>

namespace platform::host {

// The song `entryLine` names, as written (its case kept); empty when the line names none.
std::string songName(std::string_view entryLine);

// One file name per entry, in order, each ending in `extension` (".wav", ".flac").
std::vector<std::string> outputNames(const std::vector<std::string>& entries,
                                     std::string_view extension);

}  // namespace platform::host
