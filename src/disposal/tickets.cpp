// SPDX-License-Identifier: GPL-2.0-or-later
#include "disposal/tickets.h"

#include <string>
#include <string_view>

#include "platform/iocodes.h"
#include "platform/removals.h"
#include "platform/search.h"
#include "report/checkio.h"
#include "report/report.h"
#include "state/names.h"
#include "state/run.h"
#include "text/textfile.h"
#include "text/words.h"

namespace disposal {
namespace {

// Closes the ticket before a failed operation stops the run, so no handle is left behind.
void CheckTicketIo(state::Run& run, text::TextFile& ticket, int result,
                   std::string_view operation) {
  // Any result but kIoOk ends in CheckIo and does not come back, so the caller may use what the
  // operation delivered.
  if (result != platform::kIoOk) {
    (void)text::CloseText(ticket);
    // `result` is the failure that gets reported; what the close returned is dropped and can't
    // take its place.
    report::CheckIo(run.log, result, operation);
  }
}

// Only the first "FILE" line counts: its name must be `plainName` or one of its packed forms
// (state::IsFormOf), alone, without a directory.
bool FileLineMatches(std::string_view line, std::string_view plainName, bool& decided) {
  // The whole first word is compared in upper case, so "File" and "file" count but "Files" does
  // not.
  if (text::UpperCase(text::NthWord(line, 1)) != "FILE") {
    return false;
  }
  // Set before the name is looked at, so a FILE line that names another file ends the search in
  // TicketMatches too.
  decided = true;
  return state::IsFormOf(text::NthWord(line, 2), plainName);
}

// Reads until FileLineMatches sets `decided` or the text ends. A ticket without a FILE line, an
// empty one included, leaves `matches` false and is kept.
bool TicketMatches(state::Run& run, const std::string& path, std::string_view plainName) {
  text::TextFile ticket;
  text::AssignText(ticket, path, text::LineRules::kGeneralText);
  report::CheckIo(run.log, text::OpenTextRead(ticket), "Open TIC file.");
  bool matches = false;
  bool decided = false;
  std::string line;
  while (!decided && !text::TextEof(ticket)) {
    CheckTicketIo(run, ticket, text::ReadLine(ticket, line), "Read TIC file.");
    matches = FileLineMatches(line, plainName, decided);
  }
  report::CheckIo(run.log, text::CloseText(ticket), "Close TIC file.");
  return matches;
}

}  // namespace

void DeleteTickets(state::Run& run) {
  DeleteTicketsFor(run, state::WeekPlainName(run));
}

void DeleteTicketsFor(state::Run& run, std::string_view plainName) {
  if (!run.config.DeleteTicFiles) {
    return;
  }
  platform::Removals removals;
  for (const platform::FoundFile& found : platform::FindFiles(run.config.NodeDiffPath + "*.tic")) {
    // The found name carries no directory, so the path is put together again for opening and
    // erasing.
    const std::string path = run.config.NodeDiffPath + found.name;
    // TicketMatches has closed the ticket by the time it returns, so the erase works on a file
    // this run no longer holds open.
    if (TicketMatches(run, path, plainName)) {
      report::CheckIo(run.log, platform::EraseNoted(removals, path), "Erase TIC file.");
      report::LogLine(run.log, report::kMarkProgress, "Tic deleted.");
    }
  }
  // The erasures noted in the loop are synced together once the search is over.
  report::SyncRemovals(run.log, removals);
}

}  // namespace disposal
