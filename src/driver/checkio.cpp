/*
 * Turns a numeric result code into readable text and, when the code reports a failure, into a
 * fatal error. CheckIo is the gate after an operation: zero passes straight through, and any other
 * value is looked up by IoMessage in a constant table. The text, the operation's name and the code
 * itself then go to FatalError.
 */
#include "driver/checkio.h"

#include <array>
#include <string_view>

#include "driver/report.h"

namespace driver {
namespace {

// The message views a string literal, so an entry owns nothing and stays valid for the whole run.
struct IoText {
  int code;
  std::string_view message;
};

// The messages of the DOS run-time result codes, as the original system printed them.
constexpr std::array<IoText, 43> kIoTexts{{
    {1, "Invalid function number."},
    {2, "File not found."},
    {3, "Path not found."},
    {4, "Too many open files."},
    {5, "File access denied."},
    {6, "Invalid file handle."},
    {12, "Invalid file access code."},
    {15, "Invalid drive number."},
    {16, "Cannot remove current directory."},
    {17, "Cannot rename across drives."},
    {100, "Disk read error."},
    {101, "Disk write error."},
    {102, "File not assigned."},
    {103, "File not open."},
    {104, "File not open for input."},
    {105, "File not open for output."},
    {106, "Invalid numeric format."},
    {150, "Disk is write-protected."},
    {151, "Bad drive request struct length."},
    {152, "Drive not ready."},
    {154, "CRC error in data."},
    {156, "Disk seek error."},
    {157, "Unknown media type."},
    {158, "Sector Not Found."},
    {159, "Printer out of paper."},
    {160, "Device write fault."},
    {161, "Device read fault."},
    {162, "Hardware failure."},
    {200, "Division by zero."},
    {201, "Range check error."},
    {202, "Stack overflow error."},
    {203, "Heap overflow error."},
    {204, "Invalid pointer operation."},
    {205, "Floating point overflow."},
    {206, "Floating point underflow."},
    {207, "Invalid floating point operation."},
    {208, "Overlay manager not installed."},
    {209, "Overlay file read error."},
    {210, "Object not initialized."},
    {211, "Call to abstract method."},
    {212, "Stream registration error."},
    {213, "Collection index out of range."},
    {214, "Collection overflow error."},
}};

}  // namespace

std::string IoMessage(int code) {
  // The codes have gaps, 17 being followed by 100, so a code cannot serve as an index and the
  // table is searched from the front.
  for (const IoText& entry : kIoTexts) {
    if (entry.code == code) {
      return std::string(entry.message);
    }
  }
  // A code without an entry, 7 for instance, still gives a text that carries its number.
  return "Internal error number " + std::to_string(code) + ". Please contact to Quorvix Inc !";
}

void CheckIo(Run& run, int ioResult, std::string_view operation) {
  if (ioResult == 0) {
    return;
  }
  std::string message = IoMessage(ioResult);
  // Code 2 with the operation "NODELIST.358" gives "File not found. On: NODELIST.358"; an empty
  // operation leaves the table's message as it is.
  if (!operation.empty()) {
    message += " On: ";
    message += operation;
  }
  FatalError(run, message, ioResult);
}

}  // namespace driver
