// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "terminal/dialogs/connection_settings_dialog.h"

#include "core/link/device_identity.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {

// Shows a device's serial string, fetches a new one on request and lets the operator choose
// whether to connect by it. The widgets themselves hold the values: setIdSettings() fills them,
// and idString() and idAddressing() read them back. acquire() asks the function given to
// setDeviceSource() and puts a found string into stID. Toggles of cbID arrive in idToggled(),
// which acts only between showEvent() and done(), and applyIdStyle() makes the font of stID follow
// the check box.
const QString kCaption = QStringLiteral("Quorvel_2_USB");

// The serial string comes from the device: shown as plain text, never as markup.
void showBox(QWidget *owner, QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, kCaption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

ConnectionSettingsDialog::ConnectionSettingsDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("dlgPreferences"));
    setWindowTitle(QStringLiteral("Quorvel_2_USB connection settings"));
    setFixedSize(313, 158);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(9, 8, 297, 105);

    StaticText1 = new QLabel(QStringLiteral("FTDI device ID string"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(20, 15, 105, 17);

    stID = new QLabel(this);
    stID->setObjectName(QStringLiteral("stID"));
    stID->setGeometry(20, 35, 129, 17);
    stID->setAlignment(Qt::AlignCenter);
    stID->setTextFormat(Qt::PlainText);
    stID->setFrameStyle(QFrame::Box | QFrame::Plain);
    // A label does not fill its own background by default; without this the white Window colour
    // set below would not show.
    stID->setAutoFillBackground(true);
    // Selectable, so the operator can copy the serial string; it also takes the focus in
    // the tab order, as a field of the dialog.
    stID->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The flags give a label the click focus only: Tab would pass it by, and a keyboard or
    // screen-reader user could neither reach nor copy the string.
    stID->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = stID->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ButtonText));
    stID->setPalette(palette);
    QFont mono(QStringLiteral("Courier"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    stID->setFont(mono);

    cbID = new QCheckBox(QStringLiteral("&Enable ID Addressing"), this);
    cbID->setObjectName(QStringLiteral("cbID"));
    cbID->setGeometry(168, 35, 128, 17);
    // toggled also fires when code calls setChecked(), not just on a click, which is why
    // idToggled() has to check m_activated.
    connect(cbID, &QCheckBox::toggled, this, &ConnectionSettingsDialog::idToggled);

    btnAcquire = new QPushButton(QStringLiteral("&Acquire ID string"), this);
    btnAcquire->setObjectName(QStringLiteral("btnAcquire"));
    btnAcquire->setGeometry(20, 73, 129, 25);
    // Buttons in a dialog are auto-default, so a focused one would take the Enter key; switching
    // that off here and on Cancel leaves Enter to OK.
    btnAcquire->setAutoDefault(false);
    connect(btnAcquire, &QPushButton::clicked, this, &ConnectionSettingsDialog::acquire);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(79, 124, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(159, 124, 75, 25);
    CancelBtn->setAutoDefault(false);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject); // Esc too

    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, stID);
    setTabOrder(stID, cbID);
    setTabOrder(cbID, btnAcquire);
    // The box starts unticked and no toggled signal has fired yet, so the matching italic,
    // struck-out font is set by hand.
    applyIdStyle();
}

// The source may stay unset: acquire() then goes by a default-constructed DeviceIdentity.
void ConnectionSettingsDialog::setDeviceSource(std::function<DeviceIdentity()> source)
{
    m_deviceSource = std::move(source);
}

// Meant to be called while the dialog is closed. idToggled() then returns at once, so a tick with
// an empty string is kept as given, and showEvent() brings the font into line.
void ConnectionSettingsDialog::setIdSettings(const QString &idString, bool idAddressing)
{
    stID->setText(idString);
    cbID->setChecked(idAddressing);
}

QString ConnectionSettingsDialog::idString() const
{
    return stID->text();
}

bool ConnectionSettingsDialog::idAddressing() const
{
    return cbID->isChecked();
}

void ConnectionSettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *screen =
            this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // The style follows the check box as the main window left it, whatever the text.
    applyIdStyle();
    // From here on toggles count as the operator's; the steps above run with the flag still clear
    // on a first showing.
    m_activated = true;
    OKBtn->setFocus();
}

// OK, Cancel, Esc and the close box all end here, so this one place switches the check box logic
// off again.
void ConnectionSettingsDialog::done(int result)
{
    m_activated = false;
    QDialog::done(result);
}

void ConnectionSettingsDialog::idToggled()
{
    if (!m_activated)
        return;
    // No string, no addressing by it.
    if (stID->text().isEmpty() && cbID->isChecked()) {
        // With an empty string, a tick leads to a nested call that finds the box clear, skips this
        // branch and restores the struck-out font; the outer call then has nothing left to do.
        cbID->setChecked(false); // runs this again, which changes nothing more
        return;
    }
    applyIdStyle();
}

// Starts from the label's present font, so the typeface and pixel size set in the constructor
// survive; only italic and strike-out change.
void ConnectionSettingsDialog::applyIdStyle()
{
    QFont font = stID->font();
    const bool enabled = cbID->isChecked();
    font.setItalic(!enabled);
    font.setStrikeOut(!enabled);
    stID->setFont(font);
}

// Only a Found result changes the widgets. The other three results show their message and return,
// leaving the earlier string and tick as they were.
void ConnectionSettingsDialog::acquire()
{
    DeviceIdentity identity;
    if (m_deviceSource)
        identity = m_deviceSource();
    switch (identity.result) {
    case DeviceIdentity::Result::NoDevice:
        showBox(this, QMessageBox::Critical,
                QStringLiteral("There is no USB device linked to the system.\n"
                               "Please connect an ALTORA linear amplifier\n"
                               "and try pressing \"Acquire ID string\" again."));
        return;
    case DeviceIdentity::Result::SeveralDevices:
        showBox(this, QMessageBox::Critical,
                QStringLiteral("There is more than 1 USB device linked to the system.\n"
                               "Please disconnect all but the ALTORA linear amplifier\n"
                               "and try pressing \"Acquire ID string\" again."));
        return;
    case DeviceIdentity::Result::Unreadable:
        showBox(this, QMessageBox::Critical,
                QStringLiteral("Data acquisition error thru the USB data-link.\n"
                               "Try pressing \"Acquire ID string\" again."));
        return;
    case DeviceIdentity::Result::Found:
        break;
    }
    const QString serial = QString::fromStdString(identity.serialNumber);
    // The text must go in before the tick: setChecked() runs idToggled() at once, and that would
    // clear the box again if stID were still empty.
    stID->setText(serial);
    cbID->setChecked(true);
    applyIdStyle(); // also when it was ticked already
    showBox(this, QMessageBox::Information,
            QStringLiteral("USB_ID string [%1] has been\n"
                           "correctly acquired thru the USB data-link.")
                .arg(serial));
}
