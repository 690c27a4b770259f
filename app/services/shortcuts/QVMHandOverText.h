#pragma once

#include <QObject>
#include <QString>

// Which text a global shortcut takes from another program. X11 keeps two: the primary
// selection (what was highlighted last, kept while its owner runs, even when no longer on
// screen) and the clipboard (what was copied). A copied web address is on the clipboard; for
// text to translate the user means whichever they touched last: the selection when another
// program took it after the clipboard last changed, else the clipboard. A selection the
// program itself holds (its own panels) is never taken as another program's text.
// Follows the application's clipboard from construction; main thread.
//
//   QVMHandOverText handOver;                  // made at start, before any shortcut
//   handOver.clipboardText();                  // the web-page shortcut
//   handOver.textToTranslate(!onWayland);      // the quick translator's shortcut
class QVMHandOverText : public QObject {
    Q_OBJECT
public:
    explicit QVMHandOverText(QObject *parent = nullptr);

    QString clipboardText() const;
    // selectionReadable: false where another program's selection cannot be read (Wayland).
    QString textToTranslate(bool selectionReadable = true) const;

private:
    quint64 m_changes = 0;
    quint64 m_clipboardChange = 0;
    quint64 m_selectionChange = 0;
};
