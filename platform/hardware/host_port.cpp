/*
 * Builds the messages the program sends and decodes them again on the host's side. The static
 * HostMessage functions fill a message's data, low byte first. HostPort takes the same bytes one
 * port write at a time: a command clears data_ and opens a message, each data byte is appended,
 * and deliver runs as soon as expectedDataBytes comes to 0. Builders and decoder share the header
 * sizes and field offsets below, so a field changed on one side must change on the other.
 */
#include "platform/hardware/host_port.h"

#include <algorithm>

namespace platform {

namespace {

inline constexpr size_t NumberBytes = 4;
inline constexpr size_t WordBytes = 2;
// An entry's length and its name's length byte come before the name.
inline constexpr size_t EntryHeaderBytes = NumberBytes + 1;
// Where the run status's fields lie, and its name's length byte, which comes last before the name.
namespace run_status_field {
// Each offset is the one before plus that field's width, so a field put in between moves all later
// ones: Source lies at 2, Device at 3, FileLength at 5 and NameLength at 19.
inline constexpr size_t Status = 0;
inline constexpr size_t Source = Status + WordBytes;
inline constexpr size_t Device = Source + 1;
inline constexpr size_t FileLength = Device + WordBytes;
inline constexpr size_t LongestFile = FileLength + NumberBytes;
inline constexpr size_t Format = LongestFile + NumberBytes;
inline constexpr size_t TrackCount = Format + WordBytes;
inline constexpr size_t SkippedEntries = TrackCount + WordBytes;
inline constexpr size_t NameLength = SkippedEntries + WordBytes;
}  // namespace run_status_field
inline constexpr size_t RunStatusHeaderBytes = run_status_field::NameLength + 1;
// The voice, then the channel.
inline constexpr size_t VoiceChannelBytes = 2;

// HostMessageData::push_back relies on these bounds: 5 + 255 = 260 and 20 + 255 = 275 bytes,
// against a capacity of 287.
static_assert(EntryHeaderBytes + host_port::LongestName <= HostMessageData::Capacity);
static_assert(RunStatusHeaderBytes + host_port::LongestName <= HostMessageData::Capacity);

// Low byte first: 0102h in two bytes goes out as 02h, 01h. Bits above the bytes asked for are
// dropped.
void appendNumber(HostMessageData& data, uint32_t value, size_t bytes = NumberBytes) {
  for (size_t byte = 0; byte < bytes; ++byte) {
    data.push_back(static_cast<uint8_t>(value >> (8 * byte)));
  }
}

// The inverse of appendNumber. The bytes must already be there, which holds because deliver runs
// on complete messages.
uint32_t numberAt(const std::vector<uint8_t>& data, size_t offset, size_t bytes = NumberBytes) {
  uint32_t value = 0;
  for (size_t byte = 0; byte < bytes; ++byte) {
    // Widened before the shift, so that a top byte of 80h or more does not land in the sign bit of
    // an int.
    value |= static_cast<uint32_t>(data[offset + byte]) << (8 * byte);
  }
  return value;
}

uint16_t wordAt(const std::vector<uint8_t>& data, size_t offset) {
  return static_cast<uint16_t>(numberAt(data, offset, WordBytes));
}

// A name's length byte and the name, cut to host_port::LongestName.
void appendName(HostMessageData& data, std::string_view name) {
  // The cut keeps the length within its one byte: a name of 300 characters goes as 255 and its
  // first 255 characters.
  const std::string_view kept = name.substr(0, std::min(name.size(), host_port::LongestName));
  data.push_back(static_cast<uint8_t>(kept.size()));
  for (const char c : kept) data.push_back(static_cast<uint8_t>(c));
}

// The data bytes a message still expects whose name's length byte ends a header of
// `headerBytes`; the name follows it.
size_t expectedWithName(const std::vector<uint8_t>& data, size_t headerBytes) {
  // Until the header is whole the name's length is unknown, so the rest of the header alone is
  // counted. For a header of 5 and a name of 3 the count falls from 5 to 1, becomes 3 at the fifth
  // byte and 0 at the eighth. An empty name completes the message with the header.
  if (data.size() < headerBytes) return headerBytes - data.size();
  return headerBytes + data[headerBytes - 1] - data.size();
}

// A view into `data`, valid until that changes. It runs to the end of the data, which is the
// name's end in a complete message.
std::string_view nameAfter(const std::vector<uint8_t>& data, size_t headerBytes) {
  return {reinterpret_cast<const char*>(data.data() + headerBytes), data.size() - headerBytes};
}

// A RunStatus's fields in the order the host port carries them.
HostMessage runStatusMessage(host_port::Message command, const program::RunStatus& status) {
  HostMessage message{command, {}};
  // A negative value travels as its two's complement bits, -1 as FFh FFh, and runStatusAt casts it
  // back to signed.
  appendNumber(message.data, static_cast<uint16_t>(status.status), WordBytes);
  message.data.push_back(static_cast<uint8_t>(status.source));
  appendNumber(message.data, static_cast<uint16_t>(status.device), WordBytes);
  appendNumber(message.data, status.fileLength);
  appendNumber(message.data, status.longestFile);
  appendNumber(message.data, status.format, WordBytes);
  appendNumber(message.data, status.trackCount, WordBytes);
  appendNumber(message.data, status.skippedEntries, WordBytes);
  appendName(message.data, status.fileName);
  return message;
}

program::RunStatus runStatusAt(const std::vector<uint8_t>& data) {
  // The name is copied into a string, so the status outlives the data it was read from.
  return program::RunStatus{
      .status = static_cast<int16_t>(wordAt(data, run_status_field::Status)),
      .source = static_cast<program::StatusSource>(data[run_status_field::Source]),
      .device = static_cast<int16_t>(wordAt(data, run_status_field::Device)),
      .fileLength = numberAt(data, run_status_field::FileLength),
      .longestFile = numberAt(data, run_status_field::LongestFile),
      .format = wordAt(data, run_status_field::Format),
      .trackCount = wordAt(data, run_status_field::TrackCount),
      .fileName = std::string(nameAfter(data, RunStatusHeaderBytes)),
      .skippedEntries = wordAt(data, run_status_field::SkippedEntries)};
}

}  // namespace

HostMessage HostMessage::entryStarted(std::string_view name, uint32_t lengthTicks,
                                      EntryStart start) {
  // The start kind decides the command alone; the data has the same layout for both.
  HostMessage message{start == EntryStart::Loop ? host_port::Message::EntryLooped
                                                : host_port::Message::EntryStarted,
                      {}};
  appendNumber(message.data, lengthTicks);
  appendName(message.data, name);
  return message;
}

HostMessage HostMessage::position(uint32_t positionTicks) {
  HostMessage message{host_port::Message::Position, {}};
  appendNumber(message.data, positionTicks);
  return message;
}

HostMessage HostMessage::pace(uint32_t microsecondsPerQuarter, uint16_t ticksPerQuarter) {
  HostMessage message{host_port::Message::Pace, {}};
  appendNumber(message.data, microsecondsPerQuarter);
  appendNumber(message.data, ticksPerQuarter, WordBytes);
  return message;
}

HostMessage HostMessage::runEnded() {
  return {host_port::Message::RunEnded, {}};
}

HostMessage HostMessage::runStatus(const program::RunStatus& status) {
  return runStatusMessage(host_port::Message::RunStatus, status);
}

HostMessage HostMessage::entrySkipped(const program::RunStatus& status) {
  return runStatusMessage(host_port::Message::EntrySkipped, status);
}

HostMessage HostMessage::voiceChannel(uint8_t voice, uint8_t channel) {
  HostMessage message{host_port::Message::VoiceChannel, {}};
  message.data.push_back(voice);
  message.data.push_back(channel);
  return message;
}

// The bus keeps a pointer to this object, so it must stay where it was built.
HostPort::HostPort(IoBus& bus) : ports_(bus, host_port::Command, 2, *this) {}

void HostPort::writePort(uint16_t port, uint8_t value) {
  if (port == host_port::Command) {
    writeCommand(value);
  } else {
    writeData(value);
  }
}

void HostPort::writeCommand(uint8_t value) {
  command_ = static_cast<host_port::Message>(value);
  // A message cut short by a new command leaves nothing behind for the next one.
  data_.clear();
  // An unknown command opens nothing: its data bytes are ignored up to the next command.
  open_ = command_ == host_port::Message::EntryStarted ||
          command_ == host_port::Message::EntryLooped || command_ == host_port::Message::Position ||
          command_ == host_port::Message::RunEnded || command_ == host_port::Message::RunStatus ||
          command_ == host_port::Message::Pace || command_ == host_port::Message::EntrySkipped ||
          command_ == host_port::Message::VoiceChannel;
  // Run ended expects no data and is delivered here; the others are delivered from writeData.
  if (open_ && expectedDataBytes() == 0) deliver();
}

void HostPort::writeData(uint8_t value) {
  if (!open_) return;
  data_.push_back(value);
  if (expectedDataBytes() == 0) deliver();
}

// The subtractions are unsigned and must not pass 0. They don't, because deliver closes the
// message when the count reaches 0 and writeData then drops further bytes.
size_t HostPort::expectedDataBytes() const {
  switch (command_) {
    case host_port::Message::EntryStarted:
    case host_port::Message::EntryLooped:
      return expectedWithName(data_, EntryHeaderBytes);
    case host_port::Message::Position:
      return NumberBytes - data_.size();
    case host_port::Message::Pace:
      return NumberBytes + WordBytes - data_.size();
    case host_port::Message::RunEnded:
      return 0;
    case host_port::Message::RunStatus:
    case host_port::Message::EntrySkipped:
      return expectedWithName(data_, RunStatusHeaderBytes);
    case host_port::Message::VoiceChannel:
      return VoiceChannelBytes - data_.size();
  }
  return 0;
}

void HostPort::deliver() {
  // Closes the message but leaves data_ filled: the decoding below reads it, and the next command
  // clears it.
  open_ = false;
  switch (command_) {
    case host_port::Message::EntryStarted:
    case host_port::Message::EntryLooped:
      // The monitor gets a view of data_, so a name needed after the call must be copied. monitor_
      // is never null: setMonitor puts noProgress_ in its place.
      monitor_->entryStarted(
          nameAfter(data_, EntryHeaderBytes), numberAt(data_, 0),
          command_ == host_port::Message::EntryLooped ? EntryStart::Loop : EntryStart::NewEntry);
      break;
    case host_port::Message::Position:
      monitor_->entryPosition(numberAt(data_, 0));
      break;
    case host_port::Message::Pace:
      // The ticks per quarter follow the four tempo bytes, at offset 4.
      monitor_->entryPace(numberAt(data_, 0), wordAt(data_, NumberBytes));
      break;
    case host_port::Message::RunEnded:
      monitor_->runEnded();
      break;
    case host_port::Message::RunStatus:
      // A later status replaces an earlier one.
      runStatus_ = runStatusAt(data_);
      break;
    case host_port::Message::EntrySkipped:
      // A skipped entry leaves runStatus_ as it is. The test is needed because calling an empty
      // std::function throws.
      if (skipListener_) skipListener_(runStatusAt(data_));
      break;
    case host_port::Message::VoiceChannel:
      if (voiceObserver_ != nullptr) voiceObserver_->voiceServes(data_[0], data_[1]);
      break;
  }
}

}  // namespace platform
