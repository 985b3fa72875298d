// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/pairing.h"

#include <string>
#include <vector>

#include "choose/order.h"
#include "locate/unpack.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/search.h"
#include "platform/temporary.h"
#include "report/checkio.h"
#include "report/report.h"
#include "state/names.h"
#include "state/run.h"
#include "text/buffers.h"
#include "text/filename.h"
#include "text/textfile.h"
#include "text/words.h"

namespace apply {

namespace {

// "·" is CP437 character 250: twelve dots after "Next NodeList".
constexpr std::string_view kNextNodeList =
    "Next NodeList \xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA ";

// Closes a NodeDiff that the pass does not take and gives its buffer back.
void CloseUnmatchedNodeDiff(state::Run& run) {
  report::CheckIo(run.log, text::CloseText(run.nodeDiffFile), "Close NodeDiff. Scan action.");
  text::ReleaseSizedBuffer(run.nodeDiffFile);
}

// Opens the NodeDiff `name` and reads its first line; false when there is no such NodeDiff
// (the failed open is no error: no NodeDiff has arrived), or when its first line does not end
// within the look at a header: no list's header is that long, so it is no NodeDiff of any.
bool OpenNodeDiff(state::Run& run, const std::string& name, std::string& firstLine) {
  text::AssignSizedBuffer(run.log, run.nodeDiffFile, run.config.NodeDiffPath + name,
                          "Not enough memory to allocate full size NodeDiff input buffer.");
  if (text::OpenTextReadHeader(run.nodeDiffFile) != platform::kIoOk) {
    text::ReleaseSizedBuffer(run.nodeDiffFile);
    return false;
  }
  // A file time that cannot be read leaves the new list with a zero time, which loses nothing.
  run.nodeDiffTime = 0;
  (void)platform::GetFileTime(run.nodeDiffFile.handle, run.nodeDiffTime);
  report::CheckIo(run.log, text::ReadLine(run.nodeDiffFile, firstLine), "Read NodeDiff for scan.");
  if (run.nodeDiffFile.lookCut) {
    CloseUnmatchedNodeDiff(run);
    return false;
  }
  text::EndHeaderLook(run.nodeDiffFile);
  return true;
}

// Opens the NodeDiff `name` and keeps it open when its first line is the list's; otherwise it
// is closed and its buffer given back.
bool OpensForTheList(state::Run& run, const std::string& name, const std::string& listLine) {
  std::string firstLine;
  if (!OpenNodeDiff(run, name, firstLine)) {
    return false;
  }
  if (firstLine == listLine) {
    return true;
  }
  CloseUnmatchedNodeDiff(run);
  return false;
}

void CreateNewNodeList(state::Run& run) {
  std::string finalName = run.config.NodeListPath + run.sectionListName + "." + run.nextExtension;
  run.newNodeListName = finalName;
  text::AssignSizedBuffer(run.log, run.newNodeListFile, finalName,
                          "Not enough memory to allocate full size NodeList output buffer.");
  // The new list is forced to disk before it takes its name.
  run.newNodeListFile.writeBack = true;
  report::CheckIo(run.log,
                  text::CreateTextTemporary(run.newNodeListFile, finalName, kTemporarySuffix),
                  "Create new NodeList.");
}

// Takes the open NodeDiff `diffName` for nextExtension: reports it, reopens the current list at
// its first line and creates the new list. It and the day's packed file it came with count as
// applied.
void TakeNodeDiff(state::Run& run, const std::string& diffName) {
  run.appliedDiffs.push_back(diffName);
  if (!run.packedExtension.empty()) {
    run.appliedDiffs.push_back(run.sectionDiffName + "." + run.packedExtension);
  }
  platform::ConsoleLine("   " + std::string(kCurrentNodeDiff) + diffName);
  report::LogLine(run.log, report::kMarkFilesTaken, std::string(kCurrentNodeDiff) + diffName);

  report::CheckIo(run.log, text::CloseText(run.nodeListFile), "Close NodeList.");
  report::CheckIo(run.log, text::OpenTextRead(run.nodeListFile), "Reopen NodeList.");

  CreateNewNodeList(run);
  std::string listName = run.sectionListName + "." + run.nextExtension;
  platform::ConsoleLine("   " + std::string(kNextNodeList) + listName);
  report::LogLine(run.log, report::kMarkFilesTaken, std::string(kNextNodeList) + listName);
}

// The letter-named files of nextExtension's day (sectionDiffName.?NN) as they lie in
// NodeDiffPath now, each looked at for its signature (one that cannot be opened stops the run,
// as its unpacking would), marked when its copies lie there already and when it is a copy.
choose::OrderInput TheDaysFiles(state::Run& run) {
  choose::OrderInput input{run.sectionDiffName, run.config.PairByHeader, {}};
  for (const platform::FoundFile& found :
       platform::FindFiles(run.config.NodeDiffPath + state::WeekPattern(run))) {
    if (text::IsLetterNamed(found.name)) {
      input.files.push_back({found.name, locate::RecognizingArchiver(run, found.name) != 0,
                             state::HoldsName(run.unpackedArchives, found.name),
                             state::IsPreexisting(run, found.name)});
    }
  }
  return input;
}

// The day's archives of `input` unpacked; true when one was given to the unpacker.
bool UnpackTheDaysArchives(state::Run& run, const choose::OrderInput& input,
                           const choose::Day& day) {
  bool unpacked = false;
  for (const choose::Candidate& candidate : choose::CandidatesOn(input, day)) {
    if (candidate.step == choose::Step::kUnpack) {
      locate::UnpackNodeDiff(run, candidate.name);
      unpacked = true;
    } else if (candidate.step == choose::Step::kUnpacked) {
      run.packedExtension = text::ExtensionOf(candidate.name);
    }
  }
  return unpacked;
}

// The day of nextExtension, in the pairing order: its archives unpacked first, then the
// NodeDiffs that lie there now tried, the unpacked copies among them.
bool PairOnTheDay(state::Run& run, const choose::Day& day, const std::string& listLine) {
  choose::OrderInput input = TheDaysFiles(run);
  if (UnpackTheDaysArchives(run, input, day)) {
    input = TheDaysFiles(run);
  }
  for (const choose::Candidate& candidate : choose::CandidatesOn(input, day)) {
    const bool plain = candidate.step == choose::Step::kPlain;
    const bool asItIs = candidate.step == choose::Step::kLetterNamed;
    if ((plain || asItIs || candidate.step == choose::Step::kMember) &&
        OpensForTheList(run, candidate.name, listLine)) {
      if (asItIs) {
        // It is the arrived NodeDiff itself: moved, deleted and forwarded under its own name.
        run.packedExtension = text::ExtensionOf(candidate.name);
      }
      TakeNodeDiff(run, candidate.name);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string TemporaryNodeListName(const std::string& finalName) {
  return platform::TemporaryNameOf(finalName, kTemporarySuffix);
}

bool PairNodeDiff(state::Run& run) {
  std::string listLine;
  report::CheckIo(run.log, text::ReadLine(run.nodeListFile, listLine),
                  "Read first line from NodeList.");
  run.currentListLine = listLine;
  const choose::Day current{run.currentYear, run.currentDayNumber};
  for (const choose::Day& day : choose::DaysTried(run.config.PairByHeader, current)) {
    run.packedExtension.clear();
    run.nextExtension = text::DayExtension(day.dayNumber);
    if (PairOnTheDay(run, day, listLine)) {
      return true;
    }
  }
  run.packedExtension.clear();
  run.nextExtension =
      text::DayExtension(choose::NextDayNumber(run.currentYear, run.currentDayNumber));
  return false;
}

}  // namespace apply
