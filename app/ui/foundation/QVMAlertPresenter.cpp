#include "ui/foundation/QVMAlertPresenter.h"

#include "ui/window/QVMMenuMnemonics.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr QChar kNonBreakingHyphen(0x2011);
constexpr QChar kWordJoiner(0x2060);

// No line ends inside a word at a hyphen or a slash: a command or a path in the box stays whole.
QString withUnbreakableWords(QString text) {
    static const QRegularExpression hyphen(QStringLiteral("-(?=\\S)"));
    static const QRegularExpression slash(QStringLiteral("/(?=\\S)"));
    text.replace(hyphen, QString(kNonBreakingHyphen));
    return text.replace(slash, QStringLiteral("/") + kWordJoiner);
}

// Text copied out of the box is the text as written, so a command copied runs.
void copyAsWritten(QMessageBox *box) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    const auto restore = [box, clipboard](QClipboard::Mode mode) {
        QString copied = clipboard->text(mode);
        if (!copied.contains(kNonBreakingHyphen) && !copied.contains(kWordJoiner))
            return;
        const QList<QLabel *> labels = box->findChildren<QLabel *>();
        if (std::none_of(labels.begin(), labels.end(),
                         [&](QLabel *label) { return label->text().contains(copied); }))
            return;
        clipboard->setText(copied.replace(kNonBreakingHyphen, QLatin1Char('-')).remove(kWordJoiner), mode);
    };
    QObject::connect(clipboard, &QClipboard::dataChanged, box, [restore] { restore(QClipboard::Clipboard); });
    QObject::connect(clipboard, &QClipboard::selectionChanged, box,
                     [restore] { restore(QClipboard::Selection); });
}

} // namespace

int QVMMessageBoxPresenter::runModal(const Request &request) {
    QMessageBox box(QMessageBox::Warning, request.title, withUnbreakableWords(request.title),
                    QMessageBox::NoButton, QApplication::activeWindow());
    // Texts may come from the backend: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(withUnbreakableWords(request.message));
    if (!request.icon.isNull()) {
        QImage icon = request.icon;
        if (icon.width() > kIconSide || icon.height() > kIconSide)
            icon = icon.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        box.setIconPixmap(QPixmap::fromImage(icon));
    }
    // What the box says can be selected and copied, from the mouse and the keyboard.
    for (QLabel *label : box.findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        if (!label->text().isEmpty())
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    copyAsWritten(&box);
    QList<QAbstractButton *> buttons;
    QString usedMnemonics;
    for (QString title : request.buttons) {
        // A literal '&' from the table would otherwise become the mnemonic.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        buttons.append(box.addButton(QVMMenuMnemonics::withMnemonic(title, &usedMnemonics),
                                     buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    if (auto *preferred = qobject_cast<QPushButton *>(buttons.value(request.defaultButton)))
        box.setDefaultButton(preferred);
    // Left to itself the box gives Escape to no button once two of them reject.
    box.setEscapeButton(buttons.value(request.escapeButton < 0 ? buttons.size() - 1 : request.escapeButton));
    box.exec();
    const int index = int(buttons.indexOf(box.clickedButton()));
    return index < 0 ? 0 : kFirstButtonReturn + index;
}
