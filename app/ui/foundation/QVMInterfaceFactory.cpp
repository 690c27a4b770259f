/*
 * Keeps name-to-creator tables for storyboard controllers, nibs and segues, and optional
 * preparations keyed by identifier. A nib is stored as a storyboard whose identifier equals its
 * name. Registration refuses empty or duplicate names; registration and removal post
 * kDidChangeNotification, which QVMControlAvailability listens to, while setPreparation posts
 * nothing. Each instantiation looks the name up, calls the creator with the parent, and sends
 * every failure through report, which logs it and fills the caller's error. shared() builds one
 * instance with the built-in catalogue on first use.
 */
#include "ui/foundation/QVMInterfaceFactory.h"

#include "core/DevLogger.h"
#include "platform/Format.h"
#include "platform/NotificationCenter.h"
#include "ui/foundation/QVMBaseVC.h"

namespace {

platform::Error factoryError(QVMInterfaceFactory::ErrorCode code, const QString &description) {
    return platform::Error(QString::fromLatin1(QVMInterfaceFactory::kErrorDomain), code, description);
}

// Controls that open a window by name follow what is registered.
void announceChange() {
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(QVMInterfaceFactory::kDidChangeNotification));
}

} // namespace

QVMInterfaceFactory &QVMInterfaceFactory::shared() {
    // The static is set up once, on the first call, and that instance is never deleted.
    static QVMInterfaceFactory *factory = [] {
        auto *created = new QVMInterfaceFactory;
        created->registerBuiltInInterfaces();
        return created;
    }();
    return *factory;
}

platform::Error QVMInterfaceFactory::registerController(const QString &storyboard, const QString &identifier,
                                                        Creator creator) {
    if (storyboard.isEmpty() || identifier.isEmpty() || !creator)
        return factoryError(EmptyRegistration,
                            QStringLiteral("An interface needs a storyboard, an identifier and a creator"));
    // operator[] makes an empty table for a storyboard seen for the first time. The identifier is
    // then checked inside it.
    QHash<QString, Creator> &entries = m_storyboards[storyboard];
    // A duplicate returns AlreadyRegistered and keeps the first creator; no notification is
    // posted.
    if (entries.contains(identifier))
        return factoryError(AlreadyRegistered,
                            platform::format(QStringLiteral("\"%@\" is already registered in \"%@\""),
                                             identifier, storyboard));
    entries.insert(identifier, std::move(creator));
    announceChange();
    return {};
}

platform::Error QVMInterfaceFactory::registerNib(const QString &nibName, Creator creator) {
    // registerNib("QVMOpenPanel") files the creator under storyboard "QVMOpenPanel", identifier
    // "QVMOpenPanel", so hasController finds it too.
    return registerController(nibName, nibName, std::move(creator));
}

platform::Error QVMInterfaceFactory::registerSegue(const QString &identifier, Creator destination,
                                                   SegueKind kind) {
    if (identifier.isEmpty() || !destination)
        return factoryError(EmptyRegistration,
                            QStringLiteral("A segue needs an identifier and a destination"));
    if (m_segues.contains(identifier))
        return factoryError(
            AlreadyRegistered,
            platform::format(QStringLiteral("Segue \"%@\" is already registered"), identifier));
    m_segues.insert(identifier, Segue{std::move(destination), kind});
    announceChange();
    return {};
}

void QVMInterfaceFactory::removeController(const QString &storyboard, const QString &identifier) {
    auto entries = m_storyboards.find(storyboard);
    if (entries == m_storyboards.end())
        return;
    // Removing the last identifier drops the storyboard, so a later lookup reports
    // UnknownStoryboard rather than UnknownIdentifier. A notification goes out whenever the
    // storyboard existed, even if the identifier was absent.
    entries->remove(identifier);
    if (entries->isEmpty())
        m_storyboards.erase(entries);
    announceChange();
}

void QVMInterfaceFactory::removeSegue(const QString &identifier) {
    // The notification is posted even when no such segue was registered.
    m_segues.remove(identifier);
    announceChange();
}

bool QVMInterfaceFactory::hasController(const QString &storyboard, const QString &identifier) const {
    // value() yields an empty table for an unknown storyboard, so the answer is false.
    return m_storyboards.value(storyboard).contains(identifier);
}

bool QVMInterfaceFactory::hasSegue(const QString &identifier) const {
    return m_segues.contains(identifier);
}

void QVMInterfaceFactory::setPreparation(const QString &identifier, Preparation preparation) {
    m_preparations.insert(identifier, std::move(preparation));
}

bool QVMInterfaceFactory::isPrepared(const QString &identifier) const {
    const auto preparation = m_preparations.constFind(identifier);
    // An identifier with no preparation counts as prepared.
    return preparation == m_preparations.constEnd() || preparation->isDone();
}

void QVMInterfaceFactory::prepare(const QString &identifier, QObject *context,
                                  std::function<void()> done) const {
    // When already prepared, done runs at once, before this returns. Otherwise the stored prepare
    // receives it along with context.
    if (isPrepared(identifier))
        done();
    else
        m_preparations.value(identifier).prepare(context, std::move(done));
}

QObject *QVMInterfaceFactory::instantiateController(const QString &storyboard, const QString &identifier,
                                                    QObject *parent, platform::Error *error) const {
    const auto entries = m_storyboards.constFind(storyboard);
    if (entries == m_storyboards.constEnd()) {
        report(factoryError(UnknownStoryboard,
                            platform::format(QStringLiteral("No storyboard \"%@\""), storyboard)),
               error);
        return nullptr;
    }
    const auto creator = entries->constFind(identifier);
    if (creator == entries->constEnd()) {
        report(factoryError(UnknownIdentifier,
                            platform::format(QStringLiteral("No interface \"%@\" in storyboard \"%@\""),
                                             identifier, storyboard)),
               error);
        return nullptr;
    }
    return create(*creator, identifier, parent, error);
}

QObject *QVMInterfaceFactory::instantiateNib(const QString &nibName, QObject *parent,
                                             platform::Error *error) const {
    return instantiateController(nibName, nibName, parent, error);
}

QObject *QVMInterfaceFactory::instantiateSegueDestination(const QString &identifier, QObject *parent,
                                                          SegueKind *kind, platform::Error *error) const {
    const auto segue = m_segues.constFind(identifier);
    if (segue == m_segues.constEnd()) {
        report(
            factoryError(UnknownIdentifier, platform::format(QStringLiteral("No segue \"%@\""), identifier)),
            error);
        return nullptr;
    }
    if (kind)
        *kind = segue->kind;
    return create(segue->destination, identifier, parent, error);
}

QObject *QVMInterfaceFactory::create(const Creator &creator, const QString &name, QObject *parent,
                                     platform::Error *error) const {
    // The parent is passed to the creator, so a non-null parent owns the new object.
    QObject *object = creator(parent);
    if (!object) {
        report(
            factoryError(CreationFailed, platform::format(QStringLiteral("\"%@\" could not be made"), name)),
            error);
        return nullptr;
    }
    // Learnt now, while the object is whole, for the line its destruction writes.
    if (auto *controller = qobject_cast<QVMBaseVC *>(object))
        controller->className();
    // A success clears an Error the caller reuses, so an earlier failure does not linger in it.
    if (error)
        *error = {};
    return object;
}

platform::Error QVMInterfaceFactory::wrongType(const QString &name, const char *expected) {
    // For example, wrongType("QVMOpenPanel", "QVMIntroVC") yields "\"QVMOpenPanel\" is not a
    // QVMIntroVC".
    return factoryError(WrongType, platform::format(QStringLiteral("\"%@\" is not a %@"), name,
                                                    QString::fromLatin1(expected)));
}

// Static, so it logs even when the caller passes no error to fill.
void QVMInterfaceFactory::report(const platform::Error &failure, platform::Error *error) {
    // A missing name is a mistake in the program; it must reach the crash reporter, not just the caller.
    DevLogger::logError(failure, QStringLiteral("QVMInterfaceFactory"));
    if (error)
        *error = failure;
}
