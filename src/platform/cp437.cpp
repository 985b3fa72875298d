// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cp437.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

namespace {

// The Unicode characters of code page 437's bytes 128 to 255.
constexpr std::array<char16_t, 128> kHighHalf = {{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
}};

// The CP437 symbols of the control bytes 0 to 31, which the console shows in their place (0
// shows as a blank).
constexpr std::array<char16_t, 32> kControlPictures = {{
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
}};

// The ASCII stand-ins of bytes 128 to 255, sixteen a row; each '?' is written "\?", since
// two of them before some characters would read as a trigraph.
constexpr std::string_view kAsciiHighHalf =
    "CueaaaaceeeiiiAA"               // 128: Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "E\?\?ooouuyOUc\?YPf"            // 144: É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "aiounNao\?--\?\?!<>"            // 160: á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "###|++++++|+++++"               // 176: shades, then single and double box lines
    "++++-++++++++-++"               // 192: 196 and 205 are the horizontal lines
    "+++++++++++#####"               // 208: the last corners, then blocks
    "as\?\?\?\?u\?\?\?\?\?\?\?\?\?"  // 224: α ß, Greek letters, µ, mathematics
    "=\?><\?\?\?~\?..\?n2# ";  // 240: ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ and the no-break space
static_assert(kAsciiHighHalf.size() == 128);

// The picture of byte 127.
constexpr char16_t kHouse = 0x2302;

// The Unicode character of a CP437 byte: bytes below 128 are ASCII.
char32_t UnicodeOf(unsigned char byte) {
  // The table starts at byte 128, so 0xF9 reads entry 0x79, which is U+2219.
  return byte < 0x80 ? byte : kHighHalf[byte - 0x80];
}

// The CP437 byte of a Unicode character; nullopt when it has none.
std::optional<char> Cp437Of(char32_t c) {
  if (c < 0x80) {
    return static_cast<char>(c);
  }
  // The index found is the byte less 0x80: U+00E9 stands at index 2 and gives 0x82.
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] == c) {
      return static_cast<char>(0x80 + i);
    }
  }
  return std::nullopt;
}

// Writes one to three bytes, enough for the 16-bit tables above; a character beyond U+FFFF must
// not be passed. U+2219 becomes E2 88 99.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 character at `at`, advancing it; nullopt for malformed input (a bad lead
// or continuation byte, a truncated, overlong or surrogate form, or beyond U+10FFFF).
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& at) {
  // The caller must ensure that `at` is inside the text. The lead byte is consumed even when
  // decoding fails, so a caller's loop moves on. Without the cast, a byte from 0x80 up would be
  // negative where char is signed and pass for ASCII.
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) {
    return lead;
  }
  int extra;
  char32_t c;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  for (int i = 0; i < extra; ++i) {
    if (at >= text.size()) {
      return std::nullopt;
    }
    // The byte is consumed before it is checked, so after a failure `at` can be past a byte that
    // begins a good character.
    const auto next = static_cast<unsigned char>(text[at++]);
    if ((next & 0xC0) != 0x80) {
      return std::nullopt;
    }
    c = (c << 6) | (next & 0x3F);
  }
  // Indexed by the number of continuation bytes: the smallest value that needs that length. C0 AF
  // decodes to 0x2F, below the 0x80 of one continuation byte, and is refused.
  static constexpr char32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return std::nullopt;
  }
  return c;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char byte : cp437) {
    AppendUtf8(out, UnicodeOf(static_cast<unsigned char>(byte)));
  }
  return out;
}

std::string Cp437ToUtf8Picture(unsigned char byte) {
  std::string out;
  if (byte < kControlPictures.size()) {
    // Entry 0 is a placeholder; appending it would put a NUL byte in the text.
    AppendUtf8(out, byte == 0 ? U' ' : kControlPictures[byte]);
  } else if (byte == 0x7F) {
    AppendUtf8(out, kHouse);
  } else {
    AppendUtf8(out, UnicodeOf(byte));
  }
  return out;
}

char Cp437AsciiPicture(unsigned char byte) {
  if (byte == 0) {
    return ' ';
  }
  if (byte < 0x20 || byte == 0x7F) {
    return '?';
  }
  return byte < 0x80 ? static_cast<char>(byte) : kAsciiHighHalf[byte - 0x80];
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::optional<char32_t> c = DecodeUtf8(utf8, at);
    // Malformed input and a character outside the code page both leave this empty, and either
    // drops what was converted so far.
    const std::optional<char> byte = c ? Cp437Of(*c) : std::nullopt;
    if (!byte) {
      return std::nullopt;
    }
    out += *byte;
  }
  return out;
}

bool IsUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (!DecodeUtf8(text, at)) {
      return false;
    }
  }
  return true;
}

std::string Utf8ToCp437Replacing(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::size_t from = at;
    const std::optional<char32_t> c = DecodeUtf8(utf8, at);
    if (!c) {
      // In C3 'b' the decoder has already passed the 'b'; going back to just after C3 lets it be
      // read as itself, giving "?b".
      at = from + 1;  // a malformed byte stands alone
    }
    out += (c ? Cp437Of(*c) : std::nullopt).value_or('?');
  }
  return out;
}

}  // namespace platform
