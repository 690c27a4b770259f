#include "ui/window/QVMWindowNotice.h"

#include "ui/foundation/QVMUtils.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace QVMWindowNotice {

void show(QMainWindow *window, const QString &text) {
    if (!window)
        return;
    QStatusBar *bar = window->statusBar();
    auto *label = bar->findChild<QLabel *>(QString::fromLatin1(kObjectName));
    if (!label) {
        label = new QLabel(bar);
        label->setObjectName(QString::fromLatin1(kObjectName));
        label->setAccessibleName(QString::fromLatin1(kAccessibleName));
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A long notice must not widen the window: it wraps, and the tooltip holds it whole.
        label->setWordWrap(true);
        label->setMinimumWidth(1);
        bar->addWidget(label, 1);
    }
    label->setText(text);
    label->setToolTip(QVMUtils::plainToolTip(text));
}

} // namespace QVMWindowNotice
