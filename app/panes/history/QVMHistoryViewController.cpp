/*
 * Shows the saved translations as a list that switches between history and bookmarks, with
 * QVMHistoryListModel holding the rows and QVMHistoryTableViewCell painting them. Notifications
 * and the segment switch change the model's mode. Choosing a row, by click or by Up and Down,
 * highlights it and posts its record in a notification. The current row gets a real widget bar
 * with star and remove buttons. On the other rows the filter turns a press and release on a
 * painted button into the same actions. Favourites and removals go through QVFavoritesSync, whose
 * pending deletes are passed on to the model.
 */
#include "QVMHistoryViewController.h"

#include "panes/history/QVMHistoryListModel.h"
#include "panes/history/QVMHistoryTableViewCell.h"

#include "services/analytics/QVAnalyticsManager.h"
#include "services/favourites/QVFavoritesSync.h"
#include "ui/adapters/QVMGeneralServices.h"
#include "ui/controls/QVMCustomSelectionColorTableView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCategory = QStringLiteral("Main screen");

void track(const QString &action, const QVariantMap &params = {}) {
    QVMGeneralServices::shared().analytics().trackEvent(kCategory, action, params);
}

} // namespace

QVMHistoryViewController::QVMHistoryViewController(QObject *parent) : QVMBaseVC(parent) {}

QVMHistoryViewController::~QVMHistoryViewController() {
    // Each token added in viewDidLoad is removed here, so no callback that captured this runs
    // after destruction.
    for (const auto token : std::as_const(m_observers))
        platform::NotificationCenter::defaultCenter().removeObserver(token);
}

QWidget *QVMHistoryViewController::loadView() {
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("QVMHistoryView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new QVMCustomSelectionColorTableView(root);
    m_table->setObjectName(QStringLiteral("historyTable"));
    m_table->setAccessibleName(tr("History"));
    m_table->setToolTip(tr("Click a translation or move to it with Up and Down to show it; "
                           "Delete removes it, Space stars it"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setWordWrap(false);
    m_model = new QVMHistoryListModel(this);
    // The delegate and model are children of this controller, not of the view.
    m_cell = new QVMHistoryTableViewCell(this);
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_cell);
    layout->addWidget(m_table);
    return root;
}

void QVMHistoryViewController::viewDidLoad() {
    auto &center = platform::NotificationCenter::defaultCenter();
    // These observers capture this; the destructor removes them.
    m_observers << center.addObserver(QString::fromLatin1(kShowHistoryNotification),
                                      [this](const QVariantMap &) { showHistory(); });
    m_observers << center.addObserver(QString::fromLatin1(kShowBookmarksNotification),
                                      [this](const QVariantMap &) { showBookmarks(); });
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { currentRowChanged(current); });
    // A clicked row keeps the keyboard, as one moved to does: Space stars it, Delete removes it.
    connect(m_table, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        chooseRow(index.row());
        m_table->setFocus(Qt::MouseFocusReason);
    });
    // When the delegate finishes loading a flag, the viewport is repainted to show it.
    connect(m_cell, &QVMHistoryTableViewCell::flagLoaded, m_table->viewport(), qOverload<>(&QWidget::update));
    // A reset makes the old row indexes meaningless, so the bar is removed and not placed again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { placeRowButtons(-1); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this,
            [this] { placeRowButtons(m_table->currentIndex().row()); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { showFavouriteState(); });
    connect(&QVFavoritesSync::shared(), &QVFavoritesSync::pendingChanged, this, [this] { refreshPending(); });
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    // The list starts in history mode.
    m_model->setHistoryMode(true);
    refreshPending();
}

void QVMHistoryViewController::viewDidAppear() {
    QVAnalyticsManager::trackViewsFromArray({QStringLiteral("ScreenHistory")});
}

void QVMHistoryViewController::refreshPending() {
    QSet<qint64> pending;
    // Pending identifiers arrive as strings; one that is not a number becomes 0.
    for (const QString &identifier : QVFavoritesSync::shared().pendingDeletes())
        pending.insert(identifier.toLongLong());
    m_model->setPendingDeletes(pending);
}

bool QVMHistoryViewController::isHistoryMode() const {
    return m_model && m_model->isHistoryMode();
}

int QVMHistoryViewController::highlightedRow() const {
    return m_model ? m_model->highlightedRow() : -1;
}

void QVMHistoryViewController::highlightRow(int row) {
    const QVTranslationRealm record = m_model->recordAt(row);
    // A null record clears the highlight.
    m_model->setHighlightedIdentifier(record.isNull() ? std::nullopt : record.idTranslation());
}

int QVMHistoryViewController::state() const {
    return m_model ? m_model->state() : 0;
}

// view() is called before the model is used, since the model is only made in loadView.
void QVMHistoryViewController::updateData() {
    view();
    m_model->updateData();
}

void QVMHistoryViewController::showHistory() {
    view();
    m_model->setHighlightedIdentifier(std::nullopt);
    m_model->setHistoryMode(true);
}

void QVMHistoryViewController::showBookmarks() {
    view();
    m_model->setHighlightedIdentifier(std::nullopt);
    m_model->setHistoryMode(false);
}

void QVMHistoryViewController::onSegmentFavoritSwitch(int segment) {
    view();
    m_model->setHistoryMode(segment == 0);
}

void QVMHistoryViewController::currentRowChanged(const QModelIndex &current) {
    placeRowButtons(current.isValid() ? current.row() : -1);
}

void QVMHistoryViewController::moveSelection(int step) {
    // Movement works only in state 1, the state in which rows are checked against recordCount as
    // records.
    if (m_model->state() != 1)
        return;
    const int current =
        m_table->currentIndex().isValid() ? m_table->currentIndex().row() : (step > 0 ? -1 : 0);
    const int row = qBound(0, current + step, m_model->recordCount() - 1);
    m_table->setCurrentIndex(m_model->index(row));
    m_table->scrollTo(m_model->index(row));
    // Moving to a row shows its record, as a click does; the keyboard stays in the list,
    // so the next key acts on the row and not on the text the record filled in.
    const bool listHadFocus = m_table->hasFocus();
    chooseRow(row);
    if (listHadFocus && m_table)
        m_table->setFocus(Qt::OtherFocusReason);
}

void QVMHistoryViewController::chooseRow(int row) {
    // Rows outside the record range are ignored, and so is any state other than 1.
    if (m_model->state() != 1 || row < 0 || row >= m_model->recordCount())
        return;
    const QVTranslationRealm record = m_model->recordAt(row);
    if (record.isNull())
        return;
    highlightRow(row);
    // The record is posted as a platform::Object for other parts of the app to show.
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kActionHistoryNotification),
        {{QStringLiteral("object"), QVariant::fromValue(platform::Object(record))}});
}

void QVMHistoryViewController::onIsFavorit(int row) {
    const QVTranslationRealm record = m_model->recordAt(row);
    if (record.isNull() || !record.isValid())
        return;
    const bool favourite = record.isFavorite().value_or(false);
    QPointer<QVMHistoryViewController> self(this);
    // The first callback counts an addition and, given a stored record, posts it as a bookmark
    // change; the second counts a removal by star.
    QVFavoritesSync::shared().toggle(
        record, !favourite,
        [self](const QVTranslationRealm &stored) {
            track(QStringLiteral("History panel - Add Bookmarks"));
            if (!stored.isNull())
                platform::NotificationCenter::defaultCenter().post(
                    QString::fromLatin1(kActionHistoryBookmarkNotification),
                    {{QStringLiteral("object"), QVariant::fromValue(platform::Object(stored))}});
        },
        [] {
            track(QStringLiteral("History panel - Remove Bookmarks"),
                  {{QStringLiteral("method"), QStringLiteral("star")}});
        });
    // An unstarred bookmark leaves the list at once.
    if (!isHistoryMode())
        updateData();
}

void QVMHistoryViewController::onRemoveCell(int row) {
    const QVTranslationRealm record = m_model->recordAt(row);
    if (record.isNull() || !record.isValid())
        return;
    QPointer<QVMHistoryViewController> self(this);
    QVFavoritesSync::shared().removeFromHistory(record, [self] {
        // The mode is read when removal completes; if the controller is gone by then, it counts as
        // history.
        const bool history = !self || self->isHistoryMode();
        track(history ? QStringLiteral("History panel - Remove Bookmarks")
                      : QStringLiteral("Bookmarks panel - Remove item"),
              {{QStringLiteral("method"), QStringLiteral("close")}});
    });
    // This event is tracked at once, before the removal completes.
    track(QStringLiteral("History panel - Clear item"));
}

void QVMHistoryViewController::placeRowButtons(int row) {
    // If the old bar is still the table's widget for its row, the table drops it; otherwise it is
    // deleted directly, so the old bar is gone before a new one is built.
    if (m_buttonsIndex.isValid() && m_table->indexWidget(m_buttonsIndex) == m_bar)
        m_table->setIndexWidget(m_buttonsIndex, nullptr);
    else
        delete m_bar;
    m_buttonsIndex = QPersistentModelIndex();
    m_cell->setRowWithButtons({});
    // No bar is built for -1, for a state other than 1, or for a row past the records.
    if (row < 0 || m_model->state() != 1 || row >= m_model->recordCount())
        return;
    // Real buttons on the current row, so keyboard and screen-reader users reach them.
    auto *bar = new QWidget;
    // The bar must receive mouse events, so the filter installed below can see releases on its
    // empty part.
    bar->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 8, 6, 0);
    layout->setSpacing(4);
    layout->addStretch(1);
    m_favoriteButton = new QToolButton(bar);
    m_favoriteButton->setCheckable(true);
    m_favoriteButton->setAccessibleName(tr("Favourite"));
    m_removeButton = new QToolButton(bar);
    m_removeButton->setText(QStringLiteral("\u2715"));
    m_removeButton->setAccessibleName(tr("Remove from history"));
    m_removeButton->setToolTip(
        QVMHistoryTableViewCell::toolTipFor(QVMHistoryTableViewCell::Part::Remove, false, QString()));
    // The glyphs as large as the painted ones of the other rows.
    QFont glyphs = m_table->font();
    // The buttons' font is 1.3 times the table's.
    glyphs.setPointSizeF(glyphs.pointSizeF() * 1.3);
    for (QToolButton *button : {m_favoriteButton.data(), m_removeButton.data()}) {
        button->setFont(glyphs);
        button->setFixedSize(QVMHistoryTableViewCell::kButtonSize, QVMHistoryTableViewCell::kButtonSize);
        button->setAutoRaise(true);
        layout->addWidget(button, 0, Qt::AlignTop);
    }
    // Both lambdas read m_buttonsIndex when clicked. Being persistent, it still points at the
    // bar's own row if rows above it move.
    connect(m_favoriteButton, &QToolButton::clicked, this, [this] { onIsFavorit(m_buttonsIndex.row()); });
    connect(m_removeButton, &QToolButton::clicked, this, [this] { onRemoveCell(m_buttonsIndex.row()); });
    m_buttonsIndex = m_model->index(row);
    m_bar = bar;
    showFavouriteState();
    // The delegate is told which row holds the real buttons.
    m_cell->setRowWithButtons(m_buttonsIndex);
    m_table->setIndexWidget(m_buttonsIndex, bar);
    // The bar covers the row; clicks on its empty part still choose the row.
    bar->installEventFilter(this);
}

// The current row's real star shows the record's state as the painted ones do.
void QVMHistoryViewController::showFavouriteState() {
    if (!m_favoriteButton || !m_buttonsIndex.isValid())
        return;
    // The star's state comes from the model's FavouriteRole for the bar's row.
    const bool favourite = m_buttonsIndex.data(QVMHistoryListModel::FavouriteRole).toBool();
    m_favoriteButton->setChecked(favourite);
    m_favoriteButton->setText(QVMHistoryTableViewCell::starGlyph(favourite));
    m_favoriteButton->setToolTip(
        QVMHistoryTableViewCell::toolTipFor(QVMHistoryTableViewCell::Part::Star, favourite, QString()));
}

// A press on a painted star or remove button acts on its own row at the release, before the
// list could make another row current (whose real buttons would then take the click).
bool QVMHistoryViewController::handleRowButtonClick(QEvent *event) {
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // The filter watches the viewport, so the event position is already in the table's item
    // coordinates.
    const QModelIndex index = m_table->indexAt(mouse->position().toPoint());
    const bool record = index.isValid() && m_model->state() == 1 && index.row() < m_model->recordCount();
    const QVMHistoryTableViewCell::Part part =
        record ? QVMHistoryTableViewCell::partAt(m_table->visualRect(index), mouse->position().toPoint())
               : QVMHistoryTableViewCell::Part::Row;
    if (event->type() == QEvent::MouseButtonRelease) {
        // A click counts only when the release is on the same part of the same row as the press.
        const bool same = m_pressedPart == part && m_pressedIndex.isValid() && m_pressedIndex == index;
        const QVMHistoryTableViewCell::Part pressed =
            std::exchange(m_pressedPart, QVMHistoryTableViewCell::Part::Row);
        m_pressedIndex = QPersistentModelIndex();
        // A press that was not on a painted button lets the release go through as a normal list
        // click.
        if (pressed == QVMHistoryTableViewCell::Part::Row)
            return false;
        if (same && mouse->button() == Qt::LeftButton) {
            if (part == QVMHistoryTableViewCell::Part::Star)
                onIsFavorit(index.row());
            else
                onRemoveCell(index.row());
        }
        // The release is consumed even when nothing runs, as after a drag off the button, so the
        // list does not select the row.
        return true;
    }
    // Presses on the row body, and presses with any button other than the left one, pass through
    // to the list.
    if (part == QVMHistoryTableViewCell::Part::Row || mouse->button() != Qt::LeftButton)
        return false;
    m_pressedPart = part;
    m_pressedIndex = index;
    // The press is consumed, so the list does not make this row current before the release.
    return true;
}

bool QVMHistoryViewController::eventFilter(QObject *watched, QEvent *event) {
    // The event's type first: as the table goes, its viewport's last events come here while
    // the table is no longer one.
    const bool mouse = event->type() == QEvent::MouseButtonPress ||
                       event->type() == QEvent::MouseButtonDblClick ||
                       event->type() == QEvent::MouseButtonRelease;
    // The view must be loaded before m_table is read. Events the row-button logic does not claim
    // still go to the base filter.
    if (mouse && isViewLoaded() && watched == m_table->viewport())
        return handleRowButtonClick(event) || QVMBaseVC::eventFilter(watched, event);
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int row = m_table->currentIndex().row();
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            onRemoveCell(row);
            return true;
        }
        if (key->key() == Qt::Key_Space) {
            onIsFavorit(row);
            return true;
        }
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            // Down moves one row forward and Up one row back; both are consumed so the list does
            // not move on its own as well.
            moveSelection(key->key() == Qt::Key_Down ? 1 : -1);
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease && qobject_cast<QWidget *>(watched) &&
               watched == m_bar && m_buttonsIndex.isValid()) {
        // A release on the bar's empty part chooses its row. It is not consumed, so the base
        // filter still sees it.
        chooseRow(m_buttonsIndex.row());
    }
    return QVMBaseVC::eventFilter(watched, event);
}
