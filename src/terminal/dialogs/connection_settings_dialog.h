// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The USB connection settings: the USB serial string of the bridge to open by (read from
// the one bridge attached) and whether to open by it. The dialog keeps neither setting:
// the main window fills it before showing it and takes the values back on OK.
#pragma once

#include <QDialog>

#include <functional>

struct DeviceIdentity;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

class ConnectionSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConnectionSettingsDialog(QWidget *parent = nullptr);

    // Where Acquire reads the attached bridges from (the terminal's link back end).
    void setDeviceSource(std::function<DeviceIdentity()> source);

    // The settings as the dialog shows them.
    void setIdSettings(const QString &idString, bool idAddressing);
    QString idString() const;
    bool idAddressing() const;

    QFrame *Bevel1 = nullptr;
    QLabel *StaticText1 = nullptr;
    QLabel *stID = nullptr;
    QCheckBox *cbID = nullptr;
    QPushButton *btnAcquire = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void idToggled();
    void acquire();
    void applyIdStyle();

    std::function<DeviceIdentity()> m_deviceSource;
    // Set while the operator has the dialog: changes made by the main window before
    // showing it and after it closed run none of the check box's own logic.
    bool m_activated = false;
};
