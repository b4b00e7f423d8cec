/*
 * Composes each command twice from the same inputs: as a display text, and as a program with
 * separate arguments. The three public makers differ in quoting, blanks and window style, and all
 * go through build(), which gets the real arguments from splitPlayerCommand() and not from the
 * text. Quotes in the text therefore never reach the player as part of the track's path.
 */
#include "player/CommandLine.h"

#include "files/LibraryPath.h"

#include <QFileInfo>

namespace {

// The track as the text of a command line shows it.
QString quoted(const TrackPath &track)
{
    return u'"' + track.joined() + u'"';
}

CommandLine build(const QString &text, int style, const QString &playerCommand, QStringList middle,
                  const TrackPath &track)
{
    CommandLine line;
    line.text = text;
    line.windowStyle = style;
    QStringList parts = CommandLine::splitPlayerCommand(playerCommand);
    // A blank player command leaves program empty, though text is still filled in; the launcher
    // reports the empty program as an error.
    if (!parts.isEmpty()) {
        line.program = LibraryPath::toNative(parts.takeFirst());
        // The command's own arguments come first, then middle, then the track: "player -x" with
        // /ADD gives -x, /ADD, path.
        line.arguments = parts + middle;
        line.arguments << LibraryPath::toNative(track.joined());
    }
    return line;
}

} // namespace

CommandLine CommandLine::play(const QString &playerCommand, const TrackPath &track)
{
    return build(playerCommand + u' ' + quoted(track), 2, playerCommand, {}, track);
}

CommandLine CommandLine::add(const QString &playerCommand, const TrackPath &track)
{
    return build(u'"' + playerCommand + u'"' + QStringLiteral(" /ADD ") + quoted(track), 1,
                 playerCommand, {QStringLiteral("/ADD")}, track);
}

CommandLine CommandLine::resultRowAdd(const QString &playerCommand, const TrackPath &track)
{
    // Both blanks before /ADD are kept, so this text differs from that of add() in more than the
    // quotes.
    return build(playerCommand + u' ' + QStringLiteral(" /ADD ") + quoted(track), 1, playerCommand,
                 {QStringLiteral("/ADD")}, track);
}

QStringList CommandLine::splitPlayerCommand(const QString &playerCommand)
{
    if (playerCommand.trimmed().isEmpty())
        return {};
    // Tried before splitting, so that an unquoted path with blanks in it stays whole.
    if (QFileInfo(LibraryPath::toNative(playerCommand)).isFile())
        return {playerCommand};
    QStringList parts;
    QString current;
    bool quoted = false, started = false;
    for (const QChar ch : playerCommand) {
        if (ch == u'"') {
            quoted = !quoted;
            // A quote alone starts a part, so "" yields an empty argument, while a run of blanks
            // yields nothing.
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
