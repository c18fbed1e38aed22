#include "terminal/dialogs/connection_settings_dialog.h"

ConnectionSettingsDialog::ConnectionSettingsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgPreferences"));
    setWindowTitle(QStringLiteral("Quorvel_2_USB connection settings"));
}
