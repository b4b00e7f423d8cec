/*
 * Shows a build's progress text over an endless bar and passes Cancel on to the run that owns it.
 * The button, Escape and closing the window all arrive in reject, which does not close the dialog
 * but freezes its text and calls the callback; hiding it is left to the owner.
 */
#include "handlers/catalogue/CatalogueProgressDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

CatalogueProgressDialog::CatalogueProgressDialog(QWidget *parent)
    : QDialog(parent), m_text(new QLabel(this)), m_cancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("catalogueProgress"));
    setWindowTitle(QStringLiteral("Building the catalogue"));
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(480);

    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *busy = new QProgressBar(this);
    busy->setRange(0, 0); // how long a scan takes is not known beforehand
    busy->setTextVisible(false);
    busy->setAccessibleName(QStringLiteral("Working"));
    m_cancel->setText(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancelBuild"));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &CatalogueProgressDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(busy);
    layout->addWidget(buttons);
}

void CatalogueProgressDialog::setText(const QString &text)
{
    // Reports already on their way when Cancel was pressed would otherwise overwrite
    // "Cancelling…".
    if (!m_cancelling)
        m_text->setText(text);
}

QString CatalogueProgressDialog::text() const
{
    return m_text->text();
}

void CatalogueProgressDialog::setCancelled(std::function<void()> cancelled)
{
    m_cancelled = std::move(cancelled);
}

void CatalogueProgressDialog::reject()
{
    // Stays shown until the build has stopped: the person sees that Cancel was taken.
    if (m_cancelling)
        return;
    // Not set back anywhere here, so the callback runs at most once and a dialog serves a single
    // cancel. Set before the callback, which may itself lead to setText or reject.
    m_cancelling = true;
    m_text->setText(QStringLiteral("Cancelling…"));
    m_cancel->setEnabled(false);
    if (m_cancelled)
        m_cancelled();
}
