#pragma once

#include "platform/Error.h"

#include <QString>

#include <functional>

// Whether offline work can start: each check returns a null error, or one in
// "com.translator" whose description is a sentence to show the user. -202:
// the language has no package of the kind (or the OCR data is missing); -204:
// its translation package can be downloaded. A translation message that sends the
// user for a package says where to get it: Settings → Offline, and for the demo
// package's language the demo tool's command where that tool is installed.
// Main thread; no state.
//
//   if (const platform::Error error = QVOfflinePackagesService::checkOfflinePackagesForSelectedLanguages())
//       showAlert(error);   // offer the download for -204
class QVOfflinePackagesService {
public:
    static constexpr const char *kNotSupportedKey = "_loc_err_language_supporting_offline";
    static constexpr const char *kNotDownloadedKey = "_loc_err_offline_package_downloaded";
    static constexpr const char *kNoRecognitionKey = "_loc_err_supporting_offline_recognize";
    static constexpr const char *kNoOcrDataKey = "_loc_err_offline_tesseract";
    static constexpr const char *kOnlyFromIntoEnglishKey = "_loc_err_language_supporting_only_from_into_eng";
    static constexpr const char *kGetPackageKey = "_loc_err_offline_package_get";
    static constexpr const char *kDamagedKey = "_loc_err_offline_package_damaged";
    static constexpr const char *kUnreadableKey = "_loc_err_offline_package_unreadable";
    static constexpr const char *kDemoCommandKey = "_loc_err_offline_demo_package";
    static constexpr const char *kDemoLanguage = "de";
    static constexpr const char *kDemoToolName = "quorvalde-translator-demo-package";

    // The translation package of a two-letter code.
    static platform::Error checkOfflinePackageForLanguage(const QString &code);
    // The OCR data of a two-letter code; a language listing no OCR package passes.
    static platform::Error checkTesseractPackageForLanguage(const QString &code);
    // Both sides of the settings pair, source first; English needs no package.
    static platform::Error checkOfflinePackagesForSelectedLanguages();
    // -202 unless one side of the settings pair is English or both are the same.
    static platform::Error checkOfflineOnlyFromIntoEng();

    // The package of the code is not there (-204), does not load (-205) or could not be read just
    // now (-206), with `name` in the message. Any thread.
    static platform::Error notInstalledError(const QString &code, const QString &name);
    static platform::Error damagedError(const QString &code, const QString &name);
    static platform::Error unreadableError(const QString &name);

    static platform::Error errorWithMessage(const QString &message); // -202
    static platform::Error errorWithMessage(const QString &message, qint64 code);

    // The language name put into the messages, by two-letter code: the
    // languageName of QVLanguageService::languageForLanguageString, else the code.
    using LanguageNameLookup = std::function<QString(const QString &code)>;
    static void setLanguageNameLookup(LanguageNameLookup lookup); // tests; empty restores the catalogue's
    static QString languageNameForCode(const QString &code);

    // The demo tool as the user can start it: its name when it is on PATH, else its path beside
    // the program (or in the build tree); empty when it is not installed. Looked for once.
    using DemoToolLookup = std::function<QString()>;
    static void setDemoToolLookup(DemoToolLookup lookup); // tests; empty restores the search
    static QString demoTool();

    QVOfflinePackagesService() = delete;
};
