#include "ui/foundation/QVMAlertPresenter.h"

#include "ui/window/QVMMenuMnemonics.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

int QVMMessageBoxPresenter::runModal(const Request &request) {
    QMessageBox box(QMessageBox::Warning, request.title, request.title, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Texts may come from the backend: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(request.message);
    if (!request.icon.isNull()) {
        QImage icon = request.icon;
        if (icon.width() > kIconSide || icon.height() > kIconSide)
            icon = icon.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        box.setIconPixmap(QPixmap::fromImage(icon));
    }
    for (QLabel *label : box.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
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
