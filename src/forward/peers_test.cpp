// What other FidoNet software makes of what forwarding writes: the tosser tosses the packets,
// the mailer sends the files the flow files name and the packets beside them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "forward/forward_test_support.h"
#include "forward/outbound.h"
#include "platform/iocodes.h"
#include "platform/process.h"
#include "support/files.h"

extern char** environ;

namespace forward {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Debian puts the mailer in /usr/sbin, which an ordinary user's PATH may not hold.
std::optional<std::string> FindPeer(const std::string& name) {
  return platform::FindAlongPath(name, platform::Environment("PATH") + ":/usr/sbin:/usr/bin");
}

// A peer started in the background, its output going to `output`.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit code of the peer, or nothing when it did not end in time (it is then killed).
std::optional<int> WaitFor(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(50ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<int> RunPeer(const std::vector<std::string>& arguments, const std::string& output) {
  const pid_t pid = Spawn(arguments, output);
  if (pid < 0) {
    return std::nullopt;
  }
  return WaitFor(pid, 60s);
}

std::vector<fs::path> FilesIn(const fs::path& directory, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() == extension) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A TCP port on the loopback that nothing listens on just now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool WaitForText(const std::string& file, const std::string& text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (support::ReadFile(file).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class PeersTest : public ForwardTest {
 protected:
  // Writes the message as forwarding does, into the outbound `outbound`.
  void WriteToOutbound(NetmailMessage& message, const FidoAddress& owner,
                       const std::string& outbound = "out/") {
    message.orig = owner;
    ASSERT_EQ(WriteOutbound(message, At(outbound), owner, "Dorvane 1.02ba/2"), platform::kIoOk);
  }
};

// The tosser's own configuration: the system 2:280/10 with its point 10.12, its netmail in a
// *.msg area.
std::string TosserSettings(const std::string& root) {
  return "SYSOP \"Node Ten\"\n"
         "LOGFILE \"" +
         root +
         "crashmail.log\"\n"
         "LOGLEVEL 6\n"
         "INBOUND \"" +
         root +
         "in\"\n"
         "OUTBOUND \"" +
         root +
         "tosser-out\"\n"
         "TEMPDIR \"" +
         root +
         "tmp\"\n"
         "CREATEPKTDIR \"" +
         root +
         "tmp\"\n"
         "PACKETDIR \"" +
         root +
         "tosser-out\"\n"
         "STATSFILE \"" +
         root +
         "crashmail.stats\"\n"
         "DUPEFILE \"" +
         root +
         "crashmail.dupes\" 200\n"
         "DUPEMODE IGNORE\n"
         "AKA 2:280/10\n"
         "DOMAIN \"FidoNet\"\n"
         "AKA 2:280/10.12\n"
         "DOMAIN \"FidoNet\"\n"
         "NETMAIL \"NETMAIL\" 2:280/10 MSG \"" +
         root +
         "netmail\"\n"
         "AREA \"BAD\" 2:280/10 MSG \"" +
         root + "bad\"\n";
}

TEST_F(PeersTest, TheTosserTossesThePacketIntoItsNetmailArea) {
  const std::optional<std::string> crashmail = FindPeer("crashmail");
  if (!crashmail) {
    GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
  }
  struct Case {
    FidoAddress orig, dest;
    std::string fromName, toName, subject;
    std::uint16_t attribute;
    std::string packet;  // where WriteOutbound puts it
  };
  const Case cases[] = {
      {{2, 280, 5, 0},
       {2, 280, 10, 0},
       "Sysop Five",
       "Node Ten",
       "/fido/in/NODEDIFF.A52",
       0x0012,
       "out/0118000A.cut"},
      // Points on both sides, and names and a subject longer than the packet can carry.
      {{2, 280, 5, 3},
       {2, 280, 10, 12},
       std::string(36, 'F'),
       std::string(36, 'T'),
       "/" + std::string(71, 's'),
       0x0011,
       "out/0118000a.pnt/0000000C.out"},
  };
  for (const Case& c : cases) {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
      fs::remove_all(entry.path());
    }
    for (const char* sub : {"out", "in", "tosser-out", "tmp", "netmail", "bad"}) {
      fs::create_directories(At(sub));
    }
    MakeFile("crashmail.prefs", TosserSettings(dir_));
    NetmailMessage message = Message("The NodeDiff of this week.\r\n");
    message.dest = c.dest;
    message.fromName = c.fromName;
    message.toName = c.toName;
    message.subject = c.subject;
    message.attribute = c.attribute;
    WriteToOutbound(message, c.orig);
    fs::copy_file(At(c.packet), At("in/0a1b2c3d.pkt"));

    EXPECT_EQ(RunPeer({*crashmail, "SETTINGS", At("crashmail.prefs"), "TOSS"}, At("peer.out")), 0)
        << Contents("peer.out");
    const std::vector<fs::path> tossed = FilesIn(At("netmail"), ".msg");
    ASSERT_EQ(tossed.size(), 1u) << Contents("peer.out") << Contents("crashmail.log");
    EXPECT_EQ(FilesIn(At("bad"), ".msg").size(), 0u);
    const StoredMessage m = ReadStoredMessage(support::ReadFile(tossed[0])).value();
    EXPECT_EQ(m.fromUserName, c.fromName.substr(0, 35));
    EXPECT_EQ(m.toUserName, c.toName.substr(0, 35));
    EXPECT_EQ(m.subject, c.subject.substr(0, 71));
    EXPECT_EQ(m.attribute & c.attribute, c.attribute);
    EXPECT_EQ((FidoAddress{m.origZone, m.origNet, m.origNode, m.origPoint}), c.orig);
    EXPECT_EQ((FidoAddress{m.destZone, m.destNet, m.destNode, m.destPoint}), c.dest);
    EXPECT_NE(m.text.find("The NodeDiff of this week."), std::string::npos) << m.text;
  }
}

// A mailer's configuration: its outbound and inbound, its addresses, and the systems it knows
// with their password.
std::string MailerSettings(const std::string& root, const std::string& name,
                           const std::string& addresses, const std::vector<std::string>& nodes,
                           int port) {
  std::string settings = "domain fidonet " + root + name + "-out 2\n" + "address " + addresses +
                         "\n" + "sysname \"" + name +
                         "\"\n"
                         "sysop \"Test\"\n"
                         "location \"Test\"\n"
                         "nodeinfo 115200,TCP,BINKP\n"
                         "inbound " +
                         root + name +
                         "-in\n"
                         "inbound-nonsecure " +
                         root + name +
                         "-in\n"
                         "log " +
                         root + name +
                         ".log\n"
                         "loglevel 6\n"
                         "conlog 0\n"
                         "try 1\n"
                         // One call at a time: two calls at once to a system that answers
                         // for the node and the point each find the other's address busy.
                         "maxclients 1\n"
                         "iport " +
                         std::to_string(port) + "\n";
  for (const std::string& node : nodes) {
    settings += "node " + node + " secret\n";
  }
  return settings;
}

// One system sends to a node and to its point; the node's mailer answers for both.
TEST_F(PeersTest, TheMailerSendsTheAttachedFilesAndThePacketsOfANodeAndAPoint) {
  const std::optional<std::string> binkd = FindPeer("binkd");
  if (!binkd) {
    GTEST_SKIP() << "binkd is not installed (Debian package binkd)";
  }
  for (const char* sub : {"files", "sender-in", "sender-out", "node-in", "node-out"}) {
    fs::create_directories(At(sub));
  }
  MakeFile("files/NODEDIFF.A52", "the NodeDiff for the node");
  MakeFile("files/POINTDIFF.A52", "the NodeDiff for the point");
  NetmailMessage toNode = Message("For the node.\r\n");
  toNode.dest = {2, 280, 10, 0};
  toNode.subject = At("files/NODEDIFF.A52");
  // The mailer's outbound is the one forwarding writes.
  WriteToOutbound(toNode, {2, 280, 5, 0}, "sender-out/");
  NetmailMessage toPoint = Message("For the point.\r\n");
  toPoint.dest = {2, 280, 10, 12};
  toPoint.subject = At("files/POINTDIFF.A52");
  toPoint.attribute |= kAttributeCrash;
  WriteToOutbound(toPoint, {2, 280, 5, 0}, "sender-out/");
  const std::string nodePacket = Contents("sender-out/0118000A.out");
  const std::string pointPacket = Contents("sender-out/0118000a.pnt/0000000C.cut");

  const int port = FreePort();
  ASSERT_GT(port, 0);
  MakeFile("sender.cfg", MailerSettings(dir_, "sender", "2:280/5@fidonet",
                                        {"2:280/10@fidonet 127.0.0.1:" + std::to_string(port),
                                         "2:280/10.12@fidonet 127.0.0.1:" + std::to_string(port)},
                                        FreePort()));
  MakeFile("node.cfg", MailerSettings(dir_, "node", "2:280/10@fidonet 2:280/10.12@fidonet",
                                      {"2:280/5@fidonet -"}, port));
  const pid_t node = Spawn({*binkd, "-s", At("node.cfg")}, At("node.console"));
  ASSERT_GT(node, 0);
  const bool listening = WaitForText(At("node.log"), "listen on", 20s);
  std::optional<int> sent;
  if (listening) {
    sent = RunPeer({*binkd, "-p", At("sender.cfg")}, At("sender.console"));
  }
  kill(node, SIGTERM);
  WaitFor(node, 20s);
  ASSERT_TRUE(listening) << Contents("node.console") << Contents("node.log");
  ASSERT_EQ(sent, 0) << Contents("sender.console") << Contents("sender.log");

  EXPECT_EQ(Contents("node-in/NODEDIFF.A52"), "the NodeDiff for the node");
  EXPECT_EQ(Contents("node-in/POINTDIFF.A52"), "the NodeDiff for the point");
  std::vector<std::string> packets;
  for (const fs::path& packet : FilesIn(At("node-in"), ".pkt")) {
    packets.push_back(support::ReadFile(packet));
  }
  std::sort(packets.begin(), packets.end());
  std::vector<std::string> expected{nodePacket, pointPacket};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(packets, expected) << Contents("sender.log");
  // A flow-file entry without a prefix sends the file and keeps it.
  EXPECT_EQ(Contents("files/NODEDIFF.A52"), "the NodeDiff for the node");
  EXPECT_EQ(Contents("files/POINTDIFF.A52"), "the NodeDiff for the point");
}

}  // namespace
}  // namespace forward
