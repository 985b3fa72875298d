#pragma once
// CRC verification and file turnover, the second half of an application.
namespace driver {
struct Run;
}

namespace apply {

void FinishNodeDiff(driver::Run& run);

}  // namespace apply
