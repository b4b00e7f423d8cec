// ZeroFreeUtf8: how the file-name index stores text. It is UTF-8, except that U+0000 is written
// as the two bytes C0 80 and a lone surrogate as its own three bytes, so that any QString goes in
// and comes back unchanged and the zero byte is left free to end a row.
#pragma once

#include <QByteArray>
#include <QString>

namespace ZeroFreeUtf8 {

void append(QStringView text, QByteArray &out);
QByteArray encode(QStringView text);
QString decode(const char *bytes, qsizetype size);

// Bytes taken by one UTF-16 unit that is not a surrogate.
inline int lengthOf(char16_t unit)
{
    return unit == 0 ? 2 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

} // namespace ZeroFreeUtf8
