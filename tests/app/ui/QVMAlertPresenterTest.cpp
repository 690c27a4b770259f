#include "ui/foundation/QVMAlertPresenter.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

TEST(QVMAlertPresenter, TextsFromOutsideAreShownAsPlainText) {
    const QString title = QStringLiteral("<b>News</b>");
    const QString message = QStringLiteral("<a href=\"https://example.invalid\">Open</a> & <img src=x>");
    QStringList shown;
    QList<Qt::TextFormat> formats;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        for (QLabel *label : box->findChildren<QLabel *>()) {
            if (label->text().contains(QLatin1Char('<'))) {
                shown << label->text().remove(QChar(0x2060)); // the joiners that keep a path on one line
                formats << label->textFormat();
            }
        }
        box->buttons().value(0)->click();
    });
    poll.start();
    QVMMessageBoxPresenter presenter;
    EXPECT_EQ(presenter.runModal({title, message, {QStringLiteral("OK")}}),
              QVMAlertPresenter::kFirstButtonReturn);
    // Both texts arrive unchanged, and no label reads them as markup.
    EXPECT_TRUE(shown.contains(title));
    EXPECT_TRUE(shown.contains(message));
    for (const Qt::TextFormat format : formats)
        EXPECT_EQ(format, Qt::PlainText);
}

// Runs the real presenter, lets `look` inspect the box, then presses the key on it.
static int runAndPress(const QVMAlertPresenter::Request &request, Qt::Key key,
                       const std::function<void(QMessageBox *box)> &look) {
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        look(box);
        QTest::keyClick(box, key);
        if (box->isVisible())
            box->reject(); // the key did nothing: closed without an answer
    });
    poll.start();
    return QVMMessageBoxPresenter().runModal(request);
}

TEST(QVMAlertPresenter, APictureReplacesTheWarningSignScaledToFitAndKeysAnswer) {
    struct Case {
        const char *name;
        QSize picture; // empty: none
        Qt::Key key;
        QSize shown; // empty: the warning sign
        int answer;
        int defaultButton = 0;
    };
    const int side = QVMMessageBoxPresenter::kIconSide;
    const Case cases[] = {
        {"escape is the last button", {}, Qt::Key_Escape, {}, QVMAlertPresenter::kSecondButtonReturn},
        {"wide picture",
         {4 * side, 2 * side},
         Qt::Key_Return,
         {side, side / 2},
         QVMAlertPresenter::kFirstButtonReturn},
        {"small picture stays as it is",
         {side / 2, side / 4},
         Qt::Key_Return,
         {side / 2, side / 4},
         QVMAlertPresenter::kFirstButtonReturn},
        {"return presses the button the question names", {}, Qt::Key_Return, {},
         QVMAlertPresenter::kSecondButtonReturn, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture;
        if (!c.picture.isEmpty()) {
            picture = QImage(c.picture, QImage::Format_ARGB32);
            picture.fill(Qt::blue);
        }
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QSize shown;
        const int answer = runAndPress({QStringLiteral("App"),
                                        QStringLiteral("About the app"),
                                        {QStringLiteral("Download"), QStringLiteral("Cancel")},
                                        picture,
                                        c.defaultButton},
                                       c.key, [&](QMessageBox *box) {
                                           icon = box->icon();
                                           shown = box->iconPixmap().size();
                                       });
        EXPECT_EQ(answer, c.answer);
        if (c.shown.isEmpty()) {
            EXPECT_EQ(icon, QMessageBox::Warning);
        } else {
            EXPECT_EQ(shown, c.shown);
        }
    }
}

// Escape presses the button named, else the last; each button has a mnemonic of its own.
TEST(QVMAlertPresenter, EscapePressesTheNamedButtonAndEveryButtonHasItsOwnMnemonic) {
    for (const int escapeButton : {1, -1}) {
        SCOPED_TRACE(escapeButton);
        QStringList titles;
        EXPECT_EQ(runAndPress({"Unsaved", "Save it?", {"Save", "Cancel", "Save & Quit"}, {}, 0, escapeButton},
                              Qt::Key_Escape,
                              [&titles](QMessageBox *box) {
                                  for (QAbstractButton *button : box->buttons())
                                      titles << button->text();
                              }),
                  escapeButton < 0 ? QVMAlertPresenter::kThirdButtonReturn
                                   : QVMAlertPresenter::kSecondButtonReturn);
        titles.sort(); // an '&' of a title stays a character
        EXPECT_EQ(titles, QStringList({"&Cancel", "&Save", "Save && &Quit"}));
    }
}

// What a box says can be selected and copied as written, and no line of it ends inside a word at a hyphen
// or a slash.
TEST(QVMAlertPresenter, TheTextCopiesAsWrittenAndNoLineEndsInsideAWord) {
    const QString message =
        QStringLiteral("Offline, install it with: quorvalde-translator-demo-package make ~/de.zip");
    QGuiApplication::clipboard()->clear();
    runAndPress({"Not available offline", message, {"OK"}}, Qt::Key_Escape, [](QMessageBox *box) {
        for (QLabel *label : box->findChildren<QLabel *>()) {
            if (label->text().isEmpty())
                continue;
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_TRUE(label->textInteractionFlags().testFlags(Qt::TextSelectableByMouse |
                                                                Qt::TextSelectableByKeyboard));
            // A line may end after a hyphen or a slash, unless a joiner follows it.
            EXPECT_FALSE(label->text().contains(QRegularExpression("[-/][^\\s\\x{2060}]")));
            label->setSelection(0, int(label->text().size()));
            QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        }
    });
    EXPECT_EQ(QGuiApplication::clipboard()->text(), message); // the last label's: the message
}
