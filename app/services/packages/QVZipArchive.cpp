/*
 * Reaches the archive reader through one shared on-demand library and its exported
 * qvUnzipModuleOpen function: loadModule and open both resolve that symbol, so whichever runs
 * first loads the module, and an unresolved symbol reports the library's own error.
 */
#include "services/packages/QVZipArchive.h"

#include "platform/OnDemandLibrary.h"

#include <QFile>

namespace {

using OpenFunction = QVZipArchive *(*)(const char *path, QString *error);

platform::OnDemandLibrary &library() {
    static platform::OnDemandLibrary unzip("libqvunzip.so", "QV_UNZIP_MODULE",
                                           QStringLiteral(QV_UNZIP_MODULE_PATH));
    return unzip;
}

} // namespace

bool QVZipArchive::loadModule(QString *error) {
    if (library().symbol("qvUnzipModuleOpen"))
        return true;
    *error = library().error();
    return false;
}

std::unique_ptr<QVZipArchive> QVZipArchive::open(const QString &path, QString *error) {
    const auto openArchive = reinterpret_cast<OpenFunction>(library().symbol("qvUnzipModuleOpen"));
    if (!openArchive) {
        *error = library().error();
        return nullptr;
    }
    // The path goes in the file system's byte encoding, the form the module's C entry point takes.
    return std::unique_ptr<QVZipArchive>(openArchive(QFile::encodeName(path).constData(), error));
}

bool QVZipArchive::isModuleLoaded() {
    return library().isLoaded();
}
