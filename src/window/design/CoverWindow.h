// CoverWindow: the borderless window "bilde" that shows a cover at its own size; any mouse press
// on it closes it.
#pragma once

#include <QImage>
#include <QWidget>

class CoverWindow : public QWidget
{
  public:
    CoverWindow();
    static QSize clientSize();
    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    QImage m_picture;
};
