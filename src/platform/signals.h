#pragma once
// Ctrl-Break is Ctrl-C: SIGINT, SIGTERM and SIGHUP set the break flag and do nothing else.
// SIGPIPE is ignored.
namespace platform {

void InstallBreakHandler();
// True once a break was signalled.
bool BreakFlag();
// Tests raise and clear the flag.
void SetBreakFlagForTest(bool value);

}  // namespace platform
