/*
 * Lays out widgets, buttons and stretches in a horizontal row, with a hidden "More" tool button
 * kept as the last layout item. arrange() works out the width the row needs; when the visible row
 * is narrower, it drops buttons from the end until the rest plus "More" fits, hides them and lists
 * them in m_overflowed. The menu is refilled from that list each time it opens. arrange runs after
 * each add and each setButtonShown, and on resize, show and layout requests, and m_arranging stops
 * the visibility changes it makes itself from re-entering it.
 */
#include "ui/controls/QVMOverflowRow.h"

#include "core/localization/QVLocalizedString.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

QVMOverflowRow::QVMOverflowRow(int spacing, QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_more(new QToolButton(this)),
      m_menu(new QMenu(m_more)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    const QString more = QVLocalizedString(QStringLiteral("_loc_more_buttons"));
    m_more->setObjectName(QStringLiteral("moreButtons"));
    m_more->setText(more);
    m_more->setToolTip(more);
    m_more->setAccessibleName(more);
    m_more->setIcon(style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, m_more));
    m_more->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_more->setAutoRaise(true);
    m_more->setFocusPolicy(Qt::TabFocus);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setMenu(m_menu);
    m_more->hide();
    m_menu->setToolTipsVisible(true);
    connect(m_menu, &QMenu::aboutToShow, this, &QVMOverflowRow::fillMenu);
    m_layout->addWidget(m_more);
}

void QVMOverflowRow::addWidget(QWidget *widget) {
    // Inserting before the last item keeps "More" at the row's end.
    m_layout->insertWidget(m_layout->count() - 1, widget);
    m_items.append({widget, false});
    // The "More" button stays last in the Tab chain as it is in the row.
    QWidget::setTabOrder(widget, m_more);
    arrange();
}

void QVMOverflowRow::addButton(QAbstractButton *button) {
    addWidget(button);
    // The item is marked as a button only after addWidget has already arranged, so the row is
    // arranged again with the flag set.
    m_items.last().button = true;
    arrange();
}

void QVMOverflowRow::addStretch() {
    // A stretch is stored as an item with no widget, which widthOf and arrange skip.
    m_layout->insertStretch(m_layout->count() - 1, 1);
    m_items.append({nullptr, false});
}

void QVMOverflowRow::setButtonShown(QAbstractButton *button, bool shown) {
    if (shown)
        m_hiddenByOwner.remove(button);
    else
        m_hiddenByOwner.insert(button);
    arrange();
}

QList<QAbstractButton *> QVMOverflowRow::overflowed() const {
    QList<QAbstractButton *> buttons;
    for (const QPointer<QAbstractButton> &button : m_overflowed)
        if (button)
            buttons.append(button);
    return buttons;
}

// The row's width with every button it may show, or with none of them and the "More" button.
int QVMOverflowRow::widthOf(bool withButtons) const {
    int width = 0;
    int count = 0;
    for (const Item &item : m_items) {
        if (!item.widget)
            continue;
        // A button counts only when buttons are asked for and its owner has not hidden it; any
        // other widget counts unless it is explicitly hidden, which holds before the row is shown.
        const bool present =
            item.button
                ? withButtons && !m_hiddenByOwner.contains(static_cast<QAbstractButton *>(item.widget.data()))
                : !item.widget->isHidden();
        if (present) {
            width += item.widget->sizeHint().width();
            ++count;
        }
    }
    if (!withButtons) {
        width += m_more->sizeHint().width();
        ++count;
    }
    const QMargins margins = m_layout->contentsMargins();
    // Widths 100, 80 and 60 with spacing 2 and no margins give 240 + 2 × 2 = 244.
    return width + std::max(0, count - 1) * m_layout->spacing() + margins.left() + margins.right();
}

QSize QVMOverflowRow::sizeHint() const {
    // The preferred width is the full row, with every button the owner allows.
    return {widthOf(true), m_layout->sizeHint().height()};
}

QSize QVMOverflowRow::minimumSizeHint() const {
    // The minimum is what stays once every button has gone into the menu.
    return {widthOf(false), m_layout->minimumSize().height()};
}

void QVMOverflowRow::arrange() {
    if (m_arranging)
        return;
    m_arranging = true;
    QList<QAbstractButton *> present;
    for (const Item &item : m_items)
        if (item.button && item.widget &&
            !m_hiddenByOwner.contains(static_cast<QAbstractButton *>(item.widget.data())))
            present.append(static_cast<QAbstractButton *>(item.widget.data()));
    // Example: buttons 80 and 70, a pop-up 40, "More" 24, spacing 2 and a row 150 wide: needed is
    // 194; adding "More" makes it 220, and dropping the 70 button leaves 148, which fits, so only
    // that button goes into the menu.
    int needed = widthOf(true);
    QSet<QAbstractButton *> dropped;
    // Before the row is on screen its width means nothing yet.
    if (isVisible() && needed > width()) {
        const int spacing = m_layout->spacing();
        needed += spacing + m_more->sizeHint().width();
        for (qsizetype i = present.size() - 1; i >= 0 && needed > width(); --i) {
            needed -= present.at(i)->sizeHint().width() + spacing;
            dropped.insert(present.at(i));
        }
    }
    m_overflowed.clear();
    for (const Item &item : m_items) {
        if (!item.button || !item.widget)
            continue;
        auto *button = static_cast<QAbstractButton *>(item.widget.data());
        const bool out = dropped.contains(button);
        if (out)
            m_overflowed.append(button);
        // A button is shown only when it was neither dropped nor hidden by its owner.
        button->setVisible(!out && !m_hiddenByOwner.contains(button));
    }
    m_more->setVisible(!dropped.isEmpty());
    m_arranging = false;
}

void QVMOverflowRow::fillMenu() {
    // The menu is rebuilt as it opens, so each action has the button's current text, enabled state
    // and check state.
    m_menu->clear();
    for (QAbstractButton *button : overflowed()) {
        QAction *action = m_menu->addAction(button->text());
        action->setToolTip(button->toolTip());
        action->setEnabled(button->isEnabled());
        action->setCheckable(button->isCheckable());
        action->setChecked(button->isChecked());
        // A button deleted while the menu exists is not clicked, and the action's connection ends
        // with the button.
        connect(action, &QAction::triggered, button, [button = QPointer<QAbstractButton>(button)] {
            if (button)
                button->click();
        });
    }
}

bool QVMOverflowRow::event(QEvent *event) {
    const bool handled = QWidget::event(event);
    // A button's text changed (a new language, a font): what fits is worked out again.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        arrange();
    // QWidget's own handling runs first, so the arrangement sees the new layout.
    return handled;
}

void QVMOverflowRow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A new width can let buttons back into the row or push more of them out.
    arrange();
}
