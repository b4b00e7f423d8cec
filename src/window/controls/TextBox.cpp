/*
 * Wraps a QLineEdit so that typing and setText both run Change.
 */
#include "controls/TextBox.h"

#include "controls/EventBoundary.h"

#include <QLineEdit>

TextBox::TextBox(QWidget *parent) : m_edit(new QLineEdit(parent))
{
    // textEdited stays silent on setText, so Change does not run twice there.
    QObject::connect(m_edit, &QLineEdit::textEdited, m_edit,
                     [this] { EventBoundary::run(Change); });
}

QString TextBox::Text() const
{
    return m_edit->text();
}

void TextBox::setText(const QString &text)
{
    m_edit->setText(text);
    if (Change)
        Change();
}
