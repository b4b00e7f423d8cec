#include "player/CommandLine.h"

#include "files/LibraryPath.h"

#include <QFileInfo>

namespace {

// The track as the player receives it: without its quotes, as a native path.
QString trackArgumentFor(const QString &quotedPath)
{
    QString path = quotedPath;
    if (path.size() >= 2 && path.startsWith(u'"') && path.endsWith(u'"'))
        path = path.mid(1, path.size() - 2);
    return LibraryPath::toNative(path);
}

CommandLine build(const QString &text, int style, const QString &playerCommand, QStringList middle,
                  const QString &quotedPath)
{
    CommandLine line;
    line.text = text;
    line.windowStyle = style;
    QStringList parts = CommandLine::splitPlayerCommand(playerCommand);
    if (!parts.isEmpty()) {
        line.program = LibraryPath::toNative(parts.takeFirst());
        line.arguments = parts + middle;
        line.arguments << trackArgumentFor(quotedPath);
    }
    return line;
}

} // namespace

QString CommandLine::quotedTrackPath(const QString &folder, const QString &name)
{
    return u'"' + folder + u'\\' + name + u'"';
}

CommandLine CommandLine::play(const QString &playerCommand, const QString &quotedPath)
{
    return build(playerCommand + u' ' + quotedPath, 2, playerCommand, {}, quotedPath);
}

CommandLine CommandLine::add(const QString &playerCommand, const QString &quotedPath)
{
    return build(u'"' + playerCommand + u'"' + QStringLiteral(" /ADD ") + quotedPath, 1,
                 playerCommand, {QStringLiteral("/ADD")}, quotedPath);
}

CommandLine CommandLine::resultRowAdd(const QString &playerCommand, const QString &quotedPath)
{
    return build(playerCommand + u' ' + QStringLiteral(" /ADD ") + quotedPath, 1, playerCommand,
                 {QStringLiteral("/ADD")}, quotedPath);
}

QStringList CommandLine::splitPlayerCommand(const QString &playerCommand)
{
    if (playerCommand.trimmed().isEmpty())
        return {};
    if (QFileInfo(LibraryPath::toNative(playerCommand)).isFile())
        return {playerCommand};
    QStringList parts;
    QString current;
    bool quoted = false, started = false;
    for (const QChar ch : playerCommand) {
        if (ch == u'"') {
            quoted = !quoted;
            started = true;
        } else if (ch == u' ' && !quoted) {
            if (started)
                parts << current;
            current.clear();
            started = false;
        } else {
            current += ch;
            started = true;
        }
    }
    if (started)
        parts << current;
    return parts;
}
