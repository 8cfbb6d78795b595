#include "platform/host/render_each.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/host/progress_channel.h"
#include "platform/host/render_each_display.h"
#include "platform/host/render_each_names.h"

extern char** environ;

namespace platform::host {

namespace {

using Clock = std::chrono::steady_clock;

// How much of a child's output is kept for its report: the end, where its last words are.
constexpr size_t KeptOutput = 16 * 1024;

constexpr int PollMilliseconds = 100;

// The signal that asked the run to stop, 0 while none has. A handler can only set a flag.
volatile std::sig_atomic_t stopRequest = 0;

void requestStop(int signal) {
  stopRequest = signal;
}

// While it lives, an interrupt, a termination or a hang-up stops the launching of entries instead
// of ending the program, so that the running children can complete their files and the summary
// tells what was left.
class StopSignals {
 public:
  StopSignals() {
    stopRequest = 0;
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (size_t index = 0; index < std::size(Signals); ++index) {
      sigaction(Signals[index], &action, &previous_[index]);
    }
  }
  ~StopSignals() {
    for (size_t index = 0; index < std::size(Signals); ++index) {
      sigaction(Signals[index], &previous_[index], nullptr);
    }
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int received() const { return stopRequest; }

  static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

 private:
  struct sigaction previous_[std::size(Signals)]{};
};

// One output stream of a child, read as it comes; only its end is kept.
struct ChildStream {
  int fd = -1;
  std::string text;

  bool open() const { return fd >= 0; }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // Reads what is there; the end of the stream (or an error) closes it.
  void readAvailable() {
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) return;
    if (count <= 0) {
      close();
      return;
    }
    text.append(buffer, static_cast<size_t>(count));
    if (text.size() > 2 * KeptOutput) text.erase(0, text.size() - KeptOutput);
  }
};

struct Child {
  size_t entry = 0;
  pid_t pid = -1;
  ChildStream out;
  ChildStream err;
  ChildStream progress;  // the progress channel
  std::string path;
  bool existedBefore = false;
  Clock::time_point start;
};

// Both ends of a channel from a child: the parent reads one, the child writes the other.
struct Channel {
  int parent = -1;
  int child = -1;
};

std::optional<Channel> pipeChannel() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  return Channel{fds[0], fds[1]};
}

// The progress channel (progress_channel.h): a stream socket, so that a child whose parent has
// gone gets an error from its send rather than a signal.
std::optional<Channel> progressChannel() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return std::nullopt;
  return Channel{fds[0], fds[1]};
}

// This process's environment, with the child's progress channel named in it.
std::vector<std::string> childEnvironment() {
  const std::string named = std::string(ProgressChannelVariable) + "=";
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string_view(*variable).starts_with(named)) variables.emplace_back(*variable);
  }
  variables.push_back(named + std::to_string(ProgressChannelDescriptor));
  return variables;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Puts `from` at descriptor `to` for the program the child runs (dup2 leaves close-on-exec set
// when they are the same). Safe between fork and exec.
void passDescriptor(int from, int to) {
  if (from == to) {
    ::fcntl(to, F_SETFD, 0);
  } else {
    ::dup2(from, to);
  }
}

// Starts the child that renders `line` to `path`; the error in words when it cannot be started.
// The child runs in a process group of its own, so that a Ctrl-C at the terminal reaches this
// process alone, which passes it on once; and it is sent SIGTERM should this process die, so that
// it ends as a terminated render does, with its files complete.
std::string spawnChild(const RenderEachRun& run, const std::string& line, Child& child) {
  std::optional<Channel> out = pipeChannel();
  std::optional<Channel> err = pipeChannel();
  std::optional<Channel> progress = progressChannel();
  // Closed by a successful exec; a failed one leaves its error number in it.
  std::optional<Channel> execError = pipeChannel();
  const auto closeChannels = [&] {
    for (std::optional<Channel>* channel : {&out, &err, &progress, &execError}) {
      if (*channel) {
        ::close((*channel)->parent);
        ::close((*channel)->child);
      }
    }
  };
  if (!out || !err || !progress || !execError) {
    const int error = errno;
    closeChannels();
    return std::string("no channel to the child: ") + std::strerror(error);
  }

  std::vector<std::string> arguments{run.program};
  arguments.insert(arguments.end(), run.childOptions.begin(), run.childOptions.end());
  arguments.push_back("--render=" + child.path);
  arguments.push_back("--");
  arguments.push_back(line);
  std::vector<char*> argv = pointersTo(arguments);
  std::vector<std::string> environment = childEnvironment();
  std::vector<char*> envp = pointersTo(environment);

  // Only calls that are safe between fork and exec happen in the child before it runs the program.
  // The child starts with the stop signals held: one that comes before the program has set its
  // handlers (stop_signals.h, which lets them through) then waits for them instead of ending the
  // child at once.
  sigset_t stopSignals;
  sigset_t unheld;
  sigemptyset(&stopSignals);
  for (const int signal : StopSignals::Signals) sigaddset(&stopSignals, signal);
  ::sigprocmask(SIG_BLOCK, &stopSignals, &unheld);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) ::sigprocmask(SIG_SETMASK, &unheld, nullptr);
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);  // the parent died before the line above
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    passDescriptor(nothing, 0);
    passDescriptor(out->child, 1);
    passDescriptor(err->child, 2);
    passDescriptor(progress->child, ProgressChannelDescriptor);
    ::execve(run.program.c_str(), argv.data(), envp.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t told = ::write(execError->child, &error, sizeof error);
    ::_exit(127);
  }
  if (pid < 0) {
    const int error = errno;
    closeChannels();
    return "cannot start " + run.program + ": " + std::strerror(error);
  }
  // Set here too, so that the group exists before a signal is passed on to it.
  ::setpgid(pid, pid);
  child.pid = pid;
  ::close(out->child);
  ::close(err->child);
  ::close(progress->child);
  ::close(execError->child);
  child.out.fd = out->parent;
  child.err.fd = err->parent;
  child.progress.fd = progress->parent;
  int error = 0;
  ssize_t told = 0;
  do {
    told = ::read(execError->parent, &error, sizeof error);
  } while (told < 0 && errno == EINTR);
  ::close(execError->parent);
  if (told != sizeof error) return {};
  child.out.close();
  child.err.close();
  child.progress.close();
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return "cannot start " + run.program + ": " + std::strerror(error);
}

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// What a failed child said: the program's exit line and its hint (the usage text after them is
// left out), then the host's own lines but for the render's summary.
std::string failureReason(const Child& child, int waitStatus) {
  std::string reason;
  auto add = [&reason](std::string_view part) {
    if (!reason.empty()) reason += "; ";
    reason += part;
  };
  const std::string_view out = child.out.text;
  for (const std::string_view line : linesOf(out.substr(0, out.find("\n\n")))) add(line);
  for (const std::string_view line : linesOf(child.err.text)) {
    if (line.find(child.path) == std::string_view::npos) add(line);
  }
  if (WIFSIGNALED(waitStatus)) {
    add("ended by signal " + std::to_string(WTERMSIG(waitStatus)) + " (" +
        strsignal(WTERMSIG(waitStatus)) + ")");
  } else if (reason.empty()) {
    add("exit code " + std::to_string(WEXITSTATUS(waitStatus)));
  }
  return reason;
}

// The signal that ended a child's run the way Alt-X ends it, which then exits with 128 + the
// signal (stop_signals.h); 0 for a run that ended otherwise.
int stoppingSignal(int waitStatus) {
  if (!WIFEXITED(waitStatus)) return 0;
  const int signal = WEXITSTATUS(waitStatus) - 128;
  return signal == SIGINT || signal == SIGTERM || signal == SIGHUP ? signal : 0;
}

std::string seconds(Clock::duration elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(elapsed).count());
  return text;
}

std::string entryNumbers(const std::vector<size_t>& entries) {
  std::string text = entries.size() == 1 ? "entry " : "entries ";
  for (size_t index = 0; index < entries.size(); ++index) {
    if (index > 0) text += ", ";
    text += std::to_string(entries[index] + 1);
  }
  return text;
}

}  // namespace

std::string renderEachConflict(const HostOptions& options) {
  const bool renderEach = !options.renderEachDir.empty();
  for (const HostOption& option : hostOptionTable()) {
    if (!optionGiven(option, options)) continue;
    const bool toStandardOutput =
        option.withStandardOutput && options.renderFile == StandardOutputName;
    if (!renderEach && option.renderEach == AtRenderEach::Own && !toStandardOutput) {
      std::string refusal = std::string(option.name) + " goes with --render-each=DIR";
      if (!option.aside.empty()) refusal += " (" + std::string(option.aside) + ")";
      return refusal;
    }
    if (renderEach && option.renderEach == AtRenderEach::Refused) {
      return "--render-each writes a file of its own per entry; it does not go with " +
             std::string(option.name);
    }
  }
  return {};
}

int availableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

std::string prepareOutputFolder(const std::string& directory) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(directory, error);
  if (std::filesystem::exists(status)) {
    if (!std::filesystem::is_directory(status)) return directory + " is not a folder";
  } else if (!std::filesystem::create_directories(directory, error)) {
    return "cannot make the folder " + directory + ": " + error.message();
  }
  if (::access(directory.c_str(), W_OK | X_OK) != 0) {
    return "cannot write in the folder " + directory + ": " + std::strerror(errno);
  }
  return {};
}

std::vector<std::string> childOptions(const std::vector<std::string>& hostArguments) {
  std::vector<std::string> options;
  for (const std::string& argument : hostArguments) {
    const HostOption* option =
        findHostOption(std::string_view(argument).substr(0, argument.find('=')));
    if (option != nullptr && option->renderEach == AtRenderEach::Passed) {
      options.push_back(argument);
    }
  }
  return options;
}

std::vector<size_t> longestFirst(const std::vector<uint64_t>& lengths) {
  std::vector<size_t> order(lengths.size());
  for (size_t index = 0; index < order.size(); ++index) order[index] = index;
  std::stable_sort(order.begin(), order.end(),
                   [&lengths](size_t a, size_t b) { return lengths[a] > lengths[b]; });
  return order;
}

int renderEach(const RenderEachRun& run, std::FILE* messages, bool terminal) {
  const std::vector<std::string> names = outputNames(run.entries, run.flac ? ".flac" : ".wav");
  const size_t jobs = std::max<size_t>(1, std::min<size_t>(run.jobs, run.entries.size()));
  const auto started = Clock::now();
  RenderEachDisplay display(messages, terminal);
  StopSignals signals;
  // A caller that ignores SIGCHLD would have the children's ends go untold.
  struct sigaction childSignal {};
  struct sigaction callersChildSignal {};
  childSignal.sa_handler = SIG_DFL;
  sigemptyset(&childSignal.sa_mask);
  sigaction(SIGCHLD, &childSignal, &callersChildSignal);
  std::list<Child> running;
  std::vector<size_t> failed;
  size_t next = 0;
  bool stopForwarded = false;

  auto fail = [&](size_t entry, const std::string& reason) {
    failed.push_back(entry);
    display.finished(entry, names[entry] + ": entry " + std::to_string(entry + 1) + " (" +
                                run.entries[entry] + ") failed: " + reason);
  };

  for (;;) {
    while (!signals.received() && next < run.entries.size() && running.size() < jobs) {
      const size_t entry = run.startOrder.empty() ? next : run.startOrder[next];
      ++next;
      if (run.entries[entry].starts_with('@')) {
        // Alone on a command line such a line would name another list.
        fail(entry, "a line of the list that begins with \"@\" names no song");
        continue;
      }
      Child child;
      child.entry = entry;
      child.path = (std::filesystem::path(run.directory) / names[entry]).string();
      std::error_code ignored;
      child.existedBefore = std::filesystem::exists(child.path, ignored);
      child.start = Clock::now();
      if (const std::string error = spawnChild(
              run, run.childLines.empty() ? run.entries[entry] : run.childLines[entry], child);
          !error.empty()) {
        fail(entry, error);
        continue;
      }
      display.started(entry, names[entry]);
      running.push_back(std::move(child));
    }
    if (running.empty()) break;
    display.redraw();

    std::vector<pollfd> watched;
    for (const Child& child : running) {
      for (const ChildStream* stream : {&child.out, &child.err, &child.progress}) {
        if (stream->open()) watched.push_back({stream->fd, POLLIN, 0});
      }
    }
    if (::poll(watched.data(), watched.size(), PollMilliseconds) > 0) {
      for (Child& child : running) {
        for (ChildStream* stream : {&child.out, &child.err, &child.progress}) {
          const auto ready = std::find_if(watched.begin(), watched.end(), [&](const pollfd& p) {
            return p.fd == stream->fd && p.revents != 0;
          });
          if (stream->open() && ready != watched.end()) stream->readAvailable();
        }
        if (const std::optional<int> percent = lastReportedPercent(child.progress.text)) {
          display.progressed(child.entry, *percent);
        }
      }
    }

    // The children have process groups of their own: a signal that stops the run reaches them
    // only from here, once.
    if (const int signal = signals.received(); signal != 0 && !stopForwarded) {
      stopForwarded = true;
      for (const Child& child : running) ::kill(child.pid, signal);
    }

    for (auto child = running.begin(); child != running.end();) {
      if (child->out.open() || child->err.open() || child->progress.open()) {
        ++child;
        continue;
      }
      int status = 0;
      pid_t ended = -1;
      do {
        ended = ::waitpid(child->pid, &status, 0);
      } while (ended < 0 && errno == EINTR);
      // The entry's fate is what its own run says of it.
      if (ended < 0) {
        fail(child->entry, std::string("its end cannot be told: ") + std::strerror(errno));
      } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        display.finished(child->entry, names[child->entry] + ": entry " +
                                           std::to_string(child->entry + 1) + " rendered in " +
                                           seconds(Clock::now() - child->start));
      } else if (const int signal = stoppingSignal(status); signal != 0) {
        // The run ended early with its files complete, as an interrupted --render leaves them.
        fail(child->entry,
             "stopped by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")");
      } else {
        // A file that the failed run made, and that was not there before, is no song.
        if (!child->existedBefore) {
          std::error_code ignored;
          std::filesystem::remove(child->path, ignored);
        }
        fail(child->entry, failureReason(*child, status));
      }
      child = running.erase(child);
    }
  }

  std::sort(failed.begin(), failed.end());
  const size_t notStarted = run.entries.size() - next;
  const size_t rendered = next - failed.size();
  std::string summary = "ploven: " + std::to_string(run.entries.size()) +
                        (run.entries.size() == 1 ? " entry" : " entries");
  if (failed.empty() && notStarted == 0) {
    summary += " rendered to " + run.directory;
  } else {
    summary += ", " + std::to_string(rendered) + " rendered to " + run.directory;
    if (!failed.empty()) {
      summary += ", " + std::to_string(failed.size()) + " failed (" + entryNumbers(failed) + ")";
    }
    if (notStarted > 0) {
      summary += ", " + std::to_string(notStarted) + " not started (stopped by a signal)";
    }
  }
  summary += ", " + std::to_string(jobs) + " at a time, in " + seconds(Clock::now() - started);
  display.summary(summary);
  sigaction(SIGCHLD, &callersChildSignal, nullptr);
  if (signals.received() != 0) return 128 + signals.received();
  return failed.empty() ? 0 : 1;
}

}  // namespace platform::host
