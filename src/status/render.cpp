// SPDX-License-Identifier: GPL-2.0-or-later
#include "status/render.h"

#include <string_view>

#include "report/version.h"
#include "text/literal.h"

namespace status {
namespace {

using choose::WaitingState;

// Turns a finished StatusReport into the text for the sysop or the JSON for a script; it reads no
// files and decides nothing about staleness or the exit code. StatusText goes through the sections
// with AppendSectionText, which stops early once a section has nothing more to tell, then adds the
// pending work and the last run. StatusJson builds the same data from nested Object and Array
// strings and keeps every key, with null or an empty array for what is absent. Nesting is carried
// by the indent each helper is given.
std::string Days(std::int64_t days) {
  return std::to_string(days) + (days == 1 || days == -1 ? " day" : " days");
}

// The stale flag comes ready in `current`; the limit is only quoted. An age of 1 with a limit of
// 14 gives "1 day old: current, within 14 days". A limit of 0 is answered first, whatever the flag
// says.
std::string AgeText(const CurrentList& current, std::uint16_t staleAfterDays) {
  std::string text = current.date + ", " + Days(current.ageDays) + " old";
  if (staleAfterDays == 0) {
    return text + " (StaleAfterDays is 0: never called stale)";
  }
  return text + (current.stale ? ": stale, older than " : ": current, within ") +
         Days(staleAfterDays);
}

// An empty `after` has its own wording for imported and packed files, but kAppliesAfter prints it
// unchecked, so that state needs a name there. The two refused states need a reason in the same
// way.
std::string WaitingText(const choose::WaitingFile& file) {
  switch (file.state) {
    case WaitingState::kAppliesNext:
      return "applies next";
    case WaitingState::kAppliesAfter:
      return "applies after " + file.after;
    case WaitingState::kImported:
      return file.after.empty() ? "imported as the current list when no NodeDiff applies"
                                : "imported as the current list after " + file.after;
    case WaitingState::kPacked:
      return "packed: what it holds is not known until it is unpacked" +
             (file.after.empty() ? std::string() : " (its day follows " + file.after + ")");
    case WaitingState::kOld:
      return "not applied: " + file.reason;
    case WaitingState::kCannotApply:
      return "cannot apply: " + file.reason;
  }
  // Reached only by a value outside the enumeration. Without a default case the compiler can warn
  // when a new state has no text.
  return "";
}

void AppendSectionText(std::string& out, const SectionStatus& section,
                       std::uint16_t staleAfterDays) {
  out += "Section " + std::to_string(section.number) + ": " + section.nodeList + ", NodeDiffs " +
         section.nodeDiff + "\n";
  // The order of these checks matters: a failure hides everything else about the section, and
  // without a current list there is nothing to describe below.
  if (!section.failure.empty()) {
    const std::string_view lead = "   A run stops here: ";
    out += std::string(lead) + section.failure + "\n";
    for (const std::string& detail : section.failureDetails) {
      // Blanks as wide as the lead, 21 of them, put the details exactly under the failure's text.
      out += std::string(lead.size(), ' ') + detail + "\n";
    }
    return;
  }
  if (section.current.name.empty()) {
    out += "   Not readable here: " + section.unreadable + "\n";
    return;
  }
  const CurrentList& current = section.current;
  out += "   Current NodeList:  " + current.name + "\n";
  out += "   Header date:       " + AgeText(current, staleAfterDays) + "\n";
  // The first operand must be a std::string: a literal and the pointer chosen by the condition
  // cannot be added.
  out += std::string("   Trimmed:           ") + (current.trimmed ? "yes" : "no") + "\n";
  out += "   CRC announced:     " + (current.crc ? std::to_string(*current.crc) : "none") + "\n";
  // With neither a problem nor a destination the heading is left out altogether.
  if (!section.destinationsProblem.empty()) {
    out += "   Forward destinations: not looked up: " + section.destinationsProblem + "\n";
  } else if (!section.destinations.empty()) {
    out += "   Forward destinations:\n";
    for (const forward::DestinationStatus& destination : section.destinations) {
      out += "      " + forward::DestinationText(destination, current.name) + "\n";
    }
  }
  // Here the current list is known, so `unreadable` speaks of the waiting files alone; above, with
  // no list name, the same field explains the missing list. Testing it before the empty list keeps
  // "none" from being claimed when nobody could look.
  if (!section.unreadable.empty()) {
    out += "   Waiting NodeDiffs: not readable here: " + section.unreadable + "\n";
    return;
  }
  if (section.waiting.empty()) {
    out += "   Waiting NodeDiffs: none\n";
    return;
  }
  out += "   Waiting NodeDiffs:\n";
  for (const choose::WaitingFile& file : section.waiting) {
    out += "      " + file.name + "  " + WaitingText(file) + "\n";
  }
}

std::string LastRunText(const StatusReport& report) {
  if (report.logName.empty()) {
    return "not known: LogEnabled is off";
  }
  // Has to come before the test for a run: ReadLastRun returns nothing after a failed read too,
  // and "none in" the log would then be wrong.
  if (!report.logProblem.empty()) {
    return "cannot read the log: " + report.logProblem;
  }
  if (!report.lastRun) {
    return "none in " + report.logName;
  }
  const LastRun& last = *report.lastRun;
  // An empty time is the sign that no line followed the header; mark and text then hold only their
  // defaults.
  if (last.time.empty()) {
    return last.started + ", no line after its run header";
  }
  return last.started + " " + last.time + "  " + std::string(1, last.mark) + " " + last.text;
}

// JSON strings: bytes from 128 stay CP437, which the console writes as UTF-8.
std::string JsonString(std::string_view text) {
  return text::StringLiteral(text);
}

// For fields where empty means absent. Fields that may be empty in their own right go through
// JsonString instead.
std::string JsonStringOrNull(std::string_view text) {
  return text.empty() ? "null" : JsonString(text);
}

std::string Bool(bool value) {
  return value ? "true" : "false";
}

// Members of an object, one a line at `indent`.
struct Object {
  // The column of the closing brace; members stand two blanks further in.
  std::string indent;
  // The members so far, already joined; while it is empty, Add puts no comma in front.
  std::string body;

  // The value goes in as it is, so it must already be JSON: text has to pass through JsonString
  // first. Keys are not checked for duplicates.
  void Add(std::string_view key, const std::string& value) {
    body += (body.empty() ? "" : ",\n") + indent + "  " + JsonString(key) + ": " + value;
  }
  // The opening brace gets no indent because it follows a key or the indent Array has written.
  std::string Close() const { return "{\n" + body + "\n" + indent + "}"; }
};

// `each` must return finished JSON for one item. `indent` is the column of the closing bracket and
// items stand two further in, so an object made by `each` needs indent plus two for its own brace
// to line up.
template <typename Items, typename Each>
std::string Array(const Items& items, const std::string& indent, Each each) {
  if (items.empty()) {
    return "[]";
  }
  std::string out = "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += indent + "  " + each(items[i]) + (i + 1 < items.size() ? ",\n" : "\n");
  }
  return out + indent + "]";
}

std::string CurrentJson(const CurrentList& current, const std::string& indent) {
  Object object{indent, ""};
  object.Add("name", JsonString(current.name));
  object.Add("date", JsonString(current.date));
  object.Add("ageDays", std::to_string(current.ageDays));
  object.Add("stale", Bool(current.stale));
  object.Add("trimmed", Bool(current.trimmed));
  object.Add("crc", current.crc ? std::to_string(*current.crc) : "null");
  return object.Close();
}

std::string WaitingJson(const choose::WaitingFile& file, const std::string& indent) {
  Object object{indent, ""};
  object.Add("name", JsonString(file.name));
  // The name comes from WaitingStateName, so rewording WaitingText does not change what scripts
  // compare.
  object.Add("state", JsonString(choose::WaitingStateName(file.state)));
  object.Add("after", JsonStringOrNull(file.after));
  object.Add("reason", JsonStringOrNull(file.reason));
  return object.Close();
}

// A destination's listing as a JSON name.
std::string_view ListingJson(forward::Listing listing) {
  switch (listing) {
    case forward::Listing::kListed:
      return "listed";
    case forward::Listing::kDown:
      return "down";
    case forward::Listing::kHold:
      return "hold";
    case forward::Listing::kNotListed:
      return "notListed";
  }
  return "";
}

std::string DestinationJson(const forward::DestinationStatus& destination,
                            const std::string& indent) {
  Object object{indent, ""};
  object.Add("entry", std::to_string(destination.entry));
  object.Add("configured", JsonString(destination.configured));
  object.Add("address", JsonString(forward::FormatAddress(destination.address)));
  object.Add("listing", JsonString(ListingJson(destination.listing)));
  object.Add("boss",
             destination.boss ? JsonString(forward::FormatAddress(*destination.boss)) : "null");
  return object.Close();
}

// Unlike the text form this has no early return: a failed section still carries all its keys.
std::string SectionJson(const SectionStatus& section, const std::string& indent) {
  Object object{indent, ""};
  // Values that open their own bracket close at the column of this object's keys. For a section at
  // 4 that is 6, and the objects within its arrays stand at 8.
  const std::string inner = indent + "  ";
  object.Add("number", std::to_string(section.number));
  object.Add("nodeList", JsonString(section.nodeList));
  object.Add("nodeDiff", JsonString(section.nodeDiff));
  object.Add("failure", JsonStringOrNull(section.failure));
  object.Add("failureDetails", Array(section.failureDetails, inner,
                                     [](const std::string& detail) { return JsonString(detail); }));
  object.Add("unreadable", JsonStringOrNull(section.unreadable));
  // The same test as in the text form: an empty name means the current list is not known, so its
  // other fields are not shown.
  object.Add("current",
             section.current.name.empty() ? "null" : CurrentJson(section.current, inner));
  object.Add("nodeDiffs", Array(section.waiting, inner, [&](const choose::WaitingFile& file) {
               return WaitingJson(file, inner + "  ");
             }));
  object.Add("destinations",
             Array(section.destinations, inner, [&](const forward::DestinationStatus& destination) {
               return DestinationJson(destination, inner + "  ");
             }));
  object.Add("destinationsProblem", JsonStringOrNull(section.destinationsProblem));
  return object.Close();
}

std::string PendingJson(const std::optional<PendingSummary>& pending, const std::string& indent) {
  if (!pending) {
    return "null";
  }
  Object object{indent, ""};
  object.Add("file", JsonString(pending->file));
  object.Add("lines", Array(pending->lines, indent + "  ",
                            [](const std::string& line) { return JsonString(line); }));
  return object.Close();
}

std::string LastRunJson(const std::optional<LastRun>& last, const std::string& indent) {
  if (!last) {
    return "null";
  }
  Object object{indent, ""};
  object.Add("started", JsonString(last->started));
  object.Add("time", JsonStringOrNull(last->time));
  // Null is decided by the time, not by the field itself: an unset mark is a blank rather than
  // empty, and a logged line may have an empty text.
  object.Add("mark", last->time.empty() ? "null" : JsonString(std::string(1, last->mark)));
  object.Add("text", last->time.empty() ? "null" : JsonString(last->text));
  return object.Close();
}

}  // namespace

std::string StatusText(const StatusReport& report) {
  std::string out =
      "Dorvane " + std::string(report::ProgramVersion()) + " status on " + report.today + "\n";
  for (const SectionStatus& section : report.sections) {
    AppendSectionText(out, section, report.staleAfterDays);
  }
  if (report.sections.empty()) {
    out += "No section is configured.\n";
  }
  out += "Pending work of an interrupted run: ";
  if (!report.pending) {
    out += "none\n";
  } else {
    out += report.pending->file + "\n";
    for (const std::string& line : report.pending->lines) {
      out += "   " + line + "\n";
    }
  }
  out += "Last run: " + LastRunText(report) + "\n";
  // The verdict follows the exit code alone, so the text cannot disagree with what a script sees
  // in "exitCode".
  out += report.exitCode == report::kExitOk ? "Nothing needs attention.\n" : "Needs attention.\n";
  return out;
}

std::string StatusJson(const StatusReport& report) {
  Object object{"", ""};
  object.Add("version", JsonString(report::ProgramVersion()));
  object.Add("today", JsonString(report.today));
  object.Add("staleAfterDays", std::to_string(report.staleAfterDays));
  object.Add("exitCode", std::to_string(report.exitCode));
  // The array closes at 2, so its sections are given 4; the two numbers have to change together.
  object.Add("sections", Array(report.sections, "  ", [](const SectionStatus& section) {
               return SectionJson(section, "    ");
             }));
  object.Add("pending", PendingJson(report.pending, "  "));
  // Null here means that logging is off; a log that could not be read keeps its path and fills
  // "logProblem".
  object.Add("log", JsonStringOrNull(report.logName));
  object.Add("lastRun", LastRunJson(report.lastRun, "  "));
  object.Add("logProblem", JsonStringOrNull(report.logProblem));
  return object.Close() + "\n";
}

}  // namespace status
