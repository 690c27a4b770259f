#include "core/mapping/ObjectStoreReporting.h"

#include "core/DevLogger.h"

#include "platform/store/ObjectStore.h"

void installObjectStoreReporter() {
    platform::ObjectStore::setReporter([](const platform::Error &error, const QString &message) {
        // A repaired store is told in the main window; its details are for the log alone.
        if (error.domain() == QLatin1String(platform::ObjectStore::kErrorDomain) &&
            error.code() == platform::ObjectStore::DamagedFile &&
            error.userInfo().contains(QStringLiteral("movedTo")))
            DevLogger::logRecovered(error, message);
        else
            DevLogger::logError(error, message);
    });
}
