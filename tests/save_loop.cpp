// A program that saves exclusion lists of different sizes into one file, over and over, until
// it is killed: the crash-safety test kills it at moments of its choosing. A line on standard
// output tells of each finished save.
#include "exclusion/ExclusionStore.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString path = app.arguments().value(1);
    const int sizes[] = {0, 1, 100, 7, 500};
    for (unsigned turn = 0;; ++turn) {
        const int size = sizes[turn % 5];
        QStringList rows;
        for (int i = 0; i < size; ++i)
            rows << QStringLiteral("List %1 artist %2").arg(size).arg(i);
        if (!ExclusionStore::save(path, rows))
            return 1;
        std::fputs("saved\n", stdout);
        std::fflush(stdout);
    }
}
