// FileNamePattern: the search's matching rule. The search text must be contained in the file
// name; "%" stands for any run of characters and "_" for any one; letter case never matters.
#pragma once

#include <QString>

class FileNamePattern
{
  public:
    explicit FileNamePattern(const QString &searchText);

    bool matches(const QString &fileName) const { return matchesFolded(fileName.toCaseFolded()); }
    // For a name already case-folded.
    bool matchesFolded(const QString &foldedName) const;
    const QString &folded() const { return m_folded; }
    // No wildcards: the folded text is simply contained in the folded name.
    bool isPlain() const { return m_plain; }

  private:
    QString m_folded;
    bool m_plain; // no wildcards: a plain containment test
};
