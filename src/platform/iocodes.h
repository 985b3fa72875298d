#pragma once
// DOS I/O result codes. Every file operation of the platform layer answers with one of
// these (0 = success); the reporting layer turns a non-zero one into its message.

namespace platform {

inline constexpr int kIoOk = 0;
inline constexpr int kIoFileNotFound = 2;
inline constexpr int kIoPathNotFound = 3;
inline constexpr int kIoTooManyOpenFiles = 4;
inline constexpr int kIoAccessDenied = 5;
inline constexpr int kIoInvalidHandle = 6;
inline constexpr int kIoInvalidAccessCode = 12;
inline constexpr int kIoNotSameDevice = 17;
inline constexpr int kIoDiskRead = 100;
inline constexpr int kIoDiskWrite = 101;
inline constexpr int kIoFileNotOpen = 103;
inline constexpr int kIoWriteProtected = 150;
inline constexpr int kIoHardwareFailure = 162;

// Which way the failed operation went: EIO reads as a read error on input, a write error
// on output.
enum class IoDirection { kRead, kWrite, kOther };

// Maps an errno value to its DOS code. Never answers 0 for a non-zero errno.
int DosCodeFromErrno(int error, IoDirection direction);

}  // namespace platform
