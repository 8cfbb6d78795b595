#pragma once
// What the host tells DOS at power-on: the folders behind its drives, the command tail, the files
// it wrote for the program and where standard output goes. Apart from dos.h so that a machine's
// configuration names it without the DOS services.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/firmware/dos_names.h"

namespace platform {

struct DosConfig : DosFolders {
  std::string commandTail;
  // Text files the host wrote for the program, by upper-cased DOS name: found before any host file.
  std::map<std::string, std::string> writtenFiles;
  std::function<void(std::string_view)> writeOutput;  // empty: the host's standard output
};

}  // namespace platform
