/*
 * Turns exceptions, errors and named non-fatal events into crash-reporter records, each carrying
 * the caller's message and a call stack that reportInfo adds. logError first tests
 * isExpectedCondition: network conditions in the URL error domain get one plain log line and no
 * record. Other errors get an error line in the system log and a record, with a domain and code
 * filled in when the error lacks them. logRecovered and logNonFatal take the same record path,
 * with an info line or an error line of their own.
 */
#include "DevLogger.h"

#include "DevLog.h"
#include "DevLogWarning.h"

#include "platform/CallStack.h"
#include "platform/CrashReporter.h"
#include "platform/Format.h"
#include "platform/StableHash.h"

#include <algorithm>
#include <iterator>

// Works on a copy of the caller's map, and insert overwrites any entry already under the
// call-stack or message key.
QVariantMap DevLogger::reportInfo(const QVariantMap &info, const QString &message) {
    QVariantMap out = info;
    // Skip this helper and the public method that called it.
    out.insert(QString::fromLatin1(kCallStackSymbolsKey), platform::callStackSymbols(2));
    out.insert(QString::fromLatin1(kMessageKey), message);
    return out;
}

void DevLogger::logException(const std::exception &, const QString &message) {
    platform::CrashReporter::shared()->recordError(QString::fromLatin1(kExceptionDomain), kExceptionCode,
                                                   reportInfo({}, message));
}

// The error must be non-null first, so a null error is never expected and goes on to be recorded.
// A listed code under another domain, for example -1009 from a store, is recorded as usual.
bool DevLogger::isExpectedCondition(const platform::Error &error) {
    // Cancelled, timed out, host not found, cannot connect, connection lost, not connected.
    static const qint64 codes[] = {-999, -1001, -1003, -1004, -1005, -1009};
    return error && error.domain() == QLatin1String(kURLErrorDomain) &&
           std::find(std::begin(codes), std::end(codes), error.code()) != std::end(codes);
}

void DevLogger::logError(const platform::Error &error, const QString &message) {
    if (isExpectedCondition(error)) {
        DevLog(QString::fromLatin1(kExpectedLineFormat), message, error.localizedDescription(),
               error.domain(), QString::number(error.code()));
        return;
    }
    // Built once, so the log line and the record carry the same stack and message.
    const QVariantMap info = reportInfo(error.userInfo(), message);
    DevLogLineAt(platform::format(QString::fromLatin1(kErrorLineFormat), info, message),
                 platform::SystemLog::Error);
    // An empty domain counts as none: a record needs a domain to be told apart.
    const QString domain = error.domain().isEmpty()
                               ? platform::format(QString::fromLatin1(kErrorDomainFormat), message)
                               : error.domain();
    // A zero code becomes a hash of the error's own domain, not of the substituted one, so each
    // domain repeats the same code across runs.
    const qint64 code = error.code() != 0 ? error.code() : platform::stableStringHash(error.domain());
    platform::CrashReporter::shared()->recordError(domain, code, info);
}

void DevLogger::logRecovered(const platform::Error &error, const QString &message) {
    // Unlike logError, domain and code pass through as they are, with no fallbacks and no
    // expected-condition test.
    DevLogLineAt(message, platform::SystemLog::Info);
    platform::CrashReporter::shared()->recordError(error.domain(), error.code(),
                                                   reportInfo(error.userInfo(), message));
}

void DevLogger::logNonFatal(const QString &name, const QVariantMap &userInfo) {
    const QVariantMap info = reportInfo(userInfo, name);
    DevLogLineAt(platform::format(QString::fromLatin1(kNonFatalLineFormat), name, info),
                 platform::SystemLog::Error);
    const QString domain = platform::format(QString::fromLatin1(kNonFatalDomainFormat), name);
    // The code is hashed from the whole formatted domain, so one event name always gives one code.
    platform::CrashReporter::shared()->recordError(domain, platform::stableStringHash(domain), info);
}
