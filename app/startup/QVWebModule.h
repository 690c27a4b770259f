#pragma once

#include <QString>

#include <functional>

class QObject;

// The windows that show web pages live in a module of their own, loaded the first
// time one is asked for: the web engine's libraries then cost nothing at start.
//
//   QVWebModule::load(this, [this] {                 // off this thread, the first time
//       QObject *page = QVWebModule::create(QStringLiteral("QVMWebPageController"), parent);
//       if (!page) DevLog(QStringLiteral("[web] %@"), QVWebModule::lastError());
//   });
//
// The module is looked for at $QV_WEB_MODULE, beside the program, then where the
// build made it. Before its first web view the module has the engine started once in a
// process of its own (this program with kEngineCheckOption, whose main calls
// startEngineHere): an engine that cannot start ends the process it starts in, and a
// window then says in place of its pages that they cannot be shown.
namespace QVWebModule {

// Loads the module on a worker thread (the GL context web views share made there first), then
// calls `loaded` on the main thread unless `context` is gone by then; lastError() says why
// when it could not be loaded. After it isReady(), and create() waits for no library.
void load(QObject *context, std::function<void()> loaded);
bool isReady();
// True while this process's limits leave the web engine too little room (QVMPageViewLimits):
// nothing of it loads, and lastError() says why in the interface language.
bool refusedForLimits();

// A new object of the named class, or nullptr (with lastError) when the module
// cannot be loaded or does not make that class. Before isReady() it loads the module on this
// thread.
QObject *create(const QString &className, QObject *parent);
QString lastError();
bool isLoaded();

// The option that makes the program only start the web engine, then exit: 0 when it started.
constexpr const char *kEngineCheckOption = "--check-web-engine";
// The program run with the option; by default this one (tests name the built program).
void setEngineCheckProgram(const QString &program);
// The option's side, in a program that has made its application object.
int startEngineHere();

} // namespace QVWebModule
