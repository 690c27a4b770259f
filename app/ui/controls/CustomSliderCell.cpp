/*
 * A proxy over the Fusion style that draws horizontal sliders as a thin rounded bar, painted in
 * the empty colour and then filled from the left in proportion to the value, and leaves only the
 * knob to Fusion. Any other control, or a vertical slider, is drawn by Fusion unchanged. m_empty
 * and m_filled, when valid, take the place of the palette's Mid and Highlight colours.
 */
#include "CustomSliderCell.h"

#include "ui/style/QVMColor.h"

#include <QPainter>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOptionSlider>

CustomSliderCell::CustomSliderCell(QObject *parent)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    setParent(parent);
}

CustomSliderCell *CustomSliderCell::install(QSlider *slider) {
    auto *cell = new CustomSliderCell(slider);
    slider->setStyle(cell);
    return cell;
}

qreal CustomSliderCell::filledWidth(qreal controlWidth, double value, double minimum, double maximum) {
    // An empty or inverted range would divide by zero, so it shows no fill.
    if (maximum <= minimum)
        return 0.0;
    // Clamped to 0..1: with minimum 0 and maximum 100, a value of 25 gives 0.25, and 150 gives 1.
    const double fraction = qBound(0.0, (value - minimum) / (maximum - minimum), 1.0);
    return qMax<qreal>(0.0, (controlWidth - kInset) * fraction);
}

QRectF CustomSliderCell::barRect(const QRectF &groove) {
    return {groove.x(), groove.center().y() - kBarHeight / 2.0, groove.width(), kBarHeight};
}

void CustomSliderCell::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                          QPainter *painter, const QWidget *widget) const {
    const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_Slider || !slider || slider->orientation != Qt::Horizontal) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRectF groove = subControlRect(CC_Slider, option, SC_SliderGroove, widget);
    const QRectF bar = barRect(groove);
    // The fill is measured on the widget's width, not the groove's, and then capped at the bar's
    // width.
    const qreal controlWidth = widget ? widget->width() : 0.0;
    const qreal filled = qMin(
        bar.width(), filledWidth(controlWidth, slider->sliderPosition, slider->minimum, slider->maximum));
    // The value is read by the fill and the track: each stands out from what is behind it in
    // either scheme (a dark palette's highlight and mid colours hardly do).
    const auto shown = [widget](const QColor &color) {
        return widget ? QVMColor::indicatorOn(color, widget) : color;
    };
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(shown(m_empty.isValid() ? m_empty : option->palette.color(QPalette::Mid)));
    painter->drawRoundedRect(bar, kRadius, kRadius);
    if (filled > 0.0) {
        painter->setBrush(shown(m_filled.isValid() ? m_filled : option->palette.color(QPalette::Highlight)));
        painter->drawRoundedRect(QRectF(bar.x(), bar.y(), filled, kBarHeight), kRadius, kRadius);
    }
    painter->restore();
    QStyleOptionSlider knobOnly(*slider);
    // Only the handle is passed on, so Fusion does not paint its own groove over the bar drawn
    // above.
    knobOnly.subControls = SC_SliderHandle;
    QProxyStyle::drawComplexControl(control, &knobOnly, painter, widget);
}
