// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/files.h"

// Runs an outside tosser and mailers as child processes and collects their results. Toss and
// SendOutboundTo write configurations under `root`, start programs through Spawn and wait for them
// with WaitFor. For a mail session the answering mailers must be listening before the sender
// starts, and they are stopped before their logs are read. `root` is joined to names as plain
// text, so it has to end with a slash.
extern char** environ;

namespace support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A TCP port on the loopback that nothing listens on just now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  // The port in `address` is still 0, which makes the system choose a free one; getsockname then
  // tells which. Any failure leaves -1.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool WaitForText(const std::string& file, const std::string& text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // ReadFile gives "" for a file that does not exist yet, so waiting can begin before the program
  // has created its log.
  while (ReadFile(file).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The tosser's own configuration: the system 2:280/10 with its point 10.12, its netmail in a
// *.msg area.
std::string TosserSettings(const std::string& root) {
  std::ostringstream settings;
  settings << "SYSOP \"Node Ten\"\n"
           << "LOGFILE \"" << root << "crashmail.log\"\n"
           << "LOGLEVEL 6\n"
           << "INBOUND \"" << root << "in\"\n"
           << "OUTBOUND \"" << root << "tosser-out\"\n"
           << "TEMPDIR \"" << root << "tmp\"\n"
           << "CREATEPKTDIR \"" << root << "tmp\"\n"
           << "PACKETDIR \"" << root << "tosser-out\"\n"
           << "STATSFILE \"" << root << "crashmail.stats\"\n"
           << "DUPEFILE \"" << root << "crashmail.dupes\" 200\n"
           << "DUPEMODE IGNORE\n"
           << "AKA 2:280/10\n"
           << "DOMAIN \"FidoNet\"\n"
           << "AKA 2:280/10.12\n"
           << "DOMAIN \"FidoNet\"\n"
           << "NETMAIL \"NETMAIL\" 2:280/10 MSG \"" << root << "netmail\"\n"
           << "AREA \"BAD\" 2:280/10 MSG \"" << root << "bad\"\n";
  return settings.str();
}

// A mailer's configuration: its outbound and inbound, its addresses, and the systems it knows
// with their password.
std::string MailerSettings(const std::string& root, const std::string& name,
                           const std::string& addresses, const std::vector<std::string>& nodes,
                           int port) {
  std::ostringstream settings;
  settings << "domain fidonet " << root << name << "-out 2\n"
           << "address " << addresses << "\n"
           << "sysname \"" << name << "\"\n"
           << "sysop \"Test\"\n"
           << "location \"Test\"\n"
           << "nodeinfo 115200,TCP,BINKP\n"
           << "inbound " << root << name << "-in\n"
           << "inbound-nonsecure " << root << name << "-in\n"
           << "log " << root << name << ".log\n"
           << "loglevel 6\n"
           << "conlog 0\n"
           << "try 1\n"
           // One call at a time: two calls at once to a system that answers for the node and
           // the point each find the other's address busy.
           << "maxclients 1\n"
           << "iport " << port << "\n";
  // Each entry already holds an address and where to reach it; only the password is added here.
  for (const std::string& node : nodes) {
    settings << "node " << node << " secret\n";
  }
  return settings.str();
}

}  // namespace

std::optional<std::string> FindPeer(const std::string& name) {
  const char* path = std::getenv("PATH");
  // /usr/sbin is searched as well because daemons are often installed there and it may not be in a
  // user's PATH.
  std::istringstream directories(std::string(path != nullptr ? path : "") + ":/usr/sbin:/usr/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    // An empty element in PATH means the current directory.
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

// posix_spawn does not search PATH, so the first argument must be the program's path, as FindPeer
// returns it. The result is -1 when the program could not be started.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries these out in order: standard output has to be open before it is duplicated
  // to standard error. Appending keeps the output of earlier runs in the same file.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    // The pointers borrow from `arguments`, which outlives the call.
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

std::optional<int> WaitFor(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // With WNOHANG, 0 means that the child is still running.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Waits again after the kill so that no zombie process is left behind.
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(50ms);
  }
  // Death by a signal is reported the way shells do it: SIGTERM, 15, gives 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<int> RunPeer(const std::vector<std::string>& arguments, const std::string& output) {
  const pid_t pid = Spawn(arguments, output);
  if (pid < 0) {
    return std::nullopt;
  }
  return WaitFor(pid, 60s);
}

std::optional<int> Toss(const std::string& crashmail, const std::string& root) {
  // These names must match the directories in TosserSettings.
  for (const char* sub : {"in", "tosser-out", "tmp", "netmail", "bad"}) {
    fs::create_directories(root + sub);
  }
  WriteFile(root + "crashmail.prefs", TosserSettings(root));
  return RunPeer({crashmail, "SETTINGS", root + "crashmail.prefs", "TOSS"}, root + "peer.out");
}

MailerSession SendOutboundTo(const std::string& binkd, const std::string& root,
                             const std::vector<AnsweringNode>& nodes) {
  for (const char* sub : {"sender-in", "sender-out"}) {
    fs::create_directories(root + sub);
  }
  MailerSession session;
  std::vector<std::string> known;
  std::vector<int> ports;
  // Ports are settled for all nodes before any configuration is written, because the sender's
  // names every one of them.
  for (const AnsweringNode& node : nodes) {
    fs::create_directories(root + node.name + "-in");
    fs::create_directories(root + node.name + "-out");
    const int port = FreePort();
    if (port <= 0) {
      session.transcript = "no free port on the loopback";
      return session;
    }
    ports.push_back(port);
    std::istringstream addresses(node.addresses);
    // One mailer can answer for several addresses, so each gets its own entry with the same port.
    for (std::string address; addresses >> address;) {
      known.push_back(address + " 127.0.0.1:" + std::to_string(port));
    }
  }
  WriteFile(root + "sender.cfg",
            MailerSettings(root, "sender", "2:280/5@fidonet", known, FreePort()));
  std::vector<pid_t> answering;
  session.listening = true;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string& name = nodes[i].name;
    // The answering side knows the sender's address, but has a hyphen where a host to call would
    // stand.
    WriteFile(root + name + ".cfg",
              MailerSettings(root, name, nodes[i].addresses, {"2:280/5@fidonet -"}, ports[i]));
    const pid_t pid = Spawn({binkd, "-s", root + name + ".cfg"}, root + name + ".console");
    // Recorded before the wait, so that a mailer that never reports listening is still stopped
    // below.
    answering.push_back(pid);
    // Once one mailer has failed, the rest are still started but no longer waited for.
    session.listening =
        session.listening && pid > 0 && WaitForText(root + name + ".log", "listen on", 20s);
  }
  if (session.listening) {
    session.exitCode = RunPeer({binkd, "-p", root + "sender.cfg"}, root + "sender.console");
  }
  // Runs even when the sender was never started, so no started mailer outlives the session.
  // WaitFor kills one that ignores SIGTERM for 20 seconds.
  for (const pid_t pid : answering) {
    if (pid > 0) {
      kill(pid, SIGTERM);
      WaitFor(pid, 20s);
    }
  }
  std::vector<std::string> files{"sender.console", "sender.log"};
  for (const AnsweringNode& node : nodes) {
    files.push_back(node.name + ".console");
    files.push_back(node.name + ".log");
  }
  // A file that was never written adds only its heading, which shows how far the session got.
  for (const std::string& file : files) {
    session.transcript += "--- " + file + "\n" + ReadFile(root + file);
  }
  return session;
}

MailerSession SendOutbound(const std::string& binkd, const std::string& root) {
  // A single mailer answers for both the node and its point.
  return SendOutboundTo(binkd, root, {{"node", "2:280/10@fidonet 2:280/10.12@fidonet"}});
}

}  // namespace support
