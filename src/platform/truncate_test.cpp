/*
 * Takes a ten-byte file through a cut to 4 bytes and an extension to 6, then tries a closed and a
 * read-only file.
 */
#include "platform/truncate.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/iocodes.h"
#include "support/scratch.h"

namespace platform {
namespace {

using TruncateTest = support::ScratchTest;

TEST_F(TruncateTest, CutsAFileBackOrExtendsItWithNulBytes) {
  MakeFile("packet", "0123456789");
  File file;
  ASSERT_EQ(OpenReadWrite(file, At("packet")), kIoOk);
  EXPECT_EQ(Truncate(file, 4), kIoOk);
  EXPECT_EQ(Contents("packet"), "0123");
  EXPECT_EQ(Truncate(file, 6), kIoOk);
  // The explicit length 6 is needed because a plain literal would end at its first NUL.
  EXPECT_EQ(Contents("packet"), std::string("0123\0\0", 6));
  EXPECT_EQ(Close(file), kIoOk);
  EXPECT_EQ(Truncate(file, 0), kIoFileNotOpen);

  ASSERT_EQ(OpenRead(file, At("packet")), kIoOk);
  EXPECT_EQ(Truncate(file, 0), 1);  // not open for writing: EINVAL
  EXPECT_EQ(Close(file), kIoOk);
}

}  // namespace
}  // namespace platform
