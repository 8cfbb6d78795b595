#pragma once
// The checks every output passes before anything is opened or truncated: its name ends as its kind
// of file does, and it is neither a file the run reads (a song, a response file, a file a response
// file names) nor another output. Files are compared as files: by device and inode, through links,
// and, because DOS names match host names in any case, by folder and name in any case.

#include <filesystem>
#include <string>
#include <vector>

namespace platform::host {

enum class OutputKind { Sound, Capture, Picture };

struct NamedOutput {
  std::string option;  // as the user wrote it, for messages: "--render", "shot:"
  std::string file;
  OutputKind kind;
};

// A host file the run opens, as the program will find it.
struct RunInput {
  std::string shown;  // as the user named it, for messages
  std::filesystem::path file;
};

// `tailWords` are the command tail's words as the shell gave them: every one that could name a
// host file counts as an input. `opened` are the files the run opens once the host has handed the
// tail over: the files it named, the response file and the song of each entry. Empty when every
// output may be written, else the refusal as one line.
std::string checkOutputs(const std::vector<NamedOutput>& outputs,
                         const std::vector<std::string>& tailWords,
                         const std::vector<RunInput>& opened);

}  // namespace platform::host
