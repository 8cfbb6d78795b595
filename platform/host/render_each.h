#pragma once
// --render-each: every entry of a list rendered to its own file in one folder, several at once.
// Each entry is its own run of the same program, `ploven --render=FILE -- LINE`, started as a
// child process with the other host options of the command line: its own machine, nothing carried
// over from other entries, and so the very bytes that the single render of that line gives.
// Children run as many at a time as the run allows; each one's progress, which it sends on a
// channel of its own (progress_channel.h), is shown (one line per running song on a terminal, a
// plain line per finished song otherwise), then a summary. An entry that fails is reported with
// the reason it gave, and the others go on; each entry is judged by its own run's exit status.
//
// The children run in process groups of their own: SIGINT, SIGTERM or SIGHUP (a Ctrl-C at the
// terminal reaches this process alone) stops the launching of entries and is passed on to each
// running child once, which ends with its fade; and each child is sent SIGTERM should this process
// die. With SIGPIPE ignored, a standard error that has gone does not end the run either.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/host_options.h"

namespace platform::host {

inline constexpr int MaxJobs = 256;

// Empty when the options go together, else why not: --render-each writes files of its own, so the
// options the table marks AtRenderEach::Refused have no place beside it, and its own options
// (AtRenderEach::Own) mean nothing without it.
std::string renderEachConflict(const HostOptions& options);

// The cores this process may run on.
int availableCores();

// Makes `directory` ready for the files: created when missing; empty when it is a folder that can
// be written in, else why not, in one line.
std::string prepareOutputFolder(const std::string& directory);

struct RenderEachRun {
  std::string directory;             // created when missing
  std::vector<std::string> entries;  // the lines, each the command tail of one child
  // Where not empty, what each child is given in place of its entry (the host files it names).
  std::vector<std::string> childLines;
  std::vector<std::string> childOptions;  // host options handed to every child
  // Where not empty, the order in which the entries start (indices into `entries`), else list
  // order. The files and the report lines are the entries' own whatever the order.
  std::vector<size_t> startOrder;
  int jobs = 1;
  bool flac = false;
  std::string program = "/proc/self/exe";  // what the children run
};

// The entries' indices, longest first: a list's wall time is then closer to its longest song's
// than to the sum of the last few. Entries of one length keep their list order.
std::vector<size_t> longestFirst(const std::vector<uint64_t>& lengths);

// The host options of the command line that each child is given: those the table marks
// AtRenderEach::Passed.
std::vector<std::string> childOptions(const std::vector<std::string>& hostArguments);

// Renders every entry and returns the exit code: 0 when every entry was rendered, 1 when one or
// more failed, 128 + the signal when a signal stopped the run. SIGCHLD is at its default for the
// while, so that the children's ends can be told whatever the caller left it at.
// `messages` receives the progress and the summary; `terminal` tells whether it is a terminal.
int renderEach(const RenderEachRun& run, std::FILE* messages, bool terminal);

}  // namespace platform::host
