// CodePage: the Windows-1252 text of the record files, read and written through Qt's codecs.
#include "files/CodePage.h"

#include <QStringConverter>

namespace {
constexpr const char *codePageName = "windows-1252";
}

QString CodePage::fromAnsi(const QByteArray &bytes)
{
    QStringDecoder decoder(codePageName, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

Result<QByteArray> CodePage::toAnsi(const QString &text)
{
    QStringEncoder encoder(codePageName, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    // The round trip is a second test beside hasError: a character that came back as a different
    // one would fail here even if the encoder reported nothing.
    if (!encoder.hasError() && fromAnsi(bytes) == text)
        return bytes;
    // Find the culprit so the message can name it.
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is tested and reported as one character: U+1F600 fills two units, so
        // width is 2 and the message shows it whole.
        const char32_t code = text.at(i).isHighSurrogate() && i + 1 < text.size()
                                  ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                  : text.at(i).unicode();
        const qsizetype width = code > 0xFFFF ? 2 : 1;
        QStringEncoder single(codePageName, QStringConverter::Flag::Stateless);
        const QByteArray encoded = single.encode(text.mid(i, width));
        if (single.hasError() || fromAnsi(encoded) != text.mid(i, width)) {
            // The code is padded to four digits, so 3B1 is shown as U+03B1. The full text goes in
            // last, so a % sign in it is not taken for a placeholder.
            return Error{QStringLiteral("The character \"%1\" (U+%2) in \"%3\" cannot be stored: "
                                        "the Windows-1252 code page has no such character.")
                             .arg(text.mid(i, width))
                             .arg(QString::number(code, 16).toUpper().rightJustified(4, u'0'))
                             .arg(text)};
        }
        i += width;
    }
    // Reached when each character passes alone although the text as a whole did not.
    return Error{
        QStringLiteral("\"%1\" cannot be stored in the Windows-1252 code page.").arg(text)};
}
