/*
 * Checks the application style and the soft shadow by drawing real widgets into images and reading
 * pixels back. Small helpers turn an icon into a 32×32 ARGB image, find its most opaque colour,
 * paint a toolbar onto a magenta canvas, and measure the contrast of the first non-background line
 * down a control's middle. The tests install the style, switch the desktop colour scheme through
 * the shared style service and spin the event loop before grabbing. Each test puts back the
 * scheme, palette or message handler it changed, except the last, which leaves its style
 * installed.
 */
#include "ui/style/QVMApplicationStyle.h"
#include "services/graphics/QVMStyleService.h"
#include "support/EventLoop.h"
#include "ui/controls/ITSwitch.h"
#include "ui/controls/QVMSoftShadow.h"
#include "ui/style/QVMAppearance.h"
#include "ui/style/QVMColor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOptionToolBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Converting to ARGB32 gives every icon the same pixel layout, so two pictures compare equal only
// when their pixels do, and qAlpha reads a real alpha.
QImage picture(const QIcon &icon) {
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The most opaque pixel's colour, alpha aside.
QRgb inkOf(const QImage &image) {
    // Starts fully transparent, so any pixel with some alpha replaces it; ties keep the first
    // pixel met in row order. An all-transparent image yields 0, returned as opaque black.
    QRgb best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                best = image.pixel(x, y);
    // Forcing alpha to 255 lets the result compare with an opaque QColor ink such as black or
    // (240, 240, 240).
    return best | 0xff000000u;
}

QImage toolBarPicture(const QStyle &style, const QStyleOptionToolBar &option, const QWidget *toolBar) {
    // The canvas is 4 pixels larger than the option's rect and filled magenta: with the rect at
    // (1, 2) sized 640×46 the image is 644×50, so paint landing outside the rect, or gaps left
    // inside it, also show when two pictures are compared.
    QImage image(option.rect.size() + QSize(4, 4), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    style.drawControl(QStyle::CE_ToolBar, &option, &painter, toolBar);
    return image;
}

// How far the first line met going down the middle of the area stands out from the background
// (the better of its first two pixels, a line drawn between two rows being shared by them).
double firstLineContrast(const QImage &image, const QRect &area, const QColor &background) {
    // Starts two rows above the area so a frame line drawn just outside the control's geometry is
    // still met, and stops at the vertical centre.
    for (int y = area.top() - 2; y <= area.center().y(); ++y) {
        const QColor pixel = image.pixelColor(area.center().x(), y);
        if (pixel != background)
            return std::max(QVMColor::contrastRatio(pixel, background),
                            QVMColor::contrastRatio(image.pixelColor(area.center().x(), y + 1), background));
    }
    // Nothing but background down to the centre scores 1.0, which fails every 3:1 check.
    return 1.0;
}

} // namespace

// Each control is checked in light, dark and light again, so the last pass shows that switching
// back while the window is open still draws indicators that stand out.
TEST(ApplicationStyle, StateIndicatorsStandOutThreeToOneInBothSchemesAndAfterALiveSwitch) {
    QVMApplicationStyle::install();
    QVMAppearance::install();
    QWidget window;
    // Filling the background makes the grab show the palette's Window colour, which the contrast
    // is measured against.
    window.setAutoFillBackground(true);
    // Name, control (without a text: its frame is the indicator's), on, enabled, focused.
    const std::tuple<const char *, QAbstractButton *, bool, bool, bool> cases[] = {
        {"switch off", new ITSwitch(&window), false, true, false},
        {"switch on", new ITSwitch(&window), true, true, false},
        {"switch off and greyed", new ITSwitch(&window), false, false, false},
        {"switch with the focus", new ITSwitch(&window), false, true, true},
        {"check box", new QCheckBox(&window), false, true, false},
        {"check box with the focus", new QCheckBox(&window), false, true, true},
        {"radio button checked", new QRadioButton(&window), true, true, false},
    };
    int row = 0;
    for (const auto &[name, control, on, enabled, focused] : cases) {
        // Each control gets its own 40-pixel row at its size hint, from y = 10: row 0 at 10, row 6
        // at 250. row ends at 7, so the window is 40 × 7 + 20 = 300 high.
        control->setGeometry(QRect(QPoint(10, 10 + 40 * row++), control->sizeHint()));
        control->setChecked(on);
        control->setEnabled(enabled);
    }
    window.resize(100, 40 * row + 20);
    window.show();
    using Scheme = QVMStyleService::ColorScheme;
    for (const auto scheme : {Scheme::Light, Scheme::Dark, Scheme::Light}) {
        QVMStyleService::shared().setDesktopColorScheme(scheme);
        // Runs the event loop briefly so the scheme change reaches the palette and the widgets
        // repaint before anything is read.
        qvtest::spin(20);
        // Read again after each switch, since the background itself changes between schemes.
        const QColor background = window.palette().color(QPalette::Window);
        for (const auto &[name, control, on, enabled, focused] : cases) {
            SCOPED_TRACE(std::string(name) + (scheme == Scheme::Dark ? ", dark" : ", light"));
            // Only the case's own control has the focus, whose ring then tells it.
            focused ? control->setFocus(Qt::TabFocusReason) : window.setFocus();
            // The window is grabbed anew for each case because the focus moved just above.
            EXPECT_GE(firstLineContrast(window.grab().toImage(), control->geometry(), background), 3.0);
        }
    }
    // NoPreference is put back so later tests do not inherit a forced scheme.
    QVMStyleService::shared().setDesktopColorScheme(Scheme::NoPreference);
}

// Draws the top toolbar with the application style built on Fusion and with plain Fusion, for a
// light and a dark window colour and every line position, and requires identical images.
TEST(ApplicationStyle, TheMainWindowsTopToolBarLooksAsFusionDrawsIt) {
    QMainWindow window;
    auto *toolBar = new QToolBar(&window);
    window.addToolBar(Qt::TopToolBarArea, toolBar);
    // The unique_ptr owns the style QStyleFactory creates.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QVMApplicationStyle ours(QStringLiteral("Fusion"));
    // The loop variable shadows the window widget: inside the loop, window is the Window colour.
    for (const QColor window : {QColor(239, 239, 239), QColor(45, 45, 48)}) {
        for (const auto line : {QStyleOptionToolBar::OnlyOne, QStyleOptionToolBar::Beginning,
                                QStyleOptionToolBar::Middle, QStyleOptionToolBar::End}) {
            QStyleOptionToolBar option;
            option.initFrom(toolBar);
            // A fixed rect instead of the toolbar's own geometry keeps the picture independent of
            // layout.
            option.rect = QRect(1, 2, 640, 46);
            option.state |= QStyle::State_Horizontal;
            option.toolBarArea = Qt::TopToolBarArea;
            option.positionOfLine = line;
            option.palette.setColor(QPalette::Window, window);
            // QImage equality compares size, format and every pixel, so any difference in the
            // drawing fails.
            EXPECT_EQ(toolBarPicture(ours, option, toolBar), toolBarPicture(*fusion, option, toolBar))
                << "line position " << int(line) << ", window " << qPrintable(window.name());
        }
    }
}

// Three checks: the toolbar extension icons take the palette's WindowText colour; the horizontal
// one is a mirror image under right-to-left; and a line edit's clear button shows the style's own
// clear icon.
TEST(ApplicationStyle, DrawnIconsFollowTheSchemeTheDirectionAndAreTheOnesWidgetsUse) {
    QVMApplicationStyle style(QStringLiteral("Fusion"));
    const QPalette before = QApplication::palette();
    for (const QColor &ink : {QColor(Qt::black), QColor(240, 240, 240)}) {
        QPalette scheme = before;
        scheme.setColor(QPalette::WindowText, ink);
        // Base is set to the opposite of the ink (black for the light ink, whose lightness 240 is
        // above 128, white for black), so an icon drawn in Base instead of WindowText fails.
        scheme.setColor(QPalette::Base, ink.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white));
        QApplication::setPalette(scheme);
        for (const auto icon : {QStyle::SP_ToolBarHorizontalExtensionButton,
                                QStyle::SP_ToolBarVerticalExtensionButton}) {
            const QImage image = picture(style.standardIcon(icon));
            // The most opaque pixel must be exactly the WindowText colour set for this pass.
            EXPECT_EQ(QColor(inkOf(image)), ink) << icon;
        }
    }
    // The palette is put back before the direction checks, which then draw with the original
    // colours.
    QApplication::setPalette(before);

    QWidget rightToLeft;
    // The widget is never shown; only its layout direction reaches standardIcon.
    rightToLeft.setLayoutDirection(Qt::RightToLeft);
    const QImage leftToRight = picture(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    const QImage mirrored = picture(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr,
                                                       &rightToLeft));
    // Different from the left-to-right icon, and equal to it flipped horizontally: mirrored(true,
    // false) flips left to right only.
    EXPECT_NE(leftToRight, mirrored);
    EXPECT_EQ(leftToRight.mirrored(true, false), mirrored);

    QLineEdit field;
    field.setStyle(&style);
    // The style is set before the clear button is enabled, so the action the line edit creates
    // takes its icon from this style.
    field.setClearButtonEnabled(true);
    const QList<QAction *> actions = field.findChildren<QAction *>();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(picture(actions.first()->icon()), picture(style.standardIcon(QStyle::SP_LineEditClearButton)));
    field.setStyle(nullptr);
}

TEST(SoftShadow, LiesAroundTheViewFollowsItAndGoesWithIt) {
    QWidget parent;
    parent.resize(200, 200);
    QPalette white = parent.palette();
    white.setColor(QPalette::Window, Qt::white);
    parent.setPalette(white);
    parent.setAutoFillBackground(true);
    auto *view = new QWidget(&parent);
    view->setGeometry(50, 50, 100, 100);
    // Drawing the shadow says nothing on the terminal (no colour out of range, at any radius).
    static QStringList warnings;
    warnings.clear();
    // QtMessageHandler is a plain function pointer, so the lambda cannot capture; that is why the
    // list it fills is static and cleared first.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &line) { warnings << line; });
    for (qreal radius : {3.0, 10.0, 24.0}) {
        QWidget other;
        // Each radius goes on a throwaway widget only to catch messages; the widget and its shadow
        // go with other at the end of each pass.
        QVMSoftShadow::attach(new QWidget(&other), radius, QPointF(0, 4), QColor(0, 0, 0, 128));
    }
    QVMSoftShadow::attach(view, 10, QPointF(0, 4), QColor(0, 0, 0, 128));
    // The previous handler is restored before asserting, so test output is no longer caught.
    qInstallMessageHandler(previous);
    // Comparing the joined text with an empty string prints any warnings in the failure message.
    EXPECT_EQ(warnings.join(QLatin1Char('\n')).toStdString(), "");
    parent.show();

    // Shade is how far red falls below 255 on the white parent, 0 meaning untouched; each call
    // grabs anew, so it sees moves and hides.
    auto shade = [&](int x, int y) { return 255 - qRed(parent.grab().toImage().pixel(x, y)); };
    EXPECT_GT(shade(47, 100), 0);          // beside the view
    // The view spans y 50 to 150: 155 is 5 below it and 46 is 4 above, so the (0, 4) offset must
    // darken the lower point more.
    EXPECT_GT(shade(100, 155), shade(100, 46)); // moved down by the offset
    // x = 25 is 25 pixels left of the view's edge at 50, past the blur of radius 10.
    EXPECT_EQ(shade(25, 100), 0);          // beyond the blur
    // After the move the left edge is at 80: 47 falls outside the shadow and 77, 3 pixels from the
    // edge, inside it.
    view->move(80, 50);
    EXPECT_EQ(shade(47, 100), 0);
    EXPECT_GT(shade(77, 100), 0);
    // A hidden view must leave no shadow behind.
    view->hide();
    EXPECT_EQ(shade(77, 100), 0);
}

// Boxes (a text view, a list) keep all four sides of their frame wherever a layout puts them, at
// any scale (CMakeLists.txt runs this at 1.5 and 2 too): at 1.5 a side on an odd position fell
// between device pixels and the view inside painted over it.
TEST(ApplicationStyle, BoxesKeepEverySideOfTheirFrameAtAnyScale) {
    // QApplication takes ownership of a style passed to setStyle, and nothing here removes it, so
    // it stays installed after this test.
    QApplication::setStyle(new QVMApplicationStyle(QStringLiteral("Fusion")));
    // Walks four device pixels from the starting point by step, skipping points outside the image,
    // and reports whether any has exactly the frame colour.
    const auto sideShows = [](const QImage &image, QPoint from, QPoint step, QRgb line) {
        // From two device pixels outside the box to two inside it.
        for (int i = 0; i < 4; ++i, from += step)
            if (image.rect().contains(from) && image.pixel(from) == line)
                return true;
        return false;
    };
    // Margins 7, 8 and 9 and sizes 400×300 and 401×301 put the boxes' sides on both odd and even
    // positions: at scale 1.5 a margin of 7 lands on 10.5, between device pixels.
    for (const int margin : {7, 8, 9}) {
        for (const QSize size : {QSize(400, 300), QSize(401, 301)}) {
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(margin, margin, margin, margin);
            layout->addWidget(new QTextBrowser);
            layout->addWidget(new QListWidget);
            window.resize(size);
            window.show();
            qvtest::spin(10);
            const QImage image = window.grab().toImage();
            // The grab is in device pixels, so widget coordinates below are multiplied by this
            // ratio.
            const qreal scale = image.devicePixelRatio();
            // The frame colour expected: Window darkened by 140 then lightened by 108, compared as
            // an exact RGB value, so a side drawn in any other shade counts as missing.
            const QRgb line = window.palette().color(QPalette::Window).darker(140).lighter(108).rgb();
            for (QAbstractScrollArea *box : window.findChildren<QAbstractScrollArea *>()) {
                SCOPED_TRACE(std::string(box->metaObject()->className()) + " at " + std::to_string(margin) +
                             ", width " + std::to_string(size.width()));
                // The box's rectangle in device pixels, kept fractional until each side is
                // truncated below.
                const QRectF r(QPointF(box->geometry().topLeft()) * scale, QSizeF(box->size()) * scale);
                const int midX = int(r.center().x()), midY = int(r.center().y());
                // Left and top start two pixels outside and step inward; right and bottom start at
                // int(right) + 1 because QRectF::right() is left plus width: a box 100 wide at 0
                // gives right 100, so the walk covers 101, 100, 99 and 98.
                EXPECT_TRUE(sideShows(image, {int(r.left()) - 2, midY}, {1, 0}, line)) << "left";
                EXPECT_TRUE(sideShows(image, {int(r.right()) + 1, midY}, {-1, 0}, line)) << "right";
                EXPECT_TRUE(sideShows(image, {midX, int(r.top()) - 2}, {0, 1}, line)) << "top";
                EXPECT_TRUE(sideShows(image, {midX, int(r.bottom()) + 1}, {0, -1}, line)) << "bottom";
            }
        }
    }
}
