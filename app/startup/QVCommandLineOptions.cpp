/*
 * Checks the command line before anything starts, answering a help or version request or refusing
 * what the program cannot run. check walks the arguments after the program's name and returns at
 * the first --help, --version or refused argument. Along the way it skips the program's own flags,
 * the two text options and --action with their values, and Qt's options with or without a value.
 * usage and version build the text those two requests print.
 */
#include "startup/QVCommandLineOptions.h"

#include "core/settings/QVAutostartEntry.h"
#include "platform/Bundle.h"
#include "services/shortcuts/QVMServicesCommandLine.h"
#include "startup/QVApplicationMain.h"
#include "startup/QVWebModule.h"

namespace QVCommandLineOptions {
namespace {

// Qt reads these itself (QGuiApplication, QApplication, the xcb platform), with one dash or two.
bool isQtOptionWithValue(const QString &name) {
    // Matched against the name with its dashes already stripped, so -display and --display both
    // count, and each takes the next argument as its value.
    static const QStringList options =
        QStringLiteral("platform platformpluginpath platformtheme plugin qwindowgeometry qwindowicon "
                       "qwindowtitle session display geometry name title style stylesheet")
            .split(QLatin1Char(' '));
    return options.contains(name);
}

bool isQtFlag(const QString &name) {
    static const QStringList flags =
        QStringLiteral("reverse widgetcount nograb dograb sync testability").split(QLatin1Char(' '));
    // -style=NAME, -stylesheet=FILE, -qmljsdebugger=PORT carry their value.
    return flags.contains(name) || name.startsWith(QLatin1String("style=")) ||
           name.startsWith(QLatin1String("stylesheet=")) || name.startsWith(QLatin1String("qmljsdebugger="));
}

} // namespace

Check check(const QStringList &arguments) {
    const QStringList textOptions{QString::fromLatin1(QVMServicesCommandLine::kShowTranslate),
                                  QString::fromLatin1(QVMServicesCommandLine::kShowTranslateInAgent)};
    const QStringList flags{QString::fromLatin1(QVApplicationMain::kVerboseOption),
                            QString::fromLatin1(QVAutostartEntry::kServiceOption),
                            QString::fromLatin1(QVWebModule::kEngineCheckOption)};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString argument = arguments.at(i);
        // With no argument after this one, an option that takes a value has nothing to consume and
        // the walk simply ends.
        const bool last = i + 1 >= arguments.size();
        // Only the first refused argument or request counts: "foo --help" gives the
        // unexpected-argument error, while "--help foo" prints the help.
        if (argument == QLatin1String(kHelpOption))
            return {Request::Help, {}};
        if (argument == QLatin1String(kVersionOption))
            return {Request::Version, {}};
        if (flags.contains(argument))
            continue;
        // A value left out is the action's own error, said when the action is read.
        if (textOptions.contains(argument)) {
            // The value is consumed only when it does not start with "--": "--show-translate -"
            // takes "-" for standard input, but "--show-translate --verbose" leaves --verbose to
            // be checked as a flag.
            if (!last && !arguments.at(i + 1).startsWith(QLatin1String("--")))
                ++i;
            continue;
        }
        if (argument == QLatin1String(QVMServicesCommandLine::kAction)) {
            // Unlike the text options, --action consumes the next argument whatever it looks like.
            i += last ? 0 : 1;
            continue;
        }
        // Drops "--" or "-", so "--style=x" gives "style=x"; for a word without a dash the result
        // is never used, since both checks below need a leading dash.
        const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        if (argument.startsWith(QLatin1Char('-')) && isQtOptionWithValue(name)) {
            i += last ? 0 : 1;
            continue;
        }
        if (argument.startsWith(QLatin1Char('-')) && isQtFlag(name))
            continue;
        // A lone "-" falls to the unexpected-argument line, since an unknown option needs more
        // than the dash.
        const QString problem =
            argument.startsWith(QLatin1Char('-')) && argument.size() > 1
                ? QStringLiteral("Unknown option %1: see quorvalde-translator --help")
                : QStringLiteral("Unexpected argument %1: see quorvalde-translator --help");
        return {Request::Run, problem.arg(argument)};
    }
    // Every argument was accepted: a Run request with an empty error.
    return {};
}

QString usage() {
    return QStringLiteral(
        "Usage: quorvalde-translator [--verbose]\n"
        "       quorvalde-translator --show-translate TEXT|-\n"
        "       quorvalde-translator --show-translate-in-agent TEXT|-\n"
        "       quorvalde-translator --action show-agent|translate-web-page\n"
        "\n"
        "Opens the translator's main window. One program runs per desktop session: a second start\n"
        "hands its text or action to the running one over the session bus.\n"
        "\n"
        "Options:\n"
        "  --show-translate TEXT           Translates TEXT in the main window; - reads it from\n"
        "                                  standard input.\n"
        "  --show-translate-in-agent TEXT  Translates TEXT in the quick translator.\n"
        "  --action show-agent             Opens the quick translator with the highlighted or\n"
        "                                  copied text.\n"
        "  --action translate-web-page     Translates the web page whose address is on the\n"
        "                                  clipboard.\n"
        "  --verbose                       Shows every log line on the terminal, not only warnings\n"
        "                                  and errors.\n"
        "  --help                          Shows this help.\n"
        "  --version                       Shows the version.\n"
        "\n"
        "See quorvalde-translator(1) for the environment, exit statuses and signals.\n");
}

QString version() {
    return QStringLiteral("quorvalde-translator %1").arg(platform::Bundle::bundleVersion());
}

} // namespace QVCommandLineOptions
