/*
 * Draws and drives one action cell of the offline list. A status decides which of the Download and
 * Delete buttons show. In the Downloading and Unpacking states the cell paints a progress ring
 * itself and takes keyboard focus. Status and progress both feed the cell's accessible name
 * through updateRingName, which uses the language set by setLanguageName. While unpacking, a
 * one-second timer keeps the ring full. A click on a downloading ring, or Space or Return on it,
 * runs the tap callback with the cell and its status.
 */
#include "panes/offline/QVMActionDownloadTableCellView.h"

#include "ui/style/QVMColor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

QVMActionDownloadTableCellView::QVMActionDownloadTableCellView(QWidget *parent)
    : QWidget(parent), m_actionButton(new QPushButton(tr("Download"), this)),
      m_deleteButton(new QPushButton(tr("Delete"), this)), m_closeButton(new QPushButton(this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->addWidget(m_actionButton);
    layout->addWidget(m_deleteButton);
    layout->addWidget(m_closeButton);
    m_actionButton->setToolTip(tr("Download the offline package"));
    m_actionButton->setAccessibleName(tr("Download"));
    m_deleteButton->setToolTip(tr("Delete the offline package"));
    m_deleteButton->setAccessibleName(tr("Delete"));
    m_closeButton->setToolTip(tr("Close"));
    m_closeButton->setAccessibleName(tr("Close"));
    m_closeButton->hide();
    setToolTip(tr("Downloading; click to cancel"));
    setFocusPolicy(Qt::NoFocus);
    // Runs the full status setup once, so the buttons, focus policy and accessible name start out
    // matching NotDownloaded.
    setIndicatorStatus(NotDownloaded);
}

void QVMActionDownloadTableCellView::setLanguageName(const QString &name) {
    m_language = name;
    m_actionButton->setAccessibleName(tr("Download %1").arg(name));
    m_deleteButton->setAccessibleName(tr("Delete %1").arg(name));
    updateRingName();
}

int QVMActionDownloadTableCellView::widestWidth(const QWidget *context) {
    // A throwaway cell measured off screen: Download again is the longest button text, and the
    // delete button is shown beside it, so the layout's hint covers the widest state.
    QVMActionDownloadTableCellView probe;
    if (context)
        probe.setFont(context->font());
    probe.setActionButtonText(tr("Download again"));
    probe.deleteButton()->show();
    // Polishing first applies the style, so the hint uses the real button metrics and not unstyled
    // ones.
    probe.ensurePolished();
    return probe.layout()->sizeHint().width();
}

void QVMActionDownloadTableCellView::setIndicatorStatus(uint status) {
    m_status = status;
    m_closeButton->hide();
    // A status above Installed changes nothing but the stored status and the close button.
    if (status > Installed)
        return;
    const bool ring = status == Downloading || status == Unpacking;
    m_actionButton->setVisible(status == NotDownloaded);
    m_deleteButton->setVisible(status == Installed);
    // The ring is painted; the cell takes focus only while it is the control.
    setFocusPolicy(ring ? Qt::StrongFocus : Qt::NoFocus);
    // Only Unpacking starts the timer and only Installed stops it. On NotDownloaded or
    // Downloading, a running timer lives until its next tick, and newProgressValue tears it down
    // then.
    if (status == Unpacking)
        createTimer();
    if (status == Installed)
        stopTimer();
    updateRingName();
    update();
}

void QVMActionDownloadTableCellView::setProgress(float progress, bool) {
    // The flag is ignored, and the value is clamped: 1.7 gives 1.0 and -0.2 gives 0.0.
    m_progress = qBound(0.0, double(progress), 1.0);
    updateRingName();
    update();
}

void QVMActionDownloadTableCellView::createTimer() {
    // Replaces any earlier timer, so ticks never double up.
    stopTimer();
    m_progressValue = 0.0f;
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &QVMActionDownloadTableCellView::newProgressValue);
    m_timer->start();
}

void QVMActionDownloadTableCellView::newProgressValue() {
    if (m_status == Unpacking) {
        // m_progressValue stays 0, so each tick sets 1.0 and the ring stays full.
        setProgress(m_progressValue + 1.0f);
        return;
    }
    // A tick in another state ends the timer and forgets it; it is the
    // sender, so it goes once its signal has returned.
    if (m_timer) {
        m_timer->stop();
        m_timer->setParent(nullptr);
        m_timer->deleteLater();
    }
    m_timer = nullptr;
}

void QVMActionDownloadTableCellView::stopTimer() {
    // Deleting a null QPointer does nothing, so this also runs when no timer exists; the pointer
    // also turns null by itself if the timer dies elsewhere.
    delete m_timer;
    m_timer = nullptr;
}

void QVMActionDownloadTableCellView::runTap() {
    // Only a downloading ring acts on a tap, and only when a callback was set; the other states
    // leave clicks to their buttons.
    if (m_status == Downloading && m_tap)
        m_tap(this, m_status);
}

void QVMActionDownloadTableCellView::mousePressEvent(QMouseEvent *event) {
    runTap();
    event->accept(); // never reaches the list
}

void QVMActionDownloadTableCellView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        runTap();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QVMActionDownloadTableCellView::updateRingName() {
    // For example, language Deutsch at progress 0.426 reads "Downloading Deutsch, 43 %".
    if (m_status == Downloading)
        setAccessibleName(tr("Downloading %1, %2 %").arg(m_language).arg(qRound(m_progress * 100)));
    else if (m_status == Unpacking)
        setAccessibleName(tr("Installing %1").arg(m_language));
    else
        setAccessibleName(m_language);
}

void QVMActionDownloadTableCellView::paintEvent(QPaintEvent *) {
    if (m_status != Downloading && m_status != Unpacking)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring fits the shorter side with 3 px to spare each way: a 96x30 cell gives side 24,
    // placed at (36, 3).
    const int side = qMin(width(), height()) - 6;
    const QRectF ring(QPointF((width() - side) / 2.0, (height() - side) / 2.0), QSizeF(side, side));
    const QPalette &pal = palette();
    // The ring tells the progress: its track and its fill stand out in either scheme.
    painter.setPen(QPen(QVMColor::indicatorOn(pal.color(QPalette::Mid), this), 3));
    painter.drawEllipse(ring);
    painter.setPen(
        QPen(QVMColor::indicatorOn(pal.color(QPalette::Highlight), this), 3, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree. The arc starts at 12 o'clock (90*16), and a
    // negative span runs clockwise, so progress 0.25 sweeps -1440, a quarter turn.
    painter.drawArc(ring, 90 * 16, -int(m_progress * 360 * 16));
    if (m_status == Downloading) {
        // The stop square says a click cancels.
        const qreal s = side / 4.0;
        // With side 24 the square is 6 px wide, centred on the ring.
        painter.fillRect(QRectF(ring.center() - QPointF(s / 2, s / 2), QSizeF(s, s)),
                         pal.color(QPalette::WindowText));
    }
    // The dotted frame marks focus, which the cell only takes in the two ring states.
    if (hasFocus()) {
        painter.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
