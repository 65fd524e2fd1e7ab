#pragma once

#include <QByteArray>

// BMP headers rewritten into hostile ones.
namespace BmpBytes {

// An uncompressed BMP of 32 bits whose sides are both 2^31 - 1: its row size times its height
// does not fit in 64 bits. bmp is any BMP with a 40-byte (or longer) information header.
inline QByteArray withOverflowingSize(QByteArray bmp)
{
    for (int offset : {18, 22}) { // width, height
        bmp[offset] = char(0xFF);
        bmp[offset + 1] = char(0xFF);
        bmp[offset + 2] = char(0xFF);
        bmp[offset + 3] = char(0x7F);
    }
    bmp[28] = 32; // bits per pixel
    bmp[29] = 0;
    bmp[30] = bmp[31] = bmp[32] = bmp[33] = 0; // no compression
    return bmp;
}

} // namespace BmpBytes
