// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// DOS I/O result codes. Every file operation of the platform layer answers with one of these
// (0 = success); the reporting layer turns a non-zero one into its message. The table below is
// the only list of them: each row gives a code, its name in the program and the message a sysop
// reads for it.
#include <array>
#include <string_view>

namespace platform {

// Codes 1 to 17 are the operating system's, 100 to 162 the I/O errors of the run-time library,
// 200 and above its other run-time errors.
#define DORVANE_DOS_RESULTS(ROW)                                               \
  ROW(1, kIoInvalidFunction, "Invalid function number.")                       \
  ROW(2, kIoFileNotFound, "File not found.")                                   \
  ROW(3, kIoPathNotFound, "Path not found.")                                   \
  ROW(4, kIoTooManyOpenFiles, "Too many open files.")                          \
  ROW(5, kIoAccessDenied, "File access denied.")                               \
  ROW(6, kIoInvalidHandle, "Invalid file handle.")                             \
  ROW(12, kIoInvalidAccessCode, "Invalid file access code.")                   \
  ROW(15, kIoInvalidDrive, "Invalid drive number.")                            \
  ROW(16, kIoCannotRemoveCurrentDirectory, "Cannot remove current directory.") \
  ROW(17, kIoNotSameDevice, "Cannot rename across drives.")                    \
  ROW(100, kIoDiskRead, "Disk read error.")                                    \
  ROW(101, kIoDiskWrite, "Disk write error.")                                  \
  ROW(102, kIoFileNotAssigned, "File not assigned.")                           \
  ROW(103, kIoFileNotOpen, "File not open.")                                   \
  ROW(104, kIoNotOpenForInput, "File not open for input.")                     \
  ROW(105, kIoNotOpenForOutput, "File not open for output.")                   \
  ROW(106, kIoInvalidNumericFormat, "Invalid numeric format.")                 \
  ROW(150, kIoWriteProtected, "Disk is write-protected.")                      \
  ROW(151, kIoBadRequestLength, "Bad drive request struct length.")            \
  ROW(152, kIoDriveNotReady, "Drive not ready.")                               \
  ROW(154, kIoCrcError, "CRC error in data.")                                  \
  ROW(156, kIoSeekError, "Disk seek error.")                                   \
  ROW(157, kIoUnknownMedia, "Unknown media type.")                             \
  ROW(158, kIoSectorNotFound, "Sector Not Found.")                             \
  ROW(159, kIoOutOfPaper, "Printer out of paper.")                             \
  ROW(160, kIoWriteFault, "Device write fault.")                               \
  ROW(161, kIoReadFault, "Device read fault.")                                 \
  ROW(162, kIoHardwareFailure, "Hardware failure.")                            \
  ROW(200, kIoDivisionByZero, "Division by zero.")                             \
  ROW(201, kIoRangeCheck, "Range check error.")                                \
  ROW(202, kIoStackOverflow, "Stack overflow error.")                          \
  ROW(203, kIoHeapOverflow, "Heap overflow error.")                            \
  ROW(204, kIoInvalidPointer, "Invalid pointer operation.")                    \
  ROW(205, kIoFloatOverflow, "Floating point overflow.")                       \
  ROW(206, kIoFloatUnderflow, "Floating point underflow.")                     \
  ROW(207, kIoInvalidFloatOperation, "Invalid floating point operation.")      \
  ROW(208, kIoOverlayNotInstalled, "Overlay manager not installed.")           \
  ROW(209, kIoOverlayRead, "Overlay file read error.")                         \
  ROW(210, kIoObjectNotInitialized, "Object not initialized.")                 \
  ROW(211, kIoAbstractCall, "Call to abstract method.")                        \
  ROW(212, kIoStreamRegistration, "Stream registration error.")                \
  ROW(213, kIoCollectionIndex, "Collection index out of range.")               \
  ROW(214, kIoCollectionOverflow, "Collection overflow error.")

inline constexpr int kIoOk = 0;
#define DORVANE_DOS_RESULT_NAME(code, name, message) inline constexpr int name = code;
DORVANE_DOS_RESULTS(DORVANE_DOS_RESULT_NAME)
#undef DORVANE_DOS_RESULT_NAME

struct DosResult {
  int code;
  std::string_view name;
  std::string_view message;
};

#define DORVANE_DOS_RESULT_ROW(code, name, message) DosResult{code, #name, message},
inline constexpr std::array kDosResults{DORVANE_DOS_RESULTS(DORVANE_DOS_RESULT_ROW)};
#undef DORVANE_DOS_RESULT_ROW
#undef DORVANE_DOS_RESULTS

// Which way the failed operation went: EIO reads as a read error on input, a write error
// on output.
enum class IoDirection { kRead, kWrite, kOther };

// Maps an errno value to its DOS code. Never answers 0 for a non-zero errno.
[[nodiscard]] int DosCodeFromErrno(int error, IoDirection direction);

}  // namespace platform
