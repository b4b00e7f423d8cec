#include "handlers/StatusCaption.h"

#include "controls/Label.h"
#include "design/Controls.h"
#include "handlers/Form.h"

#include <QMessageBox>

void showNotice(Controls &c, const HandlerFailure &notice)
{
    if (notice.cut == HandlerFailure::Cut::AtTheEnd)
        c.statusCaption->setCaptionKeepingStart(notice.message);
    else
        c.statusCaption->setCaptionShortened(notice.message);
    c.announcement->say(notice.message);
}

void onStatusCaptionClicked(Form &f)
{
    const QString whole = f.c.statusCaption->wholeText();
    if (whole.isEmpty())
        return;
    // Opened, not run: the window goes on with its work while the box is up.
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Skalvor"), whole,
                                QMessageBox::Close, f.c.window);
    box->setObjectName(QStringLiteral("wholeStatusText"));
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
