#pragma once

// The one map of ASCII case that every comparison, sort, key and hash of names ignoring case
// goes through: an ASCII capital becomes its small letter, everything else stays as it is
// (non-ASCII text is folded by Qt where a caller needs it).
namespace AsciiCase {

constexpr char16_t lower(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
}

constexpr char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

constexpr unsigned char lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

} // namespace AsciiCase
