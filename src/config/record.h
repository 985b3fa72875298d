// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The configuration record: every setting of a run, read once from the 7,399-byte binary
// file "dorvane.cfg" and unchanged afterwards. Strings hold CP437 bytes. Arrays are stored
// from index 0; the user-visible numbers of their entries (archiver 1 to 11, forward entry 1
// to 100, section 1 to 13) are index + 1.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace config {

inline constexpr std::size_t kRecordSize = 7399;
inline constexpr std::size_t kArchiverCount = 11;
inline constexpr std::size_t kForwardCapacity = 100;
inline constexpr std::size_t kSectionCapacity = 13;

struct ConfigRecord {
  std::string SysopName;
  std::string OwnerAddress;
  std::string CompilerCommand;
  std::string NodeListPath;
  std::string NodeDiffPath;
  std::string NetmailPath;
  std::string MoveDiffPath;
  std::string LogFile;
  std::string ForwardTemplate;
  std::string FlagPath;
  bool DeleteNodeList = false;
  bool DeleteNodeDiff = false;
  bool DeleteTicFiles = false;
  bool LogEnabled = false;
  bool CheckCrc = false;
  bool InsideIndex = false;
  bool DirectOutbound = false;
  bool UseBusyFlag = false;
  // Settings of the extension block (layout.h): off in every record without it.
  bool PairByHeader = false;     // NodeDiffs found by their first line, weeks ahead
  bool ImportFullLists = false;  // a newer full NodeList arriving in NodeDiffPath is taken
  // A section's current NodeList older than this many days, by its header, is warned about at
  // the end of the section; 0 never.
  std::uint16_t StaleAfterDays = 0;
  // The mailers' freeze is waited for this many seconds at most; 0 waits until they answer.
  std::uint16_t FreezeWaitSeconds = 0;
  // After a NodeDiff applies, the log tells what changed in the list, and the run warns of the
  // forward destinations that the new list no longer lists, or lists Down or Hold.
  bool LogChanges = false;
  std::array<std::string, kArchiverCount> ArchiverName;
  std::array<std::string, kArchiverCount> ArchiverSwitches;
  std::array<std::string, kArchiverCount> ArchiverSignature;
  std::array<std::int16_t, kArchiverCount> ArchiverOffset{};
  std::string FreezeSemaphore;
  std::string FrozenPattern;
  std::uint8_t MailerCount = 0;
  std::uint8_t SectionCount = 0;
  std::uint8_t ForwardCount = 0;
  std::array<std::string, kForwardCapacity> ForwardName;
  std::array<std::string, kForwardCapacity> ForwardAddress;
  std::array<std::uint16_t, kForwardCapacity> ForwardAttribute{};
  std::array<bool, kForwardCapacity> ForwardSendTemplate{};
  std::array<std::uint16_t, kForwardCapacity> ForwardSections{};
  std::array<std::string, kSectionCapacity> SectionNodeList;
  std::array<std::string, kSectionCapacity> SectionNodeDiff;

  bool operator==(const ConfigRecord&) const = default;
};

// Whether a NodeList compiler is configured: empty or only blanks means none.
inline bool CompilerConfigured(const ConfigRecord& record) {
  return record.CompilerCommand.find_first_not_of(' ') != std::string::npos;
}

// Whether the used NodeDiffs are moved to MoveDiffPath: one is set and they are not deleted.
inline bool MovesUsedNodeDiffs(const ConfigRecord& record) {
  return !record.MoveDiffPath.empty() && !record.DeleteNodeDiff;
}

}  // namespace config
