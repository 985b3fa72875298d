// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Processes for the tests of flags that name their owner.

namespace support {

// The id of a process that has ended and been reaped: a flag that names it names a gone owner.
int EndedProcessId();

}  // namespace support
