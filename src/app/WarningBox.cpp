#include "app/WarningBox.h"

#include <QMessageBox>

namespace {
// Past this many lines a box would outgrow the screen: the list goes under "Show Details...".
constexpr int linesInBox = 16;
} // namespace

void showWarning(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Skalvor"), QString(), QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("warning"));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const QStringList lines = message.split(u'\n');
    if (lines.size() <= linesInBox) {
        box.setText(message);
    } else {
        box.setText(lines.mid(0, linesInBox).join(u'\n') +
                    QStringLiteral("\n…\n\nThe whole text is under Show Details."));
        box.setDetailedText(message);
    }
    box.exec();
}
