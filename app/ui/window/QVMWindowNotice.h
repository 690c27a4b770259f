#pragma once

#include <QString>

class QMainWindow;

// A line in a main window's status bar for what the user should read without being stopped (no
// box to dismiss): it stays for the run, beside the bar's passing messages. Plain text, which can
// be selected and copied (a path), with the whole of it in the tooltip where the line is cut.
//
//   QVMWindowNotice::show(window, tr("Your history could not all be recovered..."));
namespace QVMWindowNotice {

inline constexpr const char *kObjectName = "windowNotice";
inline constexpr const char *kAccessibleName = "Notice";

// A second notice replaces the first.
void show(QMainWindow *window, const QString &text);

} // namespace QVMWindowNotice
