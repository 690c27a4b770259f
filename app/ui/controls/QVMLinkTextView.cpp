/*
 * Reads the document's anchors into a cached, ordered list of links, moves a current-link mark
 * with the arrow keys, and exposes both the text and each link to assistive tools. links()
 * rebuilds its list lazily after contentsChanged calls forgetLinks, which also clears the mark and
 * bumps a generation counter. The view's accessible interface compares that counter on each child
 * query and deletes stale link interfaces, so the ids it hands out belong to the current text.
 * Each link interface holds only the view and an index, and reads its name, rectangle and state
 * from the view every time it is asked. The factory that builds the view's interface is installed
 * once, when the first view is constructed.
 */
#include "QVMLinkTextView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBlock>
#include <QWindow>

namespace {

// One link of the text: no object of its own, so it reads everything from the view each time.
class LinkAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    LinkAccessible(QVMLinkTextView *view, int index) : m_view(view), m_index(index) {}

    // A link stays valid only while the view lives and the current list still reaches its index,
    // so a text that shrinks makes the higher indexes invalid.
    bool isValid() const override { return m_view && m_index < m_view->links().size(); }
    // No QObject backs a link, and the view's indexOfChild relies on this null object, together
    // with the Link role, to tell links from widget children.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    // Going through the registry returns the view's own interface, the one that lists this link
    // among its children.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text type) const override {
        return type == QAccessible::Name && isValid() ? m_view->links().at(m_index).name : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    // The area is the union of the cursor rectangles at the link's two ends, mapped from the
    // viewport to the screen: for example, rectangles (10,0,1,16) and (60,0,1,16) unite into
    // (10,0,51,16) before mapping.
    QRect rect() const override {
        if (!isValid())
            return {};
        const QVMLinkTextView::Link &link = m_view->links().at(m_index);
        QTextCursor cursor(m_view->document());
        cursor.setPosition(link.start);
        QRect area = m_view->cursorRect(cursor);
        cursor.setPosition(link.end);
        area = area.united(m_view->cursorRect(cursor));
        return QRect(m_view->viewport()->mapToGlobal(area.topLeft()), area.size());
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.linked = true;
        state.selectable = true;
        // The link counts as focused and selected only while the view has the keyboard focus and
        // this link is the marked one.
        state.focused = state.selected = m_view->hasFocus() && m_view->currentLink() == m_index;
        state.invisible = !m_view->isVisible();
        return state;
    }
    // Only the action interface is offered; every other interface type gets null.
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString &name) override {
        if (!isValid())
            return;
        // The view takes the focus before the link is marked, so that setCurrentLink sees hasFocus
        // and sends its focus event.
        if (name == setFocusAction()) {
            m_view->setFocus(Qt::OtherFocusReason);
            m_view->setCurrentLink(m_index);
        } else if (name == pressAction()) {
            // Pressing goes through followLink, which emits anchorClicked just as a mouse click
            // does.
            m_view->followLink(m_index);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QVMLinkTextView> m_view;
    int m_index;
};

// The view's words through the text interface, as Qt gives any text view, and its links as its
// first children (Qt's own answer for a text view has neither links nor a way to add them).
class LinkTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The EditableText role carries the text interface, and state() marks it read-only.
    explicit LinkTextAccessible(QVMLinkTextView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}
    // The registered link interfaces belong to this object and are deleted along with it.
    ~LinkTextAccessible() override { forgetChildren(); }

    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        return state;
    }

    // Links come first, followed by whatever children QAccessibleWidget reports, shifted by the
    // link count.
    int childCount() const override { return linkCount() + QAccessibleWidget::childCount(); }
    QAccessibleInterface *child(int index) const override {
        const int links = linkCount();
        if (index < 0)
            return nullptr;
        if (index >= links)
            return QAccessibleWidget::child(index - links);
        // Link interfaces are created and registered lazily up to the requested index, so asking
        // for child 3 first also creates 0, 1 and 2; each one's index equals its position in
        // m_children.
        while (m_children.size() <= index) {
            auto *link = new LinkAccessible(view(), int(m_children.size()));
            m_children.append(QAccessible::registerAccessibleInterface(link));
        }
        return QAccessible::accessibleInterface(m_children.at(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        // A link is recognised by its Link role and null object, and its id is looked up among
        // this text's ids, so an interface from an older text gets -1; widget child 0 becomes
        // index linkCount().
        if (child && child->role() == QAccessible::Link && !child->object()) {
            const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
            return int(m_children.indexOf(id));
        }
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? index : index + linkCount();
    }
    QAccessibleInterface *focusChild() const override {
        const int current = view()->currentLink();
        // A child has the focus only while the view is focused and the mark names a link that
        // still exists.
        return view()->hasFocus() && current >= 0 && current < linkCount() ? child(current) : nullptr;
    }

    // Offsets are positions in the document's plain text, and mid clamps ranges that run past its
    // end.
    QString text(int startOffset, int endOffset) const override {
        return words().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(words().size()); }
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override {
        const QTextCursor cursor = view()->textCursor();
        // Only selection 0 exists, and only while the cursor selects something; otherwise both
        // offsets are 0.
        const bool any = selectionIndex == 0 && cursor.hasSelection();
        *startOffset = any ? cursor.selectionStart() : 0;
        *endOffset = any ? cursor.selectionEnd() : 0;
    }
    int selectionCount() const override { return view()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override {
        QTextCursor cursor = view()->textCursor();
        cursor.clearSelection();
        view()->setTextCursor(cursor);
    }
    // Offsets are clamped to the text: asking for -5 to 1000 on a 40-character text selects 0 to
    // 40.
    void setSelection(int, int startOffset, int endOffset) override {
        QTextCursor cursor(view()->document());
        cursor.setPosition(qBound(0, startOffset, characterCount()));
        cursor.setPosition(qBound(0, endOffset, characterCount()), QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return view()->textCursor().position(); }
    void setCursorPosition(int position) override { setSelection(0, position, position); }
    // The width runs to the next character's left edge but is at least 1 pixel, which covers the
    // last character and line ends where the next edge is not further right: left edges 30 and 38
    // give a width of 8.
    QRect characterRect(int offset) const override {
        QTextCursor cursor(view()->document());
        cursor.setPosition(qBound(0, offset, characterCount()));
        const QRect start = view()->cursorRect(cursor);
        cursor.movePosition(QTextCursor::NextCharacter);
        const QRect area(start.topLeft(),
                         QSize(qMax(1, view()->cursorRect(cursor).left() - start.left()), start.height()));
        return QRect(view()->viewport()->mapToGlobal(area.topLeft()), area.size());
    }
    // The screen point is mapped into the viewport before the document is asked for the cursor at
    // that point.
    int offsetAtPoint(const QPoint &point) const override {
        return view()->cursorForPosition(view()->viewport()->mapFromGlobal(point)).position();
    }
    // Scrolling works by selecting the range and bringing the cursor into view, so it replaces the
    // user's selection.
    void scrollToSubstring(int startIndex, int endIndex) override {
        setSelection(0, startIndex, endIndex);
        view()->ensureCursorVisible();
    }
    // No text attributes are reported: the run is the empty range at the offset.
    QString attributes(int offset, int *startOffset, int *endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    // The widget is always a QVMLinkTextView, since makeAccessible builds this interface for no
    // other type.
    QVMLinkTextView *view() const { return static_cast<QVMLinkTextView *>(widget()); }
    QString words() const { return view()->document()->toPlainText(); }
    // The links' interfaces stand for places in one text: a new text makes new ones.
    int linkCount() const {
        // When the view's generation differs from the last one seen, every link interface is
        // deleted before the count is read, so child() builds new ones; the first call, with -1
        // stored, also passes here.
        if (m_generation != view()->linksGeneration()) {
            forgetChildren();
            m_generation = view()->linksGeneration();
        }
        return int(view()->links().size());
    }
    void forgetChildren() const {
        for (const QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

    // Ids of the registered link interfaces, in link order; they are mutable so that const queries
    // can create and drop them.
    mutable QList<QAccessible::Id> m_children;
    mutable int m_generation = -1;
};

// Answers only for QVMLinkTextView objects; null lets Qt's other factories and its default answer
// the rest.
QAccessibleInterface *makeAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String("QVMLinkTextView"))
        if (auto *view = qobject_cast<QVMLinkTextView *>(object))
            return new LinkTextAccessible(view);
    return nullptr;
}

} // namespace

QVMLinkTextView::QVMLinkTextView(QWidget *parent) : QTextBrowser(parent) {
    // The static local installs the factory exactly once per process, however many views are
    // built.
    static const bool installed = [] {
        QAccessible::installFactory(makeAccessible);
        return true;
    }();
    Q_UNUSED(installed)
    // The keyboard's way through the links is this view's own, not one Tab stop per link.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // Any change to the document drops the cached links and the mark.
    connect(document(), &QTextDocument::contentsChanged, this, &QVMLinkTextView::forgetLinks);
}

void QVMLinkTextView::forgetLinks() {
    m_linksRead = false;
    // The mark is cleared because the old index could name a different link in the new text.
    m_current = -1;
    ++m_generation;
}

const QList<QVMLinkTextView::Link> &QVMLinkTextView::links() const {
    if (m_linksRead)
        return m_links;
    m_links.clear();
    // Blocks and their fragments are walked in document order, which gives the links in reading
    // order.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Only anchors with a non-empty href are counted; anchors without a target are
            // skipped.
            if (!format.isAnchor() || format.anchorHref().isEmpty())
                continue;
            // Words split into fragments by their formats are one link; a picture stands for its tooltip.
            const QString words = fragment.text().remove(QChar::ObjectReplacementCharacter);
            // A fragment joins the previous link when it has the same href and starts where that
            // link ends: "do" at 0..2 and a bold "g" at 2..3 become one link, 0..3, named "dog".
            if (!m_links.isEmpty() && m_links.last().href == format.anchorHref() &&
                m_links.last().end == fragment.position()) {
                m_links.last().end = fragment.position() + fragment.length();
                m_links.last().name = (m_links.last().name + words).trimmed();
                continue;
            }
            m_links.append({fragment.position(), fragment.position() + fragment.length(), format.anchorHref(),
                            words.trimmed().isEmpty() ? format.toolTip() : words.trimmed()});
        }
    }
    // The list stays cached until forgetLinks runs; m_links and m_linksRead are mutable so that
    // this const method can fill them.
    m_linksRead = true;
    return m_links;
}

void QVMLinkTextView::setCurrentLink(int index) {
    const QList<Link> &all = links();
    // Any index out of range, -1 included, clears the mark, and the cursor is then left at
    // position 0 with nothing selected.
    m_current = index >= 0 && index < all.size() ? index : -1;
    QTextCursor cursor(document());
    if (m_current >= 0) {
        cursor.setPosition(all.at(m_current).start);
        cursor.setPosition(all.at(m_current).end, QTextCursor::KeepAnchor);
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    // The focus event names the link as a child index, which matches the interface's numbering
    // because links come first.
    if (m_current >= 0 && hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(m_current);
        QAccessible::updateAccessibility(&focus);
    }
}

// An index out of range is ignored.
void QVMLinkTextView::followLink(int index) {
    const QList<Link> &all = links();
    if (index >= 0 && index < all.size())
        emit anchorClicked(QUrl(all.at(index).href));
}

void QVMLinkTextView::keyPressEvent(QKeyEvent *event) {
    const int count = int(links().size());
    // Shift is not in the mask, so Shift with an arrow still moves between links.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (count > 0 && plain) {
        switch (event->key()) {
        // With 3 links and the mark on 2, Down stays at 2; from no mark (-1), Down goes to 0.
        case Qt::Key_Down:
        case Qt::Key_Right:
            setCurrentLink(qMin(m_current + 1, count - 1));
            return;
        case Qt::Key_Up:
        case Qt::Key_Left:
            // From no mark, Up gives qMax(-2, 0), so it also marks the first link.
            setCurrentLink(qMax(m_current - 1, 0));
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // With no link marked, Return, Enter and Space go on to QTextBrowser.
            if (m_current >= 0) {
                followLink(m_current);
                return;
            }
            break;
        default:
            break;
        }
    }
    // Modified keys, other keys and texts with no links get QTextBrowser's handling.
    QTextBrowser::keyPressEvent(event);
}

bool QVMLinkTextView::focusNextPrevChild(bool next) {
    // Calling QWidget's version skips QTextBrowser's, which would step Tab from link to link, so
    // Tab leaves the view instead.
    return QWidget::focusNextPrevChild(next);
}
