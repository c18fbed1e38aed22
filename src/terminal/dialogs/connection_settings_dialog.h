// The USB connection settings dialog. Its controls come with the USB ID work.
#pragma once

#include <QDialog>

class ConnectionSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConnectionSettingsDialog(QWidget *parent = nullptr);
};
