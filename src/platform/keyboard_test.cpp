// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keyboard.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/process.h"

namespace platform {
namespace {

TEST(Keyboard, TestKeysAreWaitingOneByOne) {
  SetKeysForTest("ab");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 'b');
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 0);
  SetKeysForTest(nullptr);
}

// Standard input replaced by a pipe that holds data: no key is waiting and nothing is read.
TEST(Keyboard, StandardInputThatIsNoTerminalIsNeverRead) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_EQ(write(pipeEnds[1], "k", 1), 1);
  const int savedStdin = dup(STDIN_FILENO);
  ASSERT_GE(savedStdin, 0);
  ASSERT_EQ(dup2(pipeEnds[0], STDIN_FILENO), STDIN_FILENO);

  StartKeyboard();
  EXPECT_FALSE(KeyboardStarted());
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 0);
  RestoreKeyboard();
  RestoreKeyboard();  // harmless when repeated

  char left = 0;
  EXPECT_EQ(read(STDIN_FILENO, &left, 1), 1);
  EXPECT_EQ(left, 'k');
  ASSERT_EQ(dup2(savedStdin, STDIN_FILENO), STDIN_FILENO);
  close(savedStdin);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

// Standard input on a pseudo-terminal: key-at-a-time mode while started, the old mode while a
// child program runs and after the restore.
TEST(Keyboard, ATerminalGetsKeyAtATimeModeAndBackEachTime) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int savedStdin = dup(STDIN_FILENO);
  ASSERT_EQ(dup2(slave, STDIN_FILENO), STDIN_FILENO);

  StartKeyboard();
  EXPECT_TRUE(KeyboardStarted());
  termios mode{};
  ASSERT_EQ(tcgetattr(STDIN_FILENO, &mode), 0);
  EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(mode.c_lflag & ISIG, 0u);
  EXPECT_FALSE(KeyWaiting());
  ASSERT_EQ(write(master, "q", 1), 1);
  usleep(20000);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 'q');
  EXPECT_FALSE(KeyWaiting());

  // The child sees the canonical mode (stty prints "-icanon" only when it is off).
  const ProgramResult child =
      RunProgram("sh", {"-c", "stty -a | grep -q -- -icanon && exit 1; exit 0"});
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_TRUE(KeyboardStarted());

  RestoreKeyboard();
  RestoreKeyboard();
  EXPECT_FALSE(KeyboardStarted());
  ASSERT_EQ(tcgetattr(STDIN_FILENO, &mode), 0);
  EXPECT_NE(mode.c_lflag & ICANON, 0u);

  ASSERT_EQ(dup2(savedStdin, STDIN_FILENO), STDIN_FILENO);
  close(savedStdin);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace platform
