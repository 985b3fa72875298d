// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "platform/signals.h"
#include "support/scratch.h"

namespace platform {
namespace {

using FilesTest = support::ScratchTest;

// A File that owns a descriptor the test opened itself.
File Adopted(int fd, std::string path) {
  File file;
  file.fd = fd;
  file.path = std::move(path);
  return file;
}

std::string ReadAll(File& file) {
  std::string text;
  char buffer[7];  // small on purpose, so several reads are needed
  std::size_t got = 0;
  while (Read(file, buffer, sizeof buffer, got) == kIoOk && got > 0) {
    text.append(buffer, got);
  }
  return text;
}

bool DescriptorOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

// A File closes its descriptor when it goes, and hands it on when it is moved: no way out of a
// function leaves one open, and none is closed twice.
TEST_F(FilesTest, AFileOwnsItsDescriptor) {
  static_assert(!std::is_copy_constructible_v<File> && !std::is_copy_assignable_v<File>);
  MakeFile("one", "1");
  MakeFile("two", "2");
  int first = -1;
  {
    File file;
    ASSERT_EQ(OpenRead(file, At("one")), kIoOk);
    first = file.fd;
  }
  EXPECT_FALSE(DescriptorOpen(first));

  File taken;
  {
    File file;
    ASSERT_EQ(OpenRead(file, At("one")), kIoOk);
    first = file.fd;
    taken = std::move(file);
    EXPECT_FALSE(IsOpen(file));
  }
  EXPECT_TRUE(DescriptorOpen(first));
  EXPECT_EQ(taken.path, At("one"));

  File other;
  ASSERT_EQ(OpenRead(other, At("two")), kIoOk);
  const int second = other.fd;
  taken = std::move(other);  // the descriptor it had is closed
  EXPECT_FALSE(DescriptorOpen(first));
  EXPECT_EQ(taken.fd, second);
  File moved(std::move(taken));
  EXPECT_EQ(moved.fd, second);
  EXPECT_EQ(Close(moved), kIoOk);
  EXPECT_FALSE(DescriptorOpen(second));
}

TEST_F(FilesTest, OpenReportsMissingFileAndMissingPath) {
  File file;
  MakeFile("plain");
  std::filesystem::create_directories(At("Dir"));
  EXPECT_EQ(OpenRead(file, At("nothing")), kIoFileNotFound);
  EXPECT_EQ(OpenRead(file, At("nodir/nothing")), kIoPathNotFound);
  EXPECT_EQ(OpenRead(file, At("plain/nothing")), kIoPathNotFound);
  EXPECT_EQ(Create(file, At("nodir/new")), kIoPathNotFound);
  // A directory is not a file.
  EXPECT_EQ(OpenRead(file, At("dir")), kIoAccessDenied);
  EXPECT_EQ(Create(file, At("Dir")), kIoAccessDenied);
  EXPECT_FALSE(IsOpen(file));
}

// Anything but a regular file is refused at once, also through a link, and the open never
// waits for a writer: a FIFO would otherwise hold it for ever.
TEST_F(FilesTest, OnlyRegularFilesOpenAndNoneWaits) {
  ASSERT_EQ(mkfifo(At("NODEDIFF.332").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", At("NODEDIFF.339"));
  MakeFile("real", "text");
  std::filesystem::create_symlink(At("real"), At("NODEDIFF.346"));
  File file;
  EXPECT_EQ(OpenRead(file, At("NODEDIFF.332")), kIoAccessDenied);
  EXPECT_EQ(AppendOrCreate(file, At("NODEDIFF.332")), kIoAccessDenied);
  EXPECT_EQ(OpenRead(file, At("NODEDIFF.339")), kIoAccessDenied);
  EXPECT_FALSE(IsOpen(file));
  // A link to a regular file is read as that file, in blocking mode again.
  ASSERT_EQ(OpenRead(file, At("nodediff.346")), kIoOk);
  EXPECT_EQ(fcntl(file.fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(ReadAll(file), "text");
  EXPECT_EQ(Close(file), kIoOk);
}

// Every way of creating refuses a link at the name and leaves its target as it was; a fresh
// creation removes the link (not its target) or a leftover file and starts empty.
TEST_F(FilesTest, CreationNeverWritesThroughALink) {
  MakeFile("victim", "keep");
  for (const char* name : {"made", "excl", "log", "fresh"}) {
    std::filesystem::create_symlink(At("victim"), At(name));
  }
  File file;
  EXPECT_EQ(Create(file, At("MADE")), kIoAccessDenied);
  EXPECT_EQ(CreateExclusive(file, At("excl")), kIoAccessDenied);
  EXPECT_EQ(AppendOrCreate(file, At("log")), kIoAccessDenied);
  EXPECT_FALSE(IsOpen(file));
  ASSERT_EQ(CreateFresh(file, At("fresh")), kIoOk);
  ASSERT_EQ(Write(file, "new", 3), kIoOk);
  ASSERT_EQ(Close(file), kIoOk);
  EXPECT_EQ(Contents("fresh"), "new");
  EXPECT_FALSE(std::filesystem::is_symlink(At("fresh")));
  ASSERT_EQ(CreateFresh(file, At("fresh")), kIoOk);
  ASSERT_EQ(Close(file), kIoOk);
  EXPECT_EQ(Contents("fresh"), "");
  EXPECT_EQ(Contents("victim"), "keep");

  std::filesystem::create_directories(At("dir"));
  EXPECT_EQ(CreateFresh(file, At("dir")), kIoAccessDenied);
  EXPECT_EQ(CreateFresh(file, At("nodir/fresh")), kIoPathNotFound);
}

TEST_F(FilesTest, AppendOrCreateMakesAMissingFileAndNeverTruncates) {
  File file;
  ASSERT_EQ(AppendOrCreate(file, At("dorvane.log")), kIoOk);
  ASSERT_EQ(Write(file, "one ", 4), kIoOk);
  ASSERT_EQ(Close(file), kIoOk);
  ASSERT_EQ(AppendOrCreate(file, At("DORVANE.LOG")), kIoOk);
  ASSERT_EQ(Write(file, "two", 3), kIoOk);
  ASSERT_EQ(Close(file), kIoOk);
  EXPECT_EQ(Contents("dorvane.log"), "one two");
  EXPECT_EQ(AppendOrCreate(file, At("nodir/dorvane.log")), kIoPathNotFound);
}

TEST_F(FilesTest, OpenReadFindsTheNameInAnyCaseAndReadsAReadOnlyFile) {
  MakeFile("NODELIST.184", "line one\r\nline two\r\n");
  chmod(At("NODELIST.184").c_str(), 0444);
  File file;
  ASSERT_EQ(OpenRead(file, At("nodelist.184")), kIoOk);
  EXPECT_EQ(file.path, At("NODELIST.184"));
  EXPECT_EQ(ReadAll(file), "line one\r\nline two\r\n");
  std::size_t got = 1;
  char byte;
  EXPECT_EQ(Read(file, &byte, 1, got), kIoOk);
  EXPECT_EQ(got, 0u);
  // Writing to a file opened for reading fails with a code, not silently.
  EXPECT_EQ(Write(file, "x", 1), kIoInvalidHandle);
  EXPECT_EQ(Close(file), kIoOk);
  EXPECT_EQ(Close(file), kIoFileNotOpen);
}

TEST_F(FilesTest, ReadWholeReadsToTheEndOrStopsOneBytePastTheLargest) {
  const std::string big(200 * 1024 + 3, 'x');  // more than one growth step past any guess
  struct Case {
    std::string content;
    std::int64_t from;
    std::size_t largest;
    std::string bytes;
  };
  const Case cases[] = {
      {.content = "", .from = 0, .largest = 10, .bytes = ""},
      {.content = "line\r\n", .from = 0, .largest = 10, .bytes = "line\r\n"},
      {.content = "0123456789", .from = 0, .largest = 10, .bytes = "0123456789"},
      {.content = "0123456789A", .from = 0, .largest = 10, .bytes = "0123456789A"},
      {.content = "0123456789AB", .from = 0, .largest = 10, .bytes = "0123456789A"},
      {.content = "0123456789AB", .from = 4, .largest = 10, .bytes = "456789AB"},
      {.content = "abc", .from = 0, .largest = 0, .bytes = "a"},
      {.content = big, .from = 0, .largest = SIZE_MAX, .bytes = big},
  };
  for (const Case& c : cases) {
    MakeFile("whole", c.content);
    File file;
    ASSERT_EQ(OpenRead(file, At("whole")), kIoOk);
    ASSERT_EQ(Seek(file, c.from), kIoOk);
    std::string bytes = "left over";
    EXPECT_EQ(ReadWhole(file, bytes, c.largest), kIoOk);
    EXPECT_EQ(bytes, c.bytes) << c.content.size() << " from " << c.from;
    EXPECT_EQ(Close(file), kIoOk);
  }
  // A file whose length says nothing of what it holds is read to its end all the same.
  File file;
  ASSERT_EQ(OpenRead(file, "/proc/self/status"), kIoOk);
  std::string bytes;
  EXPECT_EQ(ReadWhole(file, bytes, SIZE_MAX), kIoOk);
  EXPECT_EQ(bytes.rfind("Name:", 0), 0u) << bytes;
  EXPECT_EQ(bytes.back(), '\n');
  EXPECT_EQ(Close(file), kIoOk);
  EXPECT_EQ(ReadWhole(file, bytes, 10), kIoFileNotOpen);
}

TEST_F(FilesTest, CreateReplacesACaseVariantAndANewFileKeepsItsName) {
  MakeFile("NodeList.IDX", "old contents");
  File file;
  ASSERT_EQ(Create(file, At("NODELIST.idx")), kIoOk);
  ASSERT_EQ(Write(file, "new", 3), kIoOk);
  ASSERT_EQ(Close(file), kIoOk);
  EXPECT_EQ(Contents("NodeList.IDX"), "new");
  EXPECT_FALSE(Exists("NODELIST.idx"));

  ASSERT_EQ(Create(file, At("NODEDIFF.A52")), kIoOk);
  ASSERT_EQ(Close(file), kIoOk);
  EXPECT_TRUE(Exists("NODEDIFF.A52"));
}

TEST_F(FilesTest, CreateExclusiveRefusesAnyCaseVariant) {
  MakeFile("Dorvane.Bsy", "other copy");
  File file;
  EXPECT_EQ(CreateExclusive(file, At("DORVANE.BSY")), kIoAccessDenied);
  EXPECT_EQ(Contents("Dorvane.Bsy"), "other copy");
  EXPECT_EQ(CreateExclusive(file, At("fresh.bsy")), kIoOk);
  EXPECT_EQ(Close(file), kIoOk);
}

TEST_F(FilesTest, WritesSeeksAndSizes) {
  File file;
  ASSERT_EQ(Create(file, At("data.bin")), kIoOk);
  ASSERT_EQ(Write(file, "0123456789", 10), kIoOk);
  std::int64_t value = -1;
  EXPECT_EQ(Position(file, value), kIoOk);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(Seek(file, 2), kIoOk);
  ASSERT_EQ(Write(file, "ab", 2), kIoOk);
  EXPECT_EQ(Size(file, value), kIoOk);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(Seek(file, -1), 1);  // EINVAL
  EXPECT_EQ(Sync(file), kIoOk);
  ASSERT_EQ(Close(file), kIoOk);
  EXPECT_EQ(Contents("data.bin"), "01ab456789");

  ASSERT_EQ(AppendOrCreate(file, At("DATA.BIN")), kIoOk);
  ASSERT_EQ(Write(file, "+", 1), kIoOk);
  ASSERT_EQ(Close(file), kIoOk);
  EXPECT_EQ(Contents("data.bin"), "01ab456789+");
  EXPECT_EQ(SyncDirectory(dir_), kIoOk);
  EXPECT_EQ(SyncDirectory(""), kIoOk);
}

TEST_F(FilesTest, OperationsOnAClosedFileAnswerFileNotOpen) {
  File file;
  char byte;
  std::size_t got;
  std::int64_t value;
  std::uint32_t packed;
  EXPECT_EQ(Read(file, &byte, 1, got), kIoFileNotOpen);
  EXPECT_EQ(Write(file, "x", 1), kIoFileNotOpen);
  EXPECT_EQ(Seek(file, 0), kIoFileNotOpen);
  EXPECT_EQ(Size(file, value), kIoFileNotOpen);
  EXPECT_EQ(GetFileTime(file, packed), kIoFileNotOpen);
  EXPECT_EQ(SetFileTime(file, packed), kIoFileNotOpen);
}

// Writing back early changes when the data reach the disk, never what the file holds; a
// pipe, which keeps nothing, answers 0 like Sync; a descriptor that is no file is an error.
TEST_F(FilesTest, WriteBackKeepsTheContentAndAnswersForPipesAndBadHandles) {
  File file;
  ASSERT_EQ(Create(file, At("NODELIST.052")), kIoOk);
  const std::string block(100000, 'n');
  ASSERT_EQ(Write(file, block.data(), block.size()), kIoOk);
  EXPECT_EQ(StartWriteBack(file, 0, 65536), kIoOk);
  EXPECT_EQ(StartWriteBack(file, 65536, 1000000), kIoOk);  // past the end
  ASSERT_EQ(Write(file, "\r\n", 2), kIoOk);
  std::int64_t position = 0;
  EXPECT_EQ(Position(file, position), kIoOk);
  EXPECT_EQ(position, 100002);
  ASSERT_EQ(Close(file), kIoOk);
  EXPECT_EQ(Contents("NODELIST.052"), block + "\r\n");

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  File pipeEnd = Adopted(ends[1], "pipe");
  EXPECT_EQ(StartWriteBack(pipeEnd, 0, 4096), kIoOk);
  EXPECT_EQ(Close(pipeEnd), kIoOk);
  close(ends[0]);

  File gone = Adopted(ends[1], "closed");  // the descriptor was just released
  EXPECT_EQ(StartWriteBack(gone, 0, 4096), kIoInvalidHandle);
  gone.fd = -1;  // nothing of its own to close
  File closed;
  EXPECT_EQ(StartWriteBack(closed, 0, 4096), kIoFileNotOpen);
}

TEST(Files, AFullDeviceIsADiskWriteError) {
  // A device does not open as a file; its descriptor stands for a disk that is full.
  File file;
  ASSERT_EQ(OpenRead(file, "/dev/full"), kIoAccessDenied);
  file.fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(file.fd, 0);
  EXPECT_EQ(Write(file, "x", 1), kIoDiskWrite);  // ENOSPC
  EXPECT_EQ(Close(file), kIoOk);
}

// A read that waits for ever (a pipe nobody writes to) ends when a stop request comes: the
// interrupted call is not tried again once the break flag is set.
TEST(Files, ABreakEndsAReadThatWaits) {
  InstallBreakHandler();
  SetBreakFlagForTest(false);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  File reader = Adopted(ends[0], "pipe");
  const pthread_t reading = pthread_self();
  std::thread stopper([reading] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(reading, SIGTERM);
  });
  char byte = 0;
  std::size_t got = 1;
  EXPECT_EQ(Read(reader, &byte, 1, got), kIoDiskRead);
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(BreakFlag());
  stopper.join();
  SetBreakFlagForTest(false);
  EXPECT_EQ(Close(reader), kIoOk);
  close(ends[1]);
}

TEST_F(FilesTest, EraseFindsTheNameInAnyCase) {
  MakeFile("NODEDIFF.184");
  std::filesystem::create_directories(At("sub"));
  EXPECT_EQ(Erase(At("nodediff.184")), kIoOk);
  EXPECT_FALSE(Exists("NODEDIFF.184"));
  EXPECT_EQ(Erase(At("nodediff.184")), kIoFileNotFound);
  EXPECT_EQ(Erase(At("missing/nodediff.184")), kIoPathNotFound);
  EXPECT_EQ(Erase(At("SUB")), kIoAccessDenied);
  EXPECT_TRUE(Exists("sub"));
}

TEST_F(FilesTest, RenameReplacesTheTargetAndItsCaseVariants) {
  MakeFile("new.tmp", "new list");
  MakeFile("NodeList.191", "stale");
  ASSERT_EQ(Rename(At("NEW.TMP"), At("NODELIST.191")), kIoOk);
  EXPECT_EQ(Contents("NODELIST.191"), "new list");
  EXPECT_FALSE(Exists("NodeList.191"));
  EXPECT_FALSE(Exists("new.tmp"));
}

// What a replacing rename would take, each entry as what it is: a link is not followed, and a
// name in another case counts, since the rename erases it too.
TEST_F(FilesTest, EntriesRenameReplacesAreTheNameInEveryCaseUnfollowed) {
  EXPECT_TRUE(EntriesRenameReplaces(At("x.cfg")).empty());
  MakeFile("target", "kept");
  std::filesystem::create_symlink(At("target"), At("x.cfg"));
  ASSERT_EQ(mkfifo(At("X.CFG").c_str(), 0600), 0);
  MakeFile("x.Cfg", "old record");
  std::filesystem::create_directory(At("X.cfg"));
  const std::vector<DirectoryEntry> entries = EntriesRenameReplaces(At("x.cfg"));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].path, At("x.cfg"));
  EXPECT_EQ(entries[0].kind, EntryKind::kSymbolicLink);
  std::vector<std::pair<std::string, EntryKind>> others;
  for (std::size_t k = 1; k < entries.size(); ++k) {
    others.emplace_back(entries[k].path, entries[k].kind);
  }
  std::sort(others.begin(), others.end());
  EXPECT_EQ(others, (std::vector<std::pair<std::string, EntryKind>>{
                        {At("X.CFG"), EntryKind::kFifo},
                        {At("X.cfg"), EntryKind::kDirectory},
                        {At("x.Cfg"), EntryKind::kRegularFile}}));
  EXPECT_EQ(EntriesRenameReplaces("/dev/null")[0].kind, EntryKind::kCharacterDevice);
}

TEST_F(FilesTest, RenameToTheSameNameInAnotherCaseKeepsTheFile) {
  MakeFile("nodelist.184", "the list");
  ASSERT_EQ(Rename(At("nodelist.184"), At("NODELIST.184")), kIoOk);
  EXPECT_EQ(Contents("NODELIST.184"), "the list");
  EXPECT_FALSE(Exists("nodelist.184"));
}

TEST_F(FilesTest, AFailedRenameLosesNothing) {
  MakeFile("NodeList.191", "keep me");
  EXPECT_EQ(Rename(At("missing.tmp"), At("NODELIST.191")), kIoFileNotFound);
  EXPECT_EQ(Rename(At("nodir/missing.tmp"), At("NODELIST.191")), kIoPathNotFound);
  EXPECT_EQ(Rename(At("NodeList.191"), At("nodir/NODELIST.191")), kIoPathNotFound);
  EXPECT_EQ(Contents("NodeList.191"), "keep me");
}

// Each failure notes the file it was about, so that a fatal report can name it: for a rename,
// the source when it is missing, else the target.
TEST_F(FilesTest, AFailureNotesItsFileAndReason) {
  MakeFile("NodeList.191");
  std::filesystem::create_directories(At("sub"));
  struct Case {
    std::function<int()> operation;
    int code;
    std::string path;
    int error;
  };
  File file;
  const std::vector<Case> cases = {
      {.operation = [&] { return OpenRead(file, At("nodir/x")); },
       .code = kIoPathNotFound,
       .path = At("nodir/x"),
       .error = ENOENT},
      {.operation = [&] { return Create(file, At("sub")); },
       .code = kIoAccessDenied,
       .path = At("sub"),
       .error = EISDIR},
      {.operation = [&] { return Erase(At("gone.051")); },
       .code = kIoFileNotFound,
       .path = At("gone.051"),
       .error = ENOENT},
      {.operation = [&] { return Rename(At("missing.tmp"), At("NODELIST.191")); },
       .code = kIoFileNotFound,
       .path = At("missing.tmp"),
       .error = ENOENT},
      {.operation = [&] { return Rename(At("NODELIST.191"), At("nodir/NODELIST.191")); },
       .code = kIoPathNotFound,
       .path = At("nodir/NODELIST.191"),
       .error = ENOENT},
      {.operation = [&] { return Close(file); },
       .code = kIoFileNotOpen,
       .path = "",
       .error = EBADF},
  };
  for (const Case& c : cases) {
    ClearIoFailure();
    EXPECT_EQ(c.operation(), c.code) << c.path;
    EXPECT_EQ(LastIoFailure().code, c.code) << c.path;
    EXPECT_EQ(LastIoFailure().path, c.path);
    EXPECT_EQ(LastIoFailure().error, c.error) << c.path;
  }
  // A full device (which does not open as a file; its descriptor stands for a full disk): the
  // open file's name and the system's reason.
  file.fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  file.path = "/dev/full";
  ASSERT_GE(file.fd, 0);
  EXPECT_EQ(Write(file, "x", 1), kIoDiskWrite);
  EXPECT_EQ(LastIoFailure().path, "/dev/full");
  EXPECT_EQ(SystemErrorText(LastIoFailure().error), "No space left on device");
  EXPECT_EQ(Close(file), kIoOk);
}

TEST_F(FilesTest, RenameMovesBetweenDirectoriesInAnyCase) {
  std::filesystem::create_directories(At("Inbound"));
  std::filesystem::create_directories(At("Archive"));
  MakeFile("Inbound/NODEDIFF.A52", "packed");
  ASSERT_EQ(Rename(At("INBOUND/nodediff.a52"), At("ARCHIVE/NODEDIFF.A52")), kIoOk);
  EXPECT_EQ(Contents("Archive/NODEDIFF.A52"), "packed");
}

TEST_F(FilesTest, FileTimesByNameAndByOpenFile) {
  MakeFile("NODELIST.184", "x");
  const std::uint32_t stamp = PackDosTime({1994, 7, 3, 0, 12, 30, 44, 0});
  EXPECT_EQ(SetFileTime(At("nodelist.184"), stamp), kIoOk);
  std::uint32_t packed = 0;
  EXPECT_EQ(GetFileTime(At("NodeList.184"), packed), kIoOk);
  EXPECT_EQ(packed, stamp);

  File file;
  ASSERT_EQ(OpenRead(file, At("NODELIST.184")), kIoOk);
  const std::uint32_t later = PackDosTime({2001, 1, 2, 0, 3, 4, 6, 0});
  EXPECT_EQ(SetFileTime(file, later), kIoOk);
  EXPECT_EQ(GetFileTime(file, packed), kIoOk);
  EXPECT_EQ(packed, later);
  ASSERT_EQ(Close(file), kIoOk);
  EXPECT_EQ(GetFileTime(At("NODELIST.184"), packed), kIoOk);
  EXPECT_EQ(packed, later);

  EXPECT_EQ(GetFileTime(At("missing"), packed), kIoFileNotFound);
  EXPECT_EQ(SetFileTime(At("nodir/missing"), stamp), kIoPathNotFound);
}

TEST_F(FilesTest, IsRegularFileFollowsLinksAndRefusesDirectories) {
  MakeFile("Real.Txt");
  std::filesystem::create_directories(At("dir"));
  std::filesystem::create_symlink(At("Real.Txt"), At("link"));
  std::filesystem::create_symlink(At("gone"), At("dangling"));
  EXPECT_TRUE(IsRegularFile(At("REAL.TXT")));
  EXPECT_TRUE(IsRegularFile(At("LINK")));
  EXPECT_FALSE(IsRegularFile(At("dir")));
  EXPECT_FALSE(IsRegularFile(At("dangling")));
  EXPECT_FALSE(IsRegularFile(At("missing")));
}

}  // namespace
}  // namespace platform
