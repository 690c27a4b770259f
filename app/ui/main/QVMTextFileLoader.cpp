/*
 * Loads a text file on a pool thread and hands its decoded text, or a coded error, back on the
 * main queue. load takes a new generation number and sets the loading flag. The worker runs read,
 * which checks the path, caps the size and calls decode. decode uses the byte-order mark's
 * encoding or UTF-8, falls back to fromWindows1252 and evens out line ends. The result is posted
 * to the main queue, where only the newest generation clears the flag and runs its completion.
 */
#include "ui/main/QVMTextFileLoader.h"

#include "core/QVVisibleText.h"
#include "core/localization/QVLocalizedString.h"
#include "platform/Format.h"
#include "platform/MainQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <QThreadPool>

namespace {

// Binary megabytes to one decimal: 1572864 bytes gives "1.5 MB".
QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

platform::Error loadError(QVMTextFileLoader::Code code, const QString &text) {
    return platform::Error(QString::fromLatin1(QVMTextFileLoader::kErrorDomain), code, text);
}

QString message(const char *key, const QString &fileName) {
    return platform::format(QVLocalizedString(QString::fromLatin1(key)), fileName);
}

} // namespace

QVMTextFileLoader::QVMTextFileLoader(QObject *parent) : QObject(parent) {}

void QVMTextFileLoader::load(const QString &path, Completion completion) {
    // A worker from an older call finds a different number and drops its result, leaving m_loading
    // set for the newer load.
    const quint64 generation = ++m_generation;
    m_loading = true;
    // The QPointer turns null if the loader is destroyed, so the posted closure checks it before
    // touching members.
    QPointer<QVMTextFileLoader> self(this);
    QThreadPool::globalInstance()->start([self, generation, path, completion] {
        platform::Error error;
        const QString text = read(path, &error);
        platform::dispatchAsyncMain([self, generation, text, error, completion] {
            if (!self || generation != self->m_generation)
                return;
            self->m_loading = false;
            if (completion)
                completion(text, error);
        });
    });
}

QString QVMTextFileLoader::read(const QString &path, platform::Error *error) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    // A directory or missing path is reported as unreadable, the same as a failed open.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        *error = loadError(Unreadable, message("_loc_text_file_unreadable", name));
        return {};
    }
    const auto tooLarge = [&](qint64 size) {
        *error = loadError(TooLarge,
                           platform::format(QVLocalizedString(QStringLiteral("_loc_text_file_too_large")),
                                            name, megabytes(size), megabytes(kMaxBytes)));
        return QString();
    };
    // The stated size is checked first, so a file far over the limit is never read.
    if (file.size() > kMaxBytes)
        return tooLarge(file.size());
    // One byte more than allowed tells a file that grew past the limit since it was looked at.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes)
        return tooLarge(bytes.size());
    // A read that hit an error is refused as unreadable rather than decoded from partial bytes.
    if (file.error() != QFileDevice::NoError) {
        *error = loadError(Unreadable, message("_loc_text_file_unreadable", name));
        return {};
    }
    const std::optional<QString> text = decode(bytes);
    if (!text) {
        *error = loadError(NotText, message("_loc_text_file_not_text", name));
        return {};
    }
    // Text holding only blanks counts as empty and is refused.
    if (QVVisibleText::isBlank(*text)) {
        *error = loadError(Empty, message("_loc_text_file_empty", name));
        return {};
    }
    return *text;
}

std::optional<QString> QVMTextFileLoader::decode(const QByteArray &bytes) {
    // A byte-order mark names its encoding; without one UTF-8 is tried first.
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(marked.value_or(QStringConverter::Utf8));
    QString text = decoder.decode(bytes);
    // The fallback applies only without a mark and without a NUL byte. For example, invalid UTF-8
    // such as a lone 0xE9 byte becomes é. A marked file that fails to decode is refused.
    if (decoder.hasError() && !marked && !bytes.contains('\0'))
        text = fromWindows1252(bytes);
    else if (decoder.hasError())
        return std::nullopt;
    // A decoded NUL, such as a zero code unit in UTF-16, marks binary data.
    if (text.contains(QChar(0)))
        return std::nullopt;
    // "\r\n" goes first so it becomes one "\n": "a\r\nb\rc" gives "a\nb\nc". Replacing '\r' first
    // would leave two line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString QVMTextFileLoader::fromWindows1252(const QByteArray &bytes) {
    // 0x80-0x9F hold typographic marks and a few letters; the five unassigned bytes keep
    // their control characters, as the desktop's own converters do.
    static constexpr char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                          0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Each byte gives exactly one UTF-16 unit, so every slot is written by the loop.
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        // Bytes below 0x80 and from 0xA0 up keep their own value as the code point.
        text[i] = QChar(byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : char16_t(byte));
    }
    return text;
}
