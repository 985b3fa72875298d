#pragma once
// I/O failure reporting: a non-zero DOS result code becomes a fatal error whose message says
// what went wrong and on which operation, with the code as exit code.
#include <string>
#include <string_view>

namespace driver {

struct Run;

// The message of a DOS I/O result code (the 43-code table, or the internal-error text).
std::string IoMessage(int code);
// Returns when `ioResult` is 0; otherwise FatalError with IoMessage + " On: " + operation.
void CheckIo(Run& run, int ioResult, std::string_view operation);

}  // namespace driver
