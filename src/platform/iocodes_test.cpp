// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/iocodes.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace platform {
namespace {

// Checks the mapping from errno values to DOS codes. One test compares a table of errno values and
// directions with the expected codes; the other sweeps the values 0 to 199 in all three directions
// and expects no zero.
struct ErrnoCase {
  int error;
  IoDirection direction;
  int code;
};

// The codes are written as numbers, so a changed constant in the header shows up here. ENOSPC
// gives 101 in two directions because its table row ignores the direction, while ETIMEDOUT has no
// row and follows it: 100 on a read, 101 on a write.
constexpr ErrnoCase kErrnoCases[] = {
    {ENOENT, IoDirection::kRead, 2},      {ENOTDIR, IoDirection::kRead, 3},
    {EMFILE, IoDirection::kRead, 4},      {ENFILE, IoDirection::kWrite, 4},
    {EACCES, IoDirection::kOther, 5},     {EPERM, IoDirection::kWrite, 5},
    {EISDIR, IoDirection::kRead, 5},      {EBADF, IoDirection::kRead, 6},
    {EXDEV, IoDirection::kOther, 17},     {EROFS, IoDirection::kWrite, 150},
    {ENOSPC, IoDirection::kWrite, 101},   {EDQUOT, IoDirection::kWrite, 101},
    {EFBIG, IoDirection::kWrite, 101},    {ENOSPC, IoDirection::kOther, 101},
    {EIO, IoDirection::kRead, 100},       {EIO, IoDirection::kWrite, 101},
    {EIO, IoDirection::kOther, 162},      {ENAMETOOLONG, IoDirection::kOther, 3},
    {ELOOP, IoDirection::kRead, 3},       {EEXIST, IoDirection::kWrite, 5},
    {EINVAL, IoDirection::kOther, 1},     {ESPIPE, IoDirection::kOther, 156},
    {ENXIO, IoDirection::kRead, 152},     {ENOMEM, IoDirection::kOther, 203},
    {ETIMEDOUT, IoDirection::kRead, 100}, {ETIMEDOUT, IoDirection::kWrite, 101},
};

TEST(DosCodeFromErrno, MapsEachErrno) {
  for (const ErrnoCase& c : kErrnoCases) {
    EXPECT_EQ(DosCodeFromErrno(c.error, c.direction), c.code) << "errno " << c.error;
  }
}

TEST(DosCodeFromErrno, NeverAnswersSuccessForAFailure) {
  // Zero is in the range too: it has no row either, so it falls through to 100, 101 or 162 by
  // direction.
  for (int error = 0; error < 200; ++error) {
    for (IoDirection direction : {IoDirection::kRead, IoDirection::kWrite, IoDirection::kOther}) {
      EXPECT_NE(DosCodeFromErrno(error, direction), 0) << "errno " << error;
    }
  }
}

}  // namespace
}  // namespace platform
