// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/entry.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "text/words.h"

namespace nodelist {
namespace {

constexpr std::size_t kKeywordCount = 8;
// The keywords of an entry line, kNone's empty one aside.
constexpr std::array<std::pair<std::string_view, Keyword>, kKeywordCount> kKeywords = {{
    {"Zone", Keyword::kZone},
    {"Region", Keyword::kRegion},
    {"Host", Keyword::kHost},
    {"Hub", Keyword::kHub},
    {"Pvt", Keyword::kPvt},
    {"Hold", Keyword::kHold},
    {"Down", Keyword::kDown},
    {"Point", Keyword::kPoint},
}};
constexpr std::string_view kBoss = "Boss";

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] | 0x20) != (b[i] | 0x20)) {
      return false;
    }
  }
  return true;
}

// True when `line` begins with the word `name`, in any case, ended by a comma or the line's end.
bool BeginsWithWord(std::string_view line, std::string_view name) {
  return line.size() >= name.size() && SameWord(line.substr(0, name.size()), name) &&
         (line.size() == name.size() || line[name.size()] == ',');
}

// The text up to the next comma, and `rest` moved past that comma; false when there is none.
bool TakeField(std::string_view& rest, std::string_view& field) {
  const std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) {
    return false;
  }
  field = rest.substr(0, comma);
  rest.remove_prefix(comma + 1);
  return true;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(' ') == std::string_view::npos;
}

ParsedLine OfKind(LineKind kind) {
  ParsedLine parsed;
  parsed.kind = kind;
  return parsed;
}

ParsedLine Bad(Keyword keyword, bool boss = false) {
  ParsedLine parsed;
  parsed.kind = LineKind::kBad;
  parsed.keyword = keyword;
  parsed.boss = boss;
  return parsed;
}

ParsedLine BossLine(std::string_view rest) {
  const std::optional<Address> boss = ParseAddress(rest);
  if (!boss || boss->point != 0) {
    return Bad(Keyword::kNone, true);
  }
  ParsedLine parsed;
  parsed.kind = LineKind::kBoss;
  parsed.bossAddress = *boss;
  return parsed;
}

}  // namespace

std::optional<std::uint16_t> ParseNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (const char c : digits) {
    if (!text::IsDigit(c)) {
      return std::nullopt;
    }
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<LeadingKeyword> LeadingKeywordOf(std::string_view line) {
  if (line.empty() || line.front() == ',') {
    return LeadingKeyword{Keyword::kNone, false};
  }
  // Each line is read, so the keywords are told apart without looking for the comma first.
  for (const auto& [name, keyword] : kKeywords) {
    if ((line.front() | 0x20) == (name.front() | 0x20) && BeginsWithWord(line, name)) {
      return LeadingKeyword{keyword, false};
    }
  }
  if (BeginsWithWord(line, kBoss)) {
    return LeadingKeyword{Keyword::kNone, true};
  }
  return std::nullopt;
}

std::string FormatAddress(const Address& address) {
  std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                     std::to_string(address.node);
  if (address.point != 0) {
    text += "." + std::to_string(address.point);
  }
  return text;
}

std::optional<Address> ParseAddress(std::string_view text) {
  const std::size_t colon = text.find(':');
  const std::size_t slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return std::nullopt;
  }
  const std::size_t dot = text.find('.', slash);
  const std::optional<std::uint16_t> zone = ParseNumber(text.substr(0, colon));
  const std::optional<std::uint16_t> net = ParseNumber(text.substr(colon + 1, slash - colon - 1));
  const std::optional<std::uint16_t> node = ParseNumber(text.substr(slash + 1, dot - slash - 1));
  const std::optional<std::uint16_t> point = dot == std::string_view::npos
                                                 ? std::optional<std::uint16_t>(0)
                                                 : ParseNumber(text.substr(dot + 1));
  if (!zone || !net || !node || !point) {
    return std::nullopt;
  }
  return Address{*zone, *net, *node, *point};
}

std::string_view KeywordName(Keyword keyword) {
  for (const auto& [name, value] : kKeywords) {
    if (value == keyword) {
      return name;
    }
  }
  return {};
}

namespace {

// The commas after the keyword and the six fields to the speed: at most seven.
using Commas = std::array<std::size_t, 7>;

// Finds the first commas of `line`, 16 bytes at a time where the CPU has SSE2 (every x86-64):
// every line of a list may be read here, and a search per field costs a call each. Answers how
// many were found.
std::size_t FindCommas(std::string_view line, Commas& commas) {
  std::size_t found = 0;
  std::size_t at = 0;
#if defined(__x86_64__)
  const __m128i comma = _mm_set1_epi8(',');
  for (; at < line.size(); at += 16) {
    alignas(16) char tail[16] = {};
    const char* bytes = line.data() + at;
    if (line.size() - at < 16) {
      // The line may end the memory it lies in: its last bytes are read from a copy.
      std::memcpy(tail, bytes, line.size() - at);
      bytes = tail;
    }
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), comma)));
    while (mask != 0) {
      commas[found++] = at + static_cast<std::size_t>(__builtin_ctz(mask));
      if (found == commas.size()) {
        return found;
      }
      mask &= mask - 1;
    }
  }
#else
  for (; at < line.size(); ++at) {
    if (line[at] == ',') {
      commas[found++] = at;
      if (found == commas.size()) {
        return found;
      }
    }
  }
#endif
  return found;
}

}  // namespace

ParsedLine ParseLine(std::string_view line) {
  if (!line.empty() && line.front() == ';') {
    return OfKind(LineKind::kComment);
  }
  if (IsBlank(line)) {
    return OfKind(LineKind::kBlank);
  }
  const std::optional<LeadingKeyword> leading = LeadingKeywordOf(line);
  if (!leading) {
    return Bad(Keyword::kNone);
  }
  Commas commas{};
  const std::size_t found = FindCommas(line, commas);
  if (found == 0) {
    return Bad(leading->keyword, leading->boss);
  }
  if (leading->boss) {
    return BossLine(line.substr(commas[0] + 1));
  }
  const Keyword keyword = leading->keyword;
  // Five fields and their commas, then the speed: the last field of an entry without flags.
  if (found < 6) {
    return Bad(keyword);
  }
  const auto between = [&](std::size_t k) {
    return line.substr(commas[k] + 1, commas[k + 1] - commas[k] - 1);
  };
  EntryFields fields;
  fields.keyword = line.substr(0, commas[0]);
  fields.number = between(0);
  fields.name = between(1);
  fields.location = between(2);
  fields.sysop = between(3);
  fields.phone = between(4);
  if (found == commas.size()) {
    fields.speed = between(5);
    fields.flags = line.substr(commas[6] + 1);
  } else {
    fields.speed = line.substr(commas[5] + 1);
  }
  const std::optional<std::uint16_t> number = ParseNumber(fields.number);
  if (!number) {
    return Bad(keyword);
  }
  ParsedLine parsed;
  parsed.kind = LineKind::kEntry;
  parsed.keyword = keyword;
  parsed.number = *number;
  parsed.fields = fields;
  return parsed;
}

std::vector<std::pair<std::string_view, std::string_view>> SplitFlags(std::string_view flags) {
  std::vector<std::pair<std::string_view, std::string_view>> split;
  while (!flags.empty()) {
    std::string_view flag;
    if (!TakeField(flags, flag)) {
      flag = flags;
      flags = {};
    }
    if (flag.empty()) {
      continue;
    }
    const std::size_t colon = flag.find(':');
    if (colon == std::string_view::npos) {
      split.emplace_back(flag, std::string_view());
    } else {
      split.emplace_back(flag.substr(0, colon), flag.substr(colon + 1));
    }
  }
  return split;
}

}  // namespace nodelist
