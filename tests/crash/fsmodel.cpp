// SPDX-License-Identifier: GPL-2.0-or-later
#include "crash/fsmodel.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace crash {

namespace fs = std::filesystem;

// Turns a strace log into calls and replays them on an in-memory tree, which can then be written
// out as readers see it or as it was last synced. ReadTrace parses the text, the FsModel
// constructor loads the starting tree from disk, and Apply takes the calls one at a time, in
// recorded order, because descriptors, offsets and the working directory carry over from one call
// to the next. Directories refer to their children by index into nodes_, with the root at index 0,
// and descriptors map to shared open files. What the model cannot follow ends the replay through
// an exception.
const char* const kTracedCalls =
    "execve,clone,clone3,fork,vfork,open,openat,openat2,creat,read,readv,pread64,preadv,preadv2,"
    "write,writev,pwrite64,pwritev,pwritev2,lseek,ftruncate,truncate,fallocate,fsync,fdatasync,"
    "sync,syncfs,close,close_range,dup,dup2,dup3,fcntl,rename,renameat,renameat2,link,linkat,"
    "unlink,unlinkat,rmdir,mkdir,mkdirat,symlink,symlinkat,chdir,fchdir,mmap,copy_file_range,"
    "sendfile,splice,io_uring_setup";

namespace {

// Being noreturn lets a function such as SplitArguments end in a call to this without a return
// statement after it.
[[noreturn]] void Refuse(const std::string& why, const std::string& line) {
  throw std::runtime_error(why + ": " + line);
}

// A string as strace -xx prints it: every byte as \xHH. One that was cut ("..." after its
// closing quote) cannot be replayed.
std::string DecodeString(const std::string& raw, const std::string& line) {
  // Both quotes are needed, so an argument such as NULL stops here.
  if (raw.size() < 2 || raw.front() != '"') {
    Refuse("not a string argument", line);
  }
  std::string bytes;
  std::size_t at = 1;
  // Escapes are consumed whole, so the loop stops at the first quote that is not escaped and
  // leaves `at` on it.
  while (at < raw.size() && raw[at] != '"') {
    // For \x41 the two digits sit at at + 2 and at + 3, hence the bound; the four characters
    // become the one byte 'A'.
    if (raw[at] == '\\' && at + 3 < raw.size() && raw[at + 1] == 'x') {
      bytes += static_cast<char>(std::strtol(raw.substr(at + 2, 2).c_str(), nullptr, 16));
      at += 4;
    } else if (raw[at] == '\\' && at + 1 < raw.size()) {
      const char c = raw[at + 1];
      bytes += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
      at += 2;
    } else {
      bytes += raw[at++];
    }
  }
  // `at` is at most raw.size() here, so compare cannot throw even when the closing quote is
  // absent.
  if (raw.compare(at, 4, "\"...") == 0) {
    Refuse("a string was cut (raise strace -s)", line);
  }
  return bytes;
}

// The top-level arguments between the parentheses, split at commas outside strings and
// brackets; `end` is the position after the closing parenthesis.
std::vector<std::string> SplitArguments(const std::string& line, std::size_t open,
                                        std::size_t& end) {
  std::vector<std::string> arguments;
  std::string current;
  int depth = 0;
  bool quoted = false;
  // From `write(3, "a,b", 3)` this makes three arguments: 3, "a,b" and 3. Strings keep their
  // quotes and escapes, because DecodeString needs them and also looks for the dots after a cut
  // string.
  for (std::size_t at = open + 1; at < line.size(); ++at) {
    const char c = line[at];
    if (quoted) {
      current += c;
      // The escaped character is copied together with its backslash, so that \" does not end the
      // string.
      if (c == '\\' && at + 1 < line.size()) {
        current += line[++at];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
      --depth;
    } else if (c == ')' && depth == 0) {
      // A call with empty parentheses, such as sync(), gives an empty list and not one empty
      // argument.
      if (!current.empty() || !arguments.empty()) {
        arguments.push_back(current);
      }
      end = at + 1;
      return arguments;
    } else if (c == ',' && depth == 0) {
      arguments.push_back(current);
      current.clear();
      // strace puts a space after the comma. Dropping it lets later code compare an argument
      // directly, as with "AT_FDCWD".
      if (at + 1 < line.size() && line[at + 1] == ' ') {
        ++at;
      }
      continue;
    }
    current += c;
  }
  Refuse("unterminated call", line);
}

// Finds `flag` only as a whole word, so O_DIRECT is not found in O_DIRECTORY. The '=', ',' and '}'
// borders serve flags printed inside a structure, as in {flags=O_RDWR|O_CREAT, mode=0644}.
bool HasFlag(const std::string& flags, const std::string& flag) {
  std::size_t at = 0;
  while ((at = flags.find(flag, at)) != std::string::npos) {
    const std::size_t after = at + flag.size();
    const bool startOk = at == 0 || flags[at - 1] == '|' || flags[at - 1] == '=';
    const bool endOk =
        after == flags.size() || flags[after] == '|' || flags[after] == ',' || flags[after] == '}';
    if (startOk && endOk) {
      return true;
    }
    at = after;
  }
  return false;
}

// The bytes of writev's or pwritev's vector: every iov_base in order.
std::string VectorBytes(const std::string& raw, const std::string& line) {
  std::string bytes;
  std::size_t at = 0;
  while ((at = raw.find("iov_base=\"", at)) != std::string::npos) {
    // The pattern has ten characters; moving on by nine leaves `at` on the opening quote, which
    // DecodeString insists on.
    at += 9;
    std::size_t close = at + 1;
    while (close < raw.size() && raw[close] != '"') {
      // Stepping over a backslash and the character after it keeps an escaped quote from being
      // taken for the closing one.
      close += raw[close] == '\\' ? 2 : 1;
    }
    // The piece runs from the opening quote to three characters past the closing one, so
    // DecodeString can see the "..." of a cut string; substr shortens it at the end of `raw`.
    bytes += DecodeString(raw.substr(at, close + 4 - at), line);
    at = close + 1;
  }
  return bytes;
}

// Base 0 accepts decimal, 0x and octal with a leading 0. Parsing stops at the first character that
// does not belong to the number, so text after a result does no harm; text without a number gives
// 0.
long long Number(const std::string& text) {
  return std::strtoll(text.c_str(), nullptr, 0);
}

}  // namespace

// The line `12 close(3) = 0` has the pid 12 and becomes a call named close with the argument 3 and
// the result 0.
std::vector<Call> ReadTrace(const std::string& text) {
  std::vector<Call> calls;
  std::istringstream lines(text);
  std::string line;
  std::string firstPid;
  while (std::getline(lines, line)) {
    std::size_t at = 0;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
      ++at;
    }
    std::string pid = line.substr(0, at);
    // Leading digits count as a pid only when a space follows; otherwise the call is read from the
    // start of the line.
    if (at > 0 && at < line.size() && line[at] == ' ') {
      while (at < line.size() && line[at] == ' ') {
        ++at;
      }
    } else {
      at = 0;
      pid.clear();
    }
    // Signal lines (---) and exit lines (+++) are dropped before the pid check, so they neither
    // set nor violate the single-process rule.
    if (line.compare(at, 3, "---") == 0 || line.compare(at, 3, "+++") == 0 || line.empty()) {
      continue;
    }
    // firstPid stays empty while lines carry no pid. Once one is seen, a later call with another
    // pid, or with none, is refused.
    if (firstPid.empty()) {
      firstPid = pid;
    } else if (pid != firstPid) {
      Refuse("a second process is not modelled", line);
    }
    if (line.find("<unfinished ...>") != std::string::npos ||
        line.find(" resumed>") != std::string::npos) {
      Refuse("an interrupted call is not modelled", line);
    }
    const std::size_t open = line.find('(', at);
    if (open == std::string::npos) {
      Refuse("not a call", line);
    }
    Call call;
    call.line = line;
    call.name = line.substr(at, open - at);
    std::size_t end = 0;
    call.arguments = SplitArguments(line, open, end);
    // The search starts after the closing parenthesis, so a " = " inside a string argument is not
    // taken for the result.
    const std::size_t equals = line.find(" = ", end);
    if (equals == std::string::npos) {
      Refuse("a call without its result", line);
    }
    const std::string result = line.substr(equals + 3);
    // strace follows -1 with a space and the error's name, and prints ? when a call has no return
    // value.
    if (result.starts_with("-1 ") || result.starts_with("?")) {
      continue;  // a failed call changed nothing
    }
    call.result = Number(result);
    calls.push_back(std::move(call));
  }
  return calls;
}

FsModel::FsModel(const fs::path& root, const fs::path& cwd)
    : root_(root.lexically_normal().string()), cwd_(cwd.lexically_normal().string()) {
  // InTree compares with root_ and with root_ plus a slash, so /tmp/x/ has to become /tmp/x. The
  // size check keeps a root of "/" from becoming empty.
  while (root_.size() > 1 && root_.back() == '/') {
    root_.pop_back();
  }
  // The root must be the first node made: Lookup and both tree writers start from index 0.
  NewNode(true);
  std::vector<std::pair<fs::path, int>> pending{{root, 0}};
  while (!pending.empty()) {
    // The pair is copied out, because pop_back destroys the element it came from.
    auto [path, node] = pending.back();
    pending.pop_back();
    for (const auto& entry : fs::directory_iterator(path)) {
      const std::string name = entry.path().filename().string();
      // This has to come before is_directory, which follows links and would take a link to a
      // directory for the directory itself.
      if (entry.is_symlink()) {
        throw std::runtime_error("a symbolic link in the tree is not modelled: " +
                                 entry.path().string());
      }
      // NewNode can move the whole vector, so the child is made before nodes_[node] is accessed.
      const int child = NewNode(entry.is_directory());
      nodes_[node].entries[name] = child;
      if (entry.is_directory()) {
        pending.emplace_back(entry.path(), child);
      } else {
        std::ifstream in(entry.path(), std::ios::binary);
        nodes_[child].data.assign(std::istreambuf_iterator<char>(in), {});
      }
    }
  }
  // What was just loaded lies in data and entries only; this copies it to the durable side, which
  // would otherwise start empty.
  SyncAll();
}

// Nodes are only ever appended, so an index stays valid for the model's life, even after its last
// name is removed. References into nodes_ do not survive a call to this.
int FsModel::NewNode(bool directory) {
  nodes_.push_back(Node{});
  nodes_.back().directory = directory;
  return static_cast<int>(nodes_.size()) - 1;
}

std::string FsModel::Absolute(const std::string& dirArgument, const std::string& path) const {
  // A descriptor's name in /proc leads to the file or directory it has open, wherever that is
  // named now.
  constexpr std::string_view kOwnDescriptors = "/proc/self/fd/";
  if (path.starts_with(kOwnDescriptors)) {
    // For /proc/self/fd/5/a the number is 5 and /a is appended to the path descriptor 5 was opened
    // with. Without a further slash, `end` is npos and the number runs to the end of the string.
    const std::size_t end = path.find('/', kOwnDescriptors.size());
    const std::string number = path.substr(kOwnDescriptors.size(), end - kOwnDescriptors.size());
    const auto file = Fd(number);
    if (!file) {
      Refuse("a descriptor's name the model does not know", path);
    }
    return Absolute("AT_FDCWD",
                    end == std::string::npos ? file->path : file->path + path.substr(end));
  }
  if (!path.empty() && path.front() == '/') {
    return fs::path(path).lexically_normal().string();
  }
  std::string base = cwd_;
  if (!dirArgument.empty() && dirArgument != "AT_FDCWD") {
    const auto file = Fd(dirArgument);
    base = file ? file->path : "/unknown-descriptor";
  }
  fs::path joined = fs::path(base) / path;
  std::string normal = joined.lexically_normal().string();
  // Normalising /t/. or joining an empty path leaves a slash at the end; with it the root would
  // not equal root_, and Parent would find an empty last name.
  while (normal.size() > 1 && normal.back() == '/') {
    normal.pop_back();
  }
  return normal;
}

bool FsModel::InTree(const std::string& absolute) const {
  // The added slash keeps /tmp/runner from counting as inside /tmp/run.
  return absolute == root_ || absolute.starts_with(root_ + "/");
}

// Gives -1 both for a path outside the tree and for one that does not exist in it, so a caller
// that must tell them apart asks InTree first, as Open does. The root itself has no parts left and
// gives 0.
int FsModel::Lookup(const std::string& absolute) const {
  if (!InTree(absolute)) {
    return -1;
  }
  int node = 0;
  const fs::path rest = fs::path(absolute.substr(root_.size())).relative_path();
  for (const auto& part : rest) {
    if (part.empty()) {
      continue;
    }
    const auto& entries = nodes_[static_cast<std::size_t>(node)].entries;
    const auto found = entries.find(part.string());
    if (found == entries.end()) {
      return -1;
    }
    node = found->second;
  }
  return node;
}

// The last name need not exist, which is what creating calls rely on. The root gives -1, as its
// parent lies outside the tree.
std::pair<int, std::string> FsModel::Parent(const std::string& absolute) const {
  const fs::path path(absolute);
  return {Lookup(path.parent_path().string()), path.filename().string()};
}

// Null means a descriptor the replay did not see opened, such as an inherited standard output;
// Apply ignores writes to it.
std::shared_ptr<FsModel::OpenFile> FsModel::Fd(const std::string& argument) const {
  const auto found = fds_.find(static_cast<int>(Number(argument)));
  return found == fds_.end() ? nullptr : found->second;
}

void FsModel::Write(OpenFile& file, const std::string& bytes, long long at, bool moveOffset) {
  if (file.node < 0) {
    if (!file.path.starts_with("/dev/") && !file.path.starts_with("/proc/")) {
      outside_.push_back(file.path);
    }
    return;
  }
  std::string& data = nodes_[static_cast<std::size_t>(file.node)].data;
  if (file.append) {
    at = static_cast<long long>(data.size());
  }
  const std::size_t start = static_cast<std::size_t>(at);
  // Writing 2 bytes at offset 6 of a 4-byte file makes it 8 bytes long, with zeros at 4 and 5, as
  // a hole reads.
  if (data.size() < start + bytes.size()) {
    data.resize(start + bytes.size(), '\0');
  }
  data.replace(start, bytes.size(), bytes);
  // Positioned writes pass false, since they leave the descriptor's offset where it was.
  if (moveOffset) {
    file.offset = at + static_cast<long long>(bytes.size());
  }
}

void FsModel::Open(const Call& call, const std::string& dirArgument, const std::string& path,
                   const std::string& flags) {
  auto file = std::make_shared<OpenFile>();
  file->path = Absolute(dirArgument, path);
  file->append = HasFlag(flags, "O_APPEND");
  const bool writes = HasFlag(flags, "O_WRONLY") || HasFlag(flags, "O_RDWR");
  if (!InTree(file->path)) {
    if (writes && !file->path.starts_with("/dev/") && !file->path.starts_with("/proc/")) {
      outside_.push_back(file->path);
    }
    // A file outside the tree is registered too, with node -1: its path is needed to report later
    // writes and to resolve names relative to it.
    fds_[static_cast<int>(call.result)] = file;
    return;
  }
  if (HasFlag(flags, "O_TMPFILE")) {
    // The node gets no directory entry, so the file is in neither written tree until a link call
    // names it.
    file->node = NewNode(false);
    fds_[static_cast<int>(call.result)] = file;
    return;
  }
  file->node = Lookup(file->path);
  if (file->node < 0) {
    // Failed calls were left out of the trace, so this open did succeed; a missing file means the
    // model and the run have drifted apart.
    if (!HasFlag(flags, "O_CREAT")) {
      Refuse("opened a file the model does not have", call.line);
    }
    const auto [parent, name] = Parent(file->path);
    if (parent < 0) {
      Refuse("created a file in a directory the model does not have", call.line);
    }
    file->node = NewNode(false);
    nodes_[static_cast<std::size_t>(parent)].entries[name] = file->node;
  } else if (HasFlag(flags, "O_TRUNC") && writes) {
    // Only the readers' bytes go. The durable ones stay until a sync, so a power cut here still
    // brings back the old contents.
    nodes_[static_cast<std::size_t>(file->node)].data.clear();
  }
  fds_[static_cast<int>(call.result)] = file;
}

void FsModel::RenameCall(const std::string& fromAbs, const std::string& toAbs,
                         const std::string& flags) {
  if (!InTree(fromAbs) && !InTree(toAbs)) {
    return;
  }
  const auto [fromParent, fromName] = Parent(fromAbs);
  const auto [toParent, toName] = Parent(toAbs);
  if (fromParent < 0 || toParent < 0) {
    Refuse("a rename the model cannot place", fromAbs + " -> " + toAbs);
  }
  // These references hold because no node is added below. Both are the same map when the rename
  // stays within one directory.
  auto& fromEntries = nodes_[static_cast<std::size_t>(fromParent)].entries;
  auto& toEntries = nodes_[static_cast<std::size_t>(toParent)].entries;
  // A missing old name throws std::out_of_range here.
  const int node = fromEntries.at(fromName);
  if (HasFlag(flags, "RENAME_EXCHANGE")) {
    std::swap(fromEntries.at(fromName), toEntries.at(toName));
    return;
  }
  if (fromAbs == toAbs) {
    return;
  }
  // Only names move. A node that `toName` replaces stays in nodes_ for descriptors still open on
  // it, and the durable entries keep both old names until their directories are synced.
  fromEntries.erase(fromName);
  toEntries[toName] = node;
}

void FsModel::SyncAll() {
  for (Node& node : nodes_) {
    node.durable = node.data;
    node.durableEntries = node.entries;
  }
}

void FsModel::Apply(const Call& call) {
  const auto& a = call.arguments;
  const auto arg = [&](std::size_t i) -> const std::string& {
    if (i >= a.size()) {
      Refuse("too few arguments", call.line);
    }
    return a[i];
  };
  const auto path = [&](std::size_t i) { return DecodeString(arg(i), call.line); };
  const std::string& name = call.name;
  if (name == "execve") {
    return;  // the traced program starting
  }
  if (name == "clone" || name == "clone3" || name == "fork" || name == "vfork") {
    Refuse("a second process is not modelled", call.line);
  }
  if (name == "open") {
    Open(call, "AT_FDCWD", path(0), arg(1));
  } else if (name == "openat") {
    Open(call, arg(0), path(1), arg(2));
  } else if (name == "openat2") {
    // The third argument is a structure holding the flags; HasFlag finds them inside it.
    Open(call, arg(0), path(1), arg(2));
  } else if (name == "creat") {
    Open(call, "AT_FDCWD", path(0), "O_WRONLY|O_CREAT|O_TRUNC");
  } else if (name == "read" || name == "readv") {
    if (const auto file = Fd(arg(0))) {
      // Reads change no bytes, but a later write through the same descriptor starts where they
      // ended.
      file->offset += call.result;
    }
  } else if (name == "pread64" || name == "preadv" || name == "preadv2") {
  } else if (name == "write" || name == "writev") {
    if (const auto file = Fd(arg(0))) {
      std::string bytes =
          name == "write" ? DecodeString(arg(1), call.line) : VectorBytes(arg(1), call.line);
      // The result tells how much was really written: `write(3, "abcdef", 6) = 4` stores only
      // abcd.
      bytes.resize(static_cast<std::size_t>(call.result));
      Write(*file, bytes, file->offset, true);
    }
  } else if (name == "pwrite64" || name == "pwritev" || name == "pwritev2") {
    if (const auto file = Fd(arg(0))) {
      std::string bytes =
          name == "pwrite64" ? DecodeString(arg(1), call.line) : VectorBytes(arg(1), call.line);
      bytes.resize(static_cast<std::size_t>(call.result));
      const bool append = file->append;
      file->append = false;
      Write(*file, bytes, Number(arg(3)), false);
      file->append = append;
    }
  } else if (name == "lseek") {
    if (const auto file = Fd(arg(0))) {
      // The result is already the new absolute offset, whichever origin the call named.
      file->offset = call.result;
    }
  } else if (name == "ftruncate" || name == "truncate") {
    const int node = name == "truncate" ? Lookup(Absolute("AT_FDCWD", path(0)))
                                        : (Fd(arg(0)) ? Fd(arg(0))->node : -1);
    if (node >= 0) {
      nodes_[static_cast<std::size_t>(node)].data.resize(static_cast<std::size_t>(Number(arg(1))),
                                                         '\0');
    }
  } else if (name == "fsync" || name == "fdatasync") {
    const auto file = Fd(arg(0));
    if (file && file->node >= 0) {
      Node& node = nodes_[static_cast<std::size_t>(file->node)];
      // A directory sync saves names and a file sync saves bytes, so a new file needs both. With
      // only the file synced it is absent after a power cut; with only the directory synced it is
      // there but empty.
      if (node.directory) {
        node.durableEntries = node.entries;
        ++directorySyncs;
      } else {
        node.durable = node.data;
        ++fileSyncs;
      }
    }
  } else if (name == "sync" || name == "syncfs") {
    SyncAll();
  } else if (name == "close") {
    // Drops one descriptor; duplicates made by dup still hold the shared open file.
    fds_.erase(static_cast<int>(Number(arg(0))));
  } else if (name == "close_range") {
    // The bounds stay long long, so an upper limit of 4294967295, meaning all the rest, does not
    // wrap to a negative int.
    const long long first = Number(arg(0));
    const long long last = Number(arg(1));
    for (auto it = fds_.begin(); it != fds_.end();) {
      it = it->first >= first && it->first <= last ? fds_.erase(it) : std::next(it);
    }
  } else if (name == "dup" || name == "dup2" || name == "dup3") {
    if (const auto file = Fd(arg(0))) {
      // Both numbers share one OpenFile and so one offset, as duplicated descriptors do. For dup2
      // and dup3 the assignment also replaces what the number held before.
      fds_[static_cast<int>(call.result)] = file;
    }
  } else if (name == "fcntl") {
    // The prefix covers F_DUPFD_CLOEXEC too.
    if (arg(1).starts_with("F_DUPFD")) {
      if (const auto file = Fd(arg(0))) {
        fds_[static_cast<int>(call.result)] = file;
      }
    }
  } else if (name == "rename") {
    RenameCall(Absolute("AT_FDCWD", path(0)), Absolute("AT_FDCWD", path(1)), "");
  } else if (name == "renameat" || name == "renameat2") {
    RenameCall(Absolute(arg(0), path(1)), Absolute(arg(2), path(3)),
               name == "renameat2" ? arg(4) : "");
  } else if (name == "link" || name == "linkat") {
    const bool at = name == "linkat";
    const std::string to = at ? Absolute(arg(2), path(3)) : Absolute("AT_FDCWD", path(1));
    if (!InTree(to)) {
      return;
    }
    int node = -1;
    // With this flag the descriptor itself is the file to link, which is how one opened with
    // O_TMPFILE can get its name.
    if (at && HasFlag(arg(4), "AT_EMPTY_PATH")) {
      node = Fd(arg(0)) ? Fd(arg(0))->node : -1;
    } else {
      node = Lookup(at ? Absolute(arg(0), path(1)) : Absolute("AT_FDCWD", path(0)));
    }
    const auto [parent, last] = Parent(to);
    if (node < 0 || parent < 0) {
      Refuse("a link the model cannot place", call.line);
    }
    // A hard link is a second name for the same node, so a write through either name shows under
    // both.
    nodes_[static_cast<std::size_t>(parent)].entries[last] = node;
  } else if (name == "unlink" || name == "unlinkat" || name == "rmdir") {
    const std::string gone =
        name == "unlinkat" ? Absolute(arg(0), path(1)) : Absolute("AT_FDCWD", path(0));
    if (InTree(gone)) {
      const auto [parent, last] = Parent(gone);
      if (parent >= 0) {
        // Only the visible name goes. Open descriptors still reach the node, and the durable entry
        // remains until the directory is synced.
        nodes_[static_cast<std::size_t>(parent)].entries.erase(last);
      }
    }
  } else if (name == "mkdir" || name == "mkdirat") {
    const std::string made =
        name == "mkdirat" ? Absolute(arg(0), path(1)) : Absolute("AT_FDCWD", path(0));
    if (InTree(made)) {
      const auto [parent, last] = Parent(made);
      if (parent < 0) {
        Refuse("a directory the model cannot place", call.line);
      }
      // NewNode may move nodes_, but since C++17 the right side of an assignment is evaluated
      // first, so the entry on the left is looked up in the vector's final place.
      nodes_[static_cast<std::size_t>(parent)].entries[last] = NewNode(true);
    }
  } else if (name == "symlink" || name == "symlinkat") {
    const std::string made =
        name == "symlinkat" ? Absolute(arg(1), path(2)) : Absolute("AT_FDCWD", path(1));
    if (InTree(made)) {
      Refuse("a symbolic link is not modelled", call.line);
    }
  } else if (name == "chdir") {
    cwd_ = Absolute("AT_FDCWD", path(0));
  } else if (name == "fchdir") {
    if (const auto file = Fd(arg(0))) {
      cwd_ = file->path;
    }
  } else if (name == "mmap") {
    // An anonymous mapping has descriptor -1 and finds no file. Stores through a shared writable
    // mapping make no system calls, so the trace could not show them.
    const auto file = Fd(arg(4));
    if (file && file->node >= 0 && HasFlag(arg(2), "PROT_WRITE") && HasFlag(arg(3), "MAP_SHARED")) {
      Refuse("a writable shared mapping is not modelled", call.line);
    }
  } else if (name == "copy_file_range" || name == "sendfile" || name == "splice") {
    // The destination is sendfile's first argument but the third of the other two. The trace holds
    // no copied bytes, so only a copy that moved something into the tree is refused.
    const auto out = Fd(name == "sendfile" ? arg(0) : arg(2));
    if (out && out->node >= 0 && call.result > 0) {
      Refuse("a copy inside the kernel is not modelled", call.line);
    }
  } else if (name == "fallocate") {
    const auto file = Fd(arg(0));
    if (file && file->node >= 0) {
      Refuse("fallocate is not modelled", call.line);
    }
  } else if (name == "io_uring_setup") {
    // Operations submitted through a ring do not appear as calls of their own, so the setup is
    // already refused.
    Refuse("io_uring is not modelled", call.line);
  } else {
    Refuse("a call the model does not know", call.line);
  }
}

// Names and bytes come from the same side, durable or visible, all the way down. A node with two
// names is written as two separate files.
void FsModel::WriteTree(const fs::path& at, int node, bool durable) const {
  const Node& dir = nodes_[static_cast<std::size_t>(node)];
  for (const auto& [name, child] : durable ? dir.durableEntries : dir.entries) {
    const Node& entry = nodes_[static_cast<std::size_t>(child)];
    const fs::path path = at / name;
    if (entry.directory) {
      fs::create_directory(path);
      WriteTree(path, child, durable);
    } else {
      std::ofstream out(path, std::ios::binary);
      const std::string& bytes = durable ? entry.durable : entry.data;
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }
}

// `root` must exist; its contents are removed but the directory stays. The model is not changed,
// so replay can go on afterwards and the tree can be written again after a later call.
void FsModel::WriteDurable(const fs::path& root) const {
  for (const auto& entry : fs::directory_iterator(root)) {
    fs::remove_all(entry.path());
  }
  WriteTree(root, 0, true);
}

void FsModel::WriteVisible(const fs::path& root) const {
  for (const auto& entry : fs::directory_iterator(root)) {
    fs::remove_all(entry.path());
  }
  WriteTree(root, 0, false);
}

}  // namespace crash
