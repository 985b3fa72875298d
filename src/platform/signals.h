// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Ctrl-Break is Ctrl-C: SIGINT, SIGTERM and SIGHUP set the break flag and do nothing else.
// They interrupt a system call that waits; every retry of an interrupted call in the platform
// looks at the break flag first. SIGPIPE is ignored.
namespace platform {

void InstallBreakHandler();
// True once a break was signalled.
bool BreakFlag();
// Tests raise and clear the flag.
void SetBreakFlagForTest(bool value);

}  // namespace platform
