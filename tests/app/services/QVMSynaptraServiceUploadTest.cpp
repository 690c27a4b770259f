/*
 * Exercises the upload of stored unknown words against a faked backend. SetUp seeds two words,
 * then one test drives a failing and then a succeeding POST to the same path. A 503 reply must
 * raise a report and leave both words stored. A 200 reply must empty the store, carry both words
 * in the request's "data" array and log a success line.
 */
#include "OnlineServiceTest.h"

#include "services/offline/QVMSynaptraService.h"

#include "core/history/QVDataManager.h"
#include "core/models/QVUnknownWord.h"

// Untranslated words sent through the general API client to a loopback backend.
class SynaptraServiceUploadTest : public OnlineServiceTest {
protected:
    void SetUp() override {
        OnlineServiceTest::SetUp();
        // Setup stops here unless the save returns a falsy result. Both words target "en", which
        // the second upload later reads back as each entry's "to" value.
        ASSERT_FALSE(QVDataManager::sharedInstance().saveUnknownWords(
            {QVUnknownWord::initWithWord("Haus", "en"), QVUnknownWord::initWithWord("Baum", "en")}));
    }
    int storedWords() const { return store.objects(QVUnknownWord::storeClassName()).count(); }
    static QString path() { return QStringLiteral("/v2/api/v3/sendUnknownWords"); }
};

TEST_F(SynaptraServiceUploadTest, SentWordsAreRemovedAndAFailureKeepsThem) {
    backend.route("POST", path(), qvtest::FakeReply::text("{\"error\":\"busy\"}", 503));
    QVMSynaptraService::uploadAllUnknownWords();
    ASSERT_TRUE(backend.waitForRequests("POST", path(), 1));
    // The failure is detected through the reports, not the store, because the word count is 2 both
    // before and after a failed upload.
    ASSERT_TRUE(qvtest::waitUntil([&] {
        for (const auto &record : reports())
            if (record.userInfo.value("message") == QStringLiteral("uploadAllUnknownWords"))
                return true;
        return false;
    }));
    EXPECT_EQ(storedWords(), 2);

    backend.route("POST", path(), qvtest::FakeReply::withStatus(200));
    QVMSynaptraService::uploadAllUnknownWords();
    ASSERT_TRUE(qvtest::waitUntil([&] { return storedWords() == 0; }));
    QStringList sent;
    for (const QJsonValue &word : backend.lastRequest().jsonObject().value("data").toArray())
        sent << word.toObject().value("word").toString() + ">" + word.toObject().value("to").toString();
    // The test does not rely on the order the words are serialized in, so it sorts them first;
    // "Baum>en" then precedes "Haus>en".
    sent.sort();
    EXPECT_EQ(sent, (QStringList{"Baum>en", "Haus>en"}));
    EXPECT_TRUE(loggedLines().contains(QStringLiteral("uploadAllUnknownWords success")));
}
