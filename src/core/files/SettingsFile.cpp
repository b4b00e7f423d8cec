/*
 * Keeps the settings as two records, the library root as a tagged one and the player command as a
 * text one, and judges whether the root leads to a music folder. read and write must agree on that
 * order and on those two forms. write prepares both records in memory and makes any backup before
 * it replaces the file. withChosenLibrary only returns new settings; they reach the disk when the
 * caller passes them to write.
 */
#include "files/SettingsFile.h"

#include "files/LibraryLayout.h"
#include "files/LibraryPath.h"
#include "files/RecordFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Matches a drive with a separator, such as "C:\Music" or "D:/Music", and a network path that
// starts with two backslashes. "C:Music" does not match.
bool looksLikeWindowsPath(const QString &text)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    return drive.match(text).hasMatch() || text.startsWith(QStringLiteral("\\\\"));
}

// Every library path is the root with the rest of the path written straight after it.
QString withTrailingSeparator(QString root)
{
    // "/music" becomes "/music/", so that adding "mp3" gives "/music/mp3"; either separator counts
    // as an ending.
    if (!root.endsWith(u'/') && !root.endsWith(u'\\'))
        root += u'/';
    return root;
}

} // namespace

Result<Settings> SettingsFile::read(const QString &nativePath)
{
    // Opening creates a missing file where it can. An empty file is no error here: both settings
    // come back empty.
    auto file = RecordFile::open(nativePath);
    if (!file)
        return file.error();
    auto root = (*file)->readTagged();
    if (!root)
        return root.error();
    auto command = (*file)->readText();
    if (!command)
        return command.error();
    if (auto closed = (*file)->close(); !closed.ok())
        return closed.error();
    return Settings{*root, *command};
}

Result<void> SettingsFile::write(const QString &nativePath, const Settings &settings,
                                 const QString &backupPath)
{
    const QString root = withTrailingSeparator(settings.libraryRoot);
    auto rootText = RecordFile::encodeText(root);
    if (!rootText)
        return Error{QStringLiteral("The library root cannot be stored in %1: %2")
                         .arg(nativePath, rootText.error().message)};
    // The length is read back from the encoded record, low byte first. The casts matter: 148 is
    // stored as 94 00, and 94 would be negative as a signed char.
    const int rootLength = uchar(rootText->at(0)) | uchar(rootText->at(1)) << 8;
    // encodeText allows 148 bytes but a tagged record holds 146, so a root of 147 or 148 bytes
    // gets past it and is stopped here.
    if (rootLength > RecordFile::maxTaggedLength) {
        return Error{QStringLiteral("The library root %1 is too long for %2 (at most %3 bytes). "
                                    "Choose a folder with a shorter path.")
                         .arg(root, nativePath)
                         .arg(RecordFile::maxTaggedLength)};
    }
    auto playerRecord = RecordFile::encodeText(settings.playerCommand);
    if (!playerRecord)
        return Error{QStringLiteral("The player command cannot be stored in %1: %2")
                         .arg(nativePath, playerRecord.error().message)};
    // A tagged record: type 8, then the length and the text as a text record holds them.
    QByteArray rootRecord(RecordFile::recordSize, '\0');
    // Only the low byte is set; the high byte stays zero, and readTagged sees 8.
    rootRecord[0] = 8;
    // Length and text move two bytes along together. The two bytes cut from the end are filler,
    // because the length was just limited to 146.
    rootRecord.replace(2, RecordFile::recordSize - 2, rootText->left(RecordFile::recordSize - 2));

    if (!backupPath.isEmpty() && QFileInfo::exists(nativePath)) {
        // QFile::copy does not overwrite, so an older backup has to go first. If it cannot be
        // removed, the copy fails and the settings stay as they were.
        QFile::remove(backupPath);
        if (!QFile::copy(nativePath, backupPath)) {
            return Error{QStringLiteral("%1 was not replaced: its backup %2 could not be written.")
                             .arg(nativePath, backupPath)};
        }
    }
    QSaveFile file(nativePath);
    // The new file is exactly 300 bytes and replaces the old one whole, so records after the
    // second are not carried over.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(rootRecord + *playerRecord) != 2 * RecordFile::recordSize || !file.commit()) {
        return Error{QStringLiteral("%1 cannot be written: %2. Check that its folder is writable.")
                         .arg(QFileInfo(nativePath).absoluteFilePath(), file.errorString())};
    }
    return {};
}

std::optional<QString> SettingsFile::libraryProblem(const Settings &settings)
{
    const QString &root = settings.libraryRoot;
    if (root.isEmpty())
        return QStringLiteral("The settings file ini.dta names no music library yet.");
    // toNative forgives letter case, so a folder named "MP3" is accepted if it is the only match.
    const QString mp3 = LibraryPath::toNative(LibraryLayout::musicFolder(root));
    if (QFileInfo(mp3).isDir())
        return std::nullopt;
    // This only chooses the message; a root of Windows form whose music folder was found has
    // already been accepted above.
    if (looksLikeWindowsPath(root)) {
        return QStringLiteral("The settings file ini.dta names the library %1, a Windows folder "
                              "that is not on this computer.")
            .arg(root);
    }
    return QStringLiteral("The settings file ini.dta names the library %1, but it holds no "
                          "folder \"mp3\" (%2 does not exist).")
        .arg(root, mp3);
}

Settings SettingsFile::withChosenLibrary(const Settings &settings, const QString &root)
{
    const QString &player = settings.playerCommand;
    // The last two tests catch a bare program name: "player.exe" by its ending, "player.exe /play"
    // by the space after it.
    const bool windowsProgram =
        looksLikeWindowsPath(player) ||
        player.trimmed().endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) ||
        player.contains(QStringLiteral(".exe "), Qt::CaseInsensitive);
    // A blank command or one for Windows gives way to bridgePlayer; any other is kept unchanged.
    return {withTrailingSeparator(root),
            player.trimmed().isEmpty() || windowsProgram ? bridgePlayer : player};
}
