// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/noreplace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/iocodes.h"
#include "support/scratch.h"

namespace platform {
namespace {

using NoReplaceTest = support::ScratchTest;

// Both ways of naming a file without replacing behave alike.
using Namer = int (*)(std::string_view, std::string_view);
constexpr std::pair<const char*, Namer> kNamers[] = {{"rename", RenameNoReplace},
                                                     {"link", LinkNoReplace}};

TEST_F(NoReplaceTest, NamesAFileOnlyWhenTheNameIsFree) {
  for (const auto& [how, name] : kNamers) {
    std::filesystem::remove_all(At("OUT"));
    std::filesystem::create_directory(At("OUT"));
    MakeFile("OUT/new.tmp", "complete");
    MakeFile("OUT/0118000A.FLO", "mailer's own");

    // The directory resolves in any case; the new name keeps the case it was given.
    EXPECT_EQ(name(At("out/NEW.TMP"), At("out/8.msg")), kIoOk) << how;
    EXPECT_EQ(Contents("OUT/8.msg"), "complete") << how;
    EXPECT_FALSE(Exists("OUT/new.tmp")) << how;

    // A taken name, exactly or in another case, is refused and both files stay as they were.
    for (const char* taken : {"out/8.msg", "out/0118000a.flo"}) {
      MakeFile("OUT/second.tmp", "second");
      EXPECT_EQ(name(At("OUT/second.tmp"), At(taken)), kIoFileExists) << how << " " << taken;
      EXPECT_EQ(Contents("OUT/second.tmp"), "second") << how;
    }
    EXPECT_EQ(Contents("OUT/8.msg"), "complete") << how;
    EXPECT_EQ(Contents("OUT/0118000A.FLO"), "mailer's own") << how;

    EXPECT_EQ(name(At("OUT/missing.tmp"), At("OUT/9.msg")), kIoFileNotFound) << how;
    EXPECT_EQ(name(At("OUT/second.tmp"), At("nodir/9.msg")), kIoPathNotFound) << how;
  }
}

}  // namespace
}  // namespace platform
