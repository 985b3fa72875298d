// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/identity.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include <unistd.h>

#include "support/process.h"

namespace platform {
namespace {

// Checks how the owner text of a flag is parsed and when its owner counts as gone. The parser runs
// over a table of texts and then over the text this process writes for itself. The owner check
// runs over ids of ended and running processes, on this host and on another.
struct OwnerTextCase {
  const char* text;
  bool valid;
  int processId;
  const char* host;
};

TEST(ParseOwnerTest, TakesOnlyTheTextThisProgramWrites) {
  // "0" and "-4711" convert as numbers and are refused by the range check, while "47x1" stops the
  // conversion at the x, before the blank.
  const std::array<OwnerTextCase, 11> cases{{
      {"4711 node.example\n", true, 4711, "node.example"},
      {"4711 node", true, 4711, "node"},
      {"", false, 0, ""},
      {"4711", false, 0, ""},
      {"4711 ", false, 0, ""},
      {" node", false, 0, ""},
      {"0 node", false, 0, ""},
      {"-4711 node", false, 0, ""},
      {"47x1 node", false, 0, ""},
      {"4711 two words", false, 0, ""},
      {"4711 node\r\n", false, 0, ""},
  }};
  for (const OwnerTextCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<FlagOwner> owner = ParseOwner(c.text);
    // Ends the test on a mismatch, since the lines below dereference the optional.
    ASSERT_EQ(owner.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(owner->processId, c.processId);
      EXPECT_EQ(owner->host, c.host);
    }
  }
  // The round trip needs a host name that is not empty and holds no blank, as ParseOwner turns
  // others away.
  const std::optional<FlagOwner> own = ParseOwner(OwnerText());
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->processId, ProcessId());
  EXPECT_EQ(own->host, HostName());
}

TEST(OwnerIsGoneTest, OnlyAProcessOfThisHostThatNoLongerRuns) {
  const std::string host = HostName();
  // The parent's id differs from this process's, so only the check for existence can answer there.
  // In the last row the "x" before the host name decides alone, whatever the process id.
  const struct {
    const char* what;
    FlagOwner owner;
    bool gone;
  } cases[] = {
      {"ended on this host", {support::EndedProcessId(), host}, true},
      {"this very process id, left by an earlier run", {ProcessId(), host}, true},
      {"runs on this host", {static_cast<int>(getppid()), host}, false},
      {"of another host", {support::EndedProcessId(), "x" + host}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OwnerIsGone(c.owner), c.gone);
  }
}

}  // namespace
}  // namespace platform
