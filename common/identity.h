#pragma once

// Who made this build, as whoever builds the package set it: the CMake cache variables
// VANTREL_CONTACT, VANTREL_HOMEPAGE and VANTREL_APPSTREAM_ID (CONTRIBUTING.md, "The package's
// identity"). The same variables fill the package's control file, desktop entry and metainfo.
namespace Identity {

extern const char contact[];       // the address bug reports go to
extern const char homepage[];      // the program's web address
extern const char bugfixCaption[]; // "FOR BUGFIX SEND ME AN E-MAIL " and the contact
extern const char appstreamId[];   // the desktop entry's name without ".desktop"

} // namespace Identity
