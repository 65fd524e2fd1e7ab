#pragma once

#include <cstddef>
#include <vector>

// Windows metafiles, which Qt cannot read, drawn through libwmf's raster device. Only the
// drawing helper (wmf_helper.cpp) links this: libwmf's drawing time has no bound and its
// allocations follow the file's header, so it never runs inside the front end. Plain C++ with
// no Qt: libwmf's headers define macros (U8, U16, ...) that break Qt's.
namespace WmfReader {

// Plays the metafile into a picture of exactly width x height, its bounding box stretched to
// fill it (the picture is shown stretched in any case, so a placeable header's own size would
// only be scaled again), and gives that picture as PNG bytes. Empty when libwmf cannot read
// the data, the drawing has no extent, or a size is 0.
std::vector<unsigned char> renderPng(const unsigned char* data, std::size_t size, unsigned width,
                                     unsigned height);

} // namespace WmfReader
