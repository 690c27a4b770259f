/*
 * Tests the reading behind the text-file road. read turns a path into text, or into an empty
 * string with a platform::Error whose code and localized description give the reason and name the
 * file. Reading uses the encoding of a byte-order mark, else UTF-8, else Windows-1252, and turns
 * every line end into a single LF. load finishes after it returns and calls back only for its
 * newest request. QVMFileKinds::kindOfFile sorts a path into text, document, picture or
 * unsupported. A fixture writes each case into a temporary directory.
 */
#include "ui/main/QVMTextFileLoader.h"
#include "support/EventLoop.h"
#include "ui/main/QVMFileKinds.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TextFileLoaderTest : public ::testing::Test {
protected:
    // EXPECT is used rather than ASSERT since the function returns a value. The file closes, and
    // so is written, when out leaves scope.
    QString file(const QString &name, const QByteArray &content) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path;
    }
    QTemporaryDir dir;
};

// Encodes with the byte-order mark written first, as a file marked with its encoding would begin.
QByteArray encoded(QStringConverter::Encoding encoding, const QString &text) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

} // namespace

TEST_F(TextFileLoaderTest, RefusedFilesSayWhyAndNameTheFile) {
    const QString huge = file(QStringLiteral("huge.txt"), "x");
    // One byte over kMaxBytes; the description states the limit as 1.0 MB.
    ASSERT_TRUE(QFile::resize(huge, QVMTextFileLoader::kMaxBytes + 1));
    const QString unreadable = file(QStringLiteral("locked.txt"), "secret");
    QFile::setPermissions(unreadable, QFileDevice::WriteOwner);
    // If the file opens anyway, the run has root, which reads past permissions.
    const bool root = QFile(unreadable).open(QIODevice::ReadOnly);
    struct Case {
        const char *name;
        QString path;
        int code;
        QString says;
    };
    // A missing path and a folder are both Unreadable, and a folder is named by its last path
    // part. A mark that the bytes after it do not fit gives NotText rather than a fallback. Text
    // with nothing visible counts as Empty, as blanks do.
    QList<Case> cases = {
        {"missing", dir.filePath(QStringLiteral("gone.txt")), QVMTextFileLoader::Unreadable,
         QStringLiteral("gone.txt")},
        {"a folder", dir.path(), QVMTextFileLoader::Unreadable, QDir(dir.path()).dirName()},
        {"over the limit", huge, QVMTextFileLoader::TooLarge, QStringLiteral("1.0 MB")},
        {"not what its mark says", file(QStringLiteral("marked.txt"), "\xEF\xBB\xBFGr\xFC\xDF Gott"),
         QVMTextFileLoader::NotText, QStringLiteral("marked.txt")},
        {"a NUL inside", file(QStringLiteral("binary.txt"), QByteArray("\xFF\xD8\0cd", 5)),
         QVMTextFileLoader::NotText, QStringLiteral("binary.txt")},
        {"nothing but blanks", file(QStringLiteral("blank.txt"), " \n\t\r\n"), QVMTextFileLoader::Empty,
         QStringLiteral("blank.txt")},
        {"empty", file(QStringLiteral("empty.txt"), ""), QVMTextFileLoader::Empty,
         QStringLiteral("empty.txt")},
        {"nothing seen", file(QStringLiteral("unseen.txt"), "\xe2\x80\x8b\n\xe2\x81\xa0\xe2\x80\x8e\t"),
         QVMTextFileLoader::Empty, QStringLiteral("unseen.txt")},
    };
    // A root test run reads every file: the unreadable one is only one for other users.
    if (!root)
        cases.append(
            {"not readable", unreadable, QVMTextFileLoader::Unreadable, QStringLiteral("locked.txt")});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::Error error;
        // A refusal returns an empty string and sets the error. Each description names the file,
        // or the limit for the huge one.
        EXPECT_TRUE(QVMTextFileLoader::read(c.path, &error).isEmpty());
        ASSERT_TRUE(error);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_TRUE(error.localizedDescription().contains(c.says))
            << error.localizedDescription().toStdString();
    }
}

TEST_F(TextFileLoaderTest, TextIsReadAsItsMarkSaysElseAsUtf8ElseAsWindows1252WithLineEndsMadeOne) {
    // Umlauts and CJK give every encoding characters beyond ASCII to get right.
    const QString words = QStringLiteral("Grüße, 世界");
    struct Case {
        const char *name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-8", words.toUtf8(), words},
        {"UTF-8 with its mark", encoded(QStringConverter::Utf8, words), words},
        {"UTF-16 LE with its mark", encoded(QStringConverter::Utf16LE, words), words},
        {"UTF-16 BE with its mark", encoded(QStringConverter::Utf16BE, words), words},
        {"UTF-32 LE with its mark", encoded(QStringConverter::Utf32LE, words), words},
        {"Windows line ends", "one\r\ntwo\r\n", QStringLiteral("one\ntwo\n")},
        {"old Mac line ends", "one\rtwo", QStringLiteral("one\ntwo")},
        {"older German Windows text", "Gr\xFC\xDF Gott \x84so\x93 \x80\x96\x81\r\n",
         QStringLiteral("Grüß Gott „so“ €–\u0081\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::Error error;
        // The same name is rewritten in each case, so each read sees only that case's bytes.
        EXPECT_EQ(QVMTextFileLoader::read(file(QStringLiteral("text.txt"), c.bytes), &error), c.text);
        EXPECT_FALSE(error) << error.localizedDescription().toStdString();
    }
    // UTF-16 without its mark is not guessed: it holds NULs, so it is refused.
    EXPECT_FALSE(QVMTextFileLoader::decode(QByteArray("h\0i\0", 4)).has_value());
}

TEST_F(TextFileLoaderTest, OnlyTheNewestLoadAnswersAndNoneAfterTheLoaderIsGone) {
    const QString first = file(QStringLiteral("first.txt"), "first");
    const QString second = file(QStringLiteral("second.txt"), "second");
    QStringList answered;
    auto *loader = new QVMTextFileLoader;
    loader->load(first, [&](const QString &text, const platform::Error &) { answered << text; });
    loader->load(second, [&](const QString &text, const platform::Error &) { answered << text; });
    // isLoading is true right after load, so the reading finishes after load returns.
    EXPECT_TRUE(loader->isLoading());
    ASSERT_TRUE(qvtest::waitUntil([&] { return !loader->isLoading(); }));
    // More event-loop time, in which a late answer for first.txt would still arrive.
    qvtest::spin(20);
    EXPECT_EQ(answered, QStringList{QStringLiteral("second")});

    loader->load(first, [&](const QString &text, const platform::Error &) { answered << text; });
    // A load still pending when the loader is deleted never calls back, so the count stays at the
    // one earlier answer.
    delete loader;
    qvtest::spin(50);
    EXPECT_EQ(answered.size(), 1);
}

TEST_F(TextFileLoaderTest, FilesAreTextByTheirNameOrTheirType) {
    struct Case {
        const char *name;
        QString path;
        QVMFileKinds::Kind kind;
    };
    // Known extensions decide whatever their case. A name with no extension is judged by its
    // content: plain words are text, other bytes are Unsupported. RTF counts as a document, not as
    // text.
    const QList<Case> cases = {
        {"an archive without a name that says so",
         file(QStringLiteral("archive"), QByteArray("\x7f\x00\x01\x02", 4)), QVMFileKinds::Kind::Unsupported},
        {"a save format", file(QStringLiteral("letter.odt"), "PK"), QVMFileKinds::Kind::Unsupported},
        {"upper-case text", file(QStringLiteral("NOTES.TXT"), "x"), QVMFileKinds::Kind::Text},
        {"Markdown", file(QStringLiteral("notes.md"), "# x"), QVMFileKinds::Kind::Text},
        {"CSV", file(QStringLiteral("table.csv"), "a,b"), QVMFileKinds::Kind::Text},
        {"text without a name that says so", file(QStringLiteral("notes"), "plain words"),
         QVMFileKinds::Kind::Text},
        {"a document", file(QStringLiteral("report.PDF"), "%PDF"), QVMFileKinds::Kind::Document},
        {"RTF goes to the conversion", file(QStringLiteral("letter.rtf"), "{\\rtf1}"),
         QVMFileKinds::Kind::Document},
        {"a picture", file(QStringLiteral("photo.jpeg"), "x"), QVMFileKinds::Kind::Picture},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVMFileKinds::kindOfFile(c.path), c.kind);
    }
}
