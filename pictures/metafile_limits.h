#pragma once

#include "platform/helper_names.h"

// What the front end and its metafile drawing helper (vantrel-wmf) agree on. Plain constants,
// so the helper, which links no Qt, shares them.
namespace MetafileLimits {

// The helper program, installed beside vantrel and started from there.
inline constexpr auto& HelperName = MetafileHelperName;

// Metafiles are read whole into memory and handed to the helper on its standard input.
inline constexpr long long MaximumBytes = 16LL * 1024 * 1024;
// A metafile is drawn at the size it is shown at, up to this many pixels a side.
inline constexpr unsigned MaximumSide = 4096;

// What one drawing may take: address space and processor time, set by the helper on itself
// before it reads anything, and the time from its start to its answer, after which the front
// end kills it. libwmf draws some files of a few hundred bytes for minutes, and asks for
// gigabytes when a header says so.
inline constexpr long long AddressSpaceBytes = 512LL * 1024 * 1024;
inline constexpr int ProcessorSeconds = 2;
inline constexpr int WallClockMilliseconds = 2500;

} // namespace MetafileLimits
