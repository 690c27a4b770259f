// In place of the sound or the web module: says which thread loaded it and what it played or made.
// Its load waits for the file $QV_TEST_MODULE_GATE names, when set: the test looks meanwhile.
#include "services/push/QVSoundModule.h"

#include <QByteArrayList>
#include <QWidget>

#include <unistd.h>

extern "C" { // what the program and the tests look up
Q_DECL_EXPORT pid_t qvTestModuleLoadedOn = 0;
Q_DECL_EXPORT QByteArrayList qvTestModuleDone; // sounds played, classes made
struct RecordingSound : QVThemeSound {
    bool play(Kind kind, const QString &value, QString *) override {
        qvTestModuleDone << (kind == Event ? "event " : "file ") + value.toUtf8();
        return true;
    }
};
Q_DECL_EXPORT QVThemeSound *qvSoundModuleCreate(const char *, QString *) {
    return new RecordingSound;
}
Q_DECL_EXPORT void qvWebModuleSetEngineCheck(const char *, const char *) {}
Q_DECL_EXPORT QObject *qvWebModuleCreate(const char *className, QObject *) {
    qvTestModuleDone << className;
    return new QWidget;
}
}

__attribute__((constructor)) static void load() {
    qvTestModuleLoadedOn = gettid();
    const char *gate = getenv("QV_TEST_MODULE_GATE");
    for (int tries = 0; gate && tries < 500 && access(gate, F_OK) != 0; ++tries)
        usleep(10000);
}
