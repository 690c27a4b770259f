#include "services/push/QVSoundModule.h"

#include "services/modules/QVModuleLoader.h"

#include "platform/OnDemandLibrary.h"

namespace {

using CreateFunction = QVThemeSound *(*)(const char *applicationName, QString *error);
constexpr const char *kCreateSymbol = "qvSoundModuleCreate";

platform::OnDemandLibrary &library() {
    static platform::OnDemandLibrary sound("libqvsound.so", "QV_SOUND_MODULE",
                                           QStringLiteral(QV_SOUND_MODULE_PATH));
    return sound;
}

} // namespace

namespace QVSoundModule {

std::unique_ptr<QVThemeSound> create(const char *applicationName, QString *error) {
    const auto createSound = reinterpret_cast<CreateFunction>(library().symbol(kCreateSymbol));
    if (!createSound) {
        *error = library().error();
        return nullptr;
    }
    return std::unique_ptr<QVThemeSound>(createSound(applicationName, error));
}

void create(const char *applicationName, QObject *context, Made made) {
    QVModuleLoader::load(
        library(), kCreateSymbol, context,
        [name = QByteArray(applicationName), made = std::move(made)](void *entry, const QString &loadError) {
            QString error = loadError;
            auto *sound = entry ? reinterpret_cast<CreateFunction>(entry)(name.constData(), &error) : nullptr;
            made(std::unique_ptr<QVThemeSound>(sound), error);
        });
}

bool isLoaded() {
    return library().isLoaded();
}

} // namespace QVSoundModule
