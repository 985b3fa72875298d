// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The last failed file operation: which file it was on and the system's own reason. Every file
// operation of the platform layer that answers a non-zero DOS code notes it here, so that the
// report of a fatal I/O error can name the file without each caller passing the name along.
#include <string>
#include <string_view>

namespace platform {

struct IoFailure {
  int code = 0;      // the DOS result code the operation answered; 0: none noted
  std::string path;  // the file or directory, as the operation used it
  int error = 0;     // the errno value behind the code
};

// Notes a failure and answers its code, so that a failing operation can `return
// NoteIoFailure(...)`.
int NoteIoFailure(int code, std::string_view path, int error);
// The failure noted last; a later success does not clear it, as a failed operation is often
// followed by a tolerated close before its code is looked at.
const IoFailure& LastIoFailure();
// Forgets the noted failure.
void ClearIoFailure();
// A failure on a path below `alias` is noted under `name` instead: the path by which a held
// directory (makedir.h) is reached means nothing to the sysop. ForgetIoAlias ends it.
void NoteIoAlias(std::string alias, std::string name);
void ForgetIoAlias(std::string_view alias);
// The system's text for an errno value ("No such file or directory").
std::string SystemErrorText(int error);

}  // namespace platform
