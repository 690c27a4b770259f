#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window opens: inside the free area of its screen (panels and docks excluded), its
// frame included, centred on the window that opened it (else on that area), and smaller than
// it asked for when the area is. A window whose content asks for more room than the area has
// gives way: its minimum shrinks to the area, so none of it lies off screen.
//
//   QVMWindowPlacement::placeOnScreen(window, {1000, 720});  // before it is shown
//   QVMWindowPlacement::keepOnScreen(window);                // once shown and framed, or grown
//   QVMWindowPlacement::keepOnScreenAsItGrows(window);       // whenever its content grows it
class QVMWindowPlacement {
public:
    // Room a window manager's frame takes before it says how much (a title bar, thin sides).
    static constexpr QMargins kFrameAllowance{8, 40, 8, 8};

    // At the wanted size (the window's own when empty), shrunk to fit.
    static void placeOnScreen(QWidget *window, const QSize &wanted = QSize());
    // Placed again at its size when, framed, it does not lie within the free area, or when its
    // content asks for more than the area holds.
    static void keepOnScreen(QWidget *window);
    // keepOnScreen() a moment after each time the shown window changes size (its content asked
    // for more: a picture, another tab, a longer language) and once the window manager has framed
    // it. A move by the user is left alone.
    static void keepOnScreenAsItGrows(QWidget *window);
    // The largest inside the window can have on its screen; empty without a screen.
    static QSize room(const QWidget *window);
    // The window's inside for a wanted size, centred on `centre`, so that with its frame it lies
    // within the available area.
    static QRect geometryWithin(const QSize &wanted, const QPoint &centre, const QRect &available,
                                const QMargins &frame);

    QVMWindowPlacement() = delete;
};
