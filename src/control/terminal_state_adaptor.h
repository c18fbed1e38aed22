// What a terminal shows, offered on the bus beside its control messages: the display's
// eight rows, the lit lamps, whether it is online and its instance name, as properties of
// the interface com.norvane.Terminal on /ControlMessages, and a signal for each change.
// Loggers, scripts and altora-ctl read it; it takes no commands.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>
#include <QStringList>

class TerminalStateAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    // Must stay equal to kInterface; moc only takes a literal here.
    Q_CLASSINFO("D-Bus Interface", "com.norvane.Terminal")
    // The D-Bus names are part of the public bus interface, hence not camelCase.
    Q_PROPERTY(QStringList ScreenText READ screenText)
    Q_PROPERTY(QStringList Lamps READ lamps)
    Q_PROPERTY(bool Online READ online)
    Q_PROPERTY(QString InstanceName READ instanceName)

public:
    static constexpr const char *kInterface = "com.norvane.Terminal";

    // `parent` is the object exported at /ControlMessages.
    TerminalStateAdaptor(const QString &instanceName, QObject *parent);

    QStringList screenText() const { return m_screenText; }
    QStringList lamps() const { return m_lamps; }
    bool online() const { return m_online; }
    QString instanceName() const { return m_instanceName; }

public slots:
    // Each sends its signal only when the value changes.
    void setScreenText(const QStringList &rows);
    void setLamps(const QStringList &litLamps);
    void setOnline(bool online);

signals:
    void ScreenChanged(const QStringList &rows);
    void LampsChanged(const QStringList &lamps);
    void OnlineChanged(bool online);

private:
    QString m_instanceName;
    QStringList m_screenText;
    QStringList m_lamps;
    bool m_online = false;
};
