#pragma once

class QLineEdit;
class QString;

// What assistive tools (AT-SPI on this desktop) are told about widgets where Qt's own answer
// misleads them. Installed once per process, before the first window is made; the window base
// classes (QVMBaseVC, WAYWindow) and start-up call it, so every window gets it:
//
//   QVMAccessibility::install();
//
// - A plain widget shown as a window is a frame (a dialog for Qt::Dialog windows), not a filler,
//   and is among the application's windows even when it is a popup.
// - A combo box is named by its label (its accessible name, else its buddy label) and keeps its
//   current item as its value; Qt on Linux names it by the item it happens to show.
class QVMAccessibility {
public:
    static void install();
    // Qt's clear button in a line edit has no name of its own: it takes this one (and tooltip).
    //   QVMAccessibility::nameClearButton(m_searchField, tr("Clear the search"));
    static void nameClearButton(QLineEdit *field, const QString &name);

    QVMAccessibility() = delete;
};
