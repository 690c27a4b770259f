/*
 * Tests of the offline languages tab and its model, against a fake backend serving the language
 * catalogue (POST /v2/api/v3/languageModels) and package archives, a local store and user
 * defaults. Each test opens the tab through the fixture, drives it by direct calls, clicks and
 * keys, and reads row statuses, the size column, the message line and recorded events. Covered are
 * a catalogue that cannot be used, the one-time cleanup guarded by kPackagesWereRemovedKey,
 * downloads that install, fail, cancel or carry on into a reopened tab, deleting after a question,
 * search and its delayed event, names and accessibility, sizes on disk, damaged packages, and
 * buttons in each interface language. The last test checks how the model finds a row by its code.
 */
#include "OfflinePaneFixture.h"

#include "panes/offline/QVMCustomGridOutlineView.h"
#include "panes/offline/QVMOfflineLanguagesModel.h"
#include "panes/offline/QVMOptionsTableCellView.h"
#include "services/packages/QVPackageDownloadManager.h"

#include "core/localization/DJLocalizationSystem.h"
#include "core/localization/QVLocalizedString.h"
#include "core/models/QVPackageFolders.h"
#include "services/offline/QVDamagedPackages.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

TEST_F(OfflinePaneTest, UnusableCatalogueKeepsTheStoredGroupsAndSaysSo) {
    struct Case {
        const char *name;
        qvtest::FakeReply reply;
    };
    // A 503 reply, and a reply whose result is an object instead of a list.
    const QList<Case> cases = {
        {"no backend", qvtest::FakeReply::text("down", 503)},
        {"not a list", qvtest::FakeReply::json(QJsonObject{{"result", QJsonObject{{"lang", "de"}}}})},
    };
    // Stored before the tab opens, so the failed update has groups to keep.
    storeCatalogue();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.route("POST", "/v2/api/v3/languageModels", c.reply);
        // Reopened per case, so each case makes its own fetch.
        open();
        ASSERT_TRUE(qvtest::waitUntil([&] { return tab->messageLine()->isVisible(); }));
        EXPECT_TRUE(tab->messageLine()->text().startsWith("The package list could not be updated"));
        EXPECT_EQ(codes(), (QStringList{"de", "en", "fr"}));
        EXPECT_EQ(statusOf("de"), QVMActionDownloadTableCellView::NotDownloaded);
    }
}

TEST_F(OfflinePaneTest, FirstOpeningEmptiesTheStoredCatalogueOnceButKeepsInstalledLanguages) {
    backend.route("POST", "/v2/api/v3/languageModels", qvtest::FakeReply::text("down", 503));
    serveCatalogue();
    storeCatalogue();
    // German installed through the tab itself, then the flag cleared as on a new installation.
    serveArchive("models/de.zip", translationPackage("de"));
    serveArchive("ocr/deu.zip", {{"deu.traineddata", "ocr data", ZipItem::File}});
    open();
    // Installing through the tab gives de real files as well as downloaded records.
    tab->onDownload(tab->rowForCode("de"));
    ASSERT_TRUE(qvtest::waitUntil([&] { return statusOf("de") == QVMActionDownloadTableCellView::Installed; },
                                  15000));
    // The next opening cannot fetch the catalogue, so what remains comes from the cleanup alone.
    backend.route("POST", "/v2/api/v3/languageModels", qvtest::FakeReply::text("down", 503));
    platform::UserDefaults::standard().removeObject(QVMOfflineViewController::kPackagesWereRemovedKey);

    open();
    EXPECT_EQ(codes(), QStringList{"de"}); // French was only offered, so it went
    EXPECT_EQ(statusOf("de"), QVMActionDownloadTableCellView::Installed);
    // The cleanup sets the flag, which is what stops it from running again.
    EXPECT_TRUE(
        platform::UserDefaults::standard().boolForKey(QVMOfflineViewController::kPackagesWereRemovedKey));
    storeCatalogue();
    open(); // later openings remove nothing
    EXPECT_EQ(codes(), (QStringList{"de", "en", "fr"}));
}

TEST_F(OfflinePaneTest, DownloadThatEndsBadlyReturnsTheRowToDownload) {
    struct Case {
        const char *name;
        qvtest::FakeReply reply;
        bool cancel;
        QString line;
    };
    const QString damaged = QVLocalizedString("_loc_err_package_damaged");
    // A throttled download cancelled by clicking its cell, and bytes that begin like a ZIP header
    // and are nothing more.
    const QList<Case> cases = {
        {"cancelled by a click", qvtest::FakeReply::bytes(QByteArray(400000, 'x')).throttled(1024, 20), true,
         ""},
        {"damaged archive", qvtest::FakeReply::bytes("PK\x03\x04 not really"), false, damaged},
    };
    serveCatalogue();
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.route("GET", "/v2/static/models/fr.zip", c.reply);
        tab->onDownload(tab->rowForCode("fr"));
        QVMActionDownloadTableCellView *cell = tab->actionCellAt(tab->rowForCode("fr"));
        // The row must be downloading first, so the click lands on a running download.
        ASSERT_EQ(cell->currentStatus(), QVMActionDownloadTableCellView::Downloading);
        if (c.cancel) {
            ASSERT_TRUE(cell->hasTapAction()); // the tab always sets one
            QTest::mouseClick(cell, Qt::LeftButton);
        }
        ASSERT_TRUE(qvtest::waitUntil(
            [&] { return statusOf("fr") == QVMActionDownloadTableCellView::NotDownloaded; }, 10000));
        qvtest::spin(20);
        // A cancel shows no message; a failure shows one prefixed with the language name.
        EXPECT_EQ(tab->messageLine()->isVisible(), !c.line.isEmpty());
        if (!c.line.isEmpty()) {
            EXPECT_EQ(tab->messageLine()->text(), "French: " + c.line);
        }
        // Neither case may leave the first installable package marked downloaded.
        EXPECT_FALSE(
            QVPackageDownloadManager::sharedManager().isDownloadedPackage(installableOf("fr").first()));
    }
    // These events were gathered across both cases.
    EXPECT_TRUE(events.contains("Offline - Cancel Download Language"));
    EXPECT_TRUE(events.contains("web server"));
}

TEST_F(OfflinePaneTest, GroupDownloadInstallsEveryPackageThenDeleteAsksAndRemovesThem) {
    serveCatalogue();
    serveArchive("models/de.zip", translationPackage("de"), 4096);
    serveArchive("ocr/deu.zip", {{"deu.traineddata", "ocr data", ZipItem::File}});
    open();
    // Each status is recorded once, when it first differs from the last, as waitUntil polls, so
    // the list is the sequence of states.
    QList<uint> seen;
    QVMActionDownloadTableCellView *cell = tab->actionCellAt(tab->rowForCode("de"));
    ASSERT_NE(cell, nullptr);
    tab->onDownload(tab->rowForCode("de"));
    ASSERT_TRUE(qvtest::waitUntil(
        [&] {
            const uint status = statusOf("de");
            if (seen.isEmpty() || seen.last() != status)
                seen.append(status);
            return status == QVMActionDownloadTableCellView::Installed;
        },
        15000));
    // Downloading comes first and Unpacking appears before Installed; every installable package
    // ends downloaded.
    EXPECT_EQ(seen.first(), QVMActionDownloadTableCellView::Downloading);
    EXPECT_TRUE(seen.contains(QVMActionDownloadTableCellView::Unpacking));
    for (const QVLanguagePackageRealm &package : installableOf("de")) {
        SCOPED_TRACE(package.type().toStdString());
        EXPECT_TRUE(QVPackageDownloadManager::sharedManager().isDownloadedPackage(package));
    }
    EXPECT_TRUE(events.contains("Offline -  Start Download Language"));

    // Saying no keeps the language; saying yes removes every package's files.
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree);
        // Home, then the de row is made current, and Delete asks before removing anything.
        QTest::keyClick(tab->languagesOutline(), Qt::Key_Home);
        tab->languagesOutline()->setCurrentIndex(
            tab->languagesOutline()->model()->index(tab->rowForCode("de"), 0));
        QTest::keyClick(tab->languagesOutline(), Qt::Key_Delete);
        QMessageBox *box = confirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->text().startsWith("Delete the offline package for German ("));
        // No keeps the translation files; Yes removes them.
        box->button(agree ? QMessageBox::Yes : QMessageBox::No)->click();
        qvtest::spin(20);
        EXPECT_EQ(QVPackageFolders::hasTranslationFiles("de"), !agree);
    }
    // Reopening rebuilds the rows from the store, which must show de as not downloaded.
    open();
    EXPECT_EQ(statusOf("de"), QVMActionDownloadTableCellView::NotDownloaded);
}

TEST_F(OfflinePaneTest, ReopenedTabContinuesTheRunningDownload) {
    serveCatalogue();
    backend.route("GET", "/v2/static/models/fr.zip",
                  qvtest::FakeReply::bytes(QByteArray(600000, 'x')).throttled(2048, 10));
    open();
    tab->onDownload(tab->rowForCode("fr"));
    // Opened again while the download runs; the new tab must show that download's progress passing
    // 5 percent, not a fresh row.
    open();
    ASSERT_TRUE(qvtest::waitUntil(
        [&] {
            QVMActionDownloadTableCellView *cell = tab->actionCellAt(tab->rowForCode("fr"));
            return cell && cell->progress() > 0.05;
        },
        10000));
    EXPECT_EQ(statusOf("fr"), QVMActionDownloadTableCellView::Downloading);
    // Cancelling through the new tab ends the same download.
    tab->onCancel(tab->rowForCode("fr"));
    ASSERT_TRUE(
        qvtest::waitUntil([&] { return statusOf("fr") == QVMActionDownloadTableCellView::NotDownloaded; }));
}

TEST_F(OfflinePaneTest, SearchNarrowsByNameLiterallyIgnoringCaseAndAccents) {
    struct Case {
        const char *text;
        QStringList codes;
    };
    // The characters %, ' and backslash match nothing; "deu" finds German by its own name, "GERM"
    // ignores case, "francais" ignores the cedilla, and an empty search keeps every group in
    // sorted order.
    const QList<Case> cases = {
        {"xyz", {}},
        {"%", {}},
        {"'", {}},
        {"\\", {}},
        {"deu", {"de"}},
        {"GERM", {"de"}},
        {"francais", {"fr"}},
        {"", {"de", "en", "fr"}},
    };
    storeCatalogue();
    const QList<QVPackagesRealm> all = QVPackagesRealm::allSorted().toList<QVPackagesRealm>();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QStringList shown;
        for (const QVPackagesRealm &group : QVMOfflineViewController::filteredGroups(all, c.text))
            shown << group.languageCode();
        EXPECT_EQ(shown, c.codes);
    }
}

TEST_F(OfflinePaneTest, SearchEventWaitsForAPauseAndReturnSendsOneAtOnce) {
    serveCatalogue();
    open();
    QTest::keyClicks(tab->searchField(), "fra");
    // Typing filters at once, but the Use Search event waits for a pause; one arrives within 3
    // seconds.
    EXPECT_EQ(events.count("Offline - Use Search"), 0);
    EXPECT_EQ(codes(), QStringList{"fr"});
    ASSERT_TRUE(qvtest::waitUntil([&] { return events.count("Offline - Use Search") == 1; }, 3000));
    // Return sends one at once; the 1.3 second wait shows no further delayed event follows.
    QTest::keyClick(tab->searchField(), Qt::Key_Return);
    EXPECT_EQ(events.count("Offline - Use Search"), 2);
    qvtest::spin(1300);
    EXPECT_EQ(events.count("Offline - Use Search"), 2);
}

TEST_F(OfflinePaneTest, RowsTakeNamesFromTheLanguageRecordsAndEveryControlIsNamed) {
    serveCatalogue();
    open();
    // The French name is reached through the fr_FR locale.
    EXPECT_EQ(QVMOfflineViewController::displayName(language("fr")), "French"); // through fr_FR
    EXPECT_EQ(QVMOfflineViewController::displayName(language("de")), "German");
    for (QWidget *widget : tab->view()->findChildren<QWidget *>()) {
        // Every visible focusable widget, scroll bars excepted, needs an accessible name and a
        // tooltip.
        if (!widget->isVisibleTo(tab->view()) || !widget->focusPolicy() || qobject_cast<QScrollBar *>(widget))
            continue;
        SCOPED_TRACE(widget->metaObject()->className());
        EXPECT_FALSE(widget->accessibleName().isEmpty());
        EXPECT_FALSE(widget->toolTip().isEmpty());
    }
    EXPECT_EQ(tab->searchField()->accessibleName(), "Search languages");
    QWidget *next = tab->searchField()->nextInFocusChain();
    // Walks the focus chain to the next visible widget taking Tab focus, stopping if it comes back
    // to the search field; that widget must be the outline.
    while (next != tab->searchField() &&
           !(next->isVisibleTo(tab->view()) && (next->focusPolicy() & Qt::TabFocus)))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, tab->languagesOutline());
}

TEST_F(OfflinePaneTest, ReturnAndSpaceRunTheCurrentRowsAction) {
    struct Case {
        const char *code;
        Qt::Key key;
        uint before, after;
    };
    // Statuses are compared as raw numbers. en has nothing to install, so Return leaves it; Return
    // starts fr's download, and Space on the same row, now in its downloading state, cancels it.
    const QList<Case> cases = {
        {"en", Qt::Key_Return, 0, 0}, // nothing to install: the action stays off
        {"fr", Qt::Key_Return, 0, 1},
        {"fr", Qt::Key_Space, 1, 0},
    };
    serveCatalogue();
    // Throttled so the download is still running when Space arrives.
    backend.route("GET", "/v2/static/models/fr.zip",
                  qvtest::FakeReply::bytes(QByteArray(600000, 'x')).throttled(1024, 20));
    open();
    EXPECT_FALSE(tab->actionCellAt(tab->rowForCode("en"))->actionButton()->isEnabled());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.key);
        ASSERT_EQ(statusOf(c.code), c.before);
        tab->languagesOutline()->setCurrentIndex(
            tab->languagesOutline()->model()->index(tab->rowForCode(c.code), 0));
        QTest::keyClick(tab->languagesOutline(), c.key);
        ASSERT_TRUE(qvtest::waitUntil([&] { return statusOf(c.code) == c.after; }, 10000));
    }
    // Neither key leaves a message.
    EXPECT_TRUE(tab->messageLine()->isHidden());
}

// The question names the size the size column shows, whatever its magnitude.
TEST_F(OfflinePaneTest, DeleteQuestionGivesTheSizeAsTheSizeColumnDoes) {
    // 2.5e9 is beyond a 32-bit int; 3.0e38 is beyond any 64-bit one and shows as
    // 922337203685477580.7, the digits of the largest signed 64-bit integer read as tenths.
    const struct Case {
        const char *name;
        float megabytes;
        QString shown;
    } cases[] = {
        {"ordinary", 95.6f, "95.6 MB"},
        {"beyond the integer range", 2.5e9f, "2500000000.0 MB"},
        {"beyond every integer", 3.0e38f, "922337203685477580.7 MB"},
    };
    serveCatalogue();
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only fr's models/fr.zip package gets the size and the others get zero, so the row shows
        // that size alone.
        write([&](platform::Transaction &tx) {
            for (const platform::Object &object : language("fr").packages().toList()) {
                const QVLanguagePackageRealm package(object);
                package.setPackageSize(tx,
                                       package.packageUrl().endsWith("models/fr.zip") ? c.megabytes : 0.0f);
            }
        });
        // The rows are rebuilt from the store after the write.
        tab->updateData();
        const int row = tab->rowForCode("fr");
        EXPECT_EQ(
            tab->model()->data(tab->model()->index(row, QVMOfflineLanguagesModel::SizeColumn)).toString(),
            c.shown);
        // The question must quote the size column's text; No keeps everything, and the spin lets
        // the box close before the next case.
        tab->onDelete(row);
        QMessageBox *box = confirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Delete the offline package for French (" + c.shown + ")?");
        box->button(QMessageBox::No)->click();
        qvtest::spin(20);
    }
}

// An installed package counts its files on disk, the rest the catalogue's sizes; one that does not load is
// marked on its row and offered again, and the new copy clears the mark.
TEST_F(OfflinePaneTest, AnInstalledPackageShowsItsSizeOnDiskAndADamagedOneIsOfferedAgain) {
    serveCatalogue();
    serveArchive("models/de.zip", translationPackage("de"));
    // Larger unpacked than the catalogue says (1.5 MB).
    serveArchive("ocr/deu.zip", {{"deu.traineddata", QByteArray(2 * 1048576, 'o'), ZipItem::File}});
    storeCatalogue();
    // The first installable package is marked downloaded in the store directly; the files below
    // give it something on disk.
    write([&](platform::Transaction &tx) { installableOf("de").first().setIsDownloaded(tx, true); });
    for (const auto &[folder, mb] : {std::pair(QVPackageFolders::translationFolderToEnglish("de"), 1.5),
                                     std::pair(QVPackageFolders::translationFolderFromEnglish("de"), 2.0)}) {
        // Each translation folder gets two empty spm files and a model of 1.5 or 2.0 MB (1572864
        // and 2097152 bytes).
        for (const char *file : {"/en.spm.model", "/de.spm.model", "/saved_model.pt"})
            touch(folder + file);
        QFile model(folder + "/saved_model.pt");
        ASSERT_TRUE(model.open(QIODevice::WriteOnly) && model.write(QByteArray(int(mb * 1048576), 'w')));
    }
    open();
    // de: 1.5 + 2.0 MB on disk plus the 1.5 MB the catalogue gives its uninstalled recognition
    // package, 5.0 MB; fr comes from the catalogue alone.
    const struct { const char *code, *size; } cases[] = {{"de", "5.0 MB"}, {"fr", "150.7 MB"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const auto shown = [&] { return tab->model()->index(tab->rowForCode(c.code), 1).data().toString(); };
        EXPECT_TRUE(qvtest::waitUntil([&] { return shown() == c.size; })) << shown().toStdString();
    }
    using Cell = QVMActionDownloadTableCellView;
    tab->onDownload(tab->rowForCode("de")); // the recognition package too
    ASSERT_TRUE(qvtest::waitUntil([&] { return statusOf("de") == Cell::Installed; }));
    // Its picture package counts as it takes on disk too.
    const auto german = [&] { return tab->model()->index(tab->rowForCode("de"), 1).data().toString(); };
    // Once installed, the recognition package counts its 2 MB on disk instead of 1.5: 1.5 + 2.0 +
    // 2.0 = 5.5 MB.
    EXPECT_TRUE(qvtest::waitUntil([&] { return german() == "5.5 MB"; })) << german().toStdString();
    const QString folder = QVPackageFolders::translationFolderFromEnglish("de");
    // Marking the folder damaged with its current stamp turns the row back to not downloaded.
    QVDamagedPackages::shared().mark("de", folder, QVPackageFolders::readFolder(folder).stamp);
    ASSERT_TRUE(qvtest::waitUntil([&] { return statusOf("de") == Cell::NotDownloaded; }));
    const int row = tab->rowForCode("de");
    EXPECT_EQ(tab->actionCellAt(row)->actionButton()->text(), "Download again");
    EXPECT_FALSE(tab->actionCellAt(row)->deleteButton()->isHidden()); // its files can still go
    EXPECT_EQ(tab->model()->index(row, 2).data(Qt::AccessibleTextRole).toString(),
              "Damaged; Return downloads it again");
    tab->languagesOutline()->setCurrentIndex(tab->model()->index(row, 0));
    // Return on the damaged row downloads it again, and the fresh copy clears the mark.
    QTest::keyClick(tab->languagesOutline(), Qt::Key_Return);
    ASSERT_TRUE(qvtest::waitUntil([&] { return statusOf("de") == Cell::Installed; }));
    EXPECT_FALSE(QVDamagedPackages::shared().isDamaged("de"));
}

// An installed language, healthy or damaged, offers Delete saying what goes and its size; every button
// reads whole in its column in each interface language (and at each scale: tests of their own).
TEST_F(OfflinePaneTest, EveryInstalledLanguageOffersDeleteAndEveryButtonFitsItsColumn) {
    serveCatalogue();
    serveArchive("models/de.zip", translationPackage("de"));
    serveArchive("ocr/deu.zip", {{"deu.traineddata", "ocr data", ZipItem::File}});
    // open() returns the tab, so the download starts on the tab just opened.
    open().onDownload(tab->rowForCode("de"));
    ASSERT_TRUE(qvtest::waitUntil([&] { return statusOf("de") == QVMActionDownloadTableCellView::Installed; },
                                  15000));
    // Restores English when the test ends, even after a failed assertion.
    const auto english = qScopeGuard([] { DJLocalizationSystem::shared().setLanguage("en"); });
    const QString folder = QVPackageFolders::translationFolderFromEnglish("de");
    const struct {
        const char *language;
        QString again; // the download button of a damaged package
        QString removes;
    } cases[] = {{"en", {}, "Remove the offline package for German (Text translation, Image translation)"},
                 {"en", "Download again", "Remove the offline package for German"},
                 {"de", {}, "Das Offline-Paket für "},
                 {"de", "Erneut herunterladen", "Das Offline-Paket für "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.language) + ' ' + c.again.toStdString());
        DJLocalizationSystem::shared().setLanguage(c.language);
        // Healthy cases forget any mark; damaged ones mark the folder with its current stamp.
        c.again.isEmpty()
            ? QVDamagedPackages::shared().forget("de")
            : QVDamagedPackages::shared().mark("de", folder, QVPackageFolders::readFolder(folder).stamp);
        // Reopened so the cells are built in the current language and state.
        QVMActionDownloadTableCellView *cell = open().actionCellAt(tab->rowForCode("de"));
        ASSERT_TRUE(cell && cell->deleteButton()->isVisible());
        const QString tip = cell->deleteButton()->toolTip(),
                      size = tab->model()->index(tab->rowForCode("de"), 1).data().toString();
        // The tooltip must start with the expected text and end with the size column's value; the
        // German cases check only the start.
        EXPECT_TRUE(tip.startsWith(c.removes) && tip.endsWith(size)) << tip.toStdString();
        EXPECT_EQ(cell->actionButton()->isVisible() ? cell->actionButton()->text() : QString(), c.again);
        // No visible button may be narrower than its size hint, so no label is cut.
        for (QPushButton *button : cell->findChildren<QPushButton *>())
            EXPECT_TRUE(button->isHidden() || button->width() >= button->sizeHint().width())
                << button->text().toStdString();
    }
}

TEST_F(OfflinePaneTest, FirstOpeningWithNothingInstalledEmptiesTheWholeStoredCatalogue) {
    backend.route("POST", "/v2/api/v3/languageModels", qvtest::FakeReply::text("down", 503));
    const struct Case {
        const char *name;
        bool markedWithoutFiles; // German's records say downloaded, but its files are gone
    } cases[] = {{"records marked downloaded, files gone", true}, {"nothing downloaded", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storeCatalogue();
        // Records exist before the cleanup, so an empty store afterwards shows that it removed
        // them.
        ASSERT_GT(store.objects(QVLanguagePackageRealm::storeClassName()).count(), 0);
        if (c.markedWithoutFiles)
            write([&](platform::Transaction &tx) {
                for (const QVLanguagePackageRealm &package : installableOf("de"))
                    package.setIsDownloaded(tx, true);
            });
        platform::UserDefaults::standard().removeObject(QVMOfflineViewController::kPackagesWereRemovedKey);
        // With nothing installed on disk, even records marked downloaded keep nothing: every
        // package and group record goes.
        open();
        EXPECT_TRUE(codes().isEmpty());
        EXPECT_EQ(store.objects(QVLanguagePackageRealm::storeClassName()).count(), 0);
        EXPECT_EQ(store.objects(QVPackagesRealm::storeClassName()).count(), 0);
        EXPECT_TRUE(
            platform::UserDefaults::standard().boolForKey(QVMOfflineViewController::kPackagesWereRemovedKey));
    }
}

TEST(QVMOfflineLanguagesModelTest, ARowIsFoundByItsCodeAmongTheRowsShown) {
    QVMOfflineLanguagesModel model;
    // Two rows share the code de; the second is named "German again".
    model.setRows({{"de", "Deutsch", "German"},
                   {"fr", "Français", "French"},
                   {"de", "Deutsch", "German again"},
                   {"es", "Español", "Spanish"}});
    // rowForCode gives the first shown row with the code: an unknown or empty code, or one hidden
    // by the search, gives -1, and under "span" Spanish is the only row shown, so it is row 0.
    const struct Case {
        const char *search;
        const char *code;
        int row; // -1: not shown
    } cases[] = {
        {"", "xx", -1}, {"", "", -1},      {"span", "de", -1}, {"", "de", 0},
        {"", "es", 3},  {"span", "es", 0}, {"fr", "fr", 0},    {"germ", "de", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.search) + " / " + c.code);
        model.setSearch(QString::fromUtf8(c.search));
        EXPECT_EQ(model.rowForCode(QString::fromUtf8(c.code)), c.row);
    }
    // New rows replace what was found before.
    model.setSearch({});
    // The new rows replace the old, so de is no longer found.
    model.setRows({{"es", "Español", "Spanish"}});
    EXPECT_EQ(model.rowForCode(QStringLiteral("es")), 0);
    EXPECT_EQ(model.rowForCode(QStringLiteral("de")), -1);
}
