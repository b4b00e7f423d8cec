#include "controls/ListBox.h"

#include "controls/EventBoundary.h"
#include "controls/VbColour.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <variant>

namespace {

// The rows as plain texts, or as a search's hits whose paths are spelled only when drawn: far
// lighter than an item object per row, and a large search copies no path to be shown.
class ListRows : public QAbstractListModel
{
  public:
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid())
            return 0;
        if (const auto *hits = std::get_if<FileNameHits>(&m_rows))
            return int(hits->size());
        return int(std::get<QStringList>(m_rows).size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.isValid() && role == Qt::AccessibleTextRole && accessibleText)
            return accessibleText(index.row());
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return text(index.row());
    }
    QString text(int row) const
    {
        if (const auto *hits = std::get_if<FileNameHits>(&m_rows))
            return hits->path(row);
        return std::get<QStringList>(m_rows).at(row);
    }

    void reset(std::variant<QStringList, FileNameHits> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    void append(const QStringList &texts)
    {
        if (texts.isEmpty())
            return;
        if (const auto *hits = std::get_if<FileNameHits>(&m_rows)) // rare: spelled out once
            m_rows = hits->paths();
        const int row = rowCount();
        beginInsertRows({}, row, row + int(texts.size()) - 1);
        std::get<QStringList>(m_rows) += texts;
        endInsertRows();
    }
    void remove(int row)
    {
        beginRemoveRows({}, row, row);
        if (auto *hits = std::get_if<FileNameHits>(&m_rows))
            hits->remove(row);
        else
            std::get<QStringList>(m_rows).removeAt(row);
        endRemoveRows();
    }

    std::function<QString(int row)> accessibleText;

  private:
    std::variant<QStringList, FileNameHits> m_rows;
};

class FixedRowDelegate : public QStyledItemDelegate
{
  public:
    FixedRowDelegate(const int *height, const bool *squeeze, QObject *parent)
        : QStyledItemDelegate(parent), m_height(height), m_squeeze(squeeze)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), *m_height};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // Measuring a row's text costs a text layout: only lists that squeeze need to know.
        if (!*m_squeeze) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QStyle *style = item.widget ? item.widget->style() : QApplication::style();
        const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
        // The style's text margin is kept on each side.
        const int margin =
            style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
        const QRect textRect = room.adjusted(margin, 0, -margin, 0);
        const int needed = item.fontMetrics.horizontalAdvance(item.text);
        if (needed <= textRect.width() || textRect.width() <= 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QString text = item.text;
        item.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        const QPalette::ColorGroup group =
            item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        const QPalette::ColorRole role =
            item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
        painter->save();
        painter->setPen(item.palette.color(group, role));
        painter->setFont(item.font);
        painter->translate(textRect.topLeft());
        painter->scale(double(textRect.width()) / needed, 1.0);
        painter->drawText(QRect(0, 0, needed, textRect.height()),
                          int(item.displayAlignment | Qt::TextSingleLine), text);
        painter->restore();
    }

  private:
    const int *m_height;
    const bool *m_squeeze;
};

} // namespace

class ListBoxWidget : public QListView
{
  public:
    ListBoxWidget(ListBox *owner, QWidget *parent) : QListView(parent), m_owner(owner)
    {
        setModel(&model);
        // A quiet one-pixel border on the black window, drawn by event(): a style sheet would
        // draw the same border, but setting one up costs start-up a third of a millisecond a list.
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        keepScrollBarColours();
    }

    ListRows model;

    int currentRow() const
    {
        const QModelIndex index = currentIndex();
        return index.isValid() ? index.row() : -1;
    }
    void setCurrentRow(int row) { setCurrentIndex(row < 0 ? QModelIndex() : model.index(row)); }

    void layOutNow()
    {
        executeDelayedItemsLayout();
        updateGeometries();
    }

  protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange)
            keepScrollBarColours();
        if (event->type() != QEvent::Paint)
            return QListView::event(event);
        QPainter painter(this);
        if (hasFocus()) {
            // The focus mark: the border drawn bright, as the label and picture buttons draw it.
            painter.setPen(QPen(QColor(0xff, 0xff, 0x80), 1));
        } else {
            painter.setPen(QColor(0x3a, 0x3a, 0x4a));
        }
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return true;
    }

    // The list view tells screen readers that its new current row has the focus, even when the
    // list has not: a row set from code would take a screen reader away from where the person is.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        if (hasFocus())
            QListView::currentChanged(current, previous);
        else
            QAbstractItemView::currentChanged(current, previous); // all but the announcement
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QListView::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QListView::focusOutEvent(event);
        update();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        // Only the left button selects; a press on the empty area selects nothing.
        if (event->button() == Qt::LeftButton && index.isValid()) {
            QListView::mousePressEvent(event);
            setCurrentRow(index.row());
            EventBoundary::run(m_owner->Click);
        }
        EventBoundary::run([&] {
            if (m_owner->MouseDown)
                m_owner->MouseDown(int(event->button()));
        });
        event->accept();
    }

    // The second press of a double-click raises DblClick on a row, and nothing else: the first
    // press already selected the row and ran Click and MouseDown once.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid() && m_owner->DblClick)
            EventBoundary::run(m_owner->DblClick);
        event->accept();
    }

    // No selection by dragging: each selection is one deliberate action.
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (const std::function<void()> *action = rowAction(event)) {
            event->accept();
            if (currentRow() < 0 || event->isAutoRepeat())
                return;
            // The row the cursor is on but that nobody chose yet (a list given the focus puts
            // its cursor on the first row) is chosen first: that is its click.
            if (!currentIsSelected() && (action == &m_owner->Activate) && m_owner->Click) {
                selectCurrent();
                EventBoundary::run(m_owner->Click);
            } else if (*action) {
                EventBoundary::run(*action);
            }
            return;
        }
        if (!event->text().isEmpty() && event->text().at(0).isPrint())
            m_typed.start();
        const int before = currentRow();
        const bool chosenBefore = currentIsSelected();
        QListView::keyPressEvent(event);
        if (currentRow() < 0)
            return;
        // Home on a cursor already on the first row moves nothing, yet means that row.
        if (currentRow() != before || (!chosenBefore && isMove(event))) {
            selectCurrent();
            EventBoundary::run(m_owner->Click);
        }
    }

  private:
    bool currentIsSelected() const
    {
        return currentIndex().isValid() && selectionModel()->isSelected(currentIndex());
    }
    void selectCurrent()
    {
        if (!currentIsSelected())
            selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
    }
    static bool isMove(const QKeyEvent *event)
    {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            return false;
        }
    }

    // The row action a key asks for, or null for keys the list handles itself.
    const std::function<void()> *rowAction(const QKeyEvent *event) const
    {
        if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
            return nullptr;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return &m_owner->Activate;
        case Qt::Key_Space:
            // A space right after typed letters goes on with the name being typed.
            if (m_typed.isValid() && m_typed.elapsed() < QApplication::keyboardInputInterval())
                return nullptr;
            return &m_owner->Activate;
        case Qt::Key_Insert:
            return &m_owner->Insert;
        case Qt::Key_Delete:
            return &m_owner->Delete;
        default:
            return nullptr;
        }
    }

    // The scroll bar keeps the application's colours, every role set so that the list's own
    // colours, meant for its rows, do not pass on to it.
    void keepScrollBarColours()
    {
        QPalette standard = QApplication::palette();
        for (int group = 0; group < QPalette::NColorGroups; ++group) {
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                const auto g = QPalette::ColorGroup(group);
                const auto r = QPalette::ColorRole(role);
                standard.setBrush(g, r, standard.brush(g, r));
            }
        }
        verticalScrollBar()->setPalette(standard);
    }

    ListBox *m_owner;
    QElapsedTimer m_typed; // since the last printable key, for type-ahead
};

ListBox::ListBox(QWidget *parent) : m_widget(new ListBoxWidget(this, parent))
{
    m_widget->setSelectionMode(QAbstractItemView::SingleSelection);
    m_widget->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_widget->setUniformItemSizes(true);
    m_widget->setItemDelegate(new FixedRowDelegate(&m_rowHeight, &m_squeezeWideRows, m_widget));
    m_widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QObject::connect(m_widget->verticalScrollBar(), &QScrollBar::valueChanged, m_widget,
                     [this] { EventBoundary::run(Scroll); });
    applyColours();
}

ListBox::~ListBox() = default;

QListView *ListBox::widget() const
{
    return m_widget;
}

QRect ListBox::rowRect(int row) const
{
    return m_widget->visualRect(m_widget->model.index(row));
}

void ListBox::AddItem(const QString &text)
{
    m_widget->model.append({text});
}

void ListBox::AddItems(const QStringList &texts)
{
    if (ListCount() == 0)
        m_widget->model.reset(texts);
    else
        m_widget->model.append(texts);
}

void ListBox::setRows(FileNameHits hits)
{
    m_widget->model.reset(std::move(hits));
}

void ListBox::RemoveItem(int index)
{
    if (index < 0 || index >= ListCount())
        failHandler(QStringLiteral("There is no row %1 to remove.").arg(index));
    m_widget->model.remove(index);
}

void ListBox::Clear()
{
    m_widget->model.reset(QStringList());
}

QString ListBox::List(int index) const
{
    if (index < 0 || index >= ListCount())
        return QString();
    return m_widget->model.text(index);
}

int ListBox::ListCount() const
{
    return m_widget->model.rowCount();
}

int ListBox::ListIndex() const
{
    const QModelIndex current = m_widget->currentIndex();
    return current.isValid() && m_widget->selectionModel()->isSelected(current) ? current.row()
                                                                                : -1;
}

void ListBox::setListIndex(int index)
{
    if (index < -1 || index >= ListCount()) {
        failHandler(QStringLiteral("Row %1 does not exist: the list holds %2 rows.")
                        .arg(index)
                        .arg(ListCount()));
    }
    if (index == -1) {
        clearSelection();
    } else {
        m_widget->setCurrentRow(index);
        m_widget->layOutNow();
        m_widget->scrollTo(m_widget->model.index(index), QAbstractItemView::EnsureVisible);
    }
    if (Click)
        Click();
}

void ListBox::clearSelection()
{
    m_widget->setCurrentRow(-1);
    m_widget->clearSelection();
}

int ListBox::TopIndex() const
{
    // Laying the rows out can only lower the scroll position (to the last row that can be on top),
    // never raise it: a list at its first row answers without the layout, which start-up would
    // otherwise do once before the window is shown and again when it is.
    if (m_widget->verticalScrollBar()->value() == 0)
        return 0;
    m_widget->layOutNow();
    return m_widget->verticalScrollBar()->value();
}

void ListBox::setTopIndex(int index)
{
    m_widget->layOutNow();
    m_widget->verticalScrollBar()->setValue(index);
}

bool ListBox::Visible() const
{
    return !m_widget->isHidden();
}

void ListBox::setVisible(bool visible)
{
    m_widget->setVisible(visible);
}

bool ListBox::Enabled() const
{
    return m_widget->isEnabled();
}

void ListBox::setEnabled(bool enabled)
{
    m_widget->setEnabled(enabled);
}

void ListBox::setForeColor(quint32 bgr)
{
    m_foreColor = bgr;
    applyColours();
}

void ListBox::setBackColor(quint32 bgr)
{
    m_backColor = bgr;
    applyColours();
}

void ListBox::setRowHeight(int pixels)
{
    m_rowHeight = pixels;
    m_widget->doItemsLayout();
}

void ListBox::setAccessibleRowText(std::function<QString(int row)> text)
{
    m_widget->model.accessibleText = std::move(text);
}

void ListBox::setSqueezeWideRows(bool squeeze)
{
    m_squeezeWideRows = squeeze;
    m_widget->viewport()->update();
}

void ListBox::applyColours()
{
    // The same colours in every state: a disabled list keeps its design colours.
    QPalette palette = m_widget->palette();
    const QColor fore = VbColour::toQColor(m_foreColor);
    const QColor back = VbColour::toQColor(m_backColor);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, fore);
        palette.setColor(group, QPalette::WindowText, fore);
        palette.setColor(group, QPalette::Base, back);
        palette.setColor(group, QPalette::Window, back);
        palette.setColor(group, QPalette::Highlight, QColor(0x00, 0x00, 0x80));
        palette.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
        // The sunken frame in dark greys, quiet on the black window.
        palette.setColor(group, QPalette::Light, QColor(0x58, 0x58, 0x68));
        palette.setColor(group, QPalette::Midlight, QColor(0x48, 0x48, 0x58));
        palette.setColor(group, QPalette::Mid, QColor(0x38, 0x38, 0x44));
        palette.setColor(group, QPalette::Dark, QColor(0x28, 0x28, 0x30));
        palette.setColor(group, QPalette::Shadow, QColor(0x10, 0x10, 0x14));
        palette.setColor(group, QPalette::Button, QColor(0x20, 0x20, 0x28));
    }
    m_widget->setPalette(palette);
}
