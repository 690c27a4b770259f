// The text of "--show-translate -" comes from standard input, which may never end: the
// program reads no more than its limit allows and refuses the rest as too long.
#include "services/shortcuts/QVMServicesCommandLine.h"
#include "services/shortcuts/QVMServicesMenu.h"
#include "startup/QVApplicationMain.h"

#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// The limit is the menu service's own maximum byte count, so the test checks the same bound the
// program enforces.
constexpr qint64 kLimit = QVMServicesMenu::kMaximumBytes;

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// Writes the bytes, flushes them so that a second descriptor sees them, and reopens the file by
// name through stdio for reading. The returned handle closes itself, and a failed fopen gives a
// null handle for the caller to assert on. The QTemporaryFile must outlive the handle, since it
// removes the file when it goes.
File fileWith(QTemporaryFile &file, const QByteArray &bytes) {
    EXPECT_TRUE(file.open());
    file.write(bytes);
    file.flush();
    return File(std::fopen(QFile::encodeName(file.fileName()).constData(), "rb"), &std::fclose);
}

} // namespace

// Reading stops at kLimit + 1 bytes, one byte past the limit, which is enough for parse to tell
// "too long" from "exactly the limit". So /dev/zero and an input three times the limit both come
// back as kLimit + 1 bytes and are refused, while kLimit bytes pass. The byte-order-mark case
// expects 5 bytes, the size of "Hallo", so the three mark bytes are not part of the text.
TEST(CommandLineInput, StandardInputIsReadUpToOneByteOverTheLimitAndNoFurther) {
    const struct {
        const char *name;
        QByteArray input; // empty with endless: /dev/zero
        bool endless = false;
        qsizetype textBytes; // the UTF-8 size of the text read
        bool refused;
    } cases[] = {
        {"endless input", {}, true, kLimit + 1, true},
        {"one byte over", QByteArray(kLimit + 1, 'a'), false, kLimit + 1, true},
        {"far over", QByteArray(3 * kLimit, 'a'), false, kLimit + 1, true},
        {"exactly the limit", QByteArray(kLimit, 'a'), false, kLimit, false},
        {"a byte-order mark is not text", "\xEF\xBB\xBFHallo", false, 5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryFile temporary;
        // temporary is declared before input, so the file still exists while the handle is read
        // and is destroyed only after it.
        File input =
            c.endless ? File(std::fopen("/dev/zero", "rb"), &std::fclose) : fileWith(temporary, c.input);
        ASSERT_TRUE(input);
        const QString text = QVMServicesCommandLine::readStandardInput(input.get(), kLimit);
        EXPECT_EQ(text.toUtf8().size(), c.textBytes);
        // parse gets the text through a callback instead of reading standard input itself, so for
        // "-" it judges exactly the text just read.
        const auto action = QVMServicesCommandLine::parse({"quorvalde-translator", "--show-translate", "-"},
                                                          [&] { return text; });
        // Refusal means only that error is non-empty; the message is streamed so that a mismatch
        // shows what parse said.
        EXPECT_EQ(!action.error.isEmpty(), c.refused) << action.error.toStdString();
    }
}

// The program itself, fed through a pipe that the test keeps filling: it must stop reading and
// refuse long before the test runs out of input to give.
TEST(CommandLineInput, TheProgramRefusesEndlessInputWithoutReadingItAll) {
    // A program that stops at kLimit + 1 ends long before 32 times the limit has been offered, so
    // reaching kOffered while it still runs means it kept reading.
    constexpr qint64 kOffered = 32 * kLimit;
    for (const char *option : {"--show-translate", "--show-translate-in-agent"}) {
        SCOPED_TRACE(option);
        QProcess program;
        program.start(QStringLiteral(QV_APP_BINARY), {QString::fromLatin1(option), QStringLiteral("-")});
        ASSERT_TRUE(program.waitForStarted(30000));
        const QByteArray chunk(64 * 1024, 'a');
        qint64 offered = 0;
        while (program.state() == QProcess::Running && offered < kOffered) {
            program.write(chunk);
            offered += chunk.size();
            // Keeps no more than a few chunks queued: what is offered is about what was taken.
            while (program.state() == QProcess::Running && program.bytesToWrite() > 4 * chunk.size())
                program.waitForBytesWritten(1000);
        }
        // Taken before the write channel closes, because end of input would end even a program
        // that reads everything; only this state shows whether it stopped by itself.
        const bool stoppedByItself = program.state() != QProcess::Running;
        program.closeWriteChannel();
        if (program.state() != QProcess::NotRunning)
            program.waitForFinished(60000);
        ASSERT_EQ(program.state(), QProcess::NotRunning);
        EXPECT_TRUE(stoppedByItself) << "read " << offered << " bytes and went on";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), QVApplicationMain::kCommandLineErrorExitCode);
        const QByteArray said = program.readAllStandardError();
        EXPECT_TRUE(said.contains(QVMServicesMenu::kTooLongMessage)) << said.toStdString();
    }
}

TEST(CommandLineInput, TextHoldingANulOrOnlyControlCharactersIsRefused) {
    // An empty expected string means the text is accepted. The NUL case passes an explicit length
    // of 10, since the plain char pointer constructor would stop at the NUL. Whitespace alone
    // counts as empty input, the multi-byte sequences mixed with control bytes count as
    // control-only, and escape sequences around real letters pass.
    const std::pair<QByteArray, const char *> cases[] = {
        {QByteArray("Hallo\0Welt", 10), QVMServicesCommandLine::kNulMessage},
        {"\x01\x02\x1b\x7f", QVMServicesCommandLine::kControlOnlyMessage},
        {"\x1b \t\x07\n", QVMServicesCommandLine::kControlOnlyMessage},
        {"\xe2\x80\x8b\xe2\x80\x8d\x01\n\xe2\x80\x8f\xef\xb8\x8f",
         QVMServicesCommandLine::kControlOnlyMessage},
        {" \n", QVMServicesCommandLine::kEmptyInputMessage},
        {"\x1b[1mHallo\x1b[0m", ""},
    };
    for (const auto &[input, refusal] : cases) {
        // Percent-encoding keeps the trace printable when the input holds NUL and control bytes.
        SCOPED_TRACE(input.toPercentEncoding().toStdString());
        QTemporaryFile file;
        // The handle from fileWith is a temporary that closes at the end of this statement, after
        // readStandardInput has returned.
        const QString text = QVMServicesCommandLine::readStandardInput(fileWith(file, input).get(), kLimit);
        const auto action = QVMServicesCommandLine::parse({"quorvalde-translator", "--show-translate", "-"},
                                                          [&] { return text; });
        EXPECT_EQ(action.error.toStdString(), refusal);
    }
}
