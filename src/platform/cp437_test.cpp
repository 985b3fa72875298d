// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Cp437, EveryByteRoundTripsThroughUtf8) {
  for (int byte = 0; byte < 256; ++byte) {
    // Built with an explicit length, so that byte 0 counts as a character of the text.
    const std::string one(1, static_cast<char>(byte));
    const std::optional<std::string> back = Utf8ToCp437(Cp437ToUtf8(one));
    // Stops the test here on failure, because the next line dereferences the result.
    ASSERT_TRUE(back.has_value()) << byte;
    EXPECT_EQ(*back, one) << byte;
  }
}

TEST(Cp437, KnownCharacters) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {'A', "A"},       {0x80, "\u00C7"}, {0x8E, "\u00C4"}, {0x9B, "\u00A2"}, {0xB0, "\u2591"},
      {0xC9, "\u2554"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xE3, "\u03C0"}, {0xF8, "\u00B0"},
      {0xF9, "\u2219"}, {0xFA, "\u00B7"}, {0xFB, "\u221A"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8) << int{c.byte};
  }
  EXPECT_EQ(Cp437ToUtf8("Dorvane 1.02ba/2 \xF9 NodeDiff Processor \xF9 "),
            "Dorvane 1.02ba/2 \u2219 NodeDiff Processor \u2219 ");
}

TEST(Cp437, RefusesCharactersWithoutACp437FormAndMalformedUtf8) {
  // The last two fail at the lead byte: 0xF8 fits none of the accepted lead patterns, and 0x80 is
  // a continuation byte with nothing before it.
  const char* refused[] = {
      "\u20AC",            // the euro sign
      "caf\u00E9 \u263A",  // U+263A is the picture of byte 1, not a character of the code page
      "\xC3",              // truncated
      "\xC0\xAF",          // overlong '/'
      "\xED\xA0\x80",      // a surrogate
      "\xF8\x88\x80\x80\x80",
      "\x80",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(Utf8ToCp437(text).has_value()) << text;
  }
  // The expected literal is split because a hex escape takes in the hex digits that follow it, and
  // 'a' is one.
  EXPECT_EQ(Utf8ToCp437("\u00C7a va \u2219 \u00B7"),
            "\x80"
            "a va \xF9 \xFA");
}

TEST(Cp437, ControlBytesShowAsPictures) {
  EXPECT_EQ(Cp437ToUtf8Picture(0x1B), "\u2190");
  EXPECT_EQ(Cp437ToUtf8Picture(0x01), "\u263A");
  EXPECT_EQ(Cp437ToUtf8Picture(0x7F), "\u2302");
  EXPECT_EQ(Cp437ToUtf8Picture(0x00), " ");
  EXPECT_EQ(Cp437ToUtf8Picture('x'), "x");
  EXPECT_EQ(Cp437ToUtf8Picture(0xF9), "\u2219");
}

// On a console that is not UTF-8 every byte shows as one printable ASCII character; the box
// characters (U+2500 to U+257F in the UTF-8 table) as a line or a corner.
TEST(Cp437, AsciiPicturesArePrintableAndFollowTheCharacters) {
  for (int byte = 0; byte < 256; ++byte) {
    const char picture = Cp437AsciiPicture(static_cast<unsigned char>(byte));
    EXPECT_TRUE(picture >= 0x20 && picture < 0x7F) << byte;
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(picture, static_cast<char>(byte));
    }
    const std::string utf8 = Cp437ToUtf8(std::string(1, static_cast<char>(byte)));
    // U+2500 to U+257F: "\xE2\x94" and "\xE2\x95" lead their UTF-8 forms.
    if (utf8.size() == 3 && (utf8.starts_with("\xE2\x94") || utf8.starts_with("\xE2\x95"))) {
      EXPECT_NE(std::string_view("-|+").find(picture), std::string_view::npos) << byte;
    }
  }
  const struct {
    unsigned char byte;
    char picture;
  } cases[] = {
      {0xF9, '.'}, {0xFA, '.'}, {0xC4, '-'}, {0xCD, '-'}, {0xB3, '|'}, {0xBA, '|'}, {0xC9, '+'},
      {0xDA, '+'}, {0xB1, '#'}, {0xDB, '#'}, {0x81, 'u'}, {0x8E, 'A'}, {0x99, 'O'}, {0xA4, 'n'},
      {0xE1, 's'}, {0xFF, ' '}, {0x00, ' '}, {0x1B, '?'}, {0x7F, '?'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437AsciiPicture(c.byte), c.picture) << int{c.byte};
  }
}

// What the system hands the program: each character without a CP437 form, and each byte of
// malformed UTF-8, becomes '?'.
TEST(Cp437, SystemTextWithoutACp437FormReadsAsQuestionMarks) {
  EXPECT_EQ(Utf8ToCp437Replacing("/home/caf\u00E9/\u2554in"), "/home/caf\x82/\xC9in");
  // Four well-formed characters of two bytes each give four marks, not eight.
  EXPECT_EQ(Utf8ToCp437Replacing("/home/\u0438\u0432\u0430\u043D/x"),
            std::string("/home/") + std::string(4, '?') + "/x");
  // C3 calls for a continuation byte and meets 'b', which must survive.
  EXPECT_EQ(Utf8ToCp437Replacing("a\xC3"
                                 "b\x80"),
            "a?b?");
  EXPECT_EQ(Utf8ToCp437Replacing(""), "");
}

}  // namespace
}  // namespace platform
