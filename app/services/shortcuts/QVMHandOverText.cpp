#include "QVMHandOverText.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

QClipboard *clipboard() {
    // A command-line run without a display has no clipboard to ask.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                         : nullptr;
}

} // namespace

QVMHandOverText::QVMHandOverText(QObject *parent) : QObject(parent) {
    if (QClipboard *board = clipboard())
        connect(board, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                m_clipboardChange = ++m_changes;
            else if (mode == QClipboard::Selection)
                m_selectionChange = ++m_changes;
        });
}

QString QVMHandOverText::clipboardText() const {
    QClipboard *board = clipboard();
    return board ? board->text(QClipboard::Clipboard) : QString();
}

QString QVMHandOverText::textToTranslate(bool selectionReadable) const {
    QClipboard *board = clipboard();
    if (!board)
        return {};
    // An old highlight is still held after a newer copy: the copy is what the user means.
    if (selectionReadable && board->supportsSelection() && m_selectionChange > m_clipboardChange &&
        !board->ownsSelection()) {
        const QString selected = board->text(QClipboard::Selection);
        if (!selected.isEmpty())
            return selected;
    }
    return board->text(QClipboard::Clipboard);
}
