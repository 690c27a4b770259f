/*
 * Bridges the application to a two-slot offline translation engine, routing every pair through
 * English. Public calls build Package and Step values on the caller's thread, register each job
 * with track() so cancelWaitingWork can answer it, and push a block to a serial operation queue;
 * the block works only if claim() still finds its job. On the queue, runLoad and prepareStep
 * compare each slot's recorded language and folder stamp with the disk, reload through loadPackage
 * when they differ, and record damaged folders in QVDamagedPackages. Results return through
 * deliver and deliverLoad on the main thread, and are no longer posted once stopForExit sets
 * m_stopped.
 */
#include "services/offline/QVMSynaptraService.h"

#include "services/offline/QVDamagedPackages.h"
#include "services/offline/QVOfflinePackagesService.h"
#include "services/offline/QVOnDemandTranslationEngine.h"
#include "services/offline/QVTranslatorError.h"

#include "services/network/QVRequestManager.h"

#include "core/DevLog.h"
#include "core/DevLogger.h"
#include "core/history/QVDataManager.h"
#include "core/localization/QVLocalizedString.h"
#include "core/mapping/JSONMapping.h"
#include "core/models/QVPackageFolders.h"
#include "core/settings/QVSettingsService.h"

#include "platform/MainQueue.h"
#include "platform/NetworkStatus.h"

#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Compared with the codes codeOf returns to decide which slots a pair needs.
const QString kEnglish = QString::fromLatin1(QVMSynaptraService::kEnglishCode);
// The wait before the single retry in loadPackage.
constexpr std::chrono::milliseconds kRetryPause{100};

// Empty until a test sets it, in which case uploadAllUnknownWords falls back to the request
// manager.
QVMSynaptraService::UnknownWordsUploader &unknownWordsUploader() {
    static QVMSynaptraService::UnknownWordsUploader uploader;
    return uploader;
}

// The answer for jobs dropped by cancelWaitingWork and for a second step skipped after a pair
// change.
platform::Error cancelledError() {
    return QVTranslatorError::error(QVTranslatorError::Cancelled, QStringLiteral("cancelled"));
}

// The package's model (2) or a tokenizer (3, 4) did not load.
bool isPackageLoadFailure(const SYNError &error) {
    return error.code == SYNTranslatePhraseService::kErrorCode &&
           (error.codeONMT == 2 || error.codeONMT == 3 || error.codeONMT == 4);
}

// ... on what its files hold: the package's fault, to be installed again.
bool isPackageFault(const SYNError &error) {
    return isPackageLoadFailure(error) && error.filesDamaged;
}

// The same code test as isPackageLoadFailure, applied to a platform::Error after fromEngineError
// has converted it; the engine code is read from userInfo under kCodeKey.
bool isPackageUnreadable(const platform::Error &error) {
    return error.code() == SYNTranslatePhraseService::kErrorCode &&
           error.domain() == QLatin1String("SYNTranslatePhraseService") &&
           QList<int>{2, 3, 4}.contains(
               error.userInfo().value(QString::fromLatin1(SYNTranslatePhraseService::kCodeKey)).toInt());
}

// Returned for a step without a language, and for a failed load that left neither a load nor a
// release error to report.
platform::Error slotNotLoadedError() {
    return QVTranslatorError::error(QVTranslatorError::SlotNotLoaded,
                                    QVLocalizedString(QStringLiteral("_loc_error")));
}

// Set inside sharedInstance's one-time initializer, after construction, so sharedInstanceIfMade
// can read it from any thread without creating the instance.
std::atomic<QVMSynaptraService *> g_sharedInstance{nullptr};

// A null realm gives an empty code, which the rest of the file treats as no language.
QString codeOf(const QVLanguageRealm &language) {
    return language.isNull() ? QString() : language.languageString();
}

bool hasPackage(const QVLanguageRealm &language) {
    return !language.isNull() && language.isOfflinePackage();
}

// Runs on the main thread, posted by handOverUnknownWords. Words are split on single spaces with
// empty pieces skipped, so "a  b" makes two records; a save error is only logged.
void storeUnknownWords(const QString &words, const QString &toLang) {
    if (words.isEmpty())
        return;
    QList<QVUnknownWord> records;
    for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        records.append(QVUnknownWord::initWithWord(word, toLang));
    if (const platform::Error error = QVDataManager::sharedInstance().saveUnknownWords(records))
        DevLogger::logError(error, QStringLiteral("saveUnknownWords"));
}

} // namespace

// Everything the engine needs to fill one slot, with the paths read from the realm once, on the
// calling thread.
struct QVMSynaptraService::Package {
    Slot slot;
    QString code; // empty: no language
    QString modelDir;
    QString fromModel;
    QString toModel;
};

struct QVMSynaptraService::Step {
    Package package;        // what the slot must hold
    QString name;           // the language's, for the messages
    QString unknownWordsTo; // the code its untranslated words are stored with
};

// Slot 1 gets the language-to-English folder, with the language's model as fromModel and English's
// as toModel; slot 2 gets the English-to-language folder with the two swapped. A null realm leaves
// every path empty.
QVMSynaptraService::Package QVMSynaptraService::packageFor(Slot slot, const QVLanguageRealm &language) {
    const QString code = codeOf(language);
    if (code.isEmpty())
        return {slot, {}, {}, {}, {}};
    const bool first = slot == QVTranslationEngine::FirstSlot;
    return {slot, code,
            first ? language.pathOfflinePackageDirToEng() : language.pathOfflinePackageDirFromEng(),
            first ? language.pathOfflinePackageLangModelTo() : language.pathOfflinePackageEngModelFrom(),
            first ? language.pathOfflinePackageEngModelTo() : language.pathOfflinePackageLangModelFrom()};
}

QVMSynaptraService &QVMSynaptraService::sharedInstance() {
    // Never destroyed: models stay loaded until the process ends.
    static QVMSynaptraService *instance = [] {
        // The real engine is built here, and only this instance is published to g_sharedInstance.
        auto *made = new QVMSynaptraService(std::make_unique<QVOnDemandTranslationEngine>());
        g_sharedInstance = made;
        return made;
    }();
    return *instance;
}

QVMSynaptraService *QVMSynaptraService::sharedInstanceIfMade() {
    return g_sharedInstance;
}

// Posting under m_deliveryMutex means stopForExit, which takes the same lock, cannot return while
// a post is half way; after m_stopped is set nothing is posted, and an empty completion is
// dropped.
void QVMSynaptraService::deliver(const Completion &completion, const QString &text,
                                 const platform::Error &error) {
    std::lock_guard<std::mutex> lock(m_deliveryMutex);
    if (completion && !m_stopped)
        platform::dispatchAsyncMain([completion, text, error] { completion(text, error); });
}

void QVMSynaptraService::deliverLoad(const LoadCompletion &completion, const platform::Error &error) {
    std::lock_guard<std::mutex> lock(m_deliveryMutex);
    if (completion && !m_stopped)
        platform::dispatchAsyncMain([completion, error] { completion(error); });
}

bool QVMSynaptraService::stopped() const {
    std::lock_guard<std::mutex> lock(m_deliveryMutex);
    return m_stopped;
}

// m_stopped is set before cancelling, so the cancelled answers that cancelWaitingWork triggers are
// not delivered; queueLoad and translateFromText also return early from then on.
void QVMSynaptraService::stopForExit() {
    {
        std::lock_guard<std::mutex> lock(m_deliveryMutex);
        m_stopped = true;
    }
    cancelWaitingWork();
}

// Returns false if a block was still running when timeoutMs ran out.
bool QVMSynaptraService::waitUntilIdle(int timeoutMs) {
    return m_queue->waitUntilAllOperationsAreFinished(timeoutMs);
}

// The observer captures this; the destructor removes it before the queue and engine go.
QVMSynaptraService::QVMSynaptraService(std::unique_ptr<QVTranslationEngine> engine)
    : m_engine(std::move(engine)),
      m_queue(std::make_unique<platform::OperationQueue>(QStringLiteral("offline-engine"))) {
    m_reachabilityToken = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(platform::NetworkStatus::kReachabilityChangedNotification),
        [this](const QVariantMap &userInfo) {
            reachabilityDidChange(
                userInfo.value(QString::fromLatin1(platform::NetworkStatus::kStatusKey)).toInt());
        });
}

// Observer first, then waiting jobs are answered and dropped, then the queue is destroyed, which
// waits for the running block while m_engine still exists, since members are destroyed only after
// the body.
QVMSynaptraService::~QVMSynaptraService() {
    platform::NotificationCenter::defaultCenter().removeObserver(m_reachabilityToken);
    cancelWaitingWork();
    m_queue.reset();
}

QString QVMSynaptraService::firstPairLang() const {
    return slotLanguage(QVTranslationEngine::FirstSlot);
}

QString QVMSynaptraService::secondPairLang() const {
    return slotLanguage(QVTranslationEngine::SecondSlot);
}

QString QVMSynaptraService::slotLanguage(Slot slot) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return slot == QVTranslationEngine::FirstSlot ? m_firstPairLang : m_secondPairLang;
}

QString QVMSynaptraService::slotStamp(Slot slot) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return slot == QVTranslationEngine::FirstSlot ? m_firstStamp : m_secondStamp;
}

// Code and stamp are written together under one lock, so a reader never sees a new language with
// the old stamp; the default empty stamp goes with an emptied slot.
void QVMSynaptraService::setSlotLanguage(Slot slot, const QString &code, const QString &stamp) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool first = slot == QVTranslationEngine::FirstSlot;
    (first ? m_firstPairLang : m_secondPairLang) = code;
    (first ? m_firstStamp : m_secondStamp) = stamp;
}

// Job ids count up from 1 and are not reused. A missing callback is replaced by a no-op, so
// cancelWaitingWork can call every entry.
quint64 QVMSynaptraService::track(std::function<void()> answerCancelled) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const quint64 job = m_nextJob++;
    m_waiting.emplace(
        job, answerCancelled ? std::move(answerCancelled) : [] {});
    return job;
}

// A job is taken by either claim() or cancelWaitingWork(), whichever erases it first; a block
// whose claim fails was already answered as cancelled and does nothing.
bool QVMSynaptraService::claim(quint64 job) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting.erase(job) == 1;
}

// Bumping m_pairGeneration makes a running two-step translation stop before its second step. Held
// loads are dropped, but their jobs are in m_waiting and get answered. m_translationsWaiting goes
// to 0 because none of those blocks will run. Callbacks run after m_mutex is released.
void QVMSynaptraService::cancelWaitingWork() {
    std::map<quint64, std::function<void()>> cancelled;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_pairGeneration;
        cancelled.swap(m_waiting);
        m_translationsWaiting = 0;
        m_heldLoads.clear();
    }
    // The queue drops its blocks silently; the jobs it held are answered here.
    m_queue->cancelAllOperations();
    for (auto &entry : cancelled)
        entry.second();
}

// Equal codes, including two null realms, do nothing, and so does a pair the installed packages
// cannot serve. Example: de to fr with both packages cancels waiting work, then queues de into
// slot 1 and fr into slot 2; de to en queues only slot 1.
void QVMSynaptraService::setFromLanguage(const QVLanguageRealm &from, const QVLanguageRealm &to) {
    const QString f = codeOf(from);
    const QString t = codeOf(to);
    if (f == t)
        return;
    const bool translatable = (f == kEnglish && hasPackage(to)) || (t == kEnglish && hasPackage(from)) ||
                              (hasPackage(from) && hasPackage(to));
    if (!translatable)
        return;
    cancelWaitingWork();
    if (t == kEnglish) {
        queueLoad(QVTranslationEngine::FirstSlot, from, {});
    } else if (f == kEnglish) {
        queueLoad(QVTranslationEngine::SecondSlot, to, {});
    } else {
        queueLoad(QVTranslationEngine::FirstSlot, from, {});
        queueLoad(QVTranslationEngine::SecondSlot, to, {});
    }
}

void QVMSynaptraService::setModelForEngPosition(uint position, const QVLanguageRealm &language,
                                                const LoadCompletion &completion) {
    // The -203 reply is called directly on the caller's thread, not through the main queue.
    if (completion && !hasPackage(language)) {
        completion(errorWithMessage(QStringLiteral("")));
        return;
    }
    // Without a completion, a null language is not queued; a language without its package still
    // is.
    if (language.isNull())
        return;
    queueLoad(position != 0 ? QVTranslationEngine::FirstSlot : QVTranslationEngine::SecondSlot, language,
              completion);
}

void QVMSynaptraService::queueLoad(Slot slot, const QVLanguageRealm &language,
                                   const LoadCompletion &completion) {
    // Nothing is queued once stopped, and no completion is called.
    if (stopped())
        return;
    const Package package = packageFor(slot, language);
    // A cancelled load answers its completion, if any, with -999 on the main thread.
    const quint64 job = track(
        completion ? std::function<void()>([this, completion] { deliverLoad(completion, cancelledError()); })
                   : std::function<void()>());
    // The Package is captured by value, so the paths read now are the ones loaded.
    std::function<void()> operation = [this, job, package, completion] {
        if (claim(job))
            runLoad(package, completion);
    };
    // Under the lock, so that a release in between cannot put held loads behind this one.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_loadsHeld)
        m_heldLoads.push_back(std::move(operation));
    else
        m_queue->addOperation(std::move(operation));
}

void QVMSynaptraService::holdLoads() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loadsHeld = true;
}

// Held blocks go onto the queue in the order queueLoad kept them; doing it under m_mutex puts any
// concurrent queueLoad after them.
void QVMSynaptraService::releaseLoads() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loadsHeld = false;
    for (auto &operation : m_heldLoads)
        m_queue->addOperation(std::move(operation));
    m_heldLoads.clear();
}

bool QVMSynaptraService::loadsHeld() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loadsHeld;
}

void QVMSynaptraService::runLoad(const Package &package, const LoadCompletion &completion) {
    // The same files as the slot holds are not loaded again; another copy installed since is.
    const QString stamp = QVPackageFolders::readFolder(package.modelDir).stamp;
    // Example: slot 1 holds de with stamp s1 and the folder still reads s1, so the completion gets
    // no error and nothing is reloaded; a copy installed again that reads s2 is loaded.
    if (!package.code.isEmpty() && slotLanguage(package.slot) == package.code &&
        slotStamp(package.slot) == stamp) {
        deliverLoad(completion, {});
        return;
    }
    // A translation already waiting warms the model with its own run, sooner than ours would.
    bool warmUp = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // translateFromText raises this count before releasing held loads, so a load released by a
        // translation skips its own warm-up run.
        warmUp = m_translationsWaiting == 0;
    }
    // The completion gets loadPackage's result, empty on success.
    deliverLoad(completion, loadPackage(package, stamp, warmUp));
}

// The slot is released and recorded as empty first, so after a failed load it never still names
// the old language.
platform::Error QVMSynaptraService::loadPackage(const Package &package, const QString &stamp, bool warmUp) {
    const Slot slot = package.slot;
    SYNError releaseError;
    if (!slotLanguage(slot).isEmpty()) {
        m_engine->release(slot, releaseError);
        setSlotLanguage(slot, QString());
    }
    SYNError loadError;
    // loadError is reset before each try, so the retry reports only its own failure.
    const auto load = [&] {
        loadError = SYNError();
        return m_engine->load(slot, package.modelDir.toStdString(), package.fromModel.toStdString(),
                              package.toModel.toStdString(), warmUp, loadError);
    };
    // A failure of the moment (no memory or descriptor left, a file in the middle of another
    // installer's rename) is tried once more, a moment later, before it is reported.
    const auto retry = [&] {
        std::this_thread::sleep_for(kRetryPause);
        return load();
    };
    // Only a model or tokenizer failure not flagged as damaged files is retried; any other failure
    // is reported at once.
    if (load() || (isPackageLoadFailure(loadError) && !loadError.filesDamaged && retry())) {
        setSlotLanguage(slot, package.code, stamp);
        // A successful load clears any damage mark of this folder, which posts a change only if
        // one existed.
        QVDamagedPackages::shared().forget(package.code, package.modelDir);
        DevLog(QString::fromLatin1(slot == QVTranslationEngine::FirstSlot ? kFinishFirstFormat
                                                                          : kFinishSecondFormat),
               package.modelDir);
        return {};
    }
    setSlotLanguage(slot, QString());
    // Only a damaged-file failure with a known stamp is marked, so prepareStep skips these files
    // until their stamp changes; a failure of the moment marks nothing.
    if (isPackageFault(loadError) && !stamp.isEmpty())
        QVDamagedPackages::shared().mark(package.code, package.modelDir, stamp);
    // The load's error comes first; the release error is reported only when the load set none.
    platform::Error error =
        QVTranslatorError::fromEngineError(loadError.isError() ? loadError : releaseError);
    return error.isNull() ? slotNotLoadedError() : error;
}

// No language gives 400; missing model files or stamp release the slot and give -204; a current
// slot gives no error; otherwise the package is loaded unless this stamp is already marked
// damaged, which gives -205.
platform::Error QVMSynaptraService::prepareStep(const Step &step) {
    const Package &package = step.package;
    if (package.code.isEmpty())
        return slotNotLoadedError();
    // The folder is read only when both model files exist; an empty stamp then counts as not
    // installed.
    const bool present = QFileInfo(package.fromModel).isFile() && QFileInfo(package.toModel).isFile();
    const QString stamp = present ? QVPackageFolders::readFolder(package.modelDir).stamp : QString();
    if (stamp.isEmpty()) {
        // Removed while the program ran: what the slot still holds of it goes too.
        if (slotLanguage(package.slot) == package.code) {
            SYNError ignored;
            m_engine->release(package.slot, ignored);
            setSlotLanguage(package.slot, QString());
        }
        return QVOfflinePackagesService::notInstalledError(package.code, step.name);
    }
    if (slotLanguage(package.slot) == package.code && slotStamp(package.slot) == stamp)
        return {};
    // Damaged files are not loaded again for each text, only once they change.
    if (!QVDamagedPackages::shared().matches(package.code, package.modelDir, stamp)) {
        const platform::Error error = loadPackage(package, stamp, false);
        // Checked again because loadPackage may have just marked this stamp, which also gives
        // -205; otherwise its error is returned, with the engine's unreadable codes logged and
        // turned into -206.
        if (!QVDamagedPackages::shared().matches(package.code, package.modelDir, stamp)) {
            if (!isPackageUnreadable(error))
                return error;
            DevLogger::logError(error, QStringLiteral("loadPackage"));
            return QVOfflinePackagesService::unreadableError(step.name);
        }
    }
    return QVOfflinePackagesService::damagedError(package.code, step.name);
}

void QVMSynaptraService::translateFromText(const QString &text, const QVLanguageRealm &from,
                                           const QVLanguageRealm &to, const Completion &completion) {
    // Empty text is answered at once on the caller's thread, before the stopped check; once
    // stopped, other calls get no reply.
    if (text.isEmpty()) {
        if (completion)
            completion(QString(), errorWithMessage(QStringLiteral("")));
        return;
    }
    if (stopped())
        return;
    const QString f = codeOf(from);
    const QString t = codeOf(to);
    // A step's name falls back to the code when the realm has no name.
    const auto step = [](Slot slot, const QVLanguageRealm &language, const QString &wordsTo) {
        const QString name = language.isNull() ? QString() : language.languageName();
        return Step{packageFor(slot, language), name.isEmpty() ? codeOf(language) : name, wordsTo};
    };
    std::vector<Step> steps;
    if (!f.isEmpty() && f == t) {
        // Nothing to translate: the text comes back as it is, in its turn.
    } else if (t == kEnglish) {
        steps = {step(QVTranslationEngine::FirstSlot, from, kEnglish)};
    } else if (f == kEnglish) {
        steps = {step(QVTranslationEngine::SecondSlot, to, t)};
    } else {
        steps = {step(QVTranslationEngine::FirstSlot, from, kEnglish),
                 step(QVTranslationEngine::SecondSlot, to, t)};
    }

    // Taken now, so the block can notice a pair change made between its two steps.
    quint64 generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        generation = m_pairGeneration;
        // Counted before the held loads go, so that they know a translation waits.
        ++m_translationsWaiting;
    }
    // A translation needs its models now: what start-up held back runs first.
    if (loadsHeld())
        releaseLoads();
    // A cancelled translation is answered with -999 through deliver, so on the main thread.
    const quint64 job = track([this, completion] { deliver(completion, QString(), cancelledError()); });
    m_queue->addOperation([this, job, generation, steps, text, completion] {
        // A job already answered by cancelWaitingWork does nothing; the waiting count was reset
        // there.
        if (!claim(job))
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_translationsWaiting;
        }
        QString current = text;
        // Each step's output feeds the next. Example: de to fr turns German into English in slot
        // 1, then that English into French in slot 2.
        for (size_t i = 0; i < steps.size(); ++i) {
            if (i > 0) {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_pairGeneration != generation) {
                    lock.unlock();
                    deliver(completion, QString(), cancelledError());
                    return;
                }
            }
            platform::Error error;
            current = runStep(steps[i], current, error);
            if (error) {
                // Only this translation's own second step is dropped.
                deliver(completion, QString(), error);
                return;
            }
            // An empty intermediate result ends the loop and is delivered as the translation, with
            // no error.
            if (current.isEmpty())
                break;
        }
        deliver(completion, current, {});
    });
}

// Untranslated words are handed over even when the engine then reports an error; they are stored
// under step.unknownWordsTo.
QString QVMSynaptraService::runStep(const Step &step, const QString &input, platform::Error &error) {
    error = prepareStep(step);
    if (error)
        return {};
    SYNError engineError;
    std::string unknownWords;
    const std::string result =
        m_engine->translate(step.package.slot, input.toStdString(), engineError, unknownWords);
    handOverUnknownWords(QString::fromStdString(unknownWords), step.unknownWordsTo);
    if (engineError.isError()) {
        error = QVTranslatorError::fromEngineError(engineError);
        return {};
    }
    return QString::fromStdString(result);
}

void QVMSynaptraService::translatedTextFromText(const QString &text, const Completion &completion) {
    const QVTranslateSettings settings = QVSettingsService::defaultSettings();
    translateFromText(text, settings.languageFrom(), settings.languageTo(), completion);
}

void QVMSynaptraService::translateTexts(const QList<QVRecognizedBlock> &blocks, const BlocksSuccess &success,
                                        const Failure &failure) {
    const QVTranslateSettings settings = QVSettingsService::defaultSettings();
    translateBlocks(blocks, settings.languageFrom(), settings.languageTo(), success, failure);
}

void QVMSynaptraService::translateTexts(const QList<QVRecognizedBlock> &blocks, const QVLanguageRealm &from,
                                        const QVLanguageRealm &to, const BlocksSuccess &success,
                                        const Failure &failure) {
    // The serial queue runs the loads before the translations queued after them.
    const QString f = codeOf(from);
    const QString t = codeOf(to);
    // setModelForEngPosition(1, ...) loads slot 1 and (0, ...) slot 2. These loads take no
    // completion and cancel nothing, so they queue ahead of the blocks' translations; runLoad
    // skips a slot whose language and stamp already match.
    if (!blocks.isEmpty() && f != t) {
        // A slot already holding its language is not loaded again.
        if (f != kEnglish)
            setModelForEngPosition(1, from);
        if (t != kEnglish)
            setModelForEngPosition(0, to);
    }
    translateBlocks(blocks, from, to, success, failure);
}

void QVMSynaptraService::translateBlocks(const QList<QVRecognizedBlock> &blocks, const QVLanguageRealm &from,
                                         const QVLanguageRealm &to, const BlocksSuccess &success,
                                         const Failure &failure) {
    // No blocks: failure is called with an empty error, and success never.
    if (blocks.isEmpty()) {
        if (failure)
            failure(platform::Error());
        return;
    }
    struct Progress {
        QList<QVRecognizedBlock> results;
        int remaining = 0;
        bool failed = false;
    };
    // Shared by every block's callback, so it lives until the last one has returned.
    auto progress = std::make_shared<Progress>();
    progress->results = blocks;
    progress->remaining = int(blocks.size());
    // translateFromText may answer at once on this thread, for example a block of only line breaks
    // gets -203, so progress->failed stops the loop early.
    for (int i = 0; i < blocks.size() && !progress->failed; ++i) {
        const QVRecognizedBlock block = blocks.at(i);
        QString text = block.text;
        text.remove(QLatin1Char('\n'));
        translateFromText(
            text, from, to,
            [progress, i, block, success, failure](const QString &translated, const platform::Error &error) {
                if (progress->failed)
                    return;
                if (error) {
                    progress->failed = true;
                    if (failure)
                        failure(error);
                    return;
                }
                // A translation that is empty or only spaces keeps the block's own text, line
                // breaks included; otherwise the translation replaces it.
                QString blank = translated;
                blank.remove(QLatin1Char(' '));
                progress->results[i] = {blank.isEmpty() ? block.text : translated, block.boundingBox,
                                        block.confidence, block.level};
                // Success fires once, when the last block comes back and no failure came before
                // it.
                if (--progress->remaining == 0 && success)
                    success(progress->results);
            });
    }
}

void QVMSynaptraService::handOverUnknownWords(const QString &words, const QString &toLang) {
    if (words.isEmpty())
        return;
    // Stored by the main thread, never by this one: a quit may end the process while this thread is
    // still inside the engine, and must not cut a store write half way. Once quitting, the words of a
    // step no one will see go with it, as its translation does.
    std::lock_guard<std::mutex> lock(m_deliveryMutex);
    if (!m_stopped)
        platform::dispatchAsyncMain([words, toLang] { storeUnknownWords(words, toLang); });
}

void QVMSynaptraService::setUnknownWordsUploader(UnknownWordsUploader uploader) {
    unknownWordsUploader() = std::move(uploader);
}

// Reads and writes the default object store; returns silently when there is none or nothing is
// stored.
void QVMSynaptraService::uploadAllUnknownWords() {
    const platform::ObjectStore store = platform::ObjectStore::defaultStore();
    if (store.isNull())
        return;
    const platform::Results stored = store.objects(QVUnknownWord::storeClassName());
    if (stored.isEmpty())
        return;
    // A copy of the test uploader; when it is empty the request manager sends, and its bool result
    // is ignored.
    UnknownWordsUploader upload = unknownWordsUploader();
    if (!upload) {
        upload = [](const QVariantList &words, std::function<void()> success, Failure failure) {
            QVRequestManager::instance().sendUnknownWords(
                words, [success = std::move(success)](bool) { success(); }, std::move(failure));
        };
    }
    // Every stored object goes out whole; sent keeps only each one's "word" value, to select the
    // records removed on success.
    const QVariantList words = JSONArray(stored);
    QVariantList sent;
    for (const QVariant &word : words)
        sent.append(word.toMap().value(QStringLiteral("word")));
    const QString selector = QString::fromLatin1(kUploadSelector);
    upload(
        words,
        [store, sent, selector] {
            DevLog(QString::fromLatin1(kUploadSuccessFormat), selector);
            // Only what was sent: words stored meanwhile wait for the next upload.
            const platform::Error error = store.write([&](platform::Transaction &tx) {
                tx.removeAll(store.objects(QVUnknownWord::storeClassName())
                                 .filter(platform::Key(QStringLiteral("word")).in(sent)));
            });
            if (error)
                DevLogger::logError(error, selector);
        },
        [selector](const platform::Error &error) { DevLogger::logError(error, selector); });
}

void QVMSynaptraService::reachabilityDidChange(int status) {
    // Wi-Fi or other reachability returns; any other status loads the settings pair through
    // setFromLanguage, which cancels the waiting work first.
    if (status == platform::NetworkStatus::ReachableViaWiFi ||
        status == platform::NetworkStatus::ReachableViaOther)
        return;
    const QVTranslateSettings settings = QVSettingsService::defaultSettings();
    setFromLanguage(settings.languageFrom(), settings.languageTo());
}

platform::Error QVMSynaptraService::errorWithMessage(const QString &message) {
    return QVTranslatorError::error(QVTranslatorError::InvalidRequest, message);
}

// Unlike waitUntilIdle, waits with no time limit.
void QVMSynaptraService::waitUntilAllOperationsAreFinished() {
    m_queue->waitUntilAllOperationsAreFinished();
}
