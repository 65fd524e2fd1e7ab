#include "common/ini_names.h"

#include <QStringDecoder>

namespace IniText {
namespace {

unsigned leadingTraits(QStringView trimmedName)
{
    if (trimmedName.isEmpty())
        return Blank;
    return trimmedName.front() == u'[' || trimmedName.front() == u';'
               ? unsigned(OpensHeaderOrComment)
               : 0u;
}

} // namespace

QStringView trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

void appendUtf8(QStringView text, Bytes& out)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            out.resize(start);
            const QByteArray utf8 = text.toUtf8();
            out.append(utf8.constData(), utf8.size());
            return;
        }
        out[start + i] = static_cast<char>(c);
    }
}

QString decodeUtf8(QByteArrayView bytes)
{
    if (!bytes.startsWith(Bom))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// Names are compared by key: the UTF-8 of the case-folded name. A name in the file that is
// not valid UTF-8 has its own bytes with ASCII letters lowered for key, which no valid name
// can equal, and which keeps two different invalid names apart. A plain ASCII name stands
// for its key as it is: the comparisons and the hash ignore ASCII case.
void fileNameKey(QByteArrayView raw, Bytes& out)
{
    out.clear();
    if (!raw.isValidUtf8()) {
        for (const char c : raw)
            out.append(asciiLower(c));
        return;
    }
    const QByteArray folded = decodeUtf8(raw).toCaseFolded().toUtf8();
    out.append(folded.constData(), folded.size());
}

unsigned nameTraits(QStringView name)
{
    const QStringView text = trimmedBlanks(name);
    unsigned traits = leadingTraits(text);
    for (const QChar c : text)
        traits |= traitOf(c.unicode());
    return traits;
}

// The key of a name a caller gives, and its traits: one pass over a plain ASCII name, as
// an edit of every game folds two names per value.
unsigned queryNameKey(QStringView name, NameKey& out)
{
    const QStringView text = trimmedBlanks(name);
    unsigned traits = leadingTraits(text);
    char* to = out.resize(text.size());
    const char16_t* from = text.utf16();
    char16_t high = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = from[i];
        high |= c;
        const unsigned index = c & 0x7F;
        traits |= asciiTable.traits[index];
        to[i] = asciiTable.lowered[index];
    }
    if (high >= 0x80) {
        // Not plain ASCII: the traits of the other characters were taken from their low
        // bits, so both are worked out again.
        traits = leadingTraits(text);
        for (const QChar c : text)
            traits |= traitOf(c.unicode());
        out.assign(text.toString().toCaseFolded().toUtf8());
    }
    return traits;
}

bool hasKey(QByteArrayView raw, QByteArrayView key)
{
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            Bytes full;
            fileNameKey(raw, full);
            return viewOf(full) == key;
        }
        if (i >= key.size() || asciiLower(c) != asciiLower(key[i]))
            return false;
    }
    return raw.size() == key.size();
}

} // namespace IniText
