/*
 * Reads a section's stored bytes as values and writes values back as entry lines. Reading cuts at
 * the first NUL, strips one pair of quotes and then decodes; writing adds quotes where that
 * stripping would alter the value, so both sides must change together.
 */
#include "common/ini_lines.h"

namespace IniText {

Line lastEntryLine(QByteArrayView text)
{
    // The text must begin at the section's header: its first line is taken without a check.
    Line last = lineAt(text, 0);
    for (qsizetype at = last.end; at < text.size();) {
        const Line line = lineAt(text, at);
        const QByteArrayView content = trimmed(text.sliced(at, line.contentEnd - at));
        if (!content.isEmpty() && content.front() != ';' && content.contains('='))
            last = line;
        at = line.end;
    }
    return last;
}

QByteArrayView unquoted(QByteArrayView value)
{
    // The size test keeps a lone quote from counting as both ends of a pair.
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

namespace {

// The value the profile functions hand back is a C string: it ends at its first NUL. Blanks
// just before that NUL stay, as only the line's end is trimmed.
QByteArrayView untilNul(QByteArrayView stored)
{
    const qsizetype nul = stored.indexOf('\0');
    return nul < 0 ? stored : stored.first(nul);
}

} // namespace

QString readValue(QByteArrayView stored)
{
    // The NUL cut comes first, so a closing quote behind a NUL is gone and the opening one stays.
    const QByteArrayView bytes = unquoted(untilNul(stored));
    QString value = decodeUtf8(bytes.first(qMin(bytes.size(), MaxValueBytes)));
    if (value.size() > MaxValueLength) {
        value.truncate(MaxValueLength);
        // The cut may split a surrogate pair; dropping the orphaned half leaves 253 units.
        if (value.back().isHighSurrogate())
            value.chop(1);
    }
    return value;
}

bool holdsValue(QByteArrayView stored, QStringView value)
{
    const QByteArrayView bytes = unquoted(untilNul(stored));
    if (bytes.size() == value.size()) {
        qsizetype i = 0;
        for (; i < bytes.size(); ++i) {
            const unsigned char byte = static_cast<unsigned char>(bytes[i]);
            const char16_t unit = value[i].unicode();
            // Leaves i short of the end, so the decoding comparison below decides.
            if (byte >= 0x80 || unit >= 0x80)
                break;
            if (byte != unit)
                return false;
        }
        if (i == bytes.size())
            return true;
    } else if (isAscii(bytes)) {
        // ASCII decodes to one unit per byte, so a different length means a different value.
        return false;
    }
    return decodeUtf8(bytes) == value;
}

void appendStoredValue(QStringView value, Bytes& out)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    const auto quote = [](QChar c) { return c == u'"' || c == u'\''; };
    // 'a' in single quotes becomes "'a'", and a read strips just the outer pair.
    const bool needsQuotes =
        !value.isEmpty() &&
        (blank(value.front()) || blank(value.back()) ||
         (value.size() >= 2 && quote(value.front()) && value.back() == value.front()));
    if (needsQuotes)
        out.append('"');
    appendUtf8(value, out);
    if (needsQuotes)
        out.append('"');
}

void appendEntryLine(QStringView key, QStringView value, QByteArray& out)
{
    Bytes line;
    appendUtf8(trimmedBlanks(key), line);
    line.append('=');
    appendStoredValue(value, line);
    line.append(CrLf, 2);
    out.append(line.constData(), line.size());
}

} // namespace IniText
