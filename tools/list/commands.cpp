// SPDX-License-Identifier: GPL-2.0-or-later
#include "list/commands.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <set>

#include "config/load.h"
#include "locate/survey.h"
#include "nodelist/changes.h"
#include "nodelist/compare.h"
#include "nodelist/listfile.h"
#include "nodelist/lookup.h"
#include "nodelist/reader.h"
#include "platform/cp437.h"
#include "platform/iocodes.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "report/checkio.h"
#include "report/stop.h"
#include "text/literal.h"

namespace listtool {
namespace {

// Turns the arguments of dorvane-list into a CommandLine and carries out its three list commands.
// ParseCommandLine checks the number of words, and the commands rely on that when they index the
// lists. Each command writes results to one stream and complaints to another, and returns the exit
// code. Names and fields of a list are handled as CP437 and become UTF-8 only on output, through
// Shown for people and through EntryJson for programs.
constexpr const char* kUsage =
    "usage: dorvane-list lookup [-c FILE] ADDRESS        the entry listed at ADDRESS and its\n"
    "                                                    zone, region, net host and hub, from\n"
    "                                                    the current list of each configured\n"
    "                                                    section\n"
    "       dorvane-list lookup --list LIST ADDRESS      the same from LIST\n"
    "       dorvane-list changes OLD NEW                 what changed from list OLD to NEW\n"
    "       dorvane-list json LIST                       each entry of LIST as a JSON object,\n"
    "                                                    one a line\n"
    "       dorvane-list --version                       print the version\n"
    "       dorvane-list -h | --help                     print this text\n"
    "ADDRESS is zone:net/node or zone:net/node.point. See dorvane-list(1).\n";

// The action keeps its default, kUsageError, so setting the text is enough to mark the command
// line as wrong.
CommandLine UsageError(std::string error) {
  CommandLine commandLine;
  commandLine.error = std::move(error);
  return commandLine;
}

// Options and the address may come in any order. Each --list adds a file, while a repeated -c
// replaces the one before. Scanning starts at 1 because word 0 is the command itself.
CommandLine ParseLookup(const std::vector<std::string>& arguments) {
  CommandLine commandLine;
  commandLine.action = CommandLine::Action::kLookup;
  std::optional<std::string> address;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word == "-c" || word == "--config" || word == "--list") {
      // Tested before the index moves on, so that arguments[++i] stays in range. The word that
      // follows is taken as the file name even if it starts with a dash.
      if (i + 1 == arguments.size()) {
        return UsageError("option " + word + " needs a file name");
      }
      if (word == "--list") {
        commandLine.lists.push_back(arguments[++i]);
      } else {
        commandLine.configFile = arguments[++i];
      }
    } else if (word.size() > 1 && word.front() == '-') {
      // A lone "-" has size 1 and does not come here; it is taken as the address word.
      return UsageError("unknown option " + word);
    } else if (address) {
      return UsageError("lookup takes one address");
    } else {
      address = word;
    }
  }
  if (!address) {
    return UsageError("lookup needs an address");
  }
  const std::optional<nodelist::Address> parsed = nodelist::ParseAddress(*address);
  if (!parsed) {
    return UsageError(*address + " is not an address (zone:net/node or zone:net/node.point)");
  }
  // Whether -c was given is judged by its text, so an empty file name counts as no -c at all.
  if (!commandLine.lists.empty() && !commandLine.configFile.empty()) {
    return UsageError("lookup takes either --list or a configuration");
  }
  commandLine.address = *parsed;
  return commandLine;
}

// Text for standard output: UTF-8, and a control character of a list shown as its CP437
// picture, so that no byte of a list reaches a terminal as a command.
std::string Shown(std::string_view cp437) {
  std::string utf8;
  for (const char byte : cp437) {
    // Where plain char is signed, byte 0x81 would be -127; the cast makes it 129.
    const auto code = static_cast<unsigned char>(byte);
    utf8 += code >= 0x20 && code < 0x80 ? std::string(1, byte) : platform::Cp437ToUtf8Picture(code);
  }
  return utf8;
}

// "dorvane-list: NAME: File not found." and the system's own word on it.
void ReportUnreadable(std::ostream& err, const std::string& name, int code) {
  err << "dorvane-list: " << Shown(name) << ": " << Shown(report::IoMessage(code)) << "\n";
  for (const std::string& line : report::FailedFileLines(code)) {
    err << "  " << Shown(line) << "\n";
  }
}

// The list files a lookup reads: those named, or the current list of each configured section
// as a run would find it.
struct ListsToRead {
  // Kept in the order they are read: section order without repeats, or the order of the --list
  // options as given.
  std::vector<std::string> paths;
  bool incomplete = false;  // a section has no list that could be read
};

// A section without a usable list is reported and marks the result incomplete, but the other
// sections are still gone through. A report::Stop thrown on the way is not caught here;
// LookupCommand turns it into the exit code.
ListsToRead ConfiguredLists(const CommandLine& commandLine, const LookupPlaces& places,
                            std::ostream& err) {
  // A file named with -c is the only place tried; the default places are not a fallback for it.
  const std::vector<std::string> where =
      commandLine.configFile.empty()
          ? config::DefaultPlaces(places.programDirectory, places.configVariable)
          : std::vector<std::string>{commandLine.configFile};
  report::Log log;
  const config::ConfigRecord cfg = config::LoadConfiguration(log, where);
  ListsToRead lists;
  std::set<std::string> seen;
  // Sections are numbered from 1 in messages but stored from 0: section 1 is SectionNodeList[0].
  for (unsigned section = 1; section <= cfg.SectionCount; ++section) {
    const std::string& listName = cfg.SectionNodeList[section - 1];
    const locate::ListSurvey survey = locate::SurveyCurrentNodeList(cfg, listName);
    // An empty text means that the list was found. A failure takes precedence over an unreadable
    // file when both are set.
    const std::string why = survey.failure              ? survey.failure->text
                            : survey.unreadable.empty() ? ""
                                                        : "not readable here: " + survey.unreadable;
    if (!why.empty()) {
      err << "dorvane-list: section " << section << " (" << Shown(listName) << "): " << Shown(why)
          << "\n";
      // The lines a run gives after its stop, as after a list that cannot be read.
      if (survey.failure) {
        for (const std::string& detail : survey.failure->details) {
          err << "  " << Shown(detail) << "\n";
        }
      }
      lists.incomplete = true;
      continue;
    }
    // No separator is put between the two, so NodeListPath has to bring its own.
    const std::string path = cfg.NodeListPath + survey.name;
    // Sections may lead to the same file, which would then print its entries twice. The set only
    // detects repeats; the vector keeps the order.
    if (seen.insert(path).second) {
      lists.paths.push_back(path);
    }
  }
  return lists;
}

// "  zone      2:2/0 Europe, Ward_Dossche".
void ShowContext(std::ostream& out, std::string_view label,
                 const std::optional<nodelist::ListedEntry>& context,
                 const nodelist::ListedEntry& entry) {
  // An entry can be its own context, as a zone's line is when the zone itself is looked up. The
  // equal line number shows this, and the row is left out.
  if (!context || context->line == entry.line) {
    return;
  }
  const nodelist::EntryFields fields = nodelist::ParseLine(context->text).fields;
  // Pads the label to 10 columns: "zone" gets 6 spaces. A label must not exceed 10 characters,
  // since the unsigned subtraction would wrap round.
  out << "  " << label << std::string(10 - label.size(), ' ') << FormatAddress(context->address)
      << " " << Shown(fields.name) << ", " << Shown(fields.sysop) << "\n";
}

void ShowFound(std::ostream& out, const std::string& listName, const nodelist::Found& found) {
  const nodelist::ListedEntry& entry = found.entry;
  const nodelist::EntryFields fields = nodelist::ParseLine(entry.text).fields;
  out << FormatAddress(entry.address) << " in " << Shown(listName) << ", line " << entry.line
      << "\n";
  // The order here is the order of the printed rows. The views point into fields, which must
  // outlive the loop.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"keyword", fields.keyword}, {"name", fields.name},   {"location", fields.location},
      {"sysop", fields.sysop},     {"phone", fields.phone}, {"speed", fields.speed},
      {"flags", fields.flags},
  };
  for (const auto& [label, value] : rows) {
    out << "  " << label << std::string(10 - label.size(), ' ')
        << (value.empty() ? "(none)" : Shown(value)) << "\n";
  }
  ShowContext(out, "zone", found.zone, entry);
  ShowContext(out, "region", found.region, entry);
  ShowContext(out, "host", found.host, entry);
  ShowContext(out, "hub", found.hub, entry);
  // Only the address is known for a boss, so there is no name or sysop to show. The spaces are
  // written out to fit the same 10 columns.
  if (found.boss) {
    out << "  boss      " << FormatAddress(*found.boss) << "\n";
  }
}

// Bad lines are only a warning: both callers go on to return kExitOk.
void WarnOfBadLines(std::ostream& err, const std::string& listName, const nodelist::BadLines& bad) {
  if (bad.count != 0) {
    err << "dorvane-list: " << Shown(nodelist::BadLinesMessage(listName, bad)) << "\n";
  }
}

// One entry as JSON: its address, keyword, fields and flags, each flag the list of the values
// it is given (an empty one for a flag without a value), and its line.
std::string EntryJson(const nodelist::Entry& entry, const nodelist::EntryFields& fields) {
  // The literal is made from the CP437 text first and converted afterwards. StringLiteral also
  // supplies the quotation marks, as none are added around its result.
  const auto quoted = [](std::string_view cp437) {
    return platform::Cp437ToUtf8(text::StringLiteral(cp437));
  };
  std::string json =
      "{\"address\": " + quoted(FormatAddress(entry.address)) +
      ", \"keyword\": " + quoted(nodelist::KeywordName(entry.keyword)) +
      ", \"name\": " + quoted(fields.name) + ", \"location\": " + quoted(fields.location) +
      ", \"sysop\": " + quoted(fields.sysop) + ", \"phone\": " + quoted(fields.phone) +
      ", \"speed\": " + quoted(fields.speed) + ", \"flags\": {";
  // Flags of the same name are merged under one key. The pairs (A, x), (B, empty), (A, y) become
  // "A": ["x", "y"], "B": [""].
  const auto flags = nodelist::SplitFlags(fields.flags);
  for (std::size_t i = 0; i < flags.size(); ++i) {
    bool first = true;
    // Looks for the same name further up; the loop ends as soon as one is found.
    for (std::size_t before = 0; before < i && first; ++before) {
      first = flags[before].first != flags[i].first;
    }
    if (!first) {
      // The values of this flag were already written at its first appearance, and a second key of
      // the same name would make the object ambiguous.
      continue;
    }
    // Index 0 is always a first appearance, so any name written later has one before it and needs
    // the comma.
    json += (i == 0 ? "" : ", ") + quoted(flags[i].first) + ": [";
    const char* separator = "";
    // Starting at i misses nothing, because no earlier flag has this name.
    for (std::size_t k = i; k < flags.size(); ++k) {
      if (flags[k].first == flags[i].first) {
        json += separator + quoted(flags[k].second);
        separator = ", ";
      }
    }
    json += "]";
  }
  return json + "}, \"line\": " + std::to_string(entry.line) + "}\n";
}

}  // namespace

// The words come without the program name, so word 0 is the command. Help and version count only
// when they stand alone; with further words they end up as an unknown command.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    return UsageError("");
  }
  const std::string& command = arguments[0];
  if (arguments.size() == 1 && (command == "-h" || command == "--help")) {
    CommandLine commandLine;
    commandLine.action = CommandLine::Action::kHelp;
    return commandLine;
  }
  if (arguments.size() == 1 && (command == "-V" || command == "--version")) {
    CommandLine commandLine;
    commandLine.action = CommandLine::Action::kVersion;
    return commandLine;
  }
  if (command == "lookup") {
    return ParseLookup(arguments);
  }
  CommandLine commandLine;
  // Filled before the count is checked. This does no harm on an error, since UsageError returns a
  // fresh CommandLine. The sizes below include the command word: 3 for changes means two lists.
  commandLine.lists.assign(arguments.begin() + 1, arguments.end());
  if (command == "changes" && arguments.size() == 3) {
    commandLine.action = CommandLine::Action::kChanges;
  } else if (command == "json" && arguments.size() == 2) {
    commandLine.action = CommandLine::Action::kJson;
  } else if (command == "changes" || command == "json") {
    return UsageError(command + (command == "changes" ? " takes two lists" : " takes one list"));
  } else {
    return UsageError("unknown command " + command);
  }
  return commandLine;
}

std::string UsageText() {
  return kUsage;
}

int LookupCommand(const CommandLine& commandLine, const LookupPlaces& places, std::ostream& out,
                  std::ostream& err) {
  ListsToRead lists;
  if (commandLine.lists.empty()) {
    try {
      lists = ConfiguredLists(commandLine, places, err);
    } catch (const report::Stop& stop) {
      // The stop's own code is passed on, so it need not be one of the kExit values.
      return stop.exitCode;
    }
  } else {
    lists.paths = commandLine.lists;
  }
  // LookUpInFile takes several addresses and answers with one group of entries for each; with one
  // asked, the answer is found[0].
  const std::vector<nodelist::Address> asked = {commandLine.address};
  std::vector<std::string> searched;
  bool listed = false;
  for (const std::string& path : lists.paths) {
    std::vector<std::vector<nodelist::Found>> found;
    if (const int code = nodelist::LookUpInFile(path, asked, found); code != platform::kIoOk) {
      ReportUnreadable(err, path, code);
      // Remembered rather than returned, as a later list may still have the address.
      lists.incomplete = true;
      continue;
    }
    // Only lists that were really read get here, so the "is not listed in" message never names an
    // unread one.
    searched.push_back(platform::NamePart(path));
    for (const nodelist::Found& each : found[0]) {
      // A blank line goes between entries, also between those of different lists, but not before
      // the first.
      out << (listed ? "\n" : "");
      ShowFound(out, platform::NamePart(path), each);
      listed = true;
    }
  }
  // One entry found is success, even if another list could not be read.
  if (listed) {
    return kExitOk;
  }
  if (!searched.empty()) {
    out << FormatAddress(commandLine.address) << " is not listed in ";
    for (std::size_t i = 0; i < searched.size(); ++i) {
      out << (i == 0 ? "" : ", ") << Shown(searched[i]);
    }
    out << "\n";
  }
  // "Not listed" is certain only if every list was read. With one list read in vain and one
  // unreadable, the message above is printed and the code is still 2. The empty case covers a
  // configuration without sections.
  return lists.incomplete || searched.empty() ? kExitUnreadable : kExitNotListed;
}

int ChangesCommand(const CommandLine& commandLine, std::ostream& out, std::ostream& err) {
  nodelist::ListComparison comparison;
  // Tells which of the two lists could not be read, so that the report names the right one.
  std::string_view failed;
  if (const int code = nodelist::CompareListFiles(commandLine.lists[0], commandLine.lists[1],
                                                  comparison, &failed);
      code != platform::kIoOk) {
    ReportUnreadable(err, std::string(failed), code);
    return kExitUnreadable;
  }
  const std::string listName = platform::NamePart(commandLine.lists[1]);
  WarnOfBadLines(err, listName, comparison.bad);
  // The largest possible limit keeps the detail lines from being cut short.
  for (const std::string& line : nodelist::ChangeLogLines(listName, comparison.changes,
                                                          std::numeric_limits<std::size_t>::max())
                                     .lines) {
    out << Shown(line) << "\n";
  }
  return kExitOk;
}

// Works through the list stretch by stretch and writes each entry at once. If reading fails
// midway, the objects already written stay in the output, and only the exit code and the error
// report show that it is incomplete.
int JsonCommand(const CommandLine& commandLine, std::ostream& out, std::ostream& err) {
  const std::string& path = commandLine.lists[0];
  nodelist::ListFile list;
  // One reader serves the whole list: a node's address depends on the zone and net lines before
  // it, which may lie in an earlier stretch. It also adds up the bad lines reported at the end.
  nodelist::EntryReader reader;
  int code = nodelist::OpenList(list, path);
  // A failed open skips the loop with its code kept. Otherwise only more ends it, so NextStretch
  // has to clear more at the end of the list and on a failure alike.
  for (bool more = code == platform::kIoOk; more;) {
    code = nodelist::NextStretch(list, more);
    nodelist::Line line;
    nodelist::Entry entry;
    nodelist::ParsedLine parsed;
    while (more && nodelist::NextLine(list.cursor, line)) {
      // A line that yields no entry, for which ReadEntry returns false, leaves no trace in the
      // output.
      if (nodelist::ReadEntry(reader, line, entry, &parsed)) {
        out << EntryJson(entry, parsed.fields);
      }
    }
  }
  if (code != platform::kIoOk) {
    ReportUnreadable(err, path, code);
    return kExitUnreadable;
  }
  WarnOfBadLines(err, platform::NamePart(path), reader.bad);
  return kExitOk;
}

}  // namespace listtool
