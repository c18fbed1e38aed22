// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// What a terminal shows, offered on the bus beside its control messages: the display's
// eight rows, the raw screen the amplifier sent, the lit lamps, whether it is online and
// its instance name, as properties of the interface com.norvane.Terminal on
// /ControlMessages, and a signal for each change. Loggers, scripts, altora-ctl and
// altora-web read it. Its one command, PressKey, is a key of the full keypad, judged
// exactly as a click on that key in the terminal's window.
#pragma once

#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TerminalStateAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    // Must stay equal to kInterface; moc only takes a literal here.
    Q_CLASSINFO("D-Bus Interface", "com.norvane.Terminal")
    // The D-Bus names are part of the public bus interface, hence not camelCase.
    Q_PROPERTY(QStringList ScreenText READ screenText)
    Q_PROPERTY(QByteArray Display READ display)
    Q_PROPERTY(QStringList Lamps READ lamps)
    Q_PROPERTY(bool Online READ online)
    Q_PROPERTY(QString InstanceName READ instanceName)

public:
    static constexpr const char *kInterface = "com.norvane.Terminal";
    // Display: 320 character codes row by row, 40 inverse-mask bytes (bit n of byte c
    // inverts the cell in column c of row n), then the StatusFlags byte. Empty while the
    // display shows no screen (offline, no frame yet, sync lost).
    static constexpr int kDisplaySize = 361;
    // The D-Bus error PressKey answers for a name that is no key.
    static constexpr const char *kUnknownKeyError = "com.norvane.Terminal.UnknownKey";

    // `parent` is the object exported at /ControlMessages.
    TerminalStateAdaptor(const QString &instanceName, QObject *parent);

    QStringList screenText() const { return m_screenText; }
    QByteArray display() const { return m_display; }
    QStringList lamps() const { return m_lamps; }
    bool online() const { return m_online; }
    QString instanceName() const { return m_instanceName; }

    // Each sends its signal only when the value changes. Not slots: nothing on the bus
    // may set what the terminal reports.
    void setScreenText(const QStringList &rows);
    void setDisplay(const QByteArray &display);
    void setLamps(const QStringList &litLamps);
    void setOnline(bool online);

    // What PressKey does: nothing for a name that is no key; otherwise whether the key
    // went out (false: the terminal's state refuses keys now).
    using KeyPress = std::function<std::optional<bool>(const QString &name)>;
    void setKeyPress(KeyPress press) { m_keyPress = std::move(press); }

public slots:
    // True when the key was pressed, false when the terminal refuses keys now (offline,
    // updating firmware, ...); a name that is no key is answered with kUnknownKeyError.
    // `message` is the call itself (Qt D-Bus hands it over; it is no argument on the bus).
    bool PressKey(const QString &name, const QDBusMessage &message);

signals:
    void ScreenChanged(const QStringList &rows);
    void DisplayChanged(const QByteArray &display);
    void LampsChanged(const QStringList &lamps);
    void OnlineChanged(bool online);

private:
    QString m_instanceName;
    QStringList m_screenText;
    QByteArray m_display;
    QStringList m_lamps;
    bool m_online = false;
    KeyPress m_keyPress;
};
