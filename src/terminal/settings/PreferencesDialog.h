// The USB connection settings dialog. Its controls come with the USB ID work.
#pragma once

#include <QDialog>

class TdlgPreferences : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgPreferences(QWidget *parent = nullptr);
};
