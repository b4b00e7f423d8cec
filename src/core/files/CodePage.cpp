// CodePage: Windows-1252 text of the record files, read by table and written through Qt.
#include "files/CodePage.h"

#include <QStringConverter>

namespace {
constexpr const char *codePageName = "windows-1252";
}

QString CodePage::fromAnsi(const QByteArray &bytes)
{
    // Windows-1252 is Latin-1 but for 0x80-0x9F, so it is read here: Qt reaches the code page
    // through ICU, whose converter takes a millisecond to open, at every start.
    static constexpr char16_t fromHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = QChar(byte >= 0x80 && byte < 0xA0 ? fromHigh[byte - 0x80] : char16_t(byte));
    }
    return text;
}

Result<QByteArray> CodePage::toAnsi(const QString &text)
{
    QStringEncoder encoder(codePageName, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError() && fromAnsi(bytes) == text)
        return bytes;
    // Find the culprit so the message can name it.
    for (qsizetype i = 0; i < text.size();) {
        const char32_t code = text.at(i).isHighSurrogate() && i + 1 < text.size()
                                  ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                  : text.at(i).unicode();
        const qsizetype width = code > 0xFFFF ? 2 : 1;
        QStringEncoder single(codePageName, QStringConverter::Flag::Stateless);
        const QByteArray encoded = single.encode(text.mid(i, width));
        if (single.hasError() || fromAnsi(encoded) != text.mid(i, width)) {
            return Error{QStringLiteral("The character \"%1\" (U+%2) in \"%3\" cannot be stored: "
                                        "the Windows-1252 code page has no such character.")
                             .arg(text.mid(i, width))
                             .arg(QString::number(code, 16).toUpper().rightJustified(4, u'0'))
                             .arg(text)};
        }
        i += width;
    }
    return Error{
        QStringLiteral("\"%1\" cannot be stored in the Windows-1252 code page.").arg(text)};
}
