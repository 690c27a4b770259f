/*
 * Puts the program's icon in the system tray with a popover and a context menu, and keeps the link
 * between that icon and the main view. The main view hands itself to the lozyMenuBarItem hook and
 * waits in waitingView until the window's first frame is drawn, or until showAgent asks sooner.
 * Then presentWaitingStatusItem builds the popover and records the view in currentMainView, where
 * the menu's handlers find it. installTrayPopover registers both popover controllers, fills the
 * interface hooks, and wires the menu signals once per process.
 */
#include "QVMTrayPopoverInstaller.h"

#include "QVMGenaralPopoverViewController.h"
#include "QVMLanguagesPopoverViewController.h"
#include "QVMPopoverIcons.h"
#include "QVMStatusItem.h"

#include "panes/shortcuts/QVMKeyboardShortcutsService.h"
#include "ui/foundation/QVMControlAvailability.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/main/QVMGeneralViewController.h"
#include "ui/window/QVMFirstFrame.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QToolButton>

namespace {

// The view the tray icon works for. As a QPointer it reads null once that view is destroyed, so
// every menu handler must check it before use.
QPointer<QVMGeneralViewController> &currentMainView() {
    static QPointer<QVMGeneralViewController> view;
    return view;
}

// Rendered at 64 pixels and tinted with the palette's text colour as it is at the moment of the
// call.
QImage statusBarImage() {
    return QVMPopoverIcons::image(QString::fromLatin1(QVMPopoverIcons::kStatusBarIcon), 64,
                                  QApplication::palette().color(QPalette::WindowText));
}

QVMGenaralPopoverViewController *presentedPopover() {
    return qobject_cast<QVMGenaralPopoverViewController *>(
        QVMStatusItem::sharedInstance().presentedViewController());
}

// If the factory yields no popover, the function returns before currentMainView is set, so menu
// handlers still see the previous view or none. The shortcuts service and the drop handler are set
// up before and after the item is presented.
void presentStatusItem(QVMGeneralViewController *view) {
    QVMGenaralPopoverViewController *popover = QVMGenaralPopoverViewController::viewController();
    if (!popover)
        return;
    popover->setDelegate(view);
    currentMainView() = view;
    QVMKeyboardShortcutsService::sharedInstance().setStatusItemController(popover);
    QVMStatusItem &item = QVMStatusItem::sharedInstance();
    item.presentStatusItemWithImage(statusBarImage(), popover);
    // The drop handler looks up the presented popover at drop time rather than capturing this one,
    // so files go to whichever popover is showing then, and are dropped if none is.
    item.setDropHandler([](const QStringList &paths) {
        if (QVMGenaralPopoverViewController *shown = presentedPopover())
            shown->openDroppedFiles(paths);
    });
}

// The main view whose status item waits for the window's first frame.
QPointer<QVMGeneralViewController> &waitingView() {
    static QPointer<QVMGeneralViewController> view;
    return view;
}

// Finding a tray asks the session bus and the X server and waits for both: not before the
// main window is on the screen, unless the translator is asked for sooner.
void lozyMenuBarItem(QVMGeneralViewController *view) {
    // Replaces any view still waiting, so only the latest view gets the icon.
    waitingView() = view;
    QVMFirstFrame::whenDrawn(presentWaitingStatusItem);
}

void connectMenu() {
    // Every connection uses the status item as its context object, so the handlers live exactly as
    // long as the shared item.
    QVMStatusItem &item = QVMStatusItem::sharedInstance();
    QObject::connect(&item, &QVMStatusItem::showMainWindowRequested, &item, [] {
        if (QVMGeneralViewController *view = currentMainView())
            view->activateGeneralWindows();
    });
    QObject::connect(&item, &QVMStatusItem::translateFileRequested, &item, [] {
        QVMGeneralViewController *view = currentMainView();
        if (!view)
            return;
        view->activateGeneralWindows();
        QVMInterfaceHooks::call(QVMInterfaceHooks::shared().onOpenFile, "onOpenFile", view);
    });
    // With no main view left there is nothing to save, so the program quits at once.
    QObject::connect(&item, &QVMStatusItem::quitRequested, &item, [] {
        QVMGeneralViewController *view = currentMainView();
        if (!view) {
            QVMGeneralViewController::quitApplication();
            return;
        }
        // The question is about the main window's panels: they show beside it.
        if (view->hasUnsavedPanels())
            view->activateGeneralWindows();
        view->quitAskingToSave();
    });
    QObject::connect(&item, &QVMStatusItem::menuAboutToShow, &item, [] {
        // The action is found by its object name among the menu's children. A menu without it
        // leaves the item untouched.
        QMenu *menu = QVMStatusItem::sharedInstance().menu();
        QAction *file = menu ? menu->findChild<QAction *>(QStringLiteral("translateFile")) : nullptr;
        if (!file)
            return;
        // As the main view's file button is, and for the same reason (no connection, no installed
        // window). Many tray menus show no tooltips: the reason in a few words goes in the item's
        // text, the whole of it in its tooltip.
        QVMGeneralViewController *view = currentMainView();
        // The file button is read only once the view is loaded, since reading it earlier would
        // build the view.
        QToolButton *button = view && view->isViewLoaded() ? view->fileButton() : nullptr;
        // The item can be used only when the hook exists and the main view's button is enabled. A
        // missing hook disables it even when the button is enabled.
        const bool possible = bool(QVMInterfaceHooks::shared().onOpenFile) && button && button->isEnabled();
        const QString reason = button ? view->availability()->reasonOff(button) : QString();
        const QString brief = button ? view->availability()->briefReasonOff(button) : QString();
        const QString name = QObject::tr("Translate a file");
        // Three texts: usable gives the ellipsis label; unusable with no brief reason gives a
        // fixed notice; otherwise the name joined with the brief reason. The tooltip follows the
        // same cases with the full reason, falling back to the item's own text.
        file->setEnabled(possible);
        file->setText(possible          ? QObject::tr("Translate a file\u2026")
                      : brief.isEmpty() ? QObject::tr("File translation is not available yet")
                                        : QVMControlAvailability::disabledToolTip(name, brief));
        file->setToolTip(possible           ? QString()
                         : reason.isEmpty() ? file->text()
                                            : QVMControlAvailability::disabledToolTip(name, reason));
        menu->setToolTipsVisible(true);
    });
}

} // namespace

void presentWaitingStatusItem() {
    // std::exchange clears the waiting slot before presenting, so a view is presented at most once
    // even when both the first frame and showAgent fire. A view destroyed while waiting presents
    // nothing.
    if (const QPointer<QVMGeneralViewController> view = std::exchange(waitingView(), nullptr))
        presentStatusItem(view);
}

QVMGeneralViewController *trayPopoverMainView() {
    return currentMainView();
}

// Safe to call more than once: controllers are registered only when missing, and the menu is
// connected only on the first call.
void installTrayPopover() {
    QVMInterfaceFactory &factory = QVMInterfaceFactory::shared();
    const QString popover = QStringLiteral("QVMGenaralPopoverViewController");
    if (!factory.hasController(popover, popover))
        factory.registerNib<QVMGenaralPopoverViewController>(popover);
    const QString list = QStringLiteral("QVMLanguagesPopoverViewController");
    if (!factory.hasController(list, list))
        factory.registerNib<QVMLanguagesPopoverViewController>(list);
    QVMInterfaceHooks &hooks = QVMInterfaceHooks::shared();
    hooks.lozyMenuBarItem = lozyMenuBarItem;
    // Presents a still-waiting item first, so the window has an icon to hang from even before the
    // main window's first frame.
    hooks.showAgent = [](QVMGeneralViewController *) {
        presentWaitingStatusItem();
        QVMStatusItem::sharedInstance().showStatusItemWindow();
    };
    hooks.isStatusItemVisible = [] { return QVMStatusItem::sharedInstance().isStatusItemVisible(); };
    hooks.setStatusItemVisible = [](bool visible) {
        QVMStatusItem::sharedInstance().setStatusItemVisible(visible);
    };
    // The static flag keeps a second install from doubling every menu handler.
    static bool menuConnected = false;
    if (!std::exchange(menuConnected, true))
        connectMenu();
}
