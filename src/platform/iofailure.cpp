// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/iofailure.h"

#include <system_error>

namespace platform {

namespace {

IoFailure& Noted() {
  static IoFailure failure;
  return failure;
}

}  // namespace

int NoteIoFailure(int code, std::string_view path, int error) {
  IoFailure& failure = Noted();
  failure.code = code;
  failure.path = path;
  failure.error = error;
  return code;
}

const IoFailure& LastIoFailure() {
  return Noted();
}

void ClearIoFailure() {
  Noted() = IoFailure{};
}

std::string SystemErrorText(int error) {
  return std::system_category().message(error);
}

}  // namespace platform
