/*
 * Finds, vets and loads a shared module once, then looks up its symbols. On the first call,
 * symbol() works under the mutex. It builds the candidate list with searchPaths and tries each
 * candidate with load, which checks the file's build note against programBuild() before dlopen; it
 * stops at the first one that opens, and the reasons every other candidate failed are joined into
 * m_error. Later calls skip the search and only run dlsym, so a failed load stays failed for the
 * object's lifetime. error() and isLoaded() read the same state under the same mutex.
 */
#include "platform/OnDemandLibrary.h"

#include "platform/BundleLayout.h"
#include "platform/ElfBuildNote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

// Written by the build (cmake/QvBuildId.cmake) beside the source its modules compile in.
#if __has_include("OnDemandModuleBuild.h")
#include "OnDemandModuleBuild.h"
#endif
#ifndef QV_MODULE_BUILD
#define QV_MODULE_BUILD "unknown"
#endif

namespace platform {

OnDemandLibrary::OnDemandLibrary(const char *fileName, const char *environmentVariable, QString buildPath)
    : m_fileName(fileName), m_environmentVariable(environmentVariable), m_buildPath(std::move(buildPath)) {}

QString OnDemandLibrary::programBuild() {
    return QStringLiteral(QV_MODULE_BUILD);
}

OnDemandLibrary::Search OnDemandLibrary::searchPaths(const QString &fileName, const QString &overridden,
                                                     const QString &executable, const QString &buildPath) {
    Search search;
    // An override from the environment replaces every other place: an absolute one becomes the
    // only candidate, and a relative one leaves no candidates, only a refusal.
    if (!overridden.isEmpty()) {
        // A relative path would be looked up from whatever folder the program was started in.
        if (QDir::isAbsolutePath(overridden))
            search.paths << overridden;
        else
            search.refusal = QStringLiteral("the override %1 is not an absolute path").arg(overridden);
        return search;
    }
    const QString installed = BundleLayout::moduleFolder(executable);
    if (!installed.isEmpty())
        search.paths << QDir(installed).filePath(fileName);
    else if (!executable.isEmpty())
        search.paths << QDir(QFileInfo(executable).absolutePath()).filePath(fileName);
    // The build-tree path comes last, only for an executable run from its build tree, and is
    // skipped when it already equals the first candidate.
    if (!buildPath.isEmpty() && BundleLayout::runsFromBuildTree(executable) &&
        !search.paths.contains(buildPath))
        search.paths << buildPath;
    return search;
}

// The module at path, or the reason it is not taken. Its build is read from its file first:
// loading runs its static constructors, which a module of another build may crash in.
QString OnDemandLibrary::load(const QString &path) {
    if (!QFileInfo::exists(path))
        return QStringLiteral("%1: missing").arg(path);
    const ElfBuildNote::Read note = ElfBuildNote::read(path);
    if (!note.problem.isEmpty())
        return QStringLiteral("%1 %2; this program is %3").arg(path, note.problem, programBuild());
    // Builds must match as exact strings, so a module whose note names another build is refused
    // even though it could be read.
    if (note.build != programBuild())
        return QStringLiteral("%1 is from another build: %2; this program is %3")
            .arg(path, note.build, programBuild());
    // RTLD_NOW resolves every undefined symbol at open, so a missing dependency fails here rather
    // than at a later call; RTLD_LOCAL keeps the module's symbols out of libraries loaded
    // afterwards.
    m_handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    return m_handle ? QString() : QString::fromLocal8Bit(dlerror());
}

void *OnDemandLibrary::symbol(const char *name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The flag is set before searching, so a failed search is never repeated: every later call
    // returns nullptr and keeps the first error.
    if (!m_attempted) {
        m_attempted = true;
        const QString fileName = QString::fromLatin1(m_fileName);
        const Search search = searchPaths(fileName, qEnvironmentVariable(m_environmentVariable),
                                          BundleLayout::executablePath(), m_buildPath);
        QStringList reasons;
        if (!search.refusal.isEmpty())
            reasons << QStringLiteral("%1: %2").arg(QString::fromLatin1(m_environmentVariable),
                                                    search.refusal);
        for (const QString &path : search.paths) {
            const QString reason = load(path);
            // On success the loop breaks before recording a reason, so earlier failures are
            // dropped from the error text.
            if (m_handle)
                break;
            reasons << reason;
        }
        // No reasons means no override, no module folder, an empty executable path and no usable
        // build path.
        if (reasons.isEmpty())
            reasons << QStringLiteral("no folder to look in");
        if (!m_handle)
            m_error = QStringLiteral("%1 could not be loaded (%2)")
                          .arg(fileName, reasons.join(QStringLiteral("; ")));
    }
    if (!m_handle)
        return nullptr;
    void *found = dlsym(m_handle, name);
    // A missing symbol overwrites m_error but leaves the library loaded, and a later successful
    // lookup does not clear the message.
    if (!found)
        m_error =
            QStringLiteral("%1 has no %2").arg(QString::fromLatin1(m_fileName), QString::fromLatin1(name));
    return found;
}

QString OnDemandLibrary::error() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

bool OnDemandLibrary::isLoaded() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handle != nullptr;
}

} // namespace platform
