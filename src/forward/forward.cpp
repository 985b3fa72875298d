#include "forward/forward.h"

#include "report/report.h"
#include "state/run.h"

namespace forward {
namespace {

bool SectionHasForwardEntries(const state::Run& run) {
  const config::ConfigRecord& cfg = run.config;
  const unsigned sectionBit = 1u << (run.currentSection - 1u);
  for (std::size_t entry = 0; entry < cfg.ForwardCount && entry < cfg.ForwardSections.size();
       ++entry) {
    if ((cfg.ForwardSections[entry] & sectionBit) != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Netmail forwarding is not part of this version. A sysop who configured forward entries for
// the section is told so in the log, rather than left to believe the NodeDiff went out.
void ForwardNodeDiff(state::Run& run) {
  if (run.config.DeleteNodeDiff || !SectionHasForwardEntries(run)) {
    return;
  }
  report::LogLine(run.log, report::kMarkWarning,
                  "Forwarding is not available in this version. NodeDiff not forwarded.");
}

}  // namespace forward
