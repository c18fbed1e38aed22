// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/keypads/front_panel_actions.h"

#include "terminal/keypads/keypad_host.h"

#include <QAction>
#include <QKeySequence>

// Adapter that lets the key logic in keys send through the KeypadHost while knowing only the
// KeySink interface.
class FrontPanelActions::HostSink : public keys::KeySink
{
public:
    explicit HostSink(KeypadHost &host)
        : m_host(host)
    {
    }
    void sendKeyCode(std::uint8_t keyCode) override { m_host.sendKeyCode(keyCode); }
    void powerOn() override { m_host.powerOn(); }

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

// A string_view need not end in a zero, so the length is passed along.
QString fromView(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

FrontPanelActions::FrontPanelActions(KeypadHost &host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
    for (const keys::FrontPanelAction &info : keys::frontPanelActionTable()) {
        auto *action = new QAction(fromView(info.caption), this);
        action->setObjectName(fromView(info.name));
        action->setToolTip(fromView(info.hint));
        action->setProperty("category", fromView(keys::categoryName(info.category)));
        action->setEnabled(false);
        // Copied so that the lambda holds the key itself; it runs long after this loop has ended.
        const keys::FrontPanelKey key = info.key;
        connect(action, &QAction::triggered, this, [this, key] { execute(key); });
        // Stored by enum value, so that action() is a plain index; frontPanelActions() returns the
        // array as stored.
        m_actions[static_cast<std::size_t>(key)] = action;
    }

    m_actKeypad = MakeViewAction(this, "actKeypad", QStringLiteral("&Full keypad On/Off"),
                                 QKeySequence(Qt::CTRL | Qt::Key_K));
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

void FrontPanelActions::disableKeyActions()
{
    // Only the listed front-panel actions change; the view actions keep their state.
    for (keys::FrontPanelKey key : keys::keyActionOrder())
        action(key)->setEnabled(false);
}

void FrontPanelActions::enableKeyActions()
{
    for (keys::FrontPanelKey key : keys::keyActionOrder())
        action(key)->setEnabled(true);
}

void FrontPanelActions::setKeysEnabled(bool sendKeys, bool on)
{
    // ON has its own flag because it may be usable while no KeyCode can be sent:
    // setKeysEnabled(false, true) enables ON and disables the other keys of the list.
    for (keys::FrontPanelKey key : keys::keyActionOrder())
        action(key)->setEnabled(key == keys::FrontPanelKey::On ? on : sendKeys);
}

void FrontPanelActions::execute(keys::FrontPanelKey key)
{
    // QAction::trigger() already ignores a disabled action; this test covers direct calls.
    if (!action(key)->isEnabled())
        return;
    // The sink lives for this one call, so executeFrontPanelKey must not keep it. m_latches is
    // null until a source is set, and again once the full keypad that served as source is
    // destroyed; it is passed on as it is.
    HostSink sink(m_host);
    keys::executeFrontPanelKey(key, m_latches, sink);
}
