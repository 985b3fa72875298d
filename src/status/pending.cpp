#include "status/pending.h"

#include "platform/files.h"
#include "report/checkio.h"
#include "text/textfile.h"

namespace status {
namespace {

// A record names a handful of files and forward entries; more is not a record.
constexpr std::size_t kMostLinesShown = 200;

}  // namespace

std::optional<PendingWork> ReadPendingWork(const std::string& flagPath) {
  PendingWork work{flagPath + std::string(kPendingRecordName), {}};
  if (!platform::Exists(work.file)) {
    return std::nullopt;
  }
  text::TextFile file;
  text::AssignText(file, work.file, text::LineRules::kGeneralText);
  int code = text::OpenTextRead(file);
  while (code == 0 && !text::TextEof(file) && work.lines.size() < kMostLinesShown) {
    std::string line;
    code = text::ReadLine(file, line);
    if (code == 0) {
      work.lines.push_back(std::move(line));
    }
  }
  if (text::IsOpen(file)) {
    (void)text::CloseText(file);
  }
  if (code != 0) {
    work.lines.push_back("cannot be read: " + report::IoMessage(code));
  }
  return work;
}

}  // namespace status
