/*
 * Reads the two records in file order through one RecordFile and returns the first error met; a
 * failed close also discards both values.
 */
#include "files/SettingsFile.h"

#include "files/RecordFile.h"

Result<Settings> SettingsFile::read(const QString &nativePath)
{
    auto file = RecordFile::open(nativePath);
    if (!file)
        return file.error();
    auto root = (*file)->readTagged();
    if (!root)
        return root.error();
    auto command = (*file)->readText();
    if (!command)
        return command.error();
    if (auto closed = (*file)->close())
        return *closed;
    return Settings{*root, *command};
}
