/*
 * Runs the Offline settings pane: a search field, an outline view over QVMOfflineLanguagesModel,
 * and a message line for failures. The model supplies the size column and the accessible texts
 * through callbacks into this controller. Name, action and kinds widgets are made by makeCells
 * only for rows QVMOfflineRowCells brings on screen. The catalogue is requested for the interface
 * locale and asked again in en_GB when empty; updateData then rebuilds the rows only when the list
 * of languages changed, and otherwise refreshes the visible rows in place. Package notifications
 * and download reports call back through QPointer guards, so reports arriving after the controller
 * is gone are dropped.
 */
#include "panes/offline/QVMOfflineViewController.h"

#include "panes/offline/QVMActionDownloadTableCellView.h"
#include "panes/offline/QVMCustomGridOutlineView.h"
#include "panes/offline/QVMLanguagesDownloadTableCellView.h"
#include "panes/offline/QVMOfflineDownloads.h"
#include "panes/offline/QVMOfflineHeaderCell.h"
#include "panes/offline/QVMOfflineRowCells.h"
#include "panes/offline/QVMOptionsTableCellView.h"

#include "ui/controls/QVMMessageLabel.h"
#include "ui/controls/QVMRemoteImage.h"
#include "ui/controls/QVMSpinner.h"
#include "ui/foundation/QVMAccessibility.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMUtils.h"

#include "services/analytics/QVAnalyticsManager.h"
#include "services/languages/QVLanguageService.h"
#include "services/network/QVRequestManager.h"
#include "services/offline/QVDamagedPackages.h"
#include "services/packages/QVPackageWatch.h"

#include "core/DevLogger.h"
#include "core/localization/QVLocalizedString.h"
#include "core/models/QVPackagesMapper.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const QString kFallbackLocale = QStringLiteral("en_GB");

} // namespace

// A single-shot timer that each keystroke restarts, so the search analytics event is sent once, a
// second after typing pauses.
QVMOfflineViewController::QVMOfflineViewController(QObject *parent) : QVMBaseVC(parent) {
    m_searchEvent.setSingleShot(true);
    m_searchEvent.setInterval(1000);
    connect(&m_searchEvent, &QTimer::timeout, this, &QVMOfflineViewController::trackSearch);
    // The callbacks are stored elsewhere and can outlive this controller; the guarded pointer
    // turns a late call into nothing.
    QPointer<QVMOfflineViewController> self(this);
    for (const char *name : {QVPackageWatch::kChangedNotification, QVDamagedPackages::kChangedNotification})
        m_observers.append(platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(name), [self](const QVariantMap &) {
                if (self)
                    self->updateData();
            }));
    QVMOfflineDownloads::observe(
        this,
        [self](const QString &code) {
            if (self)
                self->showDownloadState(code);
        },
        [self](const QString &code, const platform::Error &error) {
            if (self)
                self->showFailure(code, error);
        });
}

// Removes each notification observer so the centre does not keep calling into a destroyed
// controller.
QVMOfflineViewController::~QVMOfflineViewController() {
    for (const platform::NotificationCenter::Token token : std::as_const(m_observers))
        platform::NotificationCenter::defaultCenter().removeObserver(token);
}

QWidget *QVMOfflineViewController::loadView() {
    auto *root = new QWidget;
    auto *layout = new QVBoxLayout(root);
    m_searchField = new QLineEdit(root);
    QVMAccessibility::nameClearButton(m_searchField, tr("Clear the search"));
    m_searchField->setAccessibleName(tr("Search languages"));
    m_searchField->setToolTip(tr("Type part of a language's name to narrow the list"));
    m_outline = new QVMCustomGridOutlineView(root);
    m_outline->setHeader(new QVMOfflineHeaderCell(m_outline));
    m_outline->setAccessibleName(tr("Offline languages"));
    m_outline->setAccessibleDescription(tr("Languages that translate without a connection, one row each"));
    m_outline->setToolTip(
        tr("Return or Space runs a language's action; Delete removes an installed language"));
    m_outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model is parented to the outline, which therefore owns it.
    m_model = new QVMOfflineLanguagesModel(m_outline);
    m_model->setHeaders({tr("Language"), tr("Size"), tr("Action"), tr("Kinds")});
    m_model->setDescriptions({tr("The language the package translates"), tr("What the package takes"),
                              tr("What its button does"), tr("What the package holds")});
    m_model->setRowHeight(QVMActionDownloadTableCellView::kHeight);
    // The figure comes from sizeFigure; only the unit is added here.
    m_model->setSizeText([](const QString &code) { return tr("%1 MB").arg(sizeFigure(code)); });
    m_model->setActionText([this](const QString &code) { return actionText(code); });
    m_model->setKindsText([](const QString &code) {
        QStringList kinds;
        for (const QVLanguagePackageRealm &package : installablePackages(groupForCode(code)))
            kinds.append(package.formattedName());
        return kinds.join(QStringLiteral(", "));
    });
    m_outline->setModel(m_model);
    m_outline->header()->setStretchLastSection(false);
    m_outline->header()->setSectionResizeMode(Column::NameColumn, QHeaderView::Stretch);
    m_outline->header()->resizeSection(Column::SizeColumn, 80);
    m_outline->header()->setSectionResizeMode(Column::ActionColumn, QHeaderView::Fixed);
    // Runs after the action column is set to Fixed, so the width it sets stays in place when the
    // view resizes.
    fitActionColumn();
    m_outline->header()->resizeSection(Column::OptionsColumn, 90);
    // The name is a widget over the row: it takes the highlighted text colour with the row.
    connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QVMOfflineViewController::showSelection);
    // Given the three widget columns and makeCells as the maker of a row's widgets.
    m_cells =
        new QVMOfflineRowCells(m_outline, {Column::NameColumn, Column::ActionColumn, Column::OptionsColumn},
                               [this](int row) { makeCells(row); });
    // Failures name languages from the catalogue and carry the server's words: plain, read through
    // the text interface.
    m_message = new QVMMessageLabel(root);
    m_message->setAccessibleName(tr("Offline packages status"));
    m_message->setToolTip(tr("What went wrong with the package list or the last download"));
    m_message->hide();
    layout->addWidget(m_searchField);
    layout->addWidget(m_outline, 1);
    layout->addWidget(m_message);
    // The action buttons take no focus, so the keyboard reaches rows through the outline, whose
    // events this controller filters.
    QWidget::setTabOrder(m_searchField, m_outline);
    m_outline->installEventFilter(this);
    // Filtering follows each keystroke at once, while the analytics event waits for the timer.
    connect(m_searchField, &QLineEdit::textChanged, this, [this] {
        applySearch();
        m_searchEvent.start();
    });
    // Return filters and tracks at once; onSearch stops the timer so the search is not counted
    // twice.
    connect(m_searchField, &QLineEdit::returnPressed, this, &QVMOfflineViewController::onSearch);
    root->resize(620, 420);
    return root;
}

void QVMOfflineViewController::viewDidLoad() {
    m_searchField->setPlaceholderText(QVLocalizedString(QStringLiteral("_loc_language_search")));
    // The request runs in the background; updateData right after shows the stored catalogue until
    // the answer comes.
    refreshCatalogue();
    updateData();
    // Measures what installed packages take on disk, and sees packages come and go.
    QVPackageWatch::shared().start();
}

void QVMOfflineViewController::viewDidAppear() {
    QVAnalyticsManager::trackViewsFromArray({QStringLiteral("ScreenOffline")});
    refreshShownRows();
}

// Wide enough for the widest state's buttons in the language and font of now.
void QVMOfflineViewController::fitActionColumn() {
    m_outline->header()->resizeSection(
        Column::ActionColumn,
        qMax(kActionColumnWidth, QVMActionDownloadTableCellView::widestWidth(m_outline)));
}

void QVMOfflineViewController::refreshShownRows() {
    // When first() is negative the loop runs no rows.
    for (int row = m_cells->first(); row >= 0 && row <= m_cells->last(); ++row)
        refreshRow(row);
}

void QVMOfflineViewController::refreshCatalogue() {
    removeStoredPackagesOnce();
    // The spinner is hidden in both the success and failure callbacks; during the en_GB retry it
    // stays up.
    QVMSpinner::showSpinner(view(), this);
    requestCatalogue(catalogueLocale());
}

void QVMOfflineViewController::requestCatalogue(const QString &locale) {
    QPointer<QVMOfflineViewController> self(this);
    QVRequestManager::instance().getLanguagesPackagesForLocale(
        locale,
        [self, locale](const QVariantList &list) {
            if (!self)
                return;
            // For example, an empty answer for "fr_FR" asks again with "en_GB"; an empty answer
            // for "en_GB" goes on to mapping, so there is at most one retry.
            if (list.isEmpty() && locale != kFallbackLocale) {
                self->requestCatalogue(kFallbackLocale);
                return;
            }
            platform::Error error;
            QVPackagesMapper::arrayPackagesForJSONArray(list, &error);
            QVMSpinner::hideSpinner(self->view(), self);
            if (error) {
                DevLogger::logError(error, QStringLiteral("arrayPackagesForJSONArray"));
                self->showMessage(tr("The package list could not be updated"));
            } else {
                // An empty text hides the message line, clearing any earlier failure.
                self->showMessage({});
            }
            self->updateData();
        },
        [self](const platform::Error &error) {
            if (!self)
                return;
            DevLogger::logError(error, QStringLiteral("getLanguagesPackagesForLocale"));
            QVMSpinner::hideSpinner(self->view(), self);
            self->showMessage(
                tr("The package list could not be updated: the server cannot be reached. Installed languages "
                   "are still listed."));
            // The stored catalogue is what the list already shows.
            self->refreshShownRows();
        });
}

void QVMOfflineViewController::updateData() {
    // Notifications can arrive before loadView has made the model.
    if (!m_model)
        return;
    QList<QVMOfflineLanguagesModel::Row> rows = offeredRows();
    // Rows are compared by code and shown name, in order; a difference in count, order or name
    // makes the model reset.
    bool same = rows.size() == m_model->allCount();
    for (int row = 0; same && row < rows.size(); ++row) {
        const QVMOfflineLanguagesModel::Row &old = m_model->rowAt(row);
        same = old.code == rows.at(row).code && old.name == rows.at(row).name;
    }
    if (same) {
        // The same languages: refresh the rows on screen in place, keeping cells and scroll.
        refreshShownRows();
        return;
    }
    // A reset sends the view to the top, so the scroll position is read before and restored after.
    const int scroll = m_outline->verticalScrollBar()->value();
    m_model->setRows(std::move(rows));
    m_outline->verticalScrollBar()->setValue(scroll);
}

void QVMOfflineViewController::applySearch() {
    if (m_model)
        m_model->setSearch(m_searchField->text());
}

QStringList QVMOfflineViewController::shownCodes() const {
    return m_model ? m_model->shownCodes() : QStringList();
}

QVPackagesRealm QVMOfflineViewController::groupAt(int row) const {
    return m_model ? groupForCode(m_model->codeAt(row)) : QVPackagesRealm();
}

int QVMOfflineViewController::rowForCode(const QString &code) const {
    return m_model ? m_model->rowForCode(code) : -1;
}

void QVMOfflineViewController::makeCells(int row) {
    // The code and name are copied because later calls can replace the row the reference points
    // to.
    const QVMOfflineLanguagesModel::Row &r = m_model->rowAt(row);
    const QString code = r.code;
    const QString name = r.name;
    const QVPackagesRealm group = groupForCode(code);

    auto *nameCell = new QVMLanguagesDownloadTableCellView;
    nameCell->nameTextField()->setTextFormat(Qt::PlainText);
    nameCell->nameTextField()->setText(name);
    nameCell->setAccessibleName(name);
    nameCell->pictureImageView()->setAccessibleName(tr("Flag of %1").arg(name));
    nameCell->pictureImageView()->setToolTip(QVMUtils::plainToolTip(name));
    // Codes listed in codeFix take their flag from the language of the fuller locale; other groups
    // use their own image address, and a group with neither shows no flag.
    if (codeFix().contains(code)) {
        const QVLanguageRealm language =
            QVLanguageService::languageForLocaleIdentifier(codeFix().value(code));
        if (!language.isNull())
            QVMRemoteImage::getRemoteImageForUrlString(nameCell->pictureImageView(), language.imageFile(),
                                                       true);
    } else if (!group.imageUrl().isEmpty()) {
        QVMRemoteImage::getRemoteImageForUrl(nameCell->pictureImageView(), QUrl(group.imageUrl()), true);
    }
    m_outline->setIndexWidget(m_model->index(row, Column::NameColumn), nameCell);

    auto *action = new QVMActionDownloadTableCellView;
    action->setLanguageName(name);
    action->actionButton()->setFocusPolicy(Qt::NoFocus);
    action->deleteButton()->setFocusPolicy(Qt::NoFocus);
    // The buttons capture the code and look up the row on click, since the search can move the
    // language to another row index after the widget is made.
    connect(action->actionButton(), &QPushButton::clicked, this,
            [this, code] { onDownload(rowForCode(code)); });
    connect(action->deleteButton(), &QPushButton::clicked, this,
            [this, code] { onDelete(rowForCode(code)); });
    m_outline->setIndexWidget(m_model->index(row, Column::ActionColumn), action);
    setupActionCell(action, code);

    auto *options = new QVMOptionsTableCellView;
    options->showTypes(group.formatTypes());
    m_outline->setIndexWidget(m_model->index(row, Column::OptionsColumn), options);
    // Colours the new name widget to match the row if it is already selected.
    showSelection();
}

void QVMOfflineViewController::showSelection() {
    for (int row = m_cells->first(); row >= 0 && row <= m_cells->last(); ++row) {
        auto *cell = qobject_cast<QVMLanguagesDownloadTableCellView *>(
            m_outline->indexWidget(m_model->index(row, Column::NameColumn)));
        if (!cell)
            continue;
        // A default palette leaves unselected rows with the application's colours, undoing an
        // earlier highlight.
        QPalette palette;
        if (m_outline->selectionModel()->isSelected(m_model->index(row, Column::NameColumn))) {
            palette = m_outline->palette();
            // The label sits on the list's base: it draws with the text role.
            palette.setColor(QPalette::Text, palette.color(QPalette::HighlightedText));
            palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
        }
        cell->nameTextField()->setPalette(palette);
    }
}

void QVMOfflineViewController::refreshRow(int row) {
    // Rows outside the shown range are ignored, so stale row numbers from callers do nothing.
    if (row < 0 || row >= rowCount())
        return;
    // Also makes the model signal the row changed, so the size and accessible texts are read
    // again.
    m_model->forgetSize(row);
    const QString code = m_model->codeAt(row);
    // Widgets exist only for rows on screen; rows without them get their new data when makeCells
    // builds them.
    if (auto *options = qobject_cast<QVMOptionsTableCellView *>(
            m_outline->indexWidget(m_model->index(row, Column::OptionsColumn))))
        options->showTypes(groupForCode(code).formatTypes());
    if (QVMActionDownloadTableCellView *cell = actionCellAt(row))
        setupActionCell(cell, code);
}

QVMActionDownloadTableCellView *QVMOfflineViewController::actionCellAt(int row) const {
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return nullptr;
    return qobject_cast<QVMActionDownloadTableCellView *>(
        m_outline->indexWidget(m_model->index(row, Column::ActionColumn)));
}

void QVMOfflineViewController::showMessage(const QString &text) {
    if (!m_message)
        return;
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

void QVMOfflineViewController::onSearch() {
    m_searchEvent.stop();
    applySearch();
    trackSearch();
}

void QVMOfflineViewController::trackSearch() {
    track(QStringLiteral("Offline - Use Search"), {});
}

void installOfflinePane(QVMInterfaceFactory &factory) {
    // Registered under the "Settings" group by class name.
    factory.registerController<QVMOfflineViewController>(QStringLiteral("Settings"),
                                                         QStringLiteral("QVMOfflineViewController"));
}
