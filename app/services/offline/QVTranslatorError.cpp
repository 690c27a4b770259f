/*
 * Builds application errors for offline translation in the "com.translator" domain and converts
 * engine errors into application errors. The engine's status, text and user info are carried
 * along, with a localized description substituted when the engine reports its memory limit.
 */
#include "services/offline/QVTranslatorError.h"

#include "core/localization/QVLocalizedString.h"

#include "synaptra/quorvalde_c_translator.h"

namespace QVTranslatorError {

platform::Error error(qint64 code, const QString &description) {
    // The description is also placed under the localized-description key, so readers of either
    // field get the same text.
    return platform::Error(QString::fromLatin1(kDomain), code, description,
                           {{QString::fromLatin1(platform::Error::kLocalizedDescriptionKey), description}});
}

bool isCancellation(const platform::Error &error) {
    // A null error, or a -999 from another domain, is not a cancellation.
    return !error.isNull() && error.domain() == QLatin1String(kDomain) && error.code() == Cancelled;
}

platform::Error fromEngineError(const SYNError &engineError) {
    if (!engineError.isError())
        return {};
    // A memory limit is the user's to change, and said in their language; the engine's own text
    // (what it needs, what the limit is) stays in the user info.
    const bool memoryLimit = engineError.codeONMT == kQuorvaldeMemoryLimitStatus;
    const QString description = memoryLimit ? QVLocalizedString(QString::fromLatin1(kMemoryLimitKey))
                                            : QString::fromStdString(engineError.description);
    QVariantMap userInfo;
    // The engine's entries go in first, so the code and description inserted after them replace
    // any engine entries with the same keys.
    for (const auto &[key, value] : engineError.userInfo)
        userInfo.insert(QString::fromStdString(key), QString::fromStdString(value));
    userInfo.insert(QString::fromLatin1(SYNTranslatePhraseService::kCodeKey), engineError.codeONMT);
    userInfo.insert(QString::fromLatin1(platform::Error::kLocalizedDescriptionKey), description);
    if (memoryLimit)
        userInfo.insert(QStringLiteral("NSDebugDescription"),
                        QString::fromStdString(engineError.description));
    // An engine error with no domain is reported under "SYNTranslatePhraseService"; the numeric
    // code is always the engine's own.
    const QString domain = engineError.domain.empty() ? QStringLiteral("SYNTranslatePhraseService")
                                                      : QString::fromStdString(engineError.domain);
    return platform::Error(domain, engineError.code, description, userInfo);
}

} // namespace QVTranslatorError
