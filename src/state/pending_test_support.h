// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pending record that the state tests share: one that names everything a record can name.
#include "state/pendingformat.h"

namespace state {

// Everything a record can name: the turnover's erasures, copies, tickets, moves, two entries and
// a write in progress, with a value that holds a "%" and a line end, which the record escapes.
inline PendingWork FullWork() {
  PendingWork work;
  work.processId = 4711;
  work.host = "fido box";
  work.section = 2;
  work.listName = "NODELIST";
  work.diffName = "NODEDIFF";
  work.newList = "NODELIST.052";
  work.made = MadeList{3000123, 0x0D2F};
  work.applied = "NODEDIFF.052";
  work.packed = "NODEDIFF.A52";
  work.erasures.oldList = {"NODELIST.045", "NODELIST.i45"};
  work.erasures.usedDiff = {"NODEDIFF.052", "NODEDIFF.A52"};
  work.unpacked = {"NODEDIFF.052", "NODEDIFF.X52"};
  work.tickets = "NODEDIFF.?52";
  work.moves = {"NODEDIFF.A52"};
  work.forwards = {{1, "2:280/10"}, {3, "2:280/10.12"}};
  PendingWrite write;
  write.entry = 1;
  write.flowFile = "/fido/out/0118000A.flo";
  write.flowLine = "/fido/moved 100%/NODE\nDIFF.A52";
  write.flowStart = 120;
  write.packet = "/fido/out/0118000A.out";
  write.packetStart = -1;
  write.msgId = "2:280/5 0D2D1E32";
  work.writing = write;
  return work;
}

}  // namespace state
