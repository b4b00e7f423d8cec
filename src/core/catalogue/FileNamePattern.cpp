/*
 * Folds the search text once, on construction, then tests already folded names against it: by
 * plain containment when it has no wildcards, otherwise by a matcher that returns to the last "%"
 * on a mismatch.
 */
#include "catalogue/FileNamePattern.h"

namespace {

// Whole-text match where "%" takes any run of characters and "_" any one character.
bool likeMatch(const QString &pattern, const QString &text)
{
    qsizetype pi = 0, ti = 0, star = -1, mark = 0;
    const qsizetype p = pattern.size(), t = text.size();
    while (ti < t) {
        if (pi < p && pattern.at(pi) == u'%') {
            star = pi++;
            mark = ti;
        } else if (pi < p && (pattern.at(pi) == u'_' || pattern.at(pi) == text.at(ti))) {
            ++pi;
            ++ti;
        } else if (star >= 0) {
            // The last "%" takes one more character and matching resumes behind it: "%ab%" on
            // "aab" fails at the second "a", then starts again from there and matches.
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p && pattern.at(pi) == u'%')
        ++pi;
    return pi == p;
}

} // namespace

FileNamePattern::FileNamePattern(const QString &searchText)
    : m_folded(searchText.toCaseFolded()),
      m_plain(!searchText.contains(u'%') && !searchText.contains(u'_'))
{
}

bool FileNamePattern::matchesFolded(const QString &foldedName) const
{
    if (m_plain)
        return foldedName.contains(m_folded);
    return likeMatch(u'%' + m_folded + u'%', foldedName);
}
