/*
 * Runs a program as a child process and gathers what it leaves: output, errors, exit code and
 * progress lines. runPloven puts the binary's path before the arguments and passes on to
 * runCommand, which sends the output to scratch files, waits with a time limit and reads the files
 * once the child is gone; unlike a pipe, a file cannot fill up and block the child meanwhile.
 * startPloven discards the output and returns the process id at once, so ending and reaping that
 * child is left to its caller. Both set up the child with file actions, carried out in the order
 * they were added.
 */
#include "tests/integration/run_ploven.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/host/progress_channel.h"

extern char** environ;

namespace integration {

namespace {
// A file that cannot be opened gives an empty string, which is what a run with closed standard
// output gets, as its file is never made.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

std::vector<std::string> ProgramRun::outLines() const {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

ProgramRun runPloven(const std::vector<std::string>& arguments, const std::string& directory,
                     RunSetting setting) {
  std::vector<std::string> command{PLOVEN_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runCommand(command, directory, setting);
}

ProgramRun runCommand(const std::vector<std::string>& command, const std::string& directory,
                      RunSetting setting) {
  const auto scratch =
      std::filesystem::temp_directory_path() /
      ("ploven-run-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
  std::filesystem::create_directories(scratch);
  const std::string outFile = (scratch / "out").string();
  const std::string errFile = (scratch / "err").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (setting.standardOutputClosed) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Comes after the opens, so a relative scratch path still counts from the test's own folder. A
  // relative command[0] is looked up from the new one.
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    environment.emplace_back(*variable);
  }
  int progress[2] = {-1, -1};
  if (setting.progressChannel &&
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, progress) == 0) {
    // Both ends are close-on-exec; the copy made here is not, so it alone reaches the program.
    posix_spawn_file_actions_adddup2(&actions, progress[1],
                                     platform::host::ProgressChannelDescriptor);
    environment.push_back(std::string(platform::host::ProgressChannelVariable) + "=" +
                          std::to_string(platform::host::ProgressChannelDescriptor));
  }
  // Taken only now that the environment is complete: another push_back could move the strings and
  // leave these pointers dangling.
  std::vector<char*> variables;
  for (std::string& variable : environment) variables.push_back(variable.data());
  variables.push_back(nullptr);

  std::vector<std::string> argv = command;
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  ProgramRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), variables.data()) ==
      0) {
    int status = 0;
    // A run that hangs is ended, so that the test fails instead of waiting for ever.
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
      // A round sleeps 10 ms, so 100 rounds make about a second.
      if (waited == setting.timeoutSeconds * 100) {
        kill(pid, SIGKILL);
        // Reaps the killed child and fills in status, which then gives 128 + 9 = 137 below.
        waitpid(pid, &status, 0);
        break;
      }
      usleep(10'000);
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (progress[0] >= 0) {
    ::close(progress[1]);
    char buffer[4096];
    // What the child sent still waits in the socket's buffer. MSG_DONTWAIT ends the loop even if
    // another process holds the far end open.
    for (ssize_t count; (count = ::recv(progress[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
      run.progress.append(buffer, static_cast<size_t>(count));
    }
    ::close(progress[0]);
  }
  run.out = slurp(outFile);
  // The warnings come apart from the rest, which tests compare as a whole.
  const std::string err = slurp(errFile);
  for (size_t start = 0; start < err.size();) {
    // The newline stays with its line. Without a last one find gives npos, and the minimum brings
    // the end back to the text's size: in "ab\ncd" the lines end at 3 and 5.
    const size_t end = std::min(err.find('\n', start), err.size() - 1) + 1;
    const std::string_view line = std::string_view(err).substr(start, end - start);
    (line.starts_with("ploven: warning: ") ? run.warnings : run.err) += line;
    start = end;
  }
  std::filesystem::remove_all(scratch);
  return run;
}

pid_t startPloven(const std::vector<std::string>& arguments,
                  const std::filesystem::path& directory) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<std::string> argv{PLOVEN_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  // A failed spawn leaves the id unspecified, hence the second -1.
  if (posix_spawn(&pid, PLOVEN_BINARY, &actions, nullptr, pointers.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace integration
