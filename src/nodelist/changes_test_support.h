// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// For the tests of the changes between two lists: the changes as the lines the log shows.
#include <string>
#include <vector>

#include "nodelist/changes.h"

namespace nodelist {

inline std::vector<std::string> Details(const ListChanges& changes) {
  std::vector<std::string> details;
  for (const Change& change : changes.changes) {
    details.push_back(ChangeDetail(change));
  }
  return details;
}

}  // namespace nodelist
