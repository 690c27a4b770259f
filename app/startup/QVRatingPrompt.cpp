/*
 * Decides when to ask the user to rate the program and records the answer, keeping all of its
 * state in the shared user defaults. logEvent counts uses and stamps the first-use date.
 * shouldPromptForRating then requires enough events, enough days since first use and since the
 * last reminder, and no rating or decline stored for the running version. promptForRating hands
 * localized texts to a presenter, which is a non-modal message box unless one was set, and
 * answer() stores the choice and posts a notification for it. m_visible keeps a second prompt from
 * opening while one is on screen.
 */
#include "startup/QVRatingPrompt.h"

#include "core/DevLog.h"
#include "core/localization/QVLocalizedString.h"
#include "core/models/QVRemoteSettings.h"
#include "core/settings/QVSettingsService.h"
#include "ui/foundation/QVMLinkOpener.h"
#include "ui/foundation/QVMUtils.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QMessageBox>
#include <QPushButton>

#include <limits>

namespace {

QString str(const char *text) {
    return QString::fromLatin1(text);
}

platform::UserDefaults &defaults() {
    return QVMUtils::sharedDefaults();
}

// Returns an invalid QDateTime when the key is missing or its text does not parse, and callers
// read that as "never happened".
QDateTime storedDate(const char *key) {
    return QDateTime::fromString(defaults().stringForKey(str(key)), Qt::ISODateWithMs);
}

// Written as UTC ISO text with milliseconds, the same format storedDate parses back.
void storeDate(const QDateTime &date, const char *key) {
    defaults().setObject(date.toUTC().toString(Qt::ISODateWithMs), str(key));
}

// Fractional days, negative when `to` is earlier than `from`; 36 hours gives 1.5.
double daysBetween(const QDateTime &from, const QDateTime &to) {
    return double(from.msecsTo(to)) / (24.0 * 3600.0 * 1000.0);
}

// The desktop's message box, shown without blocking anything.
class MessageBoxPresenter : public QVRatingPromptPresenter {
public:
    // The box deletes itself when closed and blocks nothing; done runs from its finished signal
    // with the choice taken from the clicked button.
    void present(const Texts &texts, std::function<void(Choice)> done) override {
        auto *box = new QMessageBox(QMessageBox::Question, texts.title, texts.message);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        QPushButton *rate = box->addButton(texts.rate, QMessageBox::AcceptRole);
        QPushButton *decline = box->addButton(texts.decline, QMessageBox::RejectRole);
        QPushButton *remind = box->addButton(texts.remind, QMessageBox::ActionRole);
        box->setDefaultButton(rate);
        box->setEscapeButton(remind); // closing the box is not a final answer
        // Any result other than the rate or decline button, including a null clicked button, falls
        // through to Remind.
        QObject::connect(box, &QMessageBox::finished, box, [box, rate, decline, done] {
            const QAbstractButton *clicked = box->clickedButton();
            if (clicked == rate)
                done(Choice::Rate);
            else if (clicked == decline)
                done(Choice::Decline);
            else
                done(Choice::Remind);
        });
        box->show();
    }
};

} // namespace

// Uses a default-constructed Configuration.
QVRatingPrompt::QVRatingPrompt(QObject *parent) : QVRatingPrompt(Configuration(), parent) {}

// m_version is the build's short version; rated and declined answers are stored against it, so a
// new version can be asked again.
QVRatingPrompt::QVRatingPrompt(const Configuration &configuration, QObject *parent)
    : QObject(parent), m_configuration(configuration), m_version(QStringLiteral(QV_SHORT_VERSION)) {}

// A function-local static: built once on the first call and shared for the rest of the process.
std::shared_ptr<QVRatingPrompt> QVRatingPrompt::shared() {
    static const std::shared_ptr<QVRatingPrompt> prompt = std::make_shared<QVRatingPrompt>();
    return prompt;
}

// When none is set, promptForRating creates the message box presenter the first time it needs one.
void QVRatingPrompt::setPresenter(std::shared_ptr<QVRatingPromptPresenter> presenter) {
    m_presenter = std::move(presenter);
}

void QVRatingPrompt::setUrlOpener(UrlOpener opener) {
    m_opener = std::move(opener);
}

// When no clock is set, now() uses the current UTC time.
void QVRatingPrompt::setClock(Clock clock) {
    m_clock = std::move(clock);
}

QDateTime QVRatingPrompt::now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QDateTime QVRatingPrompt::firstUsed() const {
    return storedDate(kFirstUsedKey);
}

// A missing or negative stored value reads as 0.
quint64 QVRatingPrompt::eventCount() const {
    const qint64 count = defaults().integerForKey(str(kEventCountKey));
    return count > 0 ? quint64(count) : 0;
}

// The defaults hold signed integers, so the count is clamped to the qint64 maximum and cannot turn
// negative.
void QVRatingPrompt::setEventCount(quint64 count) {
    defaults().setInteger(qint64(qMin<quint64>(count, quint64(std::numeric_limits<qint64>::max()))),
                          str(kEventCountKey));
}

// deferPrompt counts the event without letting the prompt open from this call.
void QVRatingPrompt::logEvent(bool deferPrompt) {
    if (!firstUsed().isValid())
        storeDate(now(), kFirstUsedKey);
    // eventCount never exceeds the qint64 maximum, so adding one fits in quint64, and
    // setEventCount clamps it back.
    setEventCount(eventCount() + 1);
    if (!deferPrompt)
        promptIfAllCriteriaMet();
}

// The rules are checked in order and the first one that fails returns false; with
// eventsUntilPrompt 10 and 9 events logged, it stops at the count whatever the dates are.
bool QVRatingPrompt::shouldPromptForRating() const {
    if (m_visible)
        return false;
    if (defaults().stringForKey(str(kDeclinedVersionKey)) == m_version)
        return false;
    if (defaults().stringForKey(str(kRatedVersionKey)) == m_version)
        return false;
    if (eventCount() < m_configuration.eventsUntilPrompt)
        return false;
    const QDateTime first = firstUsed();
    // A missing first-use date does not hold the prompt back.
    if (first.isValid() && daysBetween(first, now()) < m_configuration.daysUntilPrompt)
        return false;
    const QDateTime reminded = storedDate(kLastRemindedKey);
    // With remindPeriod 1 and a reminder 20 hours ago, 0.83 < 1, so there is no prompt yet.
    if (reminded.isValid() && daysBetween(reminded, now()) < m_configuration.remindPeriod)
        return false;
    return true;
}

void QVRatingPrompt::promptIfAllCriteriaMet() {
    if (shouldPromptForRating())
        promptForRating();
}

// Skips the criteria, but still refuses while a prompt is visible.
void QVRatingPrompt::promptForRating() {
    if (m_visible)
        return;
    if (!m_presenter)
        m_presenter = std::make_shared<MessageBoxPresenter>();
    m_visible = true;
    const QVRatingPromptPresenter::Texts texts{QVLocalizedString(QStringLiteral("_loc_rate_title")),
                                               QVLocalizedString(QStringLiteral("_loc_rate_message")),
                                               QVLocalizedString(QStringLiteral("_loc_rate_button")),
                                               QVLocalizedString(QStringLiteral("_loc_rate_cancel")),
                                               QVLocalizedString(QStringLiteral("_loc_rate_remind"))};
    // The QPointer drops the answer if this object is gone by then, and the shared flag lets only
    // the first call of the callback reach answer().
    QPointer<QVRatingPrompt> self(this);
    auto answered = std::make_shared<bool>(false);
    // Posted before the presenter runs, so observers hear it even when a presenter answers at
    // once.
    platform::NotificationCenter::defaultCenter().post(str(kDidPromptNotification));
    m_presenter->present(texts, [self, answered](QVRatingPromptPresenter::Choice choice) {
        if (*answered || !self)
            return;
        *answered = true;
        self->answer(choice);
    });
}

// A set m_ratingPage wins. Otherwise the remote app store link is used, then the store link when
// the first gives no valid URL. The result is empty when the remote settings are invalid.
QUrl QVRatingPrompt::ratingPageURL() const {
    if (m_ratingPage.isValid())
        return m_ratingPage;
    const QVRemoteSettings remote = QVSettingsService::defaultSettings().remoteSettings();
    if (!remote.isValid())
        return {};
    const QUrl appStore = QVMLinkOpener::webAddress(remote.appStoreLink());
    return appStore.isValid() ? appStore : QVMLinkOpener::webAddress(remote.storeLink());
}

// m_visible is cleared first, so a later call can show the prompt again.
void QVRatingPrompt::answer(QVRatingPromptPresenter::Choice choice) {
    m_visible = false;
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    switch (choice) {
    case QVRatingPromptPresenter::Choice::Rate: {
        // Rated is stored even when no page can be opened, so this version does not ask again.
        defaults().setObject(m_version, str(kRatedVersionKey));
        const QUrl page = ratingPageURL();
        if (!page.isValid())
            DevLog(str(kNoRatingPageLog));
        else if (m_opener)
            m_opener(page);
        else
            QVMLinkOpener::open(page);
        center.post(str(kDidAttemptToRateNotification));
        break;
    }
    case QVRatingPromptPresenter::Choice::Decline:
        defaults().setObject(m_version, str(kDeclinedVersionKey));
        center.post(str(kDidDeclineNotification));
        break;
    case QVRatingPromptPresenter::Choice::Remind:
        // This is the time that shouldPromptForRating measures remindPeriod from.
        storeDate(now(), kLastRemindedKey);
        center.post(str(kDidRequestReminderNotification));
        break;
    }
}
