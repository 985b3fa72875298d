// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/template.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace forward {
namespace {

TEST(TemplateTextTest, LinesEndWithCrAndTheTextIsCp437) {
  const std::pair<std::string, std::string> cases[] = {
      {"One\r\nTwo\r\n", "One\rTwo\r"},
      {"One\nTwo\n", "One\rTwo\r"},
      {"One\rTwo", "One\rTwo"},
      {"Mixed\r\n\n\r\r\n", "Mixed\r\r\r\r"},
      {"A lone LF\r", "A lone LF\r"},
      // UTF-8: characters CP437 has become its bytes, the others '?'.
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x94\x80\n",
       "Gr\x81\xE1"
       "e \xC4\r"},
      {"\xE2\x82\xAC 5, \xD0\x96\n", "? 5, ?\r"},
      // Not UTF-8: written in CP437 already, its bytes stay.
      {"Gr\x81\xE1"
       "e\r\n",
       "Gr\x81\xE1"
       "e\r"},
      {std::string("Cut\0here", 8), "Cut"},
      {"", ""},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(TemplateText(bytes), text) << bytes;
  }
}

}  // namespace
}  // namespace forward
