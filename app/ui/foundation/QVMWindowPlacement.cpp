#include "ui/foundation/QVMWindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

QWidget *ownerOf(const QWidget *window) {
    return window->parentWidget() ? window->parentWidget()->window() : nullptr;
}

QScreen *screenOf(const QWidget *window) {
    const QWidget *owner = ownerOf(window);
    QScreen *screen = owner ? owner->screen() : window->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

QMargins frameOf(const QWidget *window) {
    const QRect inside = window->geometry();
    const QRect outside = window->frameGeometry();
    const QMargins actual(inside.left() - outside.left(), inside.top() - outside.top(),
                          outside.right() - inside.right(), outside.bottom() - inside.bottom());
    // Before the window manager has framed the window its frame is unknown: room is left for one.
    return actual.isNull() && !window->isVisible() ? QVMWindowPlacement::kFrameAllowance : actual;
}

// What the window cannot be made smaller than: its layout's least, or a minimum set on it.
QSize leastOf(const QWidget *window) {
    return window->minimumSizeHint().expandedTo(window->minimumSize());
}

bool holds(const QSize &room, const QSize &size) {
    return size.width() <= room.width() && size.height() <= room.height();
}

} // namespace

QSize QVMWindowPlacement::room(const QWidget *window) {
    const QScreen *screen = window ? screenOf(window) : nullptr;
    return screen ? screen->availableGeometry().size().shrunkBy(frameOf(window)) : QSize();
}

void QVMWindowPlacement::placeOnScreen(QWidget *window, const QSize &wanted) {
    QScreen *screen = window ? screenOf(window) : nullptr;
    if (!screen)
        return;
    const QSize space = room(window);
    const QSize least = leastOf(window);
    if (!holds(space, least))
        window->setMinimumSize(least.boundedTo(space));
    const QWidget *owner = ownerOf(window);
    const QRect available = screen->availableGeometry();
    const QPoint centre = owner && owner->isVisible() ? owner->frameGeometry().center() : available.center();
    window->setGeometry(
        geometryWithin(wanted.isEmpty() ? window->size() : wanted, centre, available, frameOf(window)));
}

void QVMWindowPlacement::keepOnScreen(QWidget *window) {
    const QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        return;
    const QSize space = room(window);
    const QSize least = leastOf(window);
    const bool gaveWay = holds(space, least) || window->minimumSize() == least.boundedTo(space);
    if (!gaveWay || !screen->availableGeometry().contains(window->frameGeometry()))
        placeOnScreen(window);
}

QRect QVMWindowPlacement::geometryWithin(const QSize &wanted, const QPoint &centre, const QRect &available,
                                         const QMargins &frame) {
    const QSize room = available.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    QRect outer(QPoint(), wanted.boundedTo(room).grownBy(frame));
    outer.moveCenter(centre);
    if (outer.right() > available.right())
        outer.moveRight(available.right());
    if (outer.bottom() > available.bottom())
        outer.moveBottom(available.bottom());
    if (outer.left() < available.left())
        outer.moveLeft(available.left());
    if (outer.top() < available.top())
        outer.moveTop(available.top());
    return outer.marginsRemoved(frame);
}
