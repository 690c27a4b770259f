/*
 * Checks QVMOverflowRow, a row holding a pop-up and buttons. As the row narrows from its preferred
 * width toward its minimum, it moves the buttons that no longer fit into the menu of its More
 * button. The test adds six buttons with a stretch after the third, disables one and hides
 * another. It then checks which buttons have left the row at each width, that More shows only when
 * some have, and that a menu action carries its button's enabled state and clicks it.
 */
#include "ui/controls/QVMOverflowRow.h"

#include "support/EventLoop.h"

#include <QComboBox>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

// Buttons leave the row last first as it narrows, never overlapping; each waits in the "More"
// menu with its text and state and clicks the button; a button its owner hid never shows.
TEST(OverflowRow, ButtonsThatDoNotFitWaitInTheMenuAndStillAct) {
    QWidget window;
    auto *row = new QVMOverflowRow(2, &window);
    auto *popUp = new QComboBox;
    popUp->addItem(QStringLiteral("Noun"));
    row->addWidget(popUp);
    QList<QToolButton *> buttons;
    for (const char *text : {"Listen", "Dictation", "Paste", "Picture", "Web page", "Clear"}) {
        auto *button = new QToolButton;
        button->setText(QString::fromLatin1(text));
        buttons.append(button);
        row->addButton(button);
        if (buttons.size() == 3)
            row->addStretch();
    }
    buttons.at(4)->setEnabled(false);
    row->setButtonShown(buttons.at(1), false);
    window.show();
    // full fits every shown button. One pixel less sends the last one, Clear, to the menu first.
    const int full = row->sizeHint().width();
    const int least = row->minimumSizeHint().width();
    const struct {
        const char *name;
        int width;
        QStringList overflowed;
    } cases[] = {
        {"room for all", full, {}},
        {"one short", full - 1, {"Clear"}},
        {"the least", least, {"Listen", "Paste", "Picture", "Web page", "Clear"}},
        {"room again", full + 50, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        row->resize(c.width, row->sizeHint().height());
        qvtest::spin(5);
        QStringList overflowed;
        for (const QAbstractButton *button : row->overflowed())
            overflowed << button->text();
        EXPECT_EQ(overflowed, c.overflowed);
        EXPECT_EQ(row->moreButton()->isVisible(), !c.overflowed.isEmpty());
        EXPECT_FALSE(buttons.at(1)->isVisible());
    }

    row->resize(least, row->sizeHint().height());
    qvtest::spin(5);
    QMenu *menu = row->moreButton()->menu();
    // The menu is read after aboutToShow, the signal it gets before popping up. Its five actions
    // skip the hidden button, so index 3 is the disabled Web page.
    emit menu->aboutToShow();
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_FALSE(actions.at(3)->isEnabled());
    QSignalSpy clicked(buttons.at(0), &QToolButton::clicked);
    actions.at(0)->trigger();
    EXPECT_EQ(clicked.size(), 1);
}
