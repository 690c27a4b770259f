/*
 * Reads this process's address-space and descriptor limits, records the use of both in detail for
 * the log, and reports the first limit that leaves the engine too little, checking address space
 * before descriptors. message turns a verdict into a localized sentence naming the number of the
 * limit that failed.
 */
#include "ui/controls/QVMPageViewLimits.h"

#include "core/localization/QVLocalizedString.h"

#include "platform/Format.h"
#include "platform/ResourceLimits.h"

namespace QVMPageViewLimits {

namespace {

bool tooLittle(const platform::ResourceLimits::Use &use, quint64 needed) {
    // An unlimited resource never counts as too little.
    return use.limited() && use.left() < needed;
}

} // namespace

Verdict check() {
    const platform::ResourceLimits::Use space = platform::ResourceLimits::addressSpace();
    const platform::ResourceLimits::Use files = platform::ResourceLimits::descriptors();
    Verdict verdict;
    verdict.detail = QStringLiteral("address space %1 of %2 bytes, descriptors %3 of %4 in use")
                         .arg(space.used)
                         .arg(space.limit)
                         .arg(files.used)
                         .arg(files.limit);
    // When both limits are too low, only the address space is reported.
    if (tooLittle(space, kEngineAddressBytes))
        verdict = {Failure::AddressSpace, space.limit, verdict.detail};
    else if (tooLittle(files, kEngineDescriptors))
        verdict = {Failure::Descriptors, files.limit, verdict.detail};
    return verdict;
}

QString message(const Verdict &verdict) {
    if (verdict.failure == Failure::AddressSpace)
        return platform::format(QVLocalizedString(QStringLiteral("_loc_web_view_memory_limit")),
                                QString::number(verdict.limit >> 20));
    // Every verdict other than AddressSpace gets the descriptors sentence, so callers check
    // failure first.
    return platform::format(QVLocalizedString(QStringLiteral("_loc_web_view_files_limit")),
                            QString::number(verdict.limit));
}

} // namespace QVMPageViewLimits
