// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The file system as a power cut would leave it. A run's file-system calls, recorded by strace,
// are replayed on a model of the directory tree the run worked in: every file has the bytes a
// reader sees now and the bytes that are on disk, every directory the entries a reader sees now
// and the entries that are on disk. The model is conservative: a file's bytes reach the disk
// only when it is synced (fsync, fdatasync, sync, syncfs), and a name that is created, renamed
// or removed only when its directory is synced; nothing else is assumed, whatever a particular
// file system does earlier. After each call the model can write out the tree as it would be
// found after a power cut at that moment (the durable state) or after a kill at that moment
// (the state every reader saw).
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace crash {

// The calls the model replays, and those it refuses to guess about; strace's -e trace= list.
extern const char* const kTracedCalls;

// One recorded call that succeeded: its name, its arguments as strace printed them (strings
// decoded) and its result.
struct Call {
  std::string name;
  std::vector<std::string> arguments;
  long long result = 0;
  std::string line;  // as recorded, for messages
};

// Reads strace's output (-xx, one process, strings not cut); calls that failed are left out.
// A line the reader does not understand throws std::runtime_error with the line.
std::vector<Call> ReadTrace(const std::string& text);

class FsModel {
 public:
  // The tree under `root` as it is on disk now; everything in it counts as durable.
  explicit FsModel(const std::filesystem::path& root, const std::filesystem::path& cwd);

  // Replays one call. A call that changes files in a way the model does not know (a writable
  // shared mapping, copy_file_range into the tree, a second process) throws
  // std::runtime_error: the checker must not pass by guessing.
  void Apply(const Call& call);

  // Writes the durable tree, or the tree as readers see it, under `root` (which is emptied
  // first).
  void WriteDurable(const std::filesystem::path& root) const;
  void WriteVisible(const std::filesystem::path& root) const;

  // Calls that wrote to a file outside the tree (the console and /dev excepted).
  const std::vector<std::string>& Outside() const { return outside_; }
  // How many syncs of files and of directories the run made.
  int fileSyncs = 0;
  int directorySyncs = 0;

 private:
  struct Node {
    bool directory = false;
    std::string data;     // what readers see
    std::string durable;  // what is on disk
    std::map<std::string, int> entries;
    std::map<std::string, int> durableEntries;
  };
  struct OpenFile {
    int node = -1;  // -1: outside the tree
    std::string path;
    long long offset = 0;
    bool append = false;
  };

  int NewNode(bool directory);
  // The node of `path` (absolute or relative to the cwd), or -1; `outside` when the path does
  // not lie in the tree.
  std::string Absolute(const std::string& dirArgument, const std::string& path) const;
  bool InTree(const std::string& absolute) const;
  int Lookup(const std::string& absolute) const;
  // The parent directory's node and the last name of `absolute`.
  std::pair<int, std::string> Parent(const std::string& absolute) const;
  std::shared_ptr<OpenFile> Fd(const std::string& argument) const;
  void Write(OpenFile& file, const std::string& bytes, long long at, bool moveOffset);
  void Open(const Call& call, const std::string& dirArgument, const std::string& path,
            const std::string& flags);
  void RenameCall(const std::string& fromAbs, const std::string& toAbs, const std::string& flags);
  void SyncAll();
  void WriteTree(const std::filesystem::path& at, int node, bool durable) const;

  std::string root_;
  std::string cwd_;
  std::vector<Node> nodes_;
  std::map<int, std::shared_ptr<OpenFile>> fds_;
  std::vector<std::string> outside_;
};

}  // namespace crash
