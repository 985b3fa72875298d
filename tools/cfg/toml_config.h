// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The commented example configuration of dorvane-cfg example, which config::RecordFromToml
// accepts without a warning.
#include <string>

namespace cfgtool {

std::string ExampleToml();

}  // namespace cfgtool
