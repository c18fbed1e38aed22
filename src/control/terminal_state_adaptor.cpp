#include "control/terminal_state_adaptor.h"

TerminalStateAdaptor::TerminalStateAdaptor(const QString &instanceName, QObject *parent)
    : QDBusAbstractAdaptor(parent)
    , m_instanceName(instanceName)
{
}

void TerminalStateAdaptor::setScreenText(const QStringList &rows)
{
    if (rows == m_screenText)
        return;
    m_screenText = rows;
    emit ScreenChanged(m_screenText);
}

void TerminalStateAdaptor::setLamps(const QStringList &litLamps)
{
    if (litLamps == m_lamps)
        return;
    m_lamps = litLamps;
    emit LampsChanged(m_lamps);
}

void TerminalStateAdaptor::setOnline(bool online)
{
    if (online == m_online)
        return;
    m_online = online;
    emit OnlineChanged(m_online);
}
