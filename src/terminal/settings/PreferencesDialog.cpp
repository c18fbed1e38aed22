/*
 * Builds a dialog that sets its window title and nothing else.
 */
#include "PreferencesDialog.h"

TdlgPreferences::TdlgPreferences(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Quorvel_2_USB connection settings"));
}
