// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The keyboard: standard input, only when it is a terminal and the run is in its foreground
// (non-canonical, no echo, signals kept). Otherwise no key is ever waiting and it is never read.
namespace platform {

// Puts a terminal into key-at-a-time mode; does nothing otherwise.
void StartKeyboard();
// Restores the terminal's mode; safe to call at any time and more than once.
void RestoreKeyboard();
// True while the terminal is in key-at-a-time mode (a child program gets it restored).
bool KeyboardStarted();
// True when a key is waiting (a poll of standard input).
bool KeyWaiting();
// Reads one waiting key (0 when none could be read).
int ReadKey();

// Tests feed keys: `keys` are returned one by one as waiting keys; nullptr ends the seam.
void SetKeysForTest(const char* keys);

}  // namespace platform
