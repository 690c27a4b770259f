#include "startup/QVWebModule.h"

#include "core/DevLog.h"
#include "platform/OnDemandLibrary.h"
#include "services/modules/QVModuleLoader.h"
#include "ui/controls/QVMPageViewLimits.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QTimer>

#include <cstdio>

// Qt's own global share context, which Qt::AA_ShareOpenGLContexts would make as the application
// starts (exported by Qt GUI, declared only in its private headers).
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

using CreateFunction = QObject *(*)(const char *className, QObject *parent);
using SetCheckFunction = void (*)(const char *program, const char *option);
using StartHereFunction = int (*)();

platform::OnDemandLibrary &library() {
    static platform::OnDemandLibrary web("libqvweb.so", "QV_WEB_MODULE", QStringLiteral(QV_WEB_MODULE_PATH));
    return web;
}

QString g_error;
QString g_checkProgram;

// Web views share textures with a GL context of the application's. Made here, just before the
// web engine's library loads, rather than as the application starts: widgets need no GL, and a
// context at start maps the GL driver (tens of megabytes under Mesa) and starts its threads for
// every run, web page or not. Without GL (the offscreen platform, an X server without GLX) the
// context stays unmade but is set all the same, as Qt sets its own: the web engine reads the
// shared context's format as it starts, and draws without GL when it is not valid. Made on the
// thread that loads the module, then handed to the main thread, where web views use it: mapping
// the driver alone holds a thread for several frames.
void makeSharedGLContext() {
    if (qt_gl_global_share_context() || !QCoreApplication::instance())
        return;
    auto *context = new QOpenGLContext;
    if (!context->create())
        DevLog(QStringLiteral("[web] no OpenGL context: web views draw without GL"));
    context->moveToThread(QCoreApplication::instance()->thread());
    qt_gl_set_global_share_context(context);
}

// The shared context goes before the application's platform integration does. Main thread.
void releaseSharedGLContextAtQuit() {
    static bool registered = false;
    if (registered || !QCoreApplication::instance())
        return;
    registered = true;
    qAddPostRoutine([] {
        QOpenGLContext *shared = qt_gl_global_share_context();
        qt_gl_set_global_share_context(nullptr);
        delete shared;
    });
}

constexpr const char *kSetCheckSymbol = "qvWebModuleSetEngineCheck";
bool g_answered = false; // main thread: a load of the module has answered
bool g_checkSet = false;

// A load's answer, on the main thread; the first that found the module tells it how to check
// the engine.
bool answer(void *setCheckEntry, const QString &error) {
    g_answered = true;
    if (!setCheckEntry) {
        g_error = error;
        DevLog(QStringLiteral("[web] %@"), g_error);
        return false;
    }
    if (!g_checkSet) {
        g_checkSet = true;
        DevLog(QStringLiteral("[web] module loaded"));
        const QString program =
            g_checkProgram.isEmpty() ? QCoreApplication::applicationFilePath() : g_checkProgram;
        reinterpret_cast<SetCheckFunction>(setCheckEntry)(program.toUtf8().constData(),
                                                          QVWebModule::kEngineCheckOption);
    }
    return true;
}

// True (with the reason as the error) while this process's limits leave the web engine too little
// room: then neither its libraries nor the GL context they share are loaded, since either may
// crash the program as it loads.
bool refusedByLimits() {
    if (library().isLoaded())
        return false;
    const QVMPageViewLimits::Verdict verdict = QVMPageViewLimits::check();
    if (verdict.failure == QVMPageViewLimits::Failure::None)
        return false;
    const QString why = QVMPageViewLimits::message(verdict);
    if (g_error != why)
        DevLog(QStringLiteral("[web] the module is not loaded: %@"), verdict.detail);
    g_error = why;
    return true;
}

// The module loaded on this thread, for a caller that did not load it first.
bool loadHere() {
    if (refusedByLimits())
        return false;
    releaseSharedGLContextAtQuit();
    if (!g_answered)
        makeSharedGLContext();
    void *setCheck = library().symbol(kSetCheckSymbol);
    return answer(setCheck, setCheck ? QString() : library().error());
}

} // namespace

namespace QVWebModule {

QObject *create(const QString &className, QObject *parent) {
    if (!loadHere())
        return nullptr;
    const auto make = reinterpret_cast<CreateFunction>(library().symbol("qvWebModuleCreate"));
    QObject *made = make ? make(className.toLatin1().constData(), parent) : nullptr;
    if (!made)
        g_error = QStringLiteral("The web page module makes no %1").arg(className);
    return made;
}

void load(QObject *context, std::function<void()> loaded) {
    if (refusedByLimits()) {
        QTimer::singleShot(0, context, [loaded = std::move(loaded)] {
            if (loaded)
                loaded();
        });
        return;
    }
    // The shared context first: the engine's libraries read it as they load. Where the platform's
    // GL takes no context off the main thread, it is made here.
    releaseSharedGLContextAtQuit();
    if (!QOpenGLContext::supportsThreadedOpenGL())
        makeSharedGLContext();
    QVModuleLoader::load(
        library(), kSetCheckSymbol, context,
        [loaded = std::move(loaded)](void *entry, const QString &error) {
            answer(entry, error);
            if (loaded)
                loaded();
        },
        {}, makeSharedGLContext);
}

bool isReady() {
    return g_answered || refusedByLimits();
}

bool refusedForLimits() {
    return refusedByLimits();
}

QString lastError() {
    return g_error;
}

bool isLoaded() {
    return library().isLoaded();
}

void setEngineCheckProgram(const QString &program) {
    g_checkProgram = program;
}

int startEngineHere() {
    if (!loadHere()) {
        std::fprintf(stderr, "%s\n", qPrintable(g_error));
        return 1;
    }
    const auto start = reinterpret_cast<StartHereFunction>(library().symbol("qvWebModuleStartEngineHere"));
    return start ? start() : 1;
}

} // namespace QVWebModule
