#include "design/CoverWindow.h"

#include <QKeyEvent>

#include "design/MainWindow.h"

#include <QMouseEvent>
#include <QPainter>

CoverWindow::CoverWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("bilde"));
    setWindowTitle(QStringLiteral("Form1"));
    setAccessibleName(QStringLiteral("Cover"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(clientSize());
    move(MainWindow::twips(6630), MainWindow::twips(6105));
}

QSize CoverWindow::clientSize()
{
    return {MainWindow::twips(2565), MainWindow::twips(2565)};
}

void CoverWindow::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void CoverWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // At its own size from the top-left corner, cut at the edges, never scaled.
    painter.drawImage(QPoint(0, 0), m_picture);
}

void CoverWindow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    close();
}

// Escape closes it, as a click on it does.
void CoverWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return QWidget::keyPressEvent(event);
    event->accept();
    close();
}
