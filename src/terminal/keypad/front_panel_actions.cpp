/*
 * Creates the Qt actions for the front-panel keys and for the keypad windows, and turns a
 * triggered key action into a call on the host. A trigger runs Execute, which combines the key
 * with the current latch source and lets the key logic answer through a HostSink. Key actions
 * start disabled, so no key reaches the host before EnableKeyActions.
 */
#include "front_panel_actions.h"

#include "keypad_host.h"

#include <QAction>
#include <QKeySequence>

// Adapts the host to the interface the key logic expects. It holds only a reference and lives on
// the stack for one Execute call.
class FrontPanelActions::HostSink : public keys::KeySink
{
public:
    explicit HostSink(KeypadHost &host) : m_host(host) {}
    void SendKeyCode(std::uint8_t keyCode) override { m_host.SendKeyCode(keyCode); }
    void PowerOn() override { m_host.PowerOn(); }

private:
    KeypadHost &m_host;
};

namespace {

QAction *MakeViewAction(QObject *parent, const char *name, const QString &text,
                        const QKeySequence &shortcut)
{
    auto *action = new QAction(text, parent);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    action->setProperty("category", QStringLiteral("ViewGroup"));
    return action;
}

QString FromView(std::string_view text)
{
    // A string_view need not end in a null character, so the length is passed along.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

FrontPanelActions::FrontPanelActions(KeypadHost &host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
    for (const keys::FrontPanelAction &info : keys::FrontPanelActionTable()) {
        auto *action = new QAction(FromView(info.caption), this);
        action->setObjectName(FromView(info.name));
        action->setToolTip(FromView(info.hint));
        action->setProperty("category", FromView(keys::CategoryName(info.category)));
        action->setEnabled(false);
        // The lambda outlives the loop, so it captures this copy by value.
        const keys::FrontPanelKey key = info.key;
        connect(action, &QAction::triggered, this, [this, key] { Execute(key); });
        m_actions[static_cast<std::size_t>(key)] = action;
    }

    m_actKeypad = MakeViewAction(this, "actKeypad", QStringLiteral("&Full keypad On/Off"),
                                 QKeySequence(Qt::CTRL | Qt::Key_K));
    // The keypad windows read this checked state for their first visibility and clear it when
    // closed.
    m_actKeypad->setCheckable(true);
    m_actJKeypad = MakeViewAction(this, "actJKeypad", QStringLiteral("&Basic keypad On/Off"),
                                  QKeySequence(Qt::CTRL | Qt::Key_J));
    m_actJKeypad->setCheckable(true);
    m_actRecallKeypad = MakeViewAction(this, "actRecallKeypad", QString(),
                                       QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
    // An enabled action would take Ctrl+Alt+K as its shortcut and do nothing with it.
    m_actRecallKeypad->setEnabled(false);
}

FrontPanelActions::~FrontPanelActions() = default;

QAction *FrontPanelActions::action(keys::FrontPanelKey key) const
{
    return m_actions[static_cast<std::size_t>(key)];
}

QList<QAction *> FrontPanelActions::frontPanelActions() const
{
    return QList<QAction *>(m_actions.begin(), m_actions.end());
}

void FrontPanelActions::DisableKeyActions()
{
    for (keys::FrontPanelKey key : keys::KeyActionOrder())
        action(key)->setEnabled(false);
}

void FrontPanelActions::EnableKeyActions()
{
    for (keys::FrontPanelKey key : keys::KeyActionOrder())
        action(key)->setEnabled(true);
}

void FrontPanelActions::Execute(keys::FrontPanelKey key)
{
    // Qt does not trigger a disabled action, so this test matters when Execute is called directly.
    if (!action(key)->isEnabled())
        return;
    HostSink sink(m_host);
    // m_latches may be null, as after the full keypad is destroyed; the base codes are then sent.
    keys::ExecuteFrontPanelKey(key, m_latches, sink);
}
