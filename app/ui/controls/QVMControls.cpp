/*
 * Helpers that change a Qt widget's look or keys from outside. Two of them install an event filter
 * that is a child of the widget, so the filter lives and dies with it. The others only set the
 * palette, the font or item data.
 */
#include "ui/controls/QVMControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

// Paints a pop-up button with a fixed picture and no title.
class FixedImageDisplay : public QObject {
public:
    FixedImageDisplay(QComboBox *popUp, const QImage &image)
        : QObject(popUp), m_icon(QPixmap::fromImage(image)) {
        // The device-independent size keeps a high-DPI image at its logical size.
        m_size = image.deviceIndependentSize().toSize();
        setObjectName(QString::fromLatin1(kName));
    }

    static constexpr const char *kName = "qvmFixedImageDisplay";

    // The combo's whole painting is replaced. Returning true keeps the combo from painting its own
    // label over the picture.
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *popUp = qobject_cast<QComboBox *>(watched);
        if (!popUp || event->type() != QEvent::Paint)
            return false;
        QStylePainter painter(popUp);
        QStyleOptionComboBox option;
        option.initFrom(popUp);
        option.editable = false;
        option.frame = popUp->hasFrame();
        option.currentIcon = m_icon;
        option.iconSize = m_size;
        option.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        return true;
    }

private:
    QIcon m_icon;
    QSize m_size;
};

// Takes the Return a focused button inside the container did not take.
class ReturnClicksFocusedButton : public QObject {
public:
    explicit ReturnClicksFocusedButton(QWidget *container) : QObject(container), m_container(container) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || watched != m_container)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        // The keypad's Enter carries KeypadModifier, so only that modifier is tolerated. A button
        // outside the container, or a disabled one, lets the key pass on.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) || !button || !button->isEnabled() ||
            !m_container->isAncestorOf(button))
            return false;
        // As Space: a held key clicks once.
        if (!key->isAutoRepeat())
            button->click();
        // Auto-repeats are still consumed, so holding Return neither clicks again nor reaches the
        // container.
        return true;
    }

private:
    QWidget *m_container;
};

} // namespace

void QVMControls::clickFocusedButtonOnReturn(QWidget *container) {
    container->installEventFilter(new ReturnClicksFocusedButton(container));
}

void QVMControls::attributedTitleWithColor(QAbstractButton *button, const QColor &color, qreal fontSize) {
    QPalette palette = button->palette();
    // Setting all three groups keeps the colour when the window is inactive or the button is
    // disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::ButtonText, color);
    button->setPalette(palette);
    // The font is based on the application font, so any font set on the button itself is replaced.
    QFont font = QApplication::font();
    font.setPointSizeF(fontSize);
    button->setFont(font);
}

void QVMControls::addImageItemWithImage(QComboBox *popUp, const QImage &image) {
    // An earlier display, found by its object name among direct children, is removed, so a second
    // call replaces the picture instead of stacking filters.
    if (QObject *previous = popUp->findChild<QObject *>(QString::fromLatin1(FixedImageDisplay::kName),
                                                        Qt::FindDirectChildrenOnly)) {
        popUp->removeEventFilter(previous);
        delete previous;
    }
    popUp->installEventFilter(new FixedImageDisplay(popUp, image));
    popUp->update();
}

void QVMControls::highlightSelectedItem(QComboBox *popUp) {
    // Every item is cleared first, so only the current one carries the colour. With no current
    // item (index −1), none does.
    for (int i = 0; i < popUp->count(); ++i)
        popUp->setItemData(i, QVariant(), Qt::ForegroundRole);
    if (popUp->currentIndex() >= 0)
        popUp->setItemData(popUp->currentIndex(), QColor(Qt::red), Qt::ForegroundRole);
}
