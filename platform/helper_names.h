#pragma once

// The names of the front end's helper programs. Plain constants, so that a helper that links
// no Qt shares them.

// The metafile drawing helper, which every installation has: where it is tells the layout.
inline constexpr char MetafileHelperName[] = "vantrel-wmf";
