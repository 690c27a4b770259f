/*
 * Builds the shortcuts settings page: two checkboxes, a key recorder with a reset button, and
 * status lines taken from the shared keyboard-shortcuts service. The controls never call the
 * service; they only write the shared defaults. update() then redraws the page from the defaults
 * and the service, and it runs after every defaults change and every stateChanged, so the page
 * shows what was stored and not what was clicked. loadView builds the widgets, viewDidLoad wires
 * them and draws once. The command lines and Copy button show only for the desktop-settings back
 * end, or when no back end is set.
 */
#include "QVMShortcutsSettingsViewController.h"

#include "QVMKeyboardShortcutsService.h"

#include "platform/UserDefaults.h"
#include "services/shortcuts/QVMDesktopSettingsShortcutBackend.h"
#include "ui/controls/QVMMessageLabel.h"
#include "ui/foundation/QVMUtils.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using Service = QVMKeyboardShortcutsService;

QVMShortcutsSettingsViewController::QVMShortcutsSettingsViewController(QObject *parent) : QVMBaseVC(parent) {}

// Joins the commands for the web-page and quick-translator actions, one per line. The custom
// shortcut's id is not among them. The commands label and the Copy button both use this text, so
// what is copied is what is shown.
QString QVMShortcutsSettingsViewController::commandsText() {
    return QStringList{
        QVMDesktopSettingsShortcutBackend::commandForAction(QLatin1String(Service::kIdTranslateWebPage)),
        QVMDesktopSettingsShortcutBackend::commandForAction(QLatin1String(Service::kIdShowAgent))}
        .join(QLatin1Char('\n'));
}

// Only builds widgets; nothing reacts until viewDidLoad connects them. The object names of the two
// checkboxes and the recorder are the same strings as their defaults keys.
QWidget *QVMShortcutsSettingsViewController::loadView() {
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("QVMShortcutsSettingsView"));
    auto *layout = new QVBoxLayout(root);
    auto *form = new QFormLayout;

    m_customEnabled = new QCheckBox(tr("Translate the copied web page with my shortcut"));
    m_customEnabled->setObjectName(QStringLiteral("customShortcutEnabled"));
    auto *recorderRow = new QHBoxLayout;
    m_recorder = new QKeySequenceEdit;
    m_recorder->setObjectName(QStringLiteral("customShortcut"));
    m_reset = new QPushButton(tr("Default"));
    m_reset->setObjectName(QStringLiteral("resetShortcut"));
    // The default is shown in the platform's native key spelling, converted from the portable text
    // stored in the constant.
    m_reset->setToolTip(tr("Go back to %1")
                            .arg(QKeySequence::fromString(QLatin1String(Service::kDefaultCustomShortcut))
                                     .toString(QKeySequence::NativeText)));
    // This accessible name stays fixed. update() reads it back as the tooltip to restore when the
    // custom shortcut is on, because it overwrites the tooltip while the shortcut is off.
    m_reset->setAccessibleName(m_reset->toolTip());
    recorderRow->addWidget(m_recorder, 1);
    recorderRow->addWidget(m_reset);
    m_hardcodedEnabled = new QCheckBox(tr("Fixed shortcuts"));
    m_hardcodedEnabled->setObjectName(QStringLiteral("hardcodedShortcutEnabled"));
    m_fixedKeys = new QVMMessageLabel;
    m_fixedKeys->setText(tr("%1 translates the copied web page, %2 opens the translator with the copied text")
                             .arg(QKeySequence::fromString(QLatin1String(Service::kTranslateWebPageLeft))
                                      .toString(QKeySequence::NativeText),
                                  QKeySequence::fromString(QLatin1String(Service::kShowAgentKeys))
                                      .toString(QKeySequence::NativeText)));
    form->addRow(m_customEnabled);
    form->addRow(tr("Shortcut:"), recorderRow);
    form->addRow(m_hardcodedEnabled);
    form->addRow(m_fixedKeys);
    layout->addLayout(form);

    // Status lines read through the text interface: their words come from the desktop and other programs.
    m_status = new QVMMessageLabel;
    m_status->setObjectName(QStringLiteral("status"));
    m_bound = new QVMMessageLabel;
    m_bound->setObjectName(QStringLiteral("bound"));
    m_commands = new QVMMessageLabel;
    m_commands->setObjectName(QStringLiteral("commands"));
    // Word wrap is off so that a long command is never split across lines on screen.
    m_commands->setWordWrap(false);
    m_commands->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_copy = new QPushButton(tr("Copy"));
    m_copy->setObjectName(QStringLiteral("copyCommands"));
    m_copy->setToolTip(tr("Copy the commands to bind in your desktop's keyboard settings"));
    m_copy->setAccessibleName(m_copy->toolTip());
    m_hint = new QVMMessageLabel;
    m_hint->setText(tr(Service::kWaylandHint));
    m_hint->setObjectName(QStringLiteral("waylandHint"));
    layout->addWidget(m_status);
    layout->addWidget(m_bound);
    auto *commandRow = new QHBoxLayout;
    commandRow->addWidget(m_commands, 1);
    commandRow->addWidget(m_copy, 0, Qt::AlignTop);
    layout->addLayout(commandRow);
    layout->addWidget(m_hint);
    layout->addStretch(1);

    // Each checkbox's tooltip and accessible name repeat its label. The cast holds because the
    // list holds only the two checkboxes.
    for (QWidget *control : std::initializer_list<QWidget *>{m_customEnabled, m_hardcodedEnabled}) {
        control->setToolTip(static_cast<QCheckBox *>(control)->text());
        control->setAccessibleName(control->toolTip());
    }
    m_recorder->setToolTip(tr("Press the keys of your shortcut"));
    m_recorder->setAccessibleName(tr("Shortcut"));
    m_status->setAccessibleName(tr("Shortcut status"));
    m_bound->setAccessibleName(tr("Keys the desktop bound"));
    m_commands->setAccessibleName(tr("Commands to bind"));
    m_hint->setAccessibleName(tr("Hint"));
    m_fixedKeys->setAccessibleName(tr("Fixed shortcuts"));
    // The field that takes the keys is the recorder's own line: it is what has the focus.
    if (auto *keys = m_recorder->findChild<QLineEdit *>())
        keys->setAccessibleName(m_recorder->accessibleName());
    // Tab order runs from the first checkbox through the recorder, reset, the second checkbox and
    // the Copy button.
    QWidget::setTabOrder(m_customEnabled, m_recorder);
    QWidget::setTabOrder(m_recorder, m_reset);
    QWidget::setTabOrder(m_reset, m_hardcodedEnabled);
    QWidget::setTabOrder(m_hardcodedEnabled, m_copy);
    return root;
}

void QVMShortcutsSettingsViewController::viewDidLoad() {
    platform::UserDefaults &defaults = QVMUtils::sharedDefaults();
    Service &service = Service::sharedInstance();
    // Toggling only writes the defaults. The defaults' changed signal then calls update(), which
    // redraws the dependent controls.
    connect(m_customEnabled, &QCheckBox::toggled, this, [](bool on) {
        QVMUtils::sharedDefaults().setBool(on, QLatin1String(Service::kCustomShortcutEnabled));
    });
    connect(m_hardcodedEnabled, &QCheckBox::toggled, this, [](bool on) {
        QVMUtils::sharedDefaults().setBool(on, QLatin1String(Service::kHardcodedShortcutEnabled));
    });
    connect(m_recorder, &QKeySequenceEdit::editingFinished, this,
            &QVMShortcutsSettingsViewController::recorded);
    // Reset removes the stored shortcut rather than writing the default text, so customShortcut()
    // no longer finds a stored value.
    connect(m_reset, &QPushButton::clicked, this,
            [] { QVMUtils::sharedDefaults().removeObject(QLatin1String(Service::kCustomShortcut)); });
    connect(m_copy, &QPushButton::clicked, this,
            [] { QGuiApplication::clipboard()->setText(commandsText()); });
    connect(&defaults, &platform::UserDefaults::changed, this, &QVMShortcutsSettingsViewController::update);
    connect(&service, &Service::stateChanged, this, &QVMShortcutsSettingsViewController::update);
    // One draw now, since both signals report only later changes.
    update();
}

// Only the first combination counts: a global shortcut is one chord.
void QVMShortcutsSettingsViewController::recorded() {
    // An empty sequence, such as a cleared recorder, leaves the stored shortcut as it was.
    // Example: recording Ctrl+A then Ctrl+B stores only "Ctrl+A", in PortableText so the stored
    // string does not depend on the locale.
    const QKeySequence keys = m_recorder->keySequence();
    if (keys.isEmpty())
        return;
    const QKeySequence first(keys[0]);
    QVMUtils::sharedDefaults().setObject(first.toString(QKeySequence::PortableText),
                                         QLatin1String(Service::kCustomShortcut));
}

void QVMShortcutsSettingsViewController::update() {
    // Does nothing before the view exists, since every widget pointer below comes from loadView.
    if (!isViewLoaded())
        return;
    platform::UserDefaults &defaults = QVMUtils::sharedDefaults();
    Service &service = Service::sharedInstance();
    const bool custom = defaults.boolForKey(QLatin1String(Service::kCustomShortcutEnabled));
    // The blockers stop setChecked from firing toggled, which would write the same value back to
    // the defaults and re-enter update().
    const QSignalBlocker blockCustom(m_customEnabled);
    const QSignalBlocker blockFixed(m_hardcodedEnabled);
    m_customEnabled->setChecked(custom);
    m_hardcodedEnabled->setChecked(defaults.boolForKey(QLatin1String(Service::kHardcodedShortcutEnabled)));
    // While the recorder has focus the user may be pressing keys; replacing its sequence now would
    // throw them away.
    if (!m_recorder->hasFocus())
        m_recorder->setKeySequence(service.customShortcut());
    // With the custom shortcut off, the recorder and reset are disabled and both tooltips say how
    // to turn it on.
    m_recorder->setEnabled(custom);
    m_reset->setEnabled(custom);
    const QString why = tr("Turn on the shortcut above to change it");
    m_recorder->setToolTip(custom ? tr("Press the keys of your shortcut") : why);
    // The recorder's inner line edit is what holds the focus, so it gets the same tooltip.
    if (auto *keys = m_recorder->findChild<QLineEdit *>())
        keys->setToolTip(m_recorder->toolTip());
    m_reset->setToolTip(custom ? m_reset->accessibleName() : why);

    // The status label shows the service's status line first, then one line per conflict.
    QStringList status{service.statusText()};
    status += service.conflictLines();
    m_status->setText(status.join(QLatin1Char('\n')));

    const QVMGlobalShortcutBackend *backend = service.backend();
    // With no back end the page behaves as in the desktop-settings case, so the commands and the
    // Copy button show.
    const auto kind = backend ? backend->kind() : QVMGlobalShortcutBackend::Kind::DesktopSettings;
    QStringList bound;
    // Only the portal back end lists what the desktop bound: one line per entry of
    // boundTriggers(), with an empty value shown as "not bound". A heading line goes first when
    // there are entries; with none, a single "not bound yet" line replaces the list.
    if (backend && kind == QVMGlobalShortcutBackend::Kind::DesktopPortal) {
        const QMap<QString, QString> triggers = backend->boundTriggers();
        for (auto it = triggers.cbegin(); it != triggers.cend(); ++it)
            bound.append(tr("%1: %2").arg(it.key(), it.value().isEmpty() ? tr("not bound") : it.value()));
        if (bound.isEmpty())
            bound.append(tr("The desktop has not bound the shortcuts yet"));
        else
            bound.prepend(tr("The desktop decides the keys; it bound:"));
    }
    m_bound->setText(bound.join(QLatin1Char('\n')));
    // An empty list hides the label, so it shows only for the portal back end.
    m_bound->setVisible(!bound.isEmpty());
    const bool commands = kind == QVMGlobalShortcutBackend::Kind::DesktopSettings;
    m_commands->setText(tr("Bind these commands to keys in your desktop's keyboard settings:") +
                        QLatin1Char('\n') + commandsText());
    m_commands->setVisible(commands);
    m_copy->setVisible(commands);
    // The Wayland hint follows the session type alone, whatever back end is active.
    m_hint->setVisible(Service::isWaylandSession());
}
