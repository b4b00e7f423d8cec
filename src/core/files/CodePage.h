// Conversion between the program's text and the 8-bit Windows-1252 form that record files store.
#pragma once

#include "files/Result.h"

#include <QByteArray>
#include <QString>

namespace CodePage {

// Every byte decodes to one character, the five bytes the code page leaves undefined included,
// so a stored name always reads back and saves again unchanged.
QString fromAnsi(const QByteArray &bytes);

// Fails, naming the first character that Windows-1252 cannot hold; never writes a silent "?".
Result<QByteArray> toAnsi(const QString &text);

} // namespace CodePage
