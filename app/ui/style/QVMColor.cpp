/*
 * Colour arithmetic and the application's fixed palette. contrastRatio, flattenedOn, inkOn and
 * readableOn work together: readableOn measures a colour against a background and, when it falls
 * short, walks it towards the ink inkOn picks until the ratio is met. indicatorOn feeds that
 * search the background found by walking up a widget's parents. The palette getters return fixed
 * colours, built either from 0-255 components or through the hex parser, and share no state.
 */
#include "ui/style/QVMColor.h"

#include <QLinearGradient>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The value of one hex digit in either case, or -1 for anything else, which ends the parser's
// digit run; characters outside Latin-1 become 0 under toLatin1 and so also give -1.
int hexDigitValue(QChar c) {
    const char l = c.toLatin1();
    if (l >= '0' && l <= '9')
        return l - '0';
    if (l >= 'a' && l <= 'f')
        return l - 'a' + 10;
    if (l >= 'A' && l <= 'F')
        return l - 'A' + 10;
    return -1;
}

} // namespace

// Relative luminance per channel, weighted 0.2126/0.7152/0.0722. The 0.05 added to both keeps the
// ratio finite: black on white gives (1 + 0.05) / (0 + 0.05) = 21, and a colour on itself gives 1.
double QVMColor::contrastRatio(const QColor &a, const QColor &b) {
    const auto luminance = [](const QColor &colour) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    };
    // Only `a` is blended over `b`; `b` is taken as opaque. max/min make the result the same
    // whichever of the two is lighter.
    const double la = luminance(flattenedOn(a, b)), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Alpha blending of `color` over `background`. The result is always opaque and the background's
// own alpha is ignored: half-transparent red on white gives (1, 0.5, 0.5).
QColor QVMColor::flattenedOn(const QColor &color, const QColor &background) {
    const QColor top = color.toRgb();
    const QColor under = background.toRgb();
    const float alpha = top.alphaF();
    // An opaque colour comes back unchanged, still in RGB form.
    if (alpha >= 1.0f)
        return top;
    const auto mix = [alpha](float over, float below) { return over * alpha + below * (1.0f - alpha); };
    return QColor::fromRgbF(mix(top.redF(), under.redF()), mix(top.greenF(), under.greenF()),
                            mix(top.blueF(), under.blueF()));
}

// A tie goes to black.
QColor QVMColor::inkOn(const QColor &background) {
    return contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                        : QColor(Qt::white);
}

// Climbs from the widget through its parents and stops at the first one that fills its background
// or is a window. A null widget, or a chain with neither, falls back to white.
QColor QVMColor::backgroundBehind(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(w->backgroundRole());
    }
    return QColor(Qt::white);
}

QColor QVMColor::indicatorOn(const QColor &color, const QWidget *widget) {
    return readableOn(color, backgroundBehind(widget), kIndicatorContrast);
}

// An invalid colour comes back untouched rather than being replaced by the ink.
QColor QVMColor::readableOn(const QColor &color, const QColor &background, double minimum) {
    if (!color.isValid() || contrastRatio(color, background) >= minimum)
        return color;
    const QColor target = inkOn(background);
    // The walk starts from the colour as it actually shows, so a translucent colour is first
    // blended onto the background.
    const QColor from = flattenedOn(color, background);
    // Twenty steps towards the ink: the first that reads is the closest to the colour asked for.
    for (int step = 1; step <= 20; ++step) {
        // Step 5, for example, gives t = 0.25: a quarter of the way from the colour to black or
        // white on each channel. The result is opaque.
        const double t = step / 20.0;
        const QColor mixed = QColor::fromRgbF(float(from.redF() + (target.redF() - from.redF()) * t),
                                              float(from.greenF() + (target.greenF() - from.greenF()) * t),
                                              float(from.blueF() + (target.blueF() - from.blueF()) * t));
        if (contrastRatio(mixed, background) >= minimum)
            return mixed;
    }
    // If even 95 % of the way falls short, the pure ink is returned; it is the best either black
    // or white can do on that background.
    return target;
}

QColor QVMColor::rgbColorWithRed(int red, int green, int blue, qreal alpha) {
    return QColor::fromRgbF(float(red / 255.0), float(green / 255.0), float(blue / 255.0), float(alpha));
}

// Skips leading white space and an optional "0x"/"0X", then reads hex digits up to the first other
// character. "#ebf0f5" stops at '#' with value 0 and gives black, as does an empty string. "12"
// gives red 0, green 0, blue 0x12/255.
QColor QVMColor::colorWithHexColorString(const QString &hex) {
    int i = 0;
    while (i < hex.size() && hex.at(i).isSpace())
        ++i;
    if (hex.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0)
        i += 2;
    quint64 value = 0;
    for (; i < hex.size(); ++i) {
        const int digit = hexDigitValue(hex.at(i));
        if (digit < 0)
            break;
        // Too many digits saturate, as an unsigned 32-bit reader does.
        value = std::min<quint64>(value * 16 + quint64(digit), 0xFFFFFFFFull);
    }
    // Only the low 24 bits are used: for eight digits the top byte is dropped, and a saturated
    // 0xFFFFFFFF gives white. Alpha is always 1.
    const quint32 n = quint32(value);
    return QColor::fromRgbF(((n >> 16) & 0xFF) / 255.0f, ((n >> 8) & 0xFF) / 255.0f, (n & 0xFF) / 255.0f,
                            1.0f);
}

// Every channel moves by the same amount: 10 adds 0.1 and -10 subtracts 0.1, each clamped to 0-1,
// so a colour already at 1 on a channel does not change there.
QColor QVMColor::adjust(const QColor &color, qreal percent) {
    const QColor rgb = color.toRgb();
    const auto shift = [percent](float component) {
        return std::clamp(component + float(percent / 100.0), 0.0f, 1.0f);
    };
    return QColor::fromRgbF(shift(rgb.redF()), shift(rgb.greenF()), shift(rgb.blueF()), rgb.alphaF());
}

QBrush QVMColor::colorWithGradient(const QGradientStops &stops) {
    // ObjectMode makes the coordinates fractions of the filled shape's bounding box, so running
    // from (0,1) to (0,0) puts stop 0 at the bottom edge and stop 1 at the top.
    QLinearGradient gradient(QPointF(0, 1), QPointF(0, 0));
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setStops(stops);
    return QBrush(gradient);
}

// The palette getters below build a new QColor on each call. The hex ones go through
// colorWithHexColorString, so their strings must carry no '#'.
QColor QVMColor::spinerColor() {
    return QColor::fromRgbF(0.43f, 0.46f, 0.5f, 0.7f);
}
QColor QVMColor::lexicalMeaningGrayColor() {
    return colorWithHexColorString(QStringLiteral("AFAA9F"));
}
QColor QVMColor::lexicalMeaningBlueColor() {
    return colorWithHexColorString(QStringLiteral("318FB3"));
}
QColor QVMColor::lexicalMeaningBrownColor() {
    return colorWithHexColorString(QStringLiteral("92693B"));
}
QColor QVMColor::lexicalMeaningRedColor() {
    return colorWithHexColorString(QStringLiteral("FF5E4B"));
}
QColor QVMColor::lexicalMeaningGreenColor() {
    return colorWithHexColorString(QStringLiteral("438642"));
}
QColor QVMColor::cellSelectionColor() {
    return rgbColorWithRed(244, 252, 255, 1);
}
QColor QVMColor::cellSelectionDarkColor() {
    return rgbColorWithRed(15, 8, 8, 1);
}
QColor QVMColor::highlightedBlueColor() {
    return rgbColorWithRed(206, 222, 239, 1);
}
QColor QVMColor::customLightGrayColor() {
    return rgbColorWithRed(250, 250, 250, 1);
}
QColor QVMColor::customDarkGrayColor() {
    return rgbColorWithRed(38, 38, 38, 1);
}
QColor QVMColor::customBlueColor() {
    return rgbColorWithRed(72, 157, 206, 1);
}
QColor QVMColor::textSelectionDarkColor() {
    return rgbColorWithRed(84, 132, 176, 1);
}
QColor QVMColor::textSelectionLightColor() {
    return QColor(Qt::yellow);
}
QColor QVMColor::customPinkColor() {
    return colorWithHexColorString(QStringLiteral("ED486A"));
}
QColor QVMColor::pinkShadowColor() {
    return QColor::fromRgbF(0.92578125f, 0.28125f, 0.4140625f, 0.5f);
}
QColor QVMColor::grayShadowColor() {
    return QColor::fromRgbF(0.72265625f, 0.765625f, 0.8203125f, 0.5f);
}
QColor QVMColor::windowBackgroundLightColor() {
    return colorWithHexColorString(QStringLiteral("ebf0f5"));
}
QColor QVMColor::windowBackgroundDarkColor() {
    return colorWithHexColorString(QStringLiteral("454545"));
}
QColor QVMColor::panelBackgroundDarkColor() {
    return colorWithHexColorString(QStringLiteral("454648"));
}
QColor QVMColor::tabBackgroundDarkColor() {
    return colorWithHexColorString(QStringLiteral("2e2f31"));
}
QColor QVMColor::tatoebaMainColor() {
    return QColor::fromRgbF(48 / 255.0f, 130 / 255.0f, 202 / 255.0f, 1);
}
QColor QVMColor::tatoebaSelectColor() {
    return QColor::fromRgbF(237 / 255.0f, 71 / 255.0f, 107 / 255.0f, 1);
}
QColor QVMColor::tatoebaTranslateColor() {
    return QColor::fromRgbF(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1);
}
QColor QVMColor::languageTextColor() {
    return rgbColorWithRed(0, 64, 128, 1);
}
QColor QVMColor::languageSelectedTextColor() {
    return rgbColorWithRed(245, 109, 10, 1);
}
QColor QVMColor::languageSelectedBackgroundColor() {
    return rgbColorWithRed(255, 255, 210, 1);
}
QColor QVMColor::definitionColor() {
    return colorWithHexColorString(QStringLiteral("008000"));
}
QColor QVMColor::customOrangeColor() {
    return rgbColorWithRed(255, 165, 0, 1);
}
QColor QVMColor::buttonDarkColor() {
    return rgbColorWithRed(90, 90, 90, 1);
}
QColor QVMColor::buttonColor() {
    return rgbColorWithRed(246, 246, 246, 1);
}
