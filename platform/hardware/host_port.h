#pragma once
// The host port: two I/O ports through which the program tells the host where its songs start and
// end, how its run ended and which MIDI channel each of the card's voices serves, as DOS emulators
// give their guests a port of the emulator's own. The host decodes the messages into its progress
// monitor (the render host's progress bar and the sound file's start and end) and keeps the run's
// status for the reason line it prints after the exit line. Writes cost the program no machine
// time; reads float.
//
// The protocol: a write to the command port begins a message and drops any unfinished one; its
// data bytes follow on the data port, numbers in little-endian order.
//   01h entry started  length of the song in ticks (4 bytes), name length n (1 byte), n bytes of
//                      name; the message is complete with its last name byte
//   02h position       song position in ticks (4 bytes)
//   06h pace           the tempo in microseconds per quarter (4 bytes) and the ticks per quarter
//                      (2 bytes) in force at the position told next and after it, so the host can
//                      tell how long the rest of the song lasts; told before an entry's first
//                      position and whenever it changes
//   03h run ended      no data: the main loop has ended, the shut-down follows
//   04h entry looped   as 01h, for the same entry played again from its start (a loop of its /R
//                      count), so the host counts songs and loops apart
//   05h run status     the status (2 bytes), the step that raised it (1 byte, StatusSource), the
//                      /D value last asked for (2 bytes), the file length, the longest file that
//                      is read, format and track count that explain it (4, 4, 2 and 2 bytes), the
//                      entries skipped (2 bytes), name length n (1 byte), n bytes of the
//                      name the status concerns: a RunStatus (platform/program_status.h), sent once
//                      when the status is known, before the shut-down
//   07h entry skipped  as 05h, for an entry of a list whose song could not be played: the list
//                      goes on with the next entry
//   08h voice channel  the card's voice (1 byte: 0-8, the melodic voices) and the MIDI channel it
//                      now serves (1 byte: 0-15); sent whenever that changes, before the voice's
//                      first write for its new channel
// A data byte with no message open, or past a message's end, is ignored; so is an unknown command.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hardware/io_bus.h"
#include "platform/host_interface.h"
#include "platform/program_status.h"

namespace platform {

namespace host_port {
inline constexpr uint16_t Command = 0x00E0;
inline constexpr uint16_t Data = 0x00E1;

enum class Message : uint8_t {
  EntryStarted = 0x01,
  Position = 0x02,
  RunEnded = 0x03,
  EntryLooped = 0x04,
  RunStatus = 0x05,
  Pace = 0x06,
  EntrySkipped = 0x07,
  VoiceChannel = 0x08,
};

inline constexpr size_t LongestName = 255;
}  // namespace host_port

// A message's data bytes, kept in the message itself so that making one allocates nothing (the
// player tells its position many times a second). The longest message, a run status with the
// longest name, fits; host_port.cpp checks it.
class HostMessageData {
 public:
  static constexpr size_t Capacity = host_port::LongestName + 32;

  void push_back(uint8_t byte) { bytes_[size_++] = byte; }
  const uint8_t* begin() const { return bytes_.data(); }
  const uint8_t* end() const { return bytes_.data() + size_; }
  size_t size() const { return size_; }

 private:
  std::array<uint8_t, Capacity> bytes_;
  size_t size_ = 0;
};

// One message as the program writes it: the command byte, then each data byte in turn.
struct HostMessage {
  host_port::Message command;
  HostMessageData data;

  // A name longer than host_port::LongestName is cut to it.
  static HostMessage entryStarted(std::string_view name, uint32_t lengthTicks,
                                  EntryStart start = EntryStart::NewEntry);
  static HostMessage position(uint32_t positionTicks);
  static HostMessage pace(uint32_t microsecondsPerQuarter, uint16_t ticksPerQuarter);
  static HostMessage runEnded();
  // A file name longer than host_port::LongestName is cut to it.
  static HostMessage runStatus(const program::RunStatus& status);
  // The same for an entry the list goes on without.
  static HostMessage entrySkipped(const program::RunStatus& status);
  static HostMessage voiceChannel(uint8_t voice, uint8_t channel);
};

class HostPort final : public PortDevice {
 public:
  explicit HostPort(IoBus& bus);
  HostPort(const HostPort&) = delete;
  HostPort& operator=(const HostPort&) = delete;

  // Where the decoded messages go; nullptr: nowhere.
  void setMonitor(ProgressMonitor* monitor) { monitor_ = monitor ? monitor : &noProgress_; }
  // Where the voices' channels go; nullptr: nowhere.
  void setVoiceObserver(VoiceChannelObserver* observer) { voiceObserver_ = observer; }
  // The run status the program reported last; none before it has.
  const std::optional<program::RunStatus>& runStatus() const { return runStatus_; }
  // Who is told of each entry the program skips, as it skips it; nullptr: nobody.
  using SkipListener = std::function<void(const program::RunStatus&)>;
  void setSkipListener(SkipListener listener) { skipListener_ = std::move(listener); }

 private:
  // PortDevice: the command and data ports, both write-only.
  uint8_t readPort(uint16_t) override { return IoBus::FloatingBus; }
  void writePort(uint16_t port, uint8_t value) override;
  void writeCommand(uint8_t value);
  void writeData(uint8_t value);
  // The data bytes the open message still expects; 0 once it is complete.
  size_t expectedDataBytes() const;
  void deliver();

  IoPort ports_;
  NoProgress noProgress_;
  ProgressMonitor* monitor_ = &noProgress_;
  VoiceChannelObserver* voiceObserver_ = nullptr;
  bool open_ = false;
  host_port::Message command_ = host_port::Message::RunEnded;
  std::vector<uint8_t> data_;
  std::optional<program::RunStatus> runStatus_;
  SkipListener skipListener_;
};

}  // namespace platform
