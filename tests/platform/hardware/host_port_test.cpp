// The host port: the program's messages about its songs, decoded into the host's progress calls,
// and the run status it reports, kept for the host.
#include "platform/hardware/host_port.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/support/run_status_printer.h"

namespace platform {
namespace {

// Every call the port made, as text.
class RecordingMonitor final : public ProgressMonitor {
 public:
  // Copies the name into the text during the call, since a string view does not own its
  // characters. An empty name leaves two blanks in a row, as in "start  7".
  void entryStarted(std::string_view name, uint32_t lengthTicks, EntryStart start) override {
    calls.push_back((start == EntryStart::Loop ? "loop " : "start ") + std::string(name) + " " +
                    std::to_string(lengthTicks));
  }
  void entryPosition(uint32_t positionTicks) override {
    calls.push_back("position " + std::to_string(positionTicks));
  }
  void entryPace(uint32_t microsecondsPerQuarter, uint16_t ticksPerQuarter) override {
    calls.push_back("pace " + std::to_string(microsecondsPerQuarter) + " " +
                    std::to_string(ticksPerQuarter));
  }
  void runEnded() override { calls.push_back("end"); }
  std::vector<std::string> calls;
};

// A port write: the command port or the data port.
struct Write {
  uint16_t port;
  uint8_t value;
};

// Gives the port writes that send one message: its command byte to the command port, which opens
// the message, then its data bytes in order to the data port.
std::vector<Write> writesOf(const HostMessage& message) {
  std::vector<Write> writes{{host_port::Command, static_cast<uint8_t>(message.command)}};
  for (uint8_t byte : message.data) writes.push_back({host_port::Data, byte});
  return writes;
}

// Takes the left side by value and appends to that copy, so a message kept in a variable can be
// reused in several rows. A chain of + yields the writes in the order they are written here.
std::vector<Write> operator+(std::vector<Write> a, const std::vector<Write>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(HostPort, DecodesEachMessageOnceItIsCompleteAndIgnoresWhatIsNotAMessage) {
  // Longer than the 255 bytes a name may keep, so the cut shows in the expected text.
  const std::string longName(300, 'N');
  // The four bytes of the length all differ, so a lost or swapped byte would change the expected
  // 16909060. The pace row does the same with 0A0B0Ch, which is 658188, and 0102h, which is 258.
  const std::vector<Write> entryStarted = writesOf(HostMessage::entryStarted("A.MID", 0x01020304));
  const struct {
    const char* what;
    std::vector<Write> writes;
    // What the monitor must receive, in order. Rows that send stray, unfinished or unknown bytes
    // follow them with a valid message, whose call alone must appear: this shows both that the
    // bytes were dropped and that the port still decodes what comes next.
    std::vector<std::string> calls;
  } cases[] = {
      {"an entry with its name and length", entryStarted, {"start A.MID 16909060"}},
      {"a position", writesOf(HostMessage::position(480)), {"position 480"}},
      {"the pace before a position, tempo and ticks per quarter",
       writesOf(HostMessage::pace(0x0A0B0C, 0x0102)) + writesOf(HostMessage::position(7)),
       {"pace 658188 258", "position 7"}},
      {"the run's end", writesOf(HostMessage::runEnded()), {"end"}},
      {"an entry without a name", writesOf(HostMessage::entryStarted("", 7)), {"start  7"}},
      {"the same entry again, a loop",
       writesOf(HostMessage::entryStarted("A.MID", 9, EntryStart::Loop)),
       {"loop A.MID 9"}},
      {"a name cut to 255 bytes",
       writesOf(HostMessage::entryStarted(longName, 1)),
       {"start " + std::string(255, 'N') + " 1"}},
      {"an unfinished message is dropped by the next command",
       std::vector<Write>(entryStarted.begin(), entryStarted.end() - 2) +
           writesOf(HostMessage::position(5)),
       {"position 5"}},
      {"data bytes with no message open",
       std::vector<Write>{{host_port::Data, 1}, {host_port::Data, 2}} +
           writesOf(HostMessage::runEnded()) + std::vector<Write>{{host_port::Data, 3}},
       {"end"}},
      {"an unknown command and its bytes",
       std::vector<Write>{{host_port::Command, 0x7F},
                          {host_port::Data, 1},
                          {host_port::Data, 2},
                          {host_port::Data, 3},
                          {host_port::Data, 4},
                          {host_port::Data, 5}} +
           writesOf(HostMessage::position(9)),
       {"position 9"}},
  };
  for (const auto& c : cases) {
    // A new machine for each row, so a message left open by one row cannot swallow the first bytes
    // of the next.
    Machine machine;
    RecordingMonitor monitor;
    machine.setProgressMonitor(&monitor);
    for (const Write& write : c.writes) machine.out8(write.port, write.value);
    EXPECT_EQ(monitor.calls, c.calls) << c.what;
    // The monitor is declared after the machine and destroyed before it, so it is detached while
    // both still exist.
    machine.setProgressMonitor(nullptr);
  }
}

TEST(HostPort, KeepsTheRunStatusTheProgramReportedLast) {
  // Together with the next status this puts a negative and a positive number in both `status` and
  // `device`, so a sign lost on the way through the byte-wide port would show.
  const program::RunStatus refused{.status = -2,
                                   .source = program::StatusSource::SongLoad,
                                   .device = 1,
                                   .fileLength = 0x00012345,
                                   .format = 1,
                                   .trackCount = 17,
                                   .fileName = "BUSY.MID /D1"};
  // FFFFh fills the format field, and 0102h has two different bytes, so a swap in the skipped
  // count would read 0201h.
  const program::RunStatus dosError{.status = 53,
                                    .source = program::StatusSource::FileRead,
                                    .device = -1,
                                    .fileLength = 0,
                                    .format = 0xFFFF,
                                    .trackCount = 0,
                                    .fileName = "@LIST.RSP",
                                    .skippedEntries = 0x0102};
  const std::vector<Write> message = writesOf(HostMessage::runStatus(refused));
  const struct {
    const char* what;
    std::vector<Write> writes;
    // Empty until a status message is complete: the row that lacks just its last byte must leave
    // nothing, not a partly filled status.
    std::optional<program::RunStatus> kept;
    std::vector<std::string> calls;  // a run status is no progress: it reaches no monitor
  } cases[] = {
      {"nothing reported", {}, std::nullopt, {}},
      {"every field, a negative status among them", message, refused, {}},
      {"a negative device, a DOS error", writesOf(HostMessage::runStatus(dosError)), dosError, {}},
      {"the last of two", message + writesOf(HostMessage::runStatus(dosError)), dosError, {}},
      {"an unfinished one is dropped by the next command",
       std::vector<Write>(message.begin(), message.end() - 1) + writesOf(HostMessage::runEnded()),
       std::nullopt,
       {"end"}},
      {"a name cut to 255 bytes",
       writesOf(HostMessage::runStatus({.status = 1, .fileName = std::string(300, 'N')})),
       program::RunStatus{.status = 1, .fileName = std::string(255, 'N')},
       {}},
  };
  for (const auto& c : cases) {
    Machine machine;
    RecordingMonitor monitor;
    machine.setProgressMonitor(&monitor);
    for (const Write& write : c.writes) machine.out8(write.port, write.value);
    // Compares whole statuses, so in the row with the long name the fields that were not set must
    // come back with their defaults too.
    EXPECT_EQ(machine.hostPort().runStatus(), c.kept) << c.what;
    EXPECT_EQ(monitor.calls, c.calls) << c.what;
    machine.setProgressMonitor(nullptr);
  }
}

TEST(HostPort, TellsEachSkippedEntryAtOnceAndKeepsItApartFromTheRunStatus) {
  const program::RunStatus missing{
      .status = 53, .source = program::StatusSource::FileRead, .device = 1, .fileName = "NOPE.MID"};
  const program::RunStatus refused{.status = -4,
                                   .source = program::StatusSource::SongLoad,
                                   .device = 1,
                                   .format = 1,
                                   .trackCount = 3,
                                   .fileName = "TEXT.MID"};
  // Has the fields of `missing` and differs in the skipped count of 2, so a skip stored as the run
  // status would not compare equal to it.
  const program::RunStatus end{.status = 53,
                               .source = program::StatusSource::FileRead,
                               .device = 1,
                               .fileName = "NOPE.MID",
                               .skippedEntries = 2};
  Machine machine;
  std::vector<program::RunStatus> told;
  // Captures `told` by reference. The vector is destroyed before the machine, so the listener must
  // not be called after the test's end; it is replaced further down.
  machine.setSkipListener([&told](const program::RunStatus& skipped) { told.push_back(skipped); });
  for (const HostMessage& message :
       {HostMessage::entrySkipped(missing), HostMessage::entrySkipped(refused),
        HostMessage::runStatus(end)}) {
    for (const Write& write : writesOf(message)) machine.out8(write.port, write.value);
  }
  // Two entries in sending order, and no third: the run status that followed them is not told to
  // the skip listener.
  EXPECT_EQ(told, (std::vector<program::RunStatus>{missing, refused}));
  EXPECT_EQ(machine.hostPort().runStatus(), end);
  // Without a listener a skipped entry goes nowhere.
  machine.setSkipListener(nullptr);
  for (const Write& write : writesOf(HostMessage::entrySkipped(missing))) {
    machine.out8(write.port, write.value);
  }
  // Still two, since the message sent after the listener was removed added nothing.
  EXPECT_EQ(told.size(), 2u);
}

// Every voice channel the port told, as "voice>channel".
class RecordingVoices final : public VoiceChannelObserver {
 public:
  // std::to_string takes the bytes as numbers, so voice 3 on channel 9 gives "3>9" and not two raw
  // characters.
  void voiceServes(uint8_t voice, uint8_t channel) override {
    told.push_back(std::to_string(voice) + ">" + std::to_string(channel));
  }
  std::vector<std::string> told;
};

TEST(HostPort, TellsEachVoiceChannelOnceItsTwoBytesHaveCome) {
  // A command and two data bytes. Rows below cut off the last one, which must tell nothing, or add
  // a third, which arrives when the message is already complete and so belongs to none.
  const std::vector<Write> voice3 = writesOf(HostMessage::voiceChannel(3, 9));
  const struct {
    const char* what;
    std::vector<Write> writes;
    std::vector<std::string> told;
    std::vector<std::string> calls;  // a voice's channel is no progress: it reaches no monitor
  } cases[] = {
      {"one", voice3, {"3>9"}, {}},
      {"two in a row", voice3 + writesOf(HostMessage::voiceChannel(0, 15)), {"3>9", "0>15"}, {}},
      {"one cut short by the next command",
       std::vector<Write>(voice3.begin(), voice3.end() - 1) + writesOf(HostMessage::position(4)),
       {},
       {"position 4"}},
      {"a byte past its end is ignored",
       voice3 + std::vector<Write>{{host_port::Data, 7}},
       {"3>9"},
       {}},
  };
  for (const auto& c : cases) {
    Machine machine;
    RecordingMonitor monitor;
    RecordingVoices voices;
    // Both receivers are attached at once, so a voice message that leaked into the progress calls,
    // or a position taken for a voice, would show in one of the two lists.
    machine.setProgressMonitor(&monitor);
    machine.setVoiceChannelObserver(&voices);
    for (const Write& write : c.writes) machine.out8(write.port, write.value);
    EXPECT_EQ(voices.told, c.told) << c.what;
    EXPECT_EQ(monitor.calls, c.calls) << c.what;
    // Both objects belong to this pass of the loop and go before the machine does, so neither
    // address may stay with it.
    machine.setProgressMonitor(nullptr);
    machine.setVoiceChannelObserver(nullptr);
  }
}

TEST(HostPort, WithoutAMonitorTheMessagesGoNowhereAndReadsFloat) {
  Machine machine;
  // One progress message and one voice message, both complete, so the port gets as far as
  // delivering each and has to cope with nobody being attached.
  for (const Write& write : writesOf(HostMessage::entryStarted("A.MID", 1)) +
                                writesOf(HostMessage::voiceChannel(1, 2))) {
    machine.out8(write.port, write.value);
  }
  // The port takes writes but answers no reads: both addresses give the bus's floating value, even
  // after messages have gone through them.
  EXPECT_EQ(machine.io().read(host_port::Command), IoBus::FloatingBus);
  EXPECT_EQ(machine.io().read(host_port::Data), IoBus::FloatingBus);
}

}  // namespace
}  // namespace platform
