/*
 * Keeps a registry of widgets with their descriptions and hidden flags, and answers Qt's
 * accessibility queries from it. describe, setChecked and hide enter a widget there; a factory
 * then gives Qt a ControlInterface for widgets that have a description or hidden children. That
 * interface looks its entry up at each ask and falls back to Qt's own answer where the description
 * is silent. announceChanges compares the current readings with those stored in the entries and
 * sends events for the differences.
 */
#include "controls/AccessibleControl.h"

#include <QAccessibleWidget>
#include <QWidget>
#include <unordered_map>

namespace AccessibleControl {
namespace {

// An entry may lack a description: hide enters a widget and its parent just to set the flags.
struct Entry
{
    std::optional<Description> description;
    bool hidden = false;
    bool hasHiddenChildren = false;
    // What screen readers were last told, to announce only changes.
    bool announced = false;
    QString name;
    std::optional<bool> checked;
    std::optional<int> value;
};

// References to entries stay valid when others are added, so enter can hand one out; iterators do
// not survive a rehash.
std::unordered_map<const QObject *, Entry> &registry()
{
    static std::unordered_map<const QObject *, Entry> entries;
    return entries;
}

const Entry *entryOf(const QObject *object)
{
    const auto it = registry().find(object);
    return it == registry().end() ? nullptr : &it->second;
}

class ControlInterface : public QAccessibleWidget, public QAccessibleValueInterface
{
  public:
    ControlInterface(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text t) const override
    {
        const Description *desc = description();
        if (t == QAccessible::Name && desc && desc->name)
            return desc->name();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const Description *desc = description(); desc && desc->checked) {
            state.checkable = true;
            state.checked = desc->checked();
        }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (const Description *desc = description(); desc && desc->press) {
            if (desc->checked)
                names.prepend(toggleAction());
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString &action) override
    {
        const Description *desc = description();
        // Toggle runs the same press as the press action, but only on a checkable control. Other
        // actions, such as setting the focus, go to Qt.
        if (desc && desc->press &&
            (action == pressAction() || (desc->checked && action == toggleAction())))
            desc->press();
        else
            QAccessibleWidget::doAction(action);
    }

    int childCount() const override
    {
        return hidesChildren() ? int(shownChildren().size()) : QAccessibleWidget::childCount();
    }
    QAccessibleInterface *child(int index) const override
    {
        if (!hidesChildren())
            return QAccessibleWidget::child(index);
        // value() gives null for an index out of range.
        return shownChildren().value(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!hidesChildren())
            return QAccessibleWidget::indexOfChild(child);
        return int(shownChildren().indexOf(child));
    }

    // The value interface is offered only when the description has a value function. The value
    // methods below rely on that and use the description without testing it for null.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        const Description *desc = description();
        if (type == QAccessible::ValueInterface && desc && desc->value)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return description()->value(); }
    void setCurrentValue(const QVariant &value) override
    {
        // Without setValue the value can be read but not changed.
        if (const Description *desc = description(); desc->setValue)
            desc->setValue(value.toInt());
    }
    QVariant maximumValue() const override { return description()->maximum; }
    QVariant minimumValue() const override { return description()->minimum; }
    QVariant minimumStepSize() const override { return 1; }

  private:
    const Description *description() const
    {
        const Entry *entry = entryOf(object());
        return entry && entry->description ? &*entry->description : nullptr;
    }
    bool hidesChildren() const
    {
        const Entry *entry = entryOf(object());
        return entry && entry->hasHiddenChildren;
    }
    // Indexes count shown children only: with A, B hidden and C, child(1) is C and indexOfChild(C)
    // is 1. The base class is named in the calls because the overrides above would lead back here.
    QList<QAccessibleInterface *> shownChildren() const
    {
        QList<QAccessibleInterface *> shown;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *child = QAccessibleWidget::child(i);
            const Entry *entry = child ? entryOf(child->object()) : nullptr;
            if (child && !(entry && entry->hidden))
                shown << child;
        }
        return shown;
    }
};

// Null leaves the widget to Qt's own reading. A parent entered only for its hidden children has no
// role of its own, so it reads as a window or a plain client area.
QAccessibleInterface *interfaceFor(const QString &, QObject *object)
{
    const Entry *entry = entryOf(object);
    if (!entry || !object->isWidgetType() || (!entry->description && !entry->hasHiddenChildren))
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    const QAccessible::Role role = entry->description   ? entry->description->role
                                   : widget->isWindow() ? QAccessible::Window
                                                        : QAccessible::Client;
    return new ControlInterface(widget, role);
}

// Returns the widget's entry, making it at first use. The first call also installs the factory,
// once for the process.
Entry &enter(QWidget *widget)
{
    static const bool installed = [] {
        QAccessible::installFactory(interfaceFor);
        return true;
    }();
    Q_UNUSED(installed);
    auto [it, added] = registry().try_emplace(widget);
    // Connected once per widget. Without the erase, a new widget at the same address would inherit
    // the old one's entry.
    if (added)
        QObject::connect(widget, &QObject::destroyed, [widget] { registry().erase(widget); });
    return it->second;
}

// Qt keeps the interface it made for a widget, which may be one made before the widget was
// entered here (setting a name makes one): that one is dropped for ours.
void replaceKeptInterface(QWidget *widget)
{
    // The query makes an interface if there is none, through the factory, so the entry must be
    // filled in before this is called. Once a foreign interface is deleted, the next query makes
    // ours.
    QAccessibleInterface *kept = QAccessible::queryAccessibleInterface(widget);
    if (kept && !dynamic_cast<ControlInterface *>(kept))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(kept));
}

} // namespace

void describe(QWidget *widget, Description description)
{
    enter(widget).description = std::move(description);
    replaceKeptInterface(widget);
}

void setChecked(QWidget *widget, std::function<bool()> checked)
{
    // A widget not described before gets the default description, whose role is Button, and so
    // becomes a check box below.
    Entry &entry = enter(widget);
    if (!entry.description)
        entry.description = Description{};
    entry.description->checked = std::move(checked);
    // Qt 6.4 gives screen readers a checkable button as a plain push button, whose state they do
    // not say; a check box's they do.
    if (entry.description->role == QAccessible::Button)
        entry.description->role = QAccessible::CheckBox;
    replaceKeptInterface(widget);
}

void hide(QWidget *widget)
{
    enter(widget).hidden = true;
    // The parent answers for its children, so it needs an entry and our interface too.
    if (QWidget *parent = widget->parentWidget()) {
        enter(parent).hasHiddenChildren = true;
        replaceKeptInterface(parent);
    }
}

// The first pass over a control only stores its readings, as there is nothing to compare them
// with. The description's functions run while the registry is being walked, so they must not enter
// new widgets or destroy entered ones.
void announceChanges()
{
    for (auto &[object, entry] : registry()) {
        if (!entry.description)
            continue;
        const Description &d = *entry.description;
        auto *o = const_cast<QObject *>(object);
        const QString name = d.name ? d.name() : QString();
        const std::optional<bool> checked = d.checked ? std::optional(d.checked()) : std::nullopt;
        const std::optional<int> value = d.value ? std::optional(d.value()) : std::nullopt;
        if (entry.announced) {
            if (name != entry.name) {
                QAccessibleEvent event(o, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&event);
            }
            if (checked != entry.checked) {
                // The event names the state that changed, not its new value: checked is set here
                // even when the control was just unchecked, and the reader then asks state().
                QAccessible::State changed;
                changed.checked = true;
                QAccessibleStateChangeEvent event(o, changed);
                QAccessible::updateAccessibility(&event);
            }
            if (value && value != entry.value) {
                QAccessibleValueChangeEvent event(o, *value);
                QAccessible::updateAccessibility(&event);
            }
        }
        entry.announced = true;
        entry.name = name;
        entry.checked = checked;
        entry.value = value;
    }
}

} // namespace AccessibleControl
