// SPDX-License-Identifier: GPL-2.0-or-later
// The outbound and the netmail directory as the built dorvane meets them on a real system:
// states of the outbound that the mailer's user can leave (links, huge or zeroed packets, old
// flags), destinations in several zones sent by the real mailer, attached paths beyond ASCII,
// templates from other editors tossed by the real tosser, and a full netmail directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "platform/identity.h"
#include "support/ftn.h"
#include "support/peers.h"
#include "texts.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string kWriteError = "? FATAL ERROR: Error writing message.";

// A run that applies NODEDIFF.052 and forwards it from 2:280/5 to `addresses`, as *.MSG
// netmail into net/ or, direct, into the outbound out/, with the template forward.txt. `week`,
// when given, gets the lists and the NodeDiff.
config::ConfigRecord ForwardTo(const Scratch& scratch, bool direct, const Names& addresses,
                               Week* written = nullptr) {
  config::ConfigRecord record = DefaultConfig(scratch);
  const Week week = WriteCurrentList(scratch);
  if (written != nullptr) {
    *written = week;
  }
  WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(week.step.diff));
  record.OwnerAddress = "2:280/5";
  record.SysopName = "Test Sysop";
  record.DirectOutbound = direct;
  record.NetmailPath = scratch.Path(direct ? "out" : "net", true);
  fs::create_directories(record.NetmailPath);
  record.ForwardTemplate = scratch.Path("forward.txt");
  WriteFile(record.ForwardTemplate, "The NodeDiff of this week.\r\n");
  record.ForwardCount = static_cast<std::uint8_t>(addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    record.ForwardName[i] = "Node " + std::to_string(i + 1);
    record.ForwardAddress[i] = addresses[i];
    record.ForwardSendTemplate[i] = true;
    record.ForwardSections[i] = 1;
  }
  return record;
}

// Every busy flag under `root`: the run's own and the destinations'.
Names BusyFlags(const fs::path& root) {
  Names flags;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() == ".bsy") {
      flags.push_back(fs::relative(entry.path(), root).string());
    }
  }
  return flags;
}

// A file of `size` bytes that begins with `head` and holds no data blocks beyond it.
void MakeSparse(const std::string& path, const std::string& head, std::int64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

const std::string kPacketHeader =
    std::string(18, '\0') + std::string("\x02\0", 2) + std::string(38, '\0');

// States of the outbound that its owner, the mailer's user, can leave for a run as root. In
// each, nothing outside the outbound changes (a link's target least of all) and no busy flag
// is left behind, neither a destination's nor the run's own.
TEST(HostileOutbound, NothingOutsideChangesAndNoBusyFlagStays) {
  struct Case {
    std::string what;
    std::string address;
    std::function<void(const Scratch&)> prepare;
    int exitCode;
    std::string failedFile;  // of the File: line after the fatal error, relative to the root
    std::string untouched;   // a file of the outbound that must keep its size, relative
  };
  const Case cases[] = {
      {"a point directory that is a link", "10.12",
       [](const Scratch& s) {
         fs::create_directory_symlink(s.root / "elsewhere", s.root / "out/0118000a.pnt");
       },
       1, "out/0118000a.pnt", ""},
      {"a zone directory that is a link", "1337:3/999",
       [](const Scratch& s) {
         fs::create_directory_symlink(s.root / "elsewhere", s.root / "out.539");
       },
       1, "out.539", ""},
      {"a sparse packet of a terabyte", "10",
       [](const Scratch& s) {
         MakeSparse(s.Path("out/0118000A.out"), kPacketHeader, std::int64_t{1} << 40);
       },
       1, "", "out/0118000A.out"},
      {"a packet of zeros", "10",
       [](const Scratch& s) { MakeSparse(s.Path("out/0118000A.out"), "", 1 << 20); }, 1, "",
       "out/0118000A.out"},
      {"the mailer's busy flag, left for hours", "10",
       [](const Scratch& s) {
         WriteFile(s.Path("out/0118000a.bsy"), "binkd\r\n");
         fs::last_write_time(s.Path("out/0118000a.bsy"),
                             fs::file_time_type::clock::now() - std::chrono::hours(7));
       },
       0, "", ""},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    config::ConfigRecord record = ForwardTo(scratch, true, {c.address});
    record.UseBusyFlag = true;
    fs::create_directories(scratch.root / "elsewhere");
    WriteFile(scratch.Path("elsewhere/0000000C.flo"), "/the/target's/own\r\n");
    c.prepare(scratch);
    const std::uintmax_t size = c.untouched.empty() ? 0 : fs::file_size(scratch.Path(c.untouched));
    const auto outside = [&] {
      return StateOf(scratch.root,
                     {"out", "out.539", "list", "in", "flags", "dorvane.log", "dorvane.cfg"});
    };
    const TreeState before = outside();

    RunOptions options;
    options.timeoutSeconds = 60;
    const RunOutcome outcome = RunDorvane(scratch, record, options);

    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what << "\n" << outcome.console;
    EXPECT_EQ(outside(), before) << c.what;
    EXPECT_EQ(BusyFlags(scratch.root), Names{}) << c.what;
    EXPECT_EQ(outcome.console.find(kWriteError) != std::string::npos, c.exitCode != 0)
        << c.what << "\n"
        << outcome.console;
    if (!c.failedFile.empty()) {
      const std::string line = "File: " + scratch.Path(c.failedFile) + " (Not a directory)";
      EXPECT_TRUE(HasLine(outcome, line)) << c.what << "\n" << outcome.console;
    }
    if (!c.untouched.empty()) {
      EXPECT_EQ(fs::file_size(scratch.Path(c.untouched)), size) << c.what;
    }
    if (c.exitCode == 0) {
      EXPECT_TRUE(HasLine(outcome, "   10 - Done.")) << outcome.console;
      EXPECT_TRUE(support::ReadPacket(ReadFile(scratch.Path("out/0118000A.out")))) << c.what;
    }
  }
  RecordProperty("cases", static_cast<int>(std::size(cases)));
}

// The number, among the run's fsync calls, of the first one after the mkdir of `directory`:
// the sync of its parent, which follows the check that it is a real directory.
std::optional<int> SyncAfterMaking(const std::string& trace, const std::string& directory) {
  std::istringstream lines(trace);
  int syncs = 0;
  bool made = false;
  for (std::string line; std::getline(lines, line);) {
    made = made || (line.starts_with("mkdir(") && line.find(directory) != std::string::npos);
    if (line.starts_with("fsync(")) {
      ++syncs;
      if (made) {
        return syncs;
      }
    }
  }
  return std::nullopt;
}

// A point directory that the outbound's owner swaps for a link once the run has checked it
// takes nothing of the write elsewhere: the files go into the directory that was checked,
// under whatever name it has by then.
TEST(HostileOutbound, APointDirectorySwappedForALinkAfterItsCheckTakesNothingElsewhere) {
  const std::optional<std::string> strace = support::FindPeer("strace");
  if (!strace) {
    GTEST_SKIP() << "strace is not installed (Debian package strace)";
  }
  Scratch reference;
  WriteConfig(ForwardTo(reference, true, {"2:280/10.12"}), reference.Path("dorvane.cfg"));
  ASSERT_EQ(
      RunTraced(*strace, reference, {"-o", reference.Path("trace"), "-e", "trace=mkdir,fsync"}), 0);
  const std::optional<int> sync =
      SyncAfterMaking(ReadFile(reference.Path("trace")), "out/0118000a.pnt");
  ASSERT_TRUE(sync.has_value()) << ReadFile(reference.Path("trace"));

  Scratch scratch;
  const config::ConfigRecord record = ForwardTo(scratch, true, {"2:280/10.12"});
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  fs::create_directories(scratch.root / "elsewhere");
  WriteFile(scratch.Path("elsewhere/0000000C.flo"), "/the/target's/own\r\n");
  const TreeState elsewhere = StateOf(scratch.root / "elsewhere");
  // While the run waits in that sync, the point directory is moved aside and a link put in
  // its place.
  std::thread owner([&] {
    const fs::path point = scratch.root / "out/0118000a.pnt";
    for (int i = 0; i < 2000 && !fs::exists(point); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    fs::rename(point, scratch.root / "out/aside");
    fs::create_directory_symlink(scratch.root / "elsewhere", point);
  });
  const std::optional<int> exitCode =
      RunTraced(*strace, scratch,
                {"-o", "/dev/null", "-e", "trace=fsync", "-e",
                 "inject=fsync:delay_enter=3000000:when=" + std::to_string(*sync)});
  owner.join();
  EXPECT_EQ(exitCode, 0) << ReadFile(scratch.Path("console.out"));
  EXPECT_EQ(StateOf(scratch.root / "elsewhere"), elsewhere);
  EXPECT_EQ(ReadFile(scratch.Path("out/aside/0000000C.flo")),
            scratch.Path("in/NODEDIFF.052") + "\r\n");
  EXPECT_TRUE(support::ReadPacket(ReadFile(scratch.Path("out/aside/0000000C.out"))));
  EXPECT_EQ(BusyFlags(scratch.root), Names{});
}

// Destinations in two zones get their own outbounds, the system's zone the outbound itself and
// zone 1337 out.539 beside it, and the real mailer sends each only what is its own.
TEST(Zones, EachZoneGetsItsOwnOutboundAndOnlyItsOwnMail) {
  const std::optional<std::string> binkd = support::FindPeer("binkd");
  if (!binkd) {
    GTEST_SKIP() << "binkd is not installed (Debian package binkd)";
  }
  Scratch scratch;
  config::ConfigRecord record = ForwardTo(scratch, true, {"2:280/10", "1337:3/999"});
  record.NetmailPath = scratch.Path("sender-out", true);
  fs::create_directories(record.NetmailPath);
  const std::string nodeDiff = ReadFile(scratch.Path("in/NODEDIFF.052"));
  const RunOutcome outcome = RunDorvane(scratch, record);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(FilesIn(scratch.root / "sender-out"), (Names{"0118000A.flo", "0118000A.out"}));
  EXPECT_EQ(FilesIn(scratch.root / "sender-out.539"), (Names{"000303E7.flo", "000303E7.out"}));

  const support::MailerSession session = support::SendOutboundTo(
      *binkd, scratch.Path("", true), {{"two", "2:280/10@fidonet"}, {"far", "1337:3/999@fidonet"}});
  ASSERT_TRUE(session.listening) << session.transcript;
  ASSERT_EQ(session.exitCode, 0) << session.transcript;
  for (const auto& [node, zone] : {std::pair{"two", 2}, std::pair{"far", 1337}}) {
    const fs::path inbound = scratch.root / (std::string(node) + "-in");
    EXPECT_EQ(ReadFile(inbound / "NODEDIFF.052"), nodeDiff) << node << session.transcript;
    int packets = 0;
    for (const std::string& name : FilesIn(inbound)) {
      if (name.ends_with(".pkt")) {
        const auto packet = support::ReadPacket(ReadFile(inbound / name));
        ASSERT_TRUE(packet.has_value()) << name;
        EXPECT_EQ(packet->destZone, zone) << node;
        ++packets;
      }
    }
    EXPECT_EQ(packets, 1) << node << session.transcript;
  }
  EXPECT_FALSE(fs::exists(scratch.root / "sender-out.539/000303E7.flo")) << session.transcript;
}

// The mailer is given the attached file as it lies on disk, in the bytes of the file system:
// a directory beyond ASCII in the move directory or in the run's own directory names the file
// there. A path with a control byte, which would break the flow file's line, is not sent.
TEST(AttachedPath, TheMailerIsGivenTheFileAsItLiesOnDisk) {
  struct Case {
    std::string what;
    std::string moveDirectory;  // on disk, UTF-8, relative to the root
    std::string moveDiffPath;   // as configured, CP437; relative ones from the working directory
    std::string workingDirectory;
    std::string sent;  // relative to the root; empty: nothing is sent
  };
  const Case cases[] = {
      {"a move directory beyond ASCII", "mv\xC3\xA9 x", "mv\x82 x/", "",
       "mv\xC3\xA9 x/NODEDIFF.052"},
      {"a working directory with no CP437 form", "moved", "../moved/", "\xE6\x97\xA5\xE6\x9C\xAC",
       "\xE6\x97\xA5\xE6\x9C\xAC/../moved/NODEDIFF.052"},
      {"a control byte in the path", "mv\x01x", "mv\x01x/", "", ""},
  };
  for (const bool direct : {true, false}) {
    for (const Case& c : cases) {
      Scratch scratch;
      config::ConfigRecord record = ForwardTo(scratch, direct, {"2:280/10"});
      fs::create_directories(scratch.root / c.moveDirectory);
      record.MoveDiffPath =
          c.moveDiffPath.starts_with("../") ? c.moveDiffPath : scratch.Path(c.moveDiffPath);
      RunOptions options;
      if (!c.workingDirectory.empty()) {
        fs::create_directories(scratch.root / c.workingDirectory);
        options.workingDirectory = scratch.Path(c.workingDirectory);
      }
      const RunOutcome outcome = RunDorvane(scratch, record, options);
      EXPECT_EQ(outcome.exitCode, 0) << c.what << "\n" << outcome.console;
      if (c.sent.empty()) {
        EXPECT_EQ(FilesIn(scratch.root / (direct ? "out" : "net")), Names{}) << c.what;
        EXPECT_TRUE(std::any_of(outcome.consoleLines.begin(), outcome.consoleLines.end(),
                                [](const std::string& line) {
                                  return line.find(
                                             "! WARNING: Attached file's path cannot be "
                                             "written in a message: ") != std::string::npos;
                                }))
            << outcome.console;
        continue;
      }
      const std::string sent = scratch.Path(c.sent);
      ASSERT_TRUE(fs::exists(sent)) << c.what;
      if (direct) {
        EXPECT_EQ(ReadFile(scratch.Path("out/0118000A.flo")), sent + "\r\n") << c.what;
        const auto packet = support::ReadPacket(ReadFile(scratch.Path("out/0118000A.out")));
        ASSERT_TRUE(packet.has_value()) << c.what;
        EXPECT_EQ(packet->messages.at(0).subject, sent) << c.what;
      } else {
        const auto message = support::ReadStoredMessage(ReadFile(scratch.Path("net/1.msg")));
        ASSERT_TRUE(message.has_value()) << c.what;
        EXPECT_EQ(message->subject, sent) << c.what;
      }
    }
  }
}

// A template written by a Linux editor, LF-ended and in UTF-8, reaches the tosser as FidoNet
// message text: lines ended by CR, CP437 characters ('?' for one CP437 lacks) and the CHRS line
// that names the set.
TEST(Template, ALinuxTemplateIsTossedAsFidoNetText) {
  const std::optional<std::string> crashmail = support::FindPeer("crashmail");
  if (!crashmail) {
    GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
  }
  Scratch scratch;
  const config::ConfigRecord record = ForwardTo(scratch, true, {"2:280/10"});
  WriteFile(record.ForwardTemplate,
            "Gr\xC3\xBC\xC3\x9F"
            "e aus K\xC3\xB6ln\nPrice: 5 \xE2\x82\xAC\n");
  const RunOutcome outcome = RunDorvane(scratch, record);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
  const std::string root = scratch.Path("toss", true);
  WriteFile(root + "in/0a1b2c3d.pkt", ReadFile(scratch.Path("out/0118000A.out")));

  ASSERT_EQ(support::Toss(*crashmail, root), 0) << ReadFile(root + "peer.out");
  const Names tossed = FilesIn(root + "netmail");
  ASSERT_EQ(tossed.size(), 1u) << ReadFile(root + "crashmail.log");
  const std::string text =
      support::ReadStoredMessage(ReadFile(root + "netmail/" + tossed[0])).value().text;
  EXPECT_NE(text.find("\x01"
                      "CHRS: CP437 2\r"),
            std::string::npos)
      << text;
  EXPECT_TRUE(
      text.ends_with("\rGr\x81\xE1"
                     "e aus K\x94ln\rPrice: 5 ?\r"))
      << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

// No process has this id (it is beyond every pid_max): a flag that names it names a gone one.
constexpr int kGoneProcess = 2147483647;

// The line of a busy flag that this program made for the process `processId` of this host.
std::string OurFlagLine(int processId) {
  return "Dorvane 1.02ba/2 " + std::to_string(processId) + " " + platform::HostName() + "\r\n";
}

// The flows and packets of a destination as the mailer sent them to `inbound`: the files
// received and the messages of its packets.
struct Received {
  Names files;
  std::size_t messages = 0;
};
Received ReceivedIn(const fs::path& inbound) {
  Received received;
  for (const std::string& name : FilesIn(inbound)) {
    if (name.ends_with(".pkt")) {
      const auto packet = support::ReadPacket(ReadFile(inbound / name));
      received.messages += packet ? packet->messages.size() : 0;
    } else {
      received.files.push_back(name);
    }
  }
  return received;
}

// A run that must find every destination free: a busy flag that stays is waited for for a
// minute before the write gives up, so a run that waits does not end within half of it (and is
// stopped before the wait ends).
RunOutcome RunWithoutWaiting(const Scratch& scratch, const config::ConfigRecord& record) {
  RunOptions options;
  options.timeoutSeconds = 50;
  const auto start = std::chrono::steady_clock::now();
  const RunOutcome outcome = RunDorvane(scratch, record, options);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  return outcome;
}

// The run of the configuration in `scratch`, killed on entering its first unlink of the
// destination's busy flag `flag`: its entry's write is noted, and the flag not yet gone.
std::optional<int> RunKilledAtTheFlagsRelease(const std::string& strace, const Scratch& scratch,
                                              const std::string& flag) {
  return RunTraced(strace, scratch,
                   {"-o", "/dev/null", "-P", flag, "-e", "trace=unlink", "-e",
                    "inject=unlink:signal=SIGKILL:when=1"});
}

// A run killed once its entry's write was noted, before the destination's busy flag went,
// leaves the flag, and the real mailer takes the node for busy: it sends nothing. The next
// run, seconds later, clears the flag and forwards the next week's NodeDiff to the same node
// at once, without waiting for the flag; then the mailer sends both, each once.
TEST(LeftBusyFlags, AKilledRunsFlagGoesWithTheNextRunAndTheMailerSendsAgain) {
  const std::optional<std::string> strace = support::FindPeer("strace");
  const std::optional<std::string> binkd = support::FindPeer("binkd");
  if (!strace || !binkd) {
    GTEST_SKIP() << "strace and binkd are needed (Debian packages strace, binkd)";
  }
  Scratch scratch;
  Week week;
  config::ConfigRecord record = ForwardTo(scratch, true, {"2:280/10"}, &week);
  record.UseBusyFlag = true;
  record.NetmailPath = scratch.Path("sender-out", true);
  fs::create_directories(record.NetmailPath);
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  const std::string flag = scratch.Path("sender-out/0118000a.bsy");
  ASSERT_EQ(RunKilledAtTheFlagsRelease(*strace, scratch, flag), 128 + 9)
      << ReadFile(scratch.Path("console.out"));
  ASSERT_TRUE(ReadFile(flag).starts_with("Dorvane 1.02ba/2 ")) << ReadFile(flag);
  const auto session = [&] {
    return support::SendOutboundTo(*binkd, scratch.Path("", true), {{"two", "2:280/10@fidonet"}});
  };
  support::MailerSession busy = session();
  ASSERT_TRUE(busy.listening) << busy.transcript;
  EXPECT_EQ(ReceivedIn(scratch.root / "two-in").files, Names{}) << busy.transcript;

  const testgen::WeeklyStep next = testgen::NextWeek(week.step.next, 23, 4);
  WriteFile(scratch.Path("in/NODEDIFF.059"), testgen::FileBytes(next.diff));
  const RunOutcome outcome = RunWithoutWaiting(scratch, record);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
  const Names log = MaskedLog(scratch.Path("dorvane.log"));
  EXPECT_EQ(CountOf(log, "- hh:mm:ss  Busy flag of the interrupted run removed: " + flag), 1);
  EXPECT_EQ(BusyFlags(scratch.root), Names{});

  support::MailerSession sent = session();
  ASSERT_EQ(sent.exitCode, 0) << sent.transcript;
  const Received received = ReceivedIn(scratch.root / "two-in");
  EXPECT_EQ(received.files, (Names{"NODEDIFF.052", "NODEDIFF.059"})) << sent.transcript;
  EXPECT_EQ(received.messages, 2u) << sent.transcript;
}

// A run killed once its last entry was served, before the destination's busy flag went, leaves
// a record whose pass names that write, also when the record goes on owing a compile: the next
// run, with no NodeDiff of its own, clears the flag, and the compile is made.
TEST(LeftBusyFlags, AKilledRunsFlagGoesWithTheNextRunWhateverElseIsOwed) {
  const std::optional<std::string> strace = support::FindPeer("strace");
  if (!strace) {
    GTEST_SKIP() << "strace is not installed (Debian package strace)";
  }
  struct Case {
    const char* what;
    const char* compiler;  // CompilerCommand
    bool compiled;         // whether the next run makes the compile owed
  };
  for (const Case& c :
       {Case{"no compiler", "", false}, Case{"a compile owed as well", "touch compiled", true}}) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    config::ConfigRecord record = ForwardTo(scratch, true, {"2:280/10"});
    record.CompilerCommand = c.compiler;
    WriteConfig(record, scratch.Path("dorvane.cfg"));
    const std::string flag = scratch.Path("out/0118000a.bsy");
    ASSERT_EQ(RunKilledAtTheFlagsRelease(*strace, scratch, flag), 128 + 9)
        << ReadFile(scratch.Path("console.out"));
    ASSERT_TRUE(fs::exists(flag));

    const RunOutcome outcome = RunWithoutWaiting(scratch, record);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
    const Names log = MaskedLog(scratch.Path("dorvane.log"));
    EXPECT_EQ(CountOf(log, "- hh:mm:ss  Busy flag of the interrupted run removed: " + flag), 1);
    EXPECT_EQ(BusyFlags(scratch.root), Names{});
    EXPECT_EQ(fs::exists(scratch.root / "compiled"), c.compiled);
    EXPECT_FALSE(fs::exists(scratch.root / "flags/dorvane.pnd"));
  }
}

// A busy flag this program made for a process that is gone is free at once for whoever finds
// it, a run with no record of the one that left it too: the forward does not wait for it.
TEST(LeftBusyFlags, AFlagOfOursWhoseProcessIsGoneIsTakenOverAtOnce) {
  Scratch scratch;
  const config::ConfigRecord record = ForwardTo(scratch, true, {"2:280/10", "2:280/10.12"});
  fs::create_directories(scratch.root / "out/0118000a.pnt");
  for (const char* name : {"out/0118000a.bsy", "out/0118000a.pnt/0000000c.bsy"}) {
    WriteFile(scratch.Path(name), OurFlagLine(kGoneProcess));
  }
  const RunOutcome outcome = RunWithoutWaiting(scratch, record);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(BusyFlags(scratch.root), Names{});
  const std::string line = scratch.Path("in/NODEDIFF.052") + "\r\n";
  EXPECT_EQ(ReadFile(scratch.Path("out/0118000A.flo")), line);
  EXPECT_EQ(ReadFile(scratch.Path("out/0118000a.pnt/0000000C.flo")), line);
}

// A forward to many entries searches a full netmail directory once for its highest number: each
// message there is looked at once, not once for every message stored.
TEST(Netmail, AFullDirectoryIsSearchedOnceForAllEntries) {
  const std::optional<std::string> strace = support::FindPeer("strace");
  if (!strace) {
    GTEST_SKIP() << "strace is not installed";
  }
  Scratch scratch;
  const config::ConfigRecord record = ForwardTo(scratch, false, Names(12, "2:280/10"));
  for (int number = 1; number <= 200; ++number) {
    WriteFile(scratch.Path("net/" + std::to_string(number * 5) + ".msg"), "another's");
  }
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  const std::optional<int> exitCode = RunTraced(
      *strace, scratch, {"-f", "-e", "trace=stat,newfstatat,statx", "-o", scratch.Path("calls")});
  ASSERT_EQ(exitCode, 0) << ReadFile(scratch.Path("console.out"));
  const std::string calls = ReadFile(scratch.Path("calls"));
  int looks = 0;
  const std::string message = "\"" + scratch.Path("net/505.msg") + "\"";
  for (std::size_t at = calls.find(message); at != std::string::npos;
       at = calls.find(message, at + 1)) {
    ++looks;
  }
  EXPECT_EQ(looks, 1) << calls.substr(0, 4000);
  Names expected;
  for (int number = 1001; number <= 1012; ++number) {
    expected.push_back(std::to_string(number) + ".msg");
  }
  for (const std::string& name : expected) {
    EXPECT_TRUE(fs::exists(scratch.Path("net/" + name))) << name;
  }
}

}  // namespace
}  // namespace e2e
