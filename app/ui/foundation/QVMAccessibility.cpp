#include "ui/foundation/QVMAccessibility.h"

#include <QAbstractItemView>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QToolButton>
#include <QWindow>

namespace {

// Qt gives a plain widget the client role wherever it is, which screen readers list as a
// filler: a window made of one (most of ours) would not be announced as a window. The role is
// asked each time, since a view made on its own may be put into a window or another view later.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget *widget) : QAccessibleWidget(widget) {}

    QAccessible::Role role() const override {
        const QWidget *w = widget();
        if (!w || !w->isWindow())
            return QAccessibleWidget::role();
        const Qt::WindowType type = w->windowType();
        return type == Qt::Dialog || type == Qt::Sheet ? QAccessible::Dialog : QAccessible::Window;
    }
};

// Qt lists every window but popups as the application's children: menus and pop-up lists are
// reached through their owners, but a picker shown as a popup (the tool bar's language list) was
// reached by nothing. Popups of plain widgets come after the other windows.
class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(popups().size()); }
    QAccessibleInterface *child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QAccessibleInterface *> shown = popups();
        return index - windows < shown.size() ? shown.at(index - windows) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        const int index = QAccessibleApplication::indexOfChild(child);
        const int popup = int(popups().indexOf(const_cast<QAccessibleInterface *>(child)));
        return index >= 0 || popup < 0 ? index : QAccessibleApplication::childCount() + popup;
    }

private:
    static QList<QAccessibleInterface *> popups() {
        QList<QAccessibleInterface *> found;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            QAccessibleInterface *root = window->type() == Qt::Popup ? window->accessibleRoot() : nullptr;
            if (dynamic_cast<WindowAccessible *>(root))
                found.append(root);
        }
        return found;
    }
};

// As Qt's own combo box, but named by what it is for: the current item is its value.
class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    int childCount() const override { return comboBox()->isEditable() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(comboBox()->view());
        if (index == 1 && comboBox()->isEditable())
            return QAccessible::queryAccessibleInterface(comboBox()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        if (!child)
            return -1;
        if (child->object() == comboBox()->view())
            return 0;
        return comboBox()->isEditable() && child->object() == comboBox()->lineEdit() ? 1 : -1;
    }
    QAccessibleInterface *focusChild() const override {
        return comboBox()->isEditable() ? child(1) : nullptr;
    }

    QString text(QAccessible::Text type) const override {
        const QString value =
            comboBox()->isEditable() ? comboBox()->lineEdit()->text() : comboBox()->currentText();
        switch (type) {
        case QAccessible::Value:
            return value;
        case QAccessible::Name: {
            // Its accessible name, else its buddy label's text; the value only when it has neither.
            const QString label = QAccessibleWidget::text(type);
            return label.isEmpty() ? value : label;
        }
        case QAccessible::Accelerator:
            return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        default:
            return QAccessibleWidget::text(type);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const bool open = comboBox()->view()->isVisible();
        state.expandable = true;
        state.expanded = open;
        state.collapsed = !open;
        state.editable = comboBox()->isEditable();
        return state;
    }

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << showMenuAction() << pressAction();
    }
    void doAction(const QString &actionName) override {
        if (actionName != showMenuAction() && actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (comboBox()->view()->isVisible())
            comboBox()->hidePopup();
        else
            comboBox()->showPopup();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QComboBox *comboBox() const { return static_cast<QComboBox *>(widget()); }
};

// Asked about every object by its classes' names, most derived first; the name says what the
// object is before it is touched (some are asked about while still being made).
QAccessibleInterface *makeAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String("QApplication"))
        return object && object == qApp ? new ApplicationAccessible : nullptr;
    // Only a widget that is a window when first asked about (a view made on its own is one):
    // Qt's own answer stays for the others, those of every class being destroyed included.
    if (className == QLatin1String("QWidget") && static_cast<QWidget *>(object)->isWindow())
        return new WindowAccessible(static_cast<QWidget *>(object));
    if (className == QLatin1String("QComboBox"))
        return new ComboBoxAccessible(static_cast<QComboBox *>(object));
    return nullptr;
}

} // namespace

void QVMAccessibility::install() {
    static const bool installed = [] {
        QAccessible::installFactory(makeAccessible);
        return true;
    }();
    Q_UNUSED(installed)
}

void QVMAccessibility::nameClearButton(QLineEdit *field, const QString &name) {
    field->setClearButtonEnabled(true);
    // The button shows its action's icon only; the action's text names it and is its tooltip.
    auto *clear = field->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
    if (!clear)
        return;
    clear->setText(name);
    clear->setToolTip(name);
    for (QToolButton *button : field->findChildren<QToolButton *>())
        if (button->defaultAction() == clear)
            button->setAccessibleName(name);
}
