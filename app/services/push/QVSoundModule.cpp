/*
 * Loads a sound module on demand and returns an owned QVThemeSound made by its exported factory,
 * or the reason there is none. The synchronous path resolves the factory on the calling thread.
 * The asynchronous path resolves it on a worker through QVModuleLoader and reports back through a
 * callback. Both paths share one library object, and isLoaded asks that object.
 */
#include "services/push/QVSoundModule.h"

#include "services/modules/QVModuleLoader.h"

#include "platform/OnDemandLibrary.h"

namespace {

using CreateFunction = QVThemeSound *(*)(const char *applicationName, QString *error);
constexpr const char *kCreateSymbol = "qvSoundModuleCreate";

// The function-local static is built once, on the first call, even when threads race; afterwards
// every caller gets the same library.
platform::OnDemandLibrary &library() {
    static platform::OnDemandLibrary sound("libqvsound.so", "QV_SOUND_MODULE",
                                           QStringLiteral(QV_SOUND_MODULE_PATH));
    return sound;
}

} // namespace

namespace QVSoundModule {

std::unique_ptr<QVThemeSound> create(const char *applicationName, QString *error) {
    const auto createSound = reinterpret_cast<CreateFunction>(library().symbol(kCreateSymbol));
    // A null symbol leaves the library's own error as the reason given to the caller.
    if (!createSound) {
        *error = library().error();
        return nullptr;
    }
    return std::unique_ptr<QVThemeSound>(createSound(applicationName, error));
}

void create(const char *applicationName, QObject *context, Made made) {
    // Made on the worker too: the sound system's driver and server connection come with it.
    struct Result {
        std::unique_ptr<QVThemeSound> sound;
        QString error;
    };
    // Both lambdas share this: the worker fills it, and the callback reads it later, so it lives
    // as long as either lambda holds it.
    auto result = std::make_shared<Result>();
    QVModuleLoader::load(
        library(), kCreateSymbol, context,
        [result, made = std::move(made)](void *entry, const QString &loadError) {
            made(std::move(result->sound), entry ? result->error : loadError);
        },
        [result, name = QByteArray(applicationName)] {
            if (const auto createSound = reinterpret_cast<CreateFunction>(library().symbol(kCreateSymbol)))
                result->sound.reset(createSound(name.constData(), &result->error));
        });
}

bool isLoaded() {
    return library().isLoaded();
}

} // namespace QVSoundModule
