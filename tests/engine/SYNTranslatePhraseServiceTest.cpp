/*
 * Tests the phrase service's two model slots, the first pair and the second pair, as they are
 * loaded, used to translate and released, and checks the error fields each failure fills in:
 * domain, code 2041, codeONMT mirrored in userInfo, description and filesDamaged. Most tests load
 * the identity model, which gives its input back, so a translation can be compared with the text
 * sent in. One test loads a word table that makes the output grow, to make a piece's translation
 * outgrow the buffer. The fixture releases both slots after every test.
 */
#include "synaptra/SYNTranslatePhraseService.h"
#include "EngineFixtures.h"
#include "TranslatorFixture.h"
#include "synaptra/quorvalde_c_translator.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <thread>

using enginetest::fixture;

namespace {

// The domain of the errors it reports follows this override, as SubclassReportsItsOwnDomain
// checks.
class RenamedService : public SYNTranslatePhraseService {
protected:
    std::string className() const override { return "RenamedService"; }
};

class PhraseService : public ::testing::Test {
protected:
    // Releases both slots with no error to fill in, since releasing a slot that holds nothing
    // fails, as ReleasingFirstPairKeepsSecondLoaded shows.
    void TearDown() override {
        service.deallocCustomForFirstPairError(nullptr);
        service.deallocCustomForSecondPairError(nullptr);
    }
    // index picks the slot, 1 or 2, and the same tokenizer serves as both source and target.
    bool loadIdentity(int index, SYNError *error) {
        return service.initWithModelDirPath(fixture("identity"), fixture("en.spm.model"),
                                            fixture("en.spm.model"), index, error);
    }
    SYNTranslatePhraseService service;
};

// A missing folder fails with the service's domain, code 2041 and codeONMT 2, which also goes into
// userInfo as text, and a description that names saved_model.pt.
TEST_F(PhraseService, DirectoryWithoutSavedModelGivesEngineErrorTwo) {
    SYNError error;
    EXPECT_FALSE(service.setFirstWithModelDirPath(fixture("does-not-exist"), fixture("en.spm.model"),
                                                  fixture("en.spm.model"), &error));
    EXPECT_EQ(error.domain, "SYNTranslatePhraseService");
    EXPECT_EQ(error.code, 2041);
    EXPECT_EQ(error.codeONMT, 2);
    EXPECT_EQ(error.userInfo.at("CodeONMT"), "2");
    EXPECT_NE(error.description.find("saved_model.pt"), std::string::npos);
}

TEST_F(PhraseService, SubclassReportsItsOwnDomain) {
    RenamedService renamed;
    SYNError error;
    // Nothing is loaded and the text is empty: the call gives back an empty string, and the error
    // carries codeONMT 3 in the subclass's domain.
    EXPECT_EQ(renamed.translatedTextForFirstPairFromText("", &error, nullptr), "");
    EXPECT_EQ(error.domain, "RenamedService");
    EXPECT_EQ(error.codeONMT, 3);
}

TEST_F(PhraseService, TranslationLeavesUnknownWordsUntouched) {
    SYNError error;
    ASSERT_TRUE(loadIdentity(2, &error)) << error.description;
    std::string unknown = "untouched";
    // The last argument comes back unchanged after this call.
    EXPECT_EQ(service.translatedTextForSecondPairFromText("good morning!", &error, &unknown),
              "good morning!");
    EXPECT_EQ(unknown, "untouched");
}

TEST_F(PhraseService, ReleasingFirstPairKeepsSecondLoaded) {
    SYNError error;
    ASSERT_TRUE(loadIdentity(1, &error));
    ASSERT_TRUE(loadIdentity(2, &error));
    EXPECT_TRUE(service.deallocCustomForFirstPairError(&error));
    EXPECT_EQ(service.translatedTextForSecondPairFromText("hello world", &error, nullptr), "hello world");
    SYNError released;
    // Once released, the slot gives back an empty string with codeONMT 1, and a second release
    // fails.
    EXPECT_EQ(service.translatedTextForFirstPairFromText("hello world", &released, nullptr), "");
    EXPECT_EQ(released.codeONMT, 1);
    EXPECT_FALSE(service.deallocCustomForFirstPairError(&released));
}

TEST_F(PhraseService, InitBothKeepsSlotOneWhenSlotTwoFails) {
    SYNError error;
    // The second slot's target tokenizer is missing, which gives codeONMT 4, yet the first slot
    // stays loaded and translates.
    EXPECT_FALSE(service.initBothWithFirstModelDirPath(
        fixture("identity"), fixture("en.spm.model"), fixture("en.spm.model"), fixture("identity"),
        fixture("en.spm.model"), fixture("missing.spm.model"), &error));
    EXPECT_EQ(error.codeONMT, 4);
    EXPECT_EQ(service.translatedTextForFirstPairFromText("hello", &error, nullptr), "hello");
}

// Only a failure on what the files hold says the files are damaged; one of the moment does not.
TEST_F(PhraseService, OnlyFilesThatDoNotReadAreCalledDamaged) {
    const std::string dir = enginetest::scratchDir("damage"), en = fixture("en.spm.model");
    enginetest::writeBytes(dir + "/cut.spm.model", enginetest::readBytes(en).substr(0, 100));
    // Each case gives its name, the model folder, the target tokenizer, whether to leave no free
    // descriptor, then the codeONMT and filesDamaged it expects.
    const std::tuple<const char *, std::string, std::string, bool, int, bool> cases[] = {
        // what fails, the model folder, the target tokenizer, no descriptor left; the outcome
        {"no saved model (a rename under way)", fixture("does-not-exist"), en, false, 2, false},
        {"no descriptor left", fixture("identity"), en, true, 2, false},
        {"a model archive that does not read", fixture("not-a-model"), en, false, 2, true},
        {"a tokenizer gone", fixture("identity"), dir + "/absent.spm.model", false, 4, false},
        {"a tokenizer cut short", fixture("identity"), dir + "/cut.spm.model", false, 4, true},
    };
    for (const auto &[name, model, to, noDescriptor, code, damaged] : cases) {
        SCOPED_TRACE(name);
        rlimit before{}, limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
        limit = before;
        // dup(0) returns the lowest free descriptor. Closing it and making it the soft limit makes
        // every new open fail. For example, with 0 to 5 in use, dup gives 6, and the limit of 6
        // allows only 0 to 5.
        if (noDescriptor) { // every descriptor from the lowest free one on is refused
            limit.rlim_cur = rlim_t(::dup(0));
            ::close(int(limit.rlim_cur));
        }
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        SYNError error;
        EXPECT_FALSE(service.setFirstWithModelDirPath(model, en, to, &error));
        ::setrlimit(RLIMIT_NOFILE, &before);
        EXPECT_EQ(error.codeONMT, code) << error.description;
        EXPECT_EQ(error.filesDamaged, damaged) << error.description;
    }
}

// A page of paragraphs, sentences and blank lines of at least `bytes` bytes.
std::string page(size_t bytes) {
    // Sentence i ends with a space, a newline when i % 4 == 3, or a CRLF blank line when i % 9 ==
    // 8. So i = 3 and 7 end lines, and i = 8 ends a paragraph.
    const char *sentences[] = {"the cat sat on a mat.", "we like green apples!", "how are you today?",
                               "good morning, the weather is very fine."};
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i)
        text += std::string(sentences[i % 4]) + (i % 9 == 8 ? "\r\n\r\n" : i % 4 == 3 ? "\n" : " ");
    return text;
}

std::string withoutTrailingWhitespace(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

TEST_F(PhraseService, TextsOfAnyLengthTranslateInPieces) {
    SYNError error;
    ASSERT_TRUE(loadIdentity(1, &error)) << error.description;
    std::string oneLine;
    while (oneLine.size() < 50000)
        oneLine += "the cat sat on a mat. ";
    std::string noSpaces;
    while (noSpaces.size() < 50000)
        noSpaces += "catdogmat";
    // The texts are long enough for the service to split. One long line and a run with no spaces
    // give it neither line breaks nor spaces to split at.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"50 KB of paragraphs", page(50000)},
        {"1 MB of paragraphs", page(1u << 20)},
        {"50 KB on one line", oneLine},
        {"50 KB without spaces", noSpaces},
        {"leading blank lines", "\n\n" + page(20000)},
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        SYNError failure;
        const std::string result = service.translatedTextForFirstPairFromText(text, &failure, nullptr);
        EXPECT_FALSE(failure) << failure.description;
        // Like one engine call: no leading blank lines, no whitespace at the end.
        std::string expected = text;
        // Only leading CR and LF are dropped; leading spaces would stay.
        expected.erase(0, expected.find_first_not_of("\r\n"));
        EXPECT_TRUE(result == withoutTrailingWhitespace(expected))
            << result.size() << " bytes back for " << text.size();
    }
}

TEST_F(PhraseService, PieceWhoseTranslationOutgrowsTheBufferIsRetriedInHalves) {
    // Each "cat" becomes forty: 3 KB of text translate to about 45 KB.
    const std::string cat = enginetest::tokenOf("cat");
    // The expected line is "the", then " cat" forty times, then " sat.".
    std::string forty, expectedLine = "the";
    for (int i = 0; i < 40; ++i) {
        forty += (i ? " " : "") + cat;
        expectedLine += " cat";
    }
    expectedLine += " sat.";
    SYNError error;
    ASSERT_TRUE(
        service.setFirstWithModelDirPath(enginetest::makeWordTableModel("service-forty-cats", {{cat, forty}}),
                                         fixture("en.spm.model"), fixture("en.spm.model"), &error))
        << error.description;
    std::string text, expected;
    // There are 250 lines of twelve characters, joined by newlines, about 3 KB in all.
    for (int i = 0; i < 250; ++i) {
        text += std::string(i ? "\n" : "") + "the cat sat.";
        expected += std::string(i ? "\n" : "") + expectedLine;
    }
    const std::string result = service.translatedTextForFirstPairFromText(text, &error, nullptr);
    EXPECT_FALSE(error) << error.description;
    EXPECT_TRUE(result == expected) << result.size() << " bytes instead of " << expected.size();
}

TEST_F(PhraseService, FailedRunGivesCodeTwoWithAnEmptyDescription) {
    SYNError error;
    ASSERT_TRUE(service.setSecondWithModelDirPath(fixture("transformer-16"), fixture("en.spm.model"),
                                                  fixture("en.spm.model"), &error));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(service.translatedTextForSecondPairFromText(
                  "the cat sat on a mat and the dog ran far away from home with the green apples today.",
                  &error, nullptr),
              "");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error.code, 2041);
    EXPECT_EQ(error.codeONMT, 2);
    EXPECT_EQ(error.userInfo.at("CodeONMT"), "2");
    EXPECT_EQ(error.description, "");
}

TEST_F(PhraseService, CanBeDrivenFromAWorkerThread) {
    SYNError error;
    std::string result;
    // Loading and translating both run on the worker, and join comes before result is read, so the
    // main thread only reads it once the worker is done.
    std::thread worker([&] {
        if (loadIdentity(1, &error))
            result = service.translatedTextForFirstPairFromText("the cat sat.", &error, nullptr);
    });
    worker.join();
    EXPECT_EQ(result, "the cat sat.") << error.description;
}

} // namespace
