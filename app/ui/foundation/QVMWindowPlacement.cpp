#include "ui/foundation/QVMWindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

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
    // Before the window manager has framed the window its frame is unknown: room is left for one,
    // unless the window draws its own. A window being shown (its show event) is not on the screen
    // yet: only one the server has put there (exposed) has the frame it will keep.
    const QWindow *native = window->windowHandle();
    if (!actual.isNull() || (native && native->isExposed()) ||
        window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return actual;
    return QVMWindowPlacement::kFrameAllowance;
}

// What the window cannot be made smaller than: its layout's least, or a minimum set on it.
QSize leastOf(const QWidget *window) {
    return window->minimumSizeHint().expandedTo(window->minimumSize());
}

// In each direction the content fits, or the window's minimum gave way to the room.
bool fitsOrGaveWay(const QWidget *window, const QSize &room) {
    const QSize least = leastOf(window);
    const QSize minimum = window->minimumSize();
    return (least.width() <= room.width() || minimum.width() == room.width()) &&
           (least.height() <= room.height() || minimum.height() == room.height());
}

// Only the direction that does not fit gives way: the other keeps following the layout.
void giveWay(QWidget *window, const QSize &room) {
    const QSize least = leastOf(window);
    if (least.width() > room.width())
        window->setMinimumWidth(room.width());
    if (least.height() > room.height())
        window->setMinimumHeight(room.height());
}

void place(QWidget *window, const QScreen *screen, const QSize &wanted, const QPoint &centre) {
    giveWay(window, QVMWindowPlacement::room(window));
    window->setGeometry(QVMWindowPlacement::geometryWithin(wanted.isEmpty() ? window->size() : wanted, centre,
                                                           screen->availableGeometry(), frameOf(window)));
}

// Looks again once the events of a change are over, at most once per turn of the event loop.
class GrowthWatch : public QObject {
public:
    explicit GrowthWatch(QWidget *window) : QObject(window), m_window(window) {
        window->installEventFilter(this);
        m_check.setSingleShot(true);
        m_check.setInterval(0);
        connect(&m_check, &QTimer::timeout, this, [this] {
            if (m_window && m_window->isVisible())
                QVMWindowPlacement::keepOnScreen(m_window);
        });
        // The window manager's frame arrives a little after the window is mapped.
        m_framed.setSingleShot(true);
        m_framed.setInterval(kFrameWaitMs);
        connect(&m_framed, &QTimer::timeout, &m_check, qOverload<>(&QTimer::start));
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        // The type first: the window's last events come while it is being destroyed.
        const QEvent::Type type = event->type();
        if ((type != QEvent::Resize && type != QEvent::Show) || watched != m_window)
            return false;
        if (type == QEvent::Show)
            m_framed.start();
        if (m_window->isVisible())
            m_check.start();
        return false;
    }

private:
    static constexpr int kFrameWaitMs = 250;
    QWidget *m_window;
    QTimer m_check;
    QTimer m_framed;
};

} // namespace

void QVMWindowPlacement::keepOnScreenAsItGrows(QWidget *window) {
    static const char *const kWatched = "qvKeptOnScreenAsItGrows";
    if (!window || window->property(kWatched).toBool())
        return;
    window->setProperty(kWatched, true);
    new GrowthWatch(window);
}

QSize QVMWindowPlacement::room(const QWidget *window) {
    const QScreen *screen = window ? screenOf(window) : nullptr;
    return screen ? screen->availableGeometry().size().shrunkBy(frameOf(window)) : QSize();
}

void QVMWindowPlacement::placeOnScreen(QWidget *window, const QSize &wanted) {
    const QScreen *screen = window ? screenOf(window) : nullptr;
    if (!screen)
        return;
    const QWidget *owner = ownerOf(window);
    place(window, screen, wanted,
          owner && owner->isVisible() ? owner->frameGeometry().center()
                                      : screen->availableGeometry().center());
}

void QVMWindowPlacement::keepOnScreen(QWidget *window) {
    const QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        return;
    // Moved no further than it must, from where the user left it.
    if (!fitsOrGaveWay(window, room(window)) ||
        !screen->availableGeometry().contains(window->frameGeometry()))
        place(window, screen, QSize(), window->frameGeometry().center());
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
