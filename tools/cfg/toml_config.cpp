// SPDX-License-Identifier: GPL-2.0-or-later
// The example configuration that dorvane-cfg example prints.
#include "cfg/toml_config.h"

#include <string_view>

namespace cfgtool {

namespace {

// Holds the example configuration as one raw string literal, which ExampleToml hands out as a
// string. The text is real input as well as documentation: the tests build it, expect no warning,
// and expect its dump to build the same record. Each value therefore has to fit the binary record;
// the longest command or path, CompilerCommand, takes 33 of its 40 characters. The counts must
// follow the tables: a second [[Section]] stays unused until SectionCount is 2, and a forward
// entry meant for both sections then needs the mask 0x0003 (bit 0 is 1, bit 1 is 2).
constexpr std::string_view kExample =
    R"(# Dorvane configuration: dorvane reads it as it is (dorvane --config /etc/ftn/dorvane.toml).
# Check it with "dorvane-cfg check FILE"; "dorvane-cfg build FILE dorvane.cfg" writes the binary
# record instead. A key left out is empty, false or 0, except CheckCrc, LogEnabled and
# LogChanges (true), StaleAfterDays (14), FreezeWaitSeconds (600) and SectionCount and
# ForwardCount (the number of tables given).
# Strings are UTF-8 here and code page 437 in the record; a character that code page 437
# lacks is refused. Paths and commands may be as long as the system takes them (the binary
# record holds 40 characters of each, and dorvane-cfg build refuses more); a backslash reads
# as '/'. A directory without a trailing '/' gets one when the record is loaded.

# The system operator: the sender of forwarded NodeDiffs (the first 36 characters are used).
SysopName = "Jürgen Beispiel"
# This system's own FidoNet address (zone:net/node or zone:net/node.point).
OwnerAddress = "2:2448/1000"
# The NodeList compiler started after a list was updated; empty for none.
CompilerCommand = "crashlist /var/spool/ftn/nodelist"

NodeListPath = "/var/spool/ftn/nodelist/"   # the NodeLists
NodeDiffPath = "/var/spool/ftn/inbound/"    # where NodeDiffs and their TIC files arrive
NetmailPath = "/var/spool/ftn/netmail/"     # forwarding netmail (the outbound when DirectOutbound)
MoveDiffPath = "/var/spool/ftn/nodediff/"   # used NodeDiffs are moved here; empty keeps them
# The log file; empty is dorvane.log beside the program (in /var/log/ftn/ for the Debian
# package's programs), and a directory ending in '/' gets dorvane.log.
LogFile = "/var/log/ftn/"
ForwardTemplate = "/etc/ftn/forward.txt"    # body text of forwarding netmail
FlagPath = "/var/spool/ftn/flags/"          # busy flag and freeze semaphores

DeleteNodeList = true     # delete the old NodeList after a clean update
DeleteNodeDiff = false    # delete the used NodeDiff (then nothing is moved or forwarded)
DeleteTicFiles = true     # delete the TIC files that announce the applied NodeDiff
LogEnabled = true
CheckCrc = true           # verify the CRC the new NodeList announces
InsideIndex = false       # trimmed NodeLists: index inside the list (true) or beside it (false)
DirectOutbound = false    # forward by flow files and packets instead of *.MSG netmail
UseBusyFlag = true        # refuse to run beside another copy

# Real networks as they are. Both settings are off unless set; off, a run does exactly what it
# always did.
# PairByHeader: a NodeDiff is known by its first line alone, which must equal the current
# list's. When none applies seven days on, the days 14, 21, ... 364 days on are tried, the first
# with a matching NodeDiff wins; a NodeDiff that arrives as plain text under a letter-named
# extension is taken as it is; a list header without the network's name (";A  Nodelist for
# Friday, ...") is read by its "--"; and the log says why each NodeDiff left in NodeDiffPath
# did not apply. For tqwNet, which sends plain tqwnet.dNN files, skips weeks and had such
# headers in 2021-2022, and for any network whose NodeDiffs come late.
PairByHeader = false
# ImportFullLists: when no NodeDiff applies, a full NodeList of the section that arrives in
# NodeDiffPath (NODELIST.NNN, or packed as NODELIST.ZNN) and is newer than the current one
# is checked (CheckCrc), put in NodeListPath and becomes current; the arrived file is then
# deleted (DeleteNodeDiff) or moved (MoveDiffPath). For fsxNet, which publishes full lists
# only, and to catch up with any network after missed weeks.
ImportFullLists = false
# StaleAfterDays: at the end of a section whose current NodeList is older than this many days
# by the date in its header, a warning says so ("NODELIST.318 is 23 days old; ..."); with
# --quiet it goes to standard error, so cron mails it. dorvane --status exits with 1 then.
# 0 never warns.
StaleAfterDays = 14
# LogChanges: after each NodeDiff, the log tells what changed in the list, entry by entry (at
# most 100 entries a run), and the run warns of each forward destination that the new list no
# longer lists, or lists Down or Hold. Off, a run logs and reads what it always did.
LogChanges = true

# Freezing the mailers while the lists change: FreezeSemaphore is created in FlagPath and
# the run waits until MailerCount files matching FrozenPattern answer; 0 means no freezing.
# After FreezeWaitSeconds the run goes on with a warning of how many answered (0: no limit).
FreezeSemaphore = "dorvane.frz"
FrozenPattern = "*.frozen"
MailerCount = 0
FreezeWaitSeconds = 600

# Sections: pairs of NodeList and NodeDiff base names, at most 13. SectionCount says how many
# of the [[Section]] tables below are worked through.
SectionCount = 1
# Forward entries, at most 100: who is to receive each applied NodeDiff as a file attach,
# as a *.MSG netmail in NetmailPath or, with DirectOutbound, as a flow-file entry and a packet
# in the outbound there. ForwardCount says how many of the [[Forward]] tables below are used;
# 0 forwards nothing.
ForwardCount = 4

# Archivers, at most 11, tried in order on a packed NodeDiff. Signature is hexadecimal, two
# digits per byte; Offset counts from the start of the file, or from its end when negative.
# The unpacker runs as: Name Switches NODEDIFF-FILE -d DIRECTORY, a directory of the run inside
# NodeDiffPath; only the section's NodeDiff files are taken from it, and it goes afterwards.
[[Archiver]]
Name = "unzip"
Switches = "-o -j"
Signature = "504B0304"
Offset = 0

# Address is zone:net/node.point; a missing zone or net is OwnerAddress's. Attribute is the
# FTS-0001 attribute word (0x0001 private, 0x0002 crash, 0x0200 hold, ...); the file-attached
# bit is added. SendTemplate puts ForwardTemplate's text into the message. Sections is a mask:
# bit 0 for section 1, bit 1 for section 2.
[[Forward]]                 # a node, with the template
Name = "Sysop"
Address = "2:2448/1001"
Attribute = 0x0001
SendTemplate = true
Sections = 0x0001

[[Forward]]                 # a node of the owner's net, crash, without the template
Name = "Hub Sysop"
Address = "1002"
Attribute = 0x0002
SendTemplate = false
Sections = 0x0001

[[Forward]]                 # a point of this system, with the template
Name = "Point Sysop"
Address = "2:2448/1000.1"
Attribute = 0x0000
SendTemplate = true
Sections = 0x0001

[[Forward]]                 # another node's point, on hold for pickup, without the template
Name = "Remote Point"
Address = "2:2448/1003.7"
Attribute = 0x0200
SendTemplate = false
Sections = 0x0001

[[Section]]
NodeList = "NODELIST"
NodeDiff = "NODEDIFF"
)";

}  // namespace

// Each call returns a string of its own, so a caller may change or keep it without touching the
// constant. ExampleCommand prints it unchanged, and the tests also feed it straight to
// RecordFromToml, so the text must stay complete TOML with nothing added around it. The literal
// opens directly with its first comment line, without a blank line before it, and ends with a
// newline, so the printed output needs none added. A closing parenthesis followed at once by a
// double quote would end the raw literal early, so the text must not contain that pair.
std::string ExampleToml() {
  // The conversion is written out because a std::string is not made from a string_view implicitly;
  // returning kExample alone would not compile. It copies by the length of the view and does not
  // search for a terminating zero.
  return std::string(kExample);
}

}  // namespace cfgtool
