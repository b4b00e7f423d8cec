/*
 * Shows the question in a modal box and waits for the answer, which is true only when the accept
 * button was clicked.
 */
#include "app/QuestionBox.h"

#include "handlers/Form.h"

#include <QMessageBox>
#include <QPushButton>

bool askInMessageBox(QWidget *parent, const Question &question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Skalvor"), question.text,
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("question"));
    QPushButton *accept = box.addButton(question.acceptButton, QMessageBox::AcceptRole);
    QPushButton *reject = box.addButton(question.rejectButton, QMessageBox::RejectRole);
    box.setDefaultButton(question.acceptIsDefault ? accept : reject);
    // Escape and closing the window count as this button, so neither can accept.
    box.setEscapeButton(reject);
    box.exec();
    return box.clickedButton() == accept;
}
