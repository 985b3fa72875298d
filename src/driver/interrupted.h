// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The net under a run that is killed between the application of a NodeDiff and the end of its
// forward: the pass records what it owes before the application and settles each step in the
// record, and the next run finishes what the record still names before its sections.
namespace state {
struct Run;
}

namespace driver {

// Records what the pass owes for the NodeDiff just paired: its unpacked copies, its tickets,
// the files to move and the forward entries. Nothing is recorded when nothing is owed.
void RecordPassWork(state::Run& run);
// After the application: the unpacked copies, the tickets, the move and the forward, each
// settled in the record as it completes; the record is gone at the end. A file the move cannot
// take out of NodeDiffPath holds the run (run.disposalHeld): the move and the forward stay in
// the record for the next run, and false is answered.
bool DisposeAndForward(state::Run& run);
// At start, before the sections: finishes the work that the record of an interrupted run names
// ("Finishing the work of an interrupted run: ..."), once and only once, and says what it could
// not finish. A record that cannot be read is set aside for the sysop with a warning; one whose
// run still works on this host (without UseBusyFlag) is left to it. Either way the run goes on.
void FinishInterruptedRun(state::Run& run);

}  // namespace driver
