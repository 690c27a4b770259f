/*
 * Gives QVMMessageLabel an accessible interface with the StaticText role, whose text interface
 * reads the label's text and whose name falls back to that text when none is set. Every selection,
 * cursor and geometry call answers with nothing or does nothing, so tools can read the words but
 * cannot select or locate them. The factory is installed once, on the first construction, and
 * answers only for this class.
 */
#include "QVMMessageLabel.h"

#include <QAccessibleWidget>

namespace {

// Static text whose words are its text, not its name: read whole, never selected or edited.
class MessageLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MessageLabelAccessible(QLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override {
        const QString name = QAccessibleWidget::text(type);
        // With the name "Message" set, Name returns "Message" while the text interface still
        // returns the words; with no name set, Name returns the words.
        return type == QAccessible::Name && name.isEmpty() ? words() : name;
    }

    QString text(int startOffset, int endOffset) const override {
        return words().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(words().size()); }
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    // The label's text, which the constructor keeps in plain-text format.
    QString words() const { return static_cast<const QLabel *>(widget())->text(); }
};

// Other classes get null, which leaves them to Qt's other factories.
QAccessibleInterface *makeAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String("QVMMessageLabel"))
        if (auto *label = qobject_cast<QVMMessageLabel *>(object))
            return new MessageLabelAccessible(label);
    return nullptr;
}

} // namespace

QVMMessageLabel::QVMMessageLabel(QWidget *parent) : QLabel(parent) {
    // The static local installs the factory exactly once per process.
    static const bool installed = [] {
        QAccessible::installFactory(makeAccessible);
        return true;
    }();
    Q_UNUSED(installed)
    setTextFormat(Qt::PlainText);
    // Wrapping keeps long messages inside the window's width, and the plain format set above keeps
    // outside words from being read as markup.
    setWordWrap(true);
}
