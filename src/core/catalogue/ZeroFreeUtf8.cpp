/*
 * Turns UTF-16 text into bytes that contain no zero byte, and back again. append does the
 * encoding, and encode is append into a fresh buffer. decode hands text without special bytes to
 * Qt and unpacks the rest by hand; it does not validate, so it relies on bytes in the form append
 * writes.
 */
#include "catalogue/ZeroFreeUtf8.h"

#include <cstring>

void ZeroFreeUtf8::append(QStringView text, QByteArray &out)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit == 0) {
            out += "\xC0\x80";
        } else if (unit < 0x80) {
            out += char(unit);
        } else if (unit < 0x800) {
            out += char(0xC0 | (unit >> 6));
            out += char(0x80 | (unit & 0x3F));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < n &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            // The increment also consumes the low half. D83D DE00 is U+1F600 and becomes F0 9F 98
            // 80.
            const char32_t point = QChar::surrogateToUcs4(unit, text[++i].unicode());
            out += char(0xF0 | (point >> 18));
            out += char(0x80 | ((point >> 12) & 0x3F));
            out += char(0x80 | ((point >> 6) & 0x3F));
            out += char(0x80 | (point & 0x3F));
        } else {
            // An unpaired surrogate lands here too: D800 becomes ED A0 80.
            out += char(0xE0 | (unit >> 12));
            out += char(0x80 | ((unit >> 6) & 0x3F));
            out += char(0x80 | (unit & 0x3F));
        }
    }
}

QByteArray ZeroFreeUtf8::encode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    append(text, out);
    return out;
}

QString ZeroFreeUtf8::decode(const char *bytes, qsizetype size)
{
    // Only C0 (an escaped U+0000) and ED (where surrogates lie) can differ from plain UTF-8.
    if (!std::memchr(bytes, 0xC0, size_t(size)) && !std::memchr(bytes, 0xED, size_t(size)))
        return QString::fromUtf8(bytes, size);
    QString text;
    text.reserve(size);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    const auto *end = in + size;
    // Past the end it gives 0, so a sequence cut short cannot read beyond the buffer.
    auto next = [&] { return in < end ? char32_t(*in++ & 0x3F) : char32_t(0); };
    while (in < end) {
        const unsigned char lead = *in++;
        if (lead < 0x80) {
            text += QChar(char16_t(lead));
        } else if (lead < 0xE0) {
            text += QChar(char16_t(((lead & 0x1F) << 6) | next()));
        } else if (lead < 0xF0) {
            // Taken in its own statement because the operands of | have no fixed order, and two
            // calls in one expression could swap their bytes.
            const char32_t high = next();
            text += QChar(char16_t(((lead & 0x0F) << 12) | (high << 6) | next()));
        } else {
            char32_t point = char32_t(lead & 0x07) << 18;
            point |= next() << 12;
            point |= next() << 6;
            point |= next();
            text += QChar::fromUcs4(point);
        }
    }
    return text;
}
