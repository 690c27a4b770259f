/*
 * Turns the program's arguments into one Services action, forwards it over D-Bus to an instance
 * that is already running, or runs it on the local QVMServicesMenu. parse checks the options and
 * the text, including text read from standard input. forward makes one blocking call and sorts the
 * outcome into a Forward value. forwardWhenServed repeats forward while an instance holds the
 * service name but has not yet answered, and perform dispatches the same method names locally.
 */
#include "QVMServicesCommandLine.h"

#include "QVMServicesMenu.h"

#include "core/QVVisibleText.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>

namespace {

// Text from a pipe may be anything: binary data would be cut at its first NUL on the bus.
QString checkCharacters(const QString &text) {
    // A NUL anywhere, for example from a piped binary file, refuses the whole text with
    // kNulMessage.
    if (text.contains(QChar(0)))
        return QString::fromLatin1(QVMServicesCommandLine::kNulMessage);
    // White space alone is the blank text the Services entries refuse themselves.
    const bool unseenOnly = QVVisibleText::isBlank(text) && !text.trimmed().isEmpty();
    return unseenOnly ? QString::fromLatin1(QVMServicesCommandLine::kControlOnlyMessage) : QString();
}

} // namespace

QVMServicesCommandLine::Action
QVMServicesCommandLine::parse(const QStringList &arguments,
                              const std::function<QString()> &readStandardInput) {
    Action action;
    // Index 0 is the program path; options other than the three action options are skipped, so
    // other flags can share the command line.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString option = arguments.at(i);
        const bool text =
            option == QLatin1String(kShowTranslate) || option == QLatin1String(kShowTranslateInAgent);
        if (!text && option != QLatin1String(kAction))
            continue;
        // A second action option is an error even when the first one was valid.
        if (action.isSet()) {
            action.error =
                QStringLiteral("Only one of --show-translate, --show-translate-in-agent and --action");
            return action;
        }
        const QString value = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        // For a text option, a following "--" option counts as a missing value: "--show-translate
        // --action" fails here. For --action, the value is checked below.
        if (value.isEmpty() || (value.startsWith(QLatin1String("--")) && text)) {
            action.error =
                text ? QStringLiteral("%1 needs a text, or - to read it from standard input").arg(option)
                     : QStringLiteral("--action needs translate-web-page or show-agent");
            return action;
        }
        // The value is skipped so that it is not read as an option.
        ++i;
        if (text) {
            action.takesText = true;
            action.method = option == QLatin1String(kShowTranslate) ? QStringLiteral("showTranslate")
                                                                    : QStringLiteral("showTranslateInAgent");
            // "-" reads standard input only when a reader was given; otherwise the literal "-"
            // becomes the text.
            const bool fromInput = value == QLatin1String(kStandardInput) && readStandardInput;
            action.text = fromInput ? readStandardInput() : value;
            // Only text read from standard input gets the empty-input message; a blank argument is
            // left to the checks below.
            if (fromInput && action.text.trimmed().isEmpty())
                action.error = QString::fromLatin1(kEmptyInputMessage);
            // Each check runs only while no earlier one failed, so the first error is the one
            // reported.
            if (action.error.isEmpty())
                action.error = checkCharacters(action.text);
            if (action.error.isEmpty())
                action.error = QVMServicesMenu::checkPasteboard(action.text);
        } else if (value == QLatin1String("translate-web-page")) {
            action.method = QStringLiteral("translateWebPagePasteboardUrl");
        } else if (value == QLatin1String("show-agent")) {
            action.method = QStringLiteral("showAgent");
        } else {
            action.error =
                QStringLiteral("Unknown action %1: use translate-web-page or show-agent").arg(value);
            return action;
        }
    }
    return action;
}

QVMServicesCommandLine::Forward QVMServicesCommandLine::forward(const Action &action,
                                                                QDBusConnection connection,
                                                                const QString &serviceName, QString *message,
                                                                int timeoutMs) {
    // With no action, no bus, or no owner of the name, nothing is sent.
    if (!action.isSet() || !connection.isConnected() || !connection.interface() ||
        !connection.interface()->isServiceRegistered(serviceName).value())
        return Forward::NoInstance;
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, QString::fromLatin1(QVMServicesMenu::kObjectPath),
                                       QString::fromLatin1(QVMServicesMenu::kInterface), action.method);
    if (action.takesText)
        call << action.text;
    // The loop turns while the reply is awaited: the caller's timers still run.
    const QDBusMessage reply = connection.call(call, QDBus::BlockWithGui, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Forward::Delivered;
    if (message)
        *message = reply.errorMessage();
    // A running program of an older version has no Services object: start this one's action there anyway.
    // The name may also have gone between the look and the call.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
        return Forward::NoInstance;
    // Not answered is not refused: the call may still be taken, so it is not sent again either.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
        return Forward::Unanswered;
    return Forward::Refused;
}

QVMServicesCommandLine::Forward QVMServicesCommandLine::forwardWhenServed(const Action &action,
                                                                          QDBusConnection connection,
                                                                          const QString &serviceName,
                                                                          QString *message, int waitMs,
                                                                          const WaitCalls &calls) {
    QElapsedTimer waited;
    waited.start();
    QTimer notice;
    notice.setSingleShot(true);
    if (calls.stillWaiting) {
        QObject::connect(&notice, &QTimer::timeout, calls.stillWaiting);
        notice.start(kStillWaitingMs);
    }
    for (bool first = true;; first = false) {
        // The call timeout is the time left, but at least kRetryMs; for example, with waitMs 5000
        // and 4900 ms elapsed, it is max(kRetryMs, 100).
        const Forward result = forward(action, connection, serviceName, message,
                                       int(std::max<qint64>(kRetryMs, waitMs - waited.elapsed())));
        if (result != Forward::NoInstance)
            return result;
        // If the name is gone on the first try, no instance was running. After a retry, the
        // instance that held the name vanished before answering, which counts as Unanswered.
        if (!connection.interface() || !connection.interface()->isServiceRegistered(serviceName).value())
            return first ? Forward::NoInstance : Forward::Unanswered;
        // This is called once, when the name is owned but the Services object does not answer yet.
        if (first && calls.starting)
            calls.starting();
        if (waited.hasExpired(waitMs))
            return Forward::Unanswered;
        // A nested event loop, rather than a sleep, keeps events running during the pause, so the
        // stillWaiting timer can still fire.
        QEventLoop pause;
        QTimer::singleShot(kRetryMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
}

void QVMServicesCommandLine::perform(const Action &action) {
    QVMServicesMenu &menu = QVMServicesMenu::sharedInstance();
    // This dispatches on the method name that parse chose; an empty or unknown method does
    // nothing.
    if (action.method == QLatin1String("showTranslate"))
        menu.showTranslate(action.text);
    else if (action.method == QLatin1String("showTranslateInAgent"))
        menu.showTranslateInAgent(action.text);
    else if (action.method == QLatin1String("translateWebPagePasteboardUrl"))
        menu.translateWebPagePasteboardUrl();
    else if (action.method == QLatin1String("showAgent"))
        menu.showAgent();
}

QString QVMServicesCommandLine::readStandardInput(std::FILE *input, qint64 limit) {
    QByteArray bytes;
    char buffer[64 * 1024];
    // The loop reads at most limit + 1 bytes, so text over the limit comes back longer than it;
    // for example, with limit 10 it reads up to 11 bytes.
    while (bytes.size() <= limit) {
        const size_t wanted = size_t(std::min<qint64>(qint64(sizeof buffer), limit + 1 - bytes.size()));
        const size_t got = std::fread(buffer, 1, wanted, input);
        // fread returns zero at end of file or on a read error, and either one ends the input.
        if (got == 0)
            break;
        bytes.append(buffer, qsizetype(got));
    }
    // This decoder is not stateless, so invalid UTF-8 becomes replacement characters here rather
    // than an error.
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder(bytes);
}
