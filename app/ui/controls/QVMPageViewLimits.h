#pragma once

#include <QString>
#include <QtGlobal>

// Whether this process's limits leave the web engine room to start. Past them it does not fail
// cleanly: its libraries and GL context crash as they load, its start aborts, a page process
// (which inherits the limits) dies, or its event loop finds no descriptor and ends the program.
// So nothing of it is loaded or started while a limit is too low; the windows that would hold
// pages say why instead. Holds no web engine code: the program asks before loading the module.
//
//   const QVMPageViewLimits::Verdict verdict = QVMPageViewLimits::check();
//   if (verdict.failure != QVMPageViewLimits::Failure::None)
//       label->setText(QVMPageViewLimits::message(verdict));
namespace QVMPageViewLimits {

enum class Failure { None, AddressSpace, Descriptors };

struct Verdict {
    Failure failure = Failure::None;
    quint64 limit = 0; // the limit that is too low: bytes of address space, or descriptors
    QString detail;    // what is in use against both limits, for the log
};

// What the engine needs beyond what this process holds, measured with a loopback page: address
// space under RLIMIT_AS, which its page processes inherit and where the script engine reserves
// about 41 GB at once (pages failed to load below 42 GB); and free descriptors, of which its
// start took about 50 (a page never ended with fewer).
constexpr quint64 kEngineAddressBytes = quint64(42) << 30;
constexpr quint64 kEngineDescriptors = 96;

// This process's limits and use now.
Verdict check();
// "Web pages cannot be shown here: ..." naming the limit, in the interface language.
QString message(const Verdict &verdict);

} // namespace QVMPageViewLimits
