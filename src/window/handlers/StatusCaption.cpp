/*
 * Writes notices and wait texts into one label, with f.waitingCaption recording what the latest
 * wait put there. Whether a wait still shows is found by comparing the label's shown and whole
 * text with that record, so a caption set by other code ends the match without telling anyone.
 * noteWaitingCaption therefore has to run after the wait's words are in the label.
 */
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

WaitingCaption waitShown(Form &f)
{
    const Label &caption = *f.c.statusCaption;
    const WaitingCaption &waiting = f.waitingCaption;
    if (caption.Caption() == waiting.shown && caption.wholeText() == waiting.whole)
        return waiting;
    return {};
}

QString captionBeneathWaits(Form &f)
{
    const Label &caption = *f.c.statusCaption;
    const WaitingCaption &waiting = f.waitingCaption;
    if (caption.Caption() == waiting.shown && caption.wholeText() == waiting.whole)
        return waiting.beneath;
    return caption.Caption();
}

void noteWaitingCaption(Form &f, const QString &beneath, const LibraryReadLine *line,
                        quint64 serial)
{
    const Label &caption = *f.c.statusCaption;
    // Read back from the label, because shortening may have changed the words that were set.
    f.waitingCaption = {caption.Caption(), caption.wholeText(), beneath, line, serial};
}

void putBackCaption(Form &f, const WaitingCaption &covered, const QString &beneath)
{
    Label &caption = *f.c.statusCaption;
    if (!covered.stillWaiting()) {
        caption.setCaption(beneath);
        return;
    }
    // Words set whole have no longer text behind them; shortened ones are cut again from the whole
    // text, so a click can still open it.
    if (covered.whole.isEmpty())
        caption.setCaption(covered.shown);
    else
        caption.setCaptionShortened(covered.whole);
    f.waitingCaption = covered;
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
