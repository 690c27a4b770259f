/*
 * Carries out the offline tab's row actions. Each action cell is set up from the stored catalogue,
 * the shared download state and the damaged-package record. Its buttons, the ring tap and the
 * list's keys all end in onDownload, onCancel or onDelete. A row's status comes from its live cell
 * when there is one, then from an ongoing download, then from what is on disk, so keyboard actions
 * match what the row shows. Callbacks hold the language code rather than the row and look the row
 * up again when they run, so a reordered or filtered list does not redirect them.
 */
#include "panes/offline/QVMOfflineViewController.h"

#include "panes/offline/QVMActionDownloadTableCellView.h"
#include "panes/offline/QVMCustomGridOutlineView.h"
#include "panes/offline/QVMOfflineDownloads.h"

#include "services/offline/QVDamagedPackages.h"
#include "services/packages/QVPackageDownloadManager.h"

#include "core/models/QVPackageFolders.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>

// What the tab's row actions do: download, follow, cancel and delete a
// language, from the row's buttons, the ring, or the keyboard on the list.

void QVMOfflineViewController::setupActionCell(QVMActionDownloadTableCellView *cell, const QString &code) {
    // The cell may outlive the controller; the guarded pointer turns the tap into a no-op then.
    // The row is found from the code at tap time.
    QPointer<QVMOfflineViewController> self(this);
    cell->setActionForTap([self, code](QVMActionDownloadTableCellView *, uint) {
        if (self)
            self->onPause(self->rowForCode(code));
    });
    const QVPackagesRealm group = groupForCode(code);
    const QList<QVLanguagePackageRealm> packages = installablePackages(group);
    const bool damaged = QVDamagedPackages::shared().isDamaged(code);
    // A language with no offered packages keeps a disabled download button, with a tooltip saying
    // why.
    cell->actionButton()->setEnabled(!packages.isEmpty());
    cell->setActionButtonText(damaged ? tr("Download again") : tr("Download"));
    cell->actionButton()->setToolTip(packages.isEmpty()
                                         ? tr("No offline package is offered for this language")
                                     : damaged ? tr("The offline package is damaged: download it again")
                                               : tr("Download the offline package"));
    // A download started elsewhere (or before this tab) reports here from now on.
    QVMOfflineDownloads::attach(code, packages);
    // An ongoing download wins: the cell mirrors its status and progress, and the delete button
    // stays as setIndicatorStatus left it.
    if (const auto state = QVMOfflineDownloads::state(code)) {
        cell->setIndicatorStatus(state->status);
        cell->setProgress(float(state->progress));
        return;
    }
    // At rest, the status is Installed only when the language is not damaged and every installable
    // package is on disk; a partial or damaged install shows Download.
    cell->setIndicatorStatus(restingStatus(code));
    // Whatever is on disk can go, healthy or damaged (then beside downloading it again).
    QStringList kinds;
    for (const QVLanguagePackageRealm &package : installedPackages(group))
        kinds.append(package.formattedName());
    // This overrides what the status chose, so a damaged or partly installed language shows Delete
    // beside Download.
    cell->deleteButton()->setVisible(!kinds.isEmpty());
    if (kinds.isEmpty())
        return;
    const int row = rowForCode(code);
    // The name prefers the list row's and falls back to the catalogue name when the code has no
    // row.
    cell->deleteButton()->setToolTip(tr("Remove the offline package for %1 (%2) from this computer: %3 MB")
                                         .arg(row >= 0 ? m_model->rowAt(row).name : displayName(group),
                                              kinds.join(QStringLiteral(", ")), sizeFigure(code)));
}

QList<QVLanguagePackageRealm> QVMOfflineViewController::installedPackages(const QVPackagesRealm &group) {
    QList<QVLanguagePackageRealm> installed = installablePackages(group);
    // Keeps the installable order, text model first, and drops what the download manager does not
    // report as downloaded.
    installed.removeIf([](const QVLanguagePackageRealm &package) {
        return !QVPackageDownloadManager::sharedManager().isDownloadedPackage(package);
    });
    return installed;
}

uint QVMOfflineViewController::restingStatus(const QString &code) {
    return !QVDamagedPackages::shared().isDamaged(code) && isGroupInstalled(groupForCode(code))
               ? QVMActionDownloadTableCellView::Installed
               : QVMActionDownloadTableCellView::NotDownloaded;
}

uint QVMOfflineViewController::statusOfRow(int row) const {
    // The live cell comes first, then the shared download state, then the disk.
    if (QVMActionDownloadTableCellView *cell = actionCellAt(row))
        return cell->currentStatus();
    const QString code = m_model ? m_model->codeAt(row) : QString();
    if (const auto state = QVMOfflineDownloads::state(code))
        return state->status;
    return restingStatus(code);
}

QString QVMOfflineViewController::actionText(const QString &code) const {
    // Progress 0.5 reads "Downloading, 50 %". The checks run in the order of the row's own states:
    // download, damaged, installed, offered.
    if (const auto state = QVMOfflineDownloads::state(code))
        return state->status == QVMActionDownloadTableCellView::Unpacking
                   ? tr("Installing")
                   : tr("Downloading, %1 %").arg(qRound(state->progress * 100));
    const QVPackagesRealm group = groupForCode(code);
    if (QVDamagedPackages::shared().isDamaged(code))
        return tr("Damaged; Return downloads it again");
    if (isGroupInstalled(group))
        return tr("Installed; Delete removes it");
    return installablePackages(group).isEmpty() ? tr("No offline package is offered for this language")
                                                : tr("Not installed; Return downloads it");
}

void QVMOfflineViewController::showDownloadState(const QString &code) {
    const int row = rowForCode(code);
    // Only a row that currently has a cell is refreshed; other rows are left as they are.
    if (QVMActionDownloadTableCellView *cell = actionCellAt(row))
        setupActionCell(cell, code);
}

void QVMOfflineViewController::showFailure(const QString &code, const platform::Error &error) {
    const int row = rowForCode(code);
    // Falls back to the language code when no row shows the language, for example when it is
    // filtered out.
    const QString name = row >= 0 ? m_model->rowAt(row).name : code;
    showMessage(tr("%1: %2").arg(name, error.localizedDescription()));
}

void QVMOfflineViewController::onDownload(int row) {
    if (!m_model || row < 0 || row >= rowCount())
        return;
    const QString code = m_model->codeAt(row);
    const QList<QVLanguagePackageRealm> packages = installablePackages(groupForCode(code));
    // The event is tracked even when the call then does nothing, because a download is running or
    // nothing is missing.
    track(QStringLiteral("Offline -  Start Download Language"),
          packageParams(packages.isEmpty() ? QVLanguagePackageRealm() : packages.first()));
    if (QVMOfflineDownloads::state(code))
        return;
    auto &manager = QVPackageDownloadManager::sharedManager();
    // A damaged text model is fetched again over the installed one.
    const bool damaged = QVDamagedPackages::shared().isDamaged(code);
    QList<QVLanguagePackageRealm> missing;
    // Only missing packages are fetched, plus the text model again when the language is marked
    // damaged.
    for (const QVLanguagePackageRealm &package : packages)
        if (!manager.isDownloadedPackage(package) ||
            (damaged && package.formatType() == QVLanguagePackageRealm::OpennmtDesktop))
            missing.append(package);
    if (missing.isEmpty()) {
        // With nothing to fetch, the cell is just set up again from the current state.
        showDownloadState(code);
        return;
    }
    // Clears any earlier message before the new download starts.
    showMessage({});
    QVMOfflineDownloads::start(code, missing);
}

void QVMOfflineViewController::onCancel(int row) {
    if (!m_model || row < 0 || row >= rowCount())
        return;
    // The URL of the package being fetched. It is empty when nothing downloads, and then only the
    // event is tracked.
    const QString url = QVMOfflineDownloads::currentUrl(m_model->codeAt(row));
    track(QStringLiteral("Offline - Cancel Download Language"),
          packageParams(QVLanguagePackageRealm(platform::ObjectStore::defaultStore().objectForPrimaryKey(
              QVLanguagePackageRealm::storeClassName(), url))));
    if (!url.isEmpty())
        QVPackageDownloadManager::sharedManager().cancelDownloadForUrl(url);
}

void QVMOfflineViewController::onDelete(int row) {
    if (!m_model || row < 0 || row >= rowCount())
        return;
    const QString code = m_model->codeAt(row);
    const QVPackagesRealm group = groupForCode(code);
    // Nothing offered means nothing to delete, so no dialog opens.
    if (installablePackages(group).isEmpty())
        return;
    // The name comes from the catalogue: plain text. The size goes through the
    // same guarded formatter as the size column.
    auto *box = new QMessageBox(
        QMessageBox::Question, tr("Delete offline package"),
        tr("Delete the offline package for %1 (%2 MB)?").arg(m_model->rowAt(row).name, sizeFigure(code)),
        QMessageBox::Yes | QMessageBox::No, view());
    box->setTextFormat(Qt::PlainText);
    // No is the default, so a stray Return keeps the package.
    box->setDefaultButton(QMessageBox::No);
    // Opened window-modal and deleted on close. The lambda captures the code and not the row, so a
    // list change while the dialog is up cannot redirect the delete. The controller is the
    // connection's context, so the connection goes if the controller goes first.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAccessibleName(tr("Delete offline package"));
    connect(box, &QMessageBox::finished, this, [this, box, code] {
        if (box->result() == QMessageBox::Yes)
            deleteGroup(code);
    });
    box->open();
}

void QVMOfflineViewController::deleteGroup(const QString &code) {
    auto &manager = QVPackageDownloadManager::sharedManager();
    bool cleared = true;
    const QVPackagesRealm group = groupForCode(code);
    const QList<QVLanguagePackageRealm> packages = installablePackages(group);
    for (const QVLanguagePackageRealm &package : packages)
        if (manager.isDownloadedPackage(package) || package.isDownloaded())
            cleared = manager.deletePackage(package) && cleared;
    track(QStringLiteral("Offline - Delete Download Language"),
          packageParams(packages.isEmpty() ? QVLanguagePackageRealm() : packages.first()));
    const int row = rowForCode(code);
    const QString name = row >= 0 ? m_model->rowAt(row).name : displayName(group);
    // Success clears any old message; updateData then reloads the list, so the row shows the
    // deletion.
    showMessage(cleared ? QString() : tr("%1: some files of the package could not be removed").arg(name));
    updateData();
}

void QVMOfflineViewController::runRowAction(int row) {
    if (row < 0 || row >= rowCount())
        return;
    switch (statusOfRow(row)) {
    case QVMActionDownloadTableCellView::NotDownloaded:
        // An unoffered language cannot start a download. Unpacking and unknown statuses do
        // nothing.
        if (!installablePackages(groupAt(row)).isEmpty())
            onDownload(row);
        break;
    case QVMActionDownloadTableCellView::Downloading:
        onCancel(row);
        break;
    case QVMActionDownloadTableCellView::Installed:
        onDelete(row);
        break;
    default:
        break;
    }
}

bool QVMOfflineViewController::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_outline && event->type() == QEvent::PaletteChange)
        showSelection();
    if (watched == m_outline && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int row = m_outline->currentIndex().row();
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // These keys are consumed even on an invalid row, so the list never gets them.
            runRowAction(row);
            return true;
        case Qt::Key_Delete:
            // What the row's Delete button does, where it shows.
            if (row >= 0 && row < rowCount() &&
                (statusOfRow(row) == QVMActionDownloadTableCellView::Installed ||
                 (!QVMOfflineDownloads::state(m_model->codeAt(row)) &&
                  !installedPackages(groupAt(row)).isEmpty())))
                onDelete(row);
            // Delete is consumed whether or not anything was deleted.
            return true;
        default:
            break;
        }
    }
    return QVMBaseVC::eventFilter(watched, event);
}
