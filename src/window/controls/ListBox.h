// ListBox: an unsorted list control with the behaviour the handlers rely on. Setting ListIndex from
// code runs Click before it returns, even when the index is unchanged; each user action that
// selects a row runs Click once; Scroll runs whenever the top row changes.
#pragma once

#include "catalogue/FileNameIndex.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class QListView;
class QWidget;
class ListBoxWidget;

class ListBox
{
  public:
    explicit ListBox(QWidget *parent);
    ~ListBox();
    ListBox(const ListBox &) = delete;
    ListBox &operator=(const ListBox &) = delete;

    QListView *widget() const;
    // Where a row is drawn, in the list's viewport.
    QRect rowRect(int row) const;

    void AddItem(const QString &text);
    void AddItems(const QStringList &texts); // many rows at once, drawn once
    // Replaces the rows with a search's hits, each spelled when it is drawn or asked for.
    void setRows(FileNameHits hits);
    void RemoveItem(int index);
    void Clear();
    QString List(int index) const; // "" for -1 or any index outside the list
    int ListCount() const;

    int ListIndex() const;
    void setListIndex(int index);
    // Leaves no row selected without running Click.
    void clearSelection();

    int TopIndex() const;
    void setTopIndex(int index);

    bool Visible() const;
    void setVisible(bool visible);
    bool Enabled() const;
    void setEnabled(bool enabled);

    quint32 ForeColor() const { return m_foreColor; }
    void setForeColor(quint32 bgr);
    void setBackColor(quint32 bgr);

    // Every row the same height, so that lists side by side stay level row for row.
    void setRowHeight(int pixels);
    int rowHeight() const { return m_rowHeight; }
    // A row too wide for the list is drawn narrower, all of it, instead of cut short with "…":
    // for numbers, where a cut would read as another number.
    void setSqueezeWideRows(bool squeeze);
    // What a screen reader reads for a row, when it is more than the row's text.
    void setAccessibleRowText(std::function<QString(int row)> text);

    std::function<void()> Click;
    std::function<void()> DblClick;
    std::function<void()> Scroll;
    std::function<void(int button)> MouseDown;
    // Keys on the current row: Return, Enter or Space (unless it continues typed letters) does
    // what a click on the row does; Insert and Delete add and remove, where a list has them.
    std::function<void()> Activate;
    std::function<void()> Insert;
    std::function<void()> Delete;

  private:
    friend class ListBoxWidget;
    void applyColours();

    ListBoxWidget *m_widget;
    quint32 m_foreColor = 0;
    quint32 m_backColor = 0xFFFFFF;
    int m_rowHeight = 16;
    bool m_squeezeWideRows = false;
};
