// The main window's view: the stretched display image, the status bar, the display
// presets, the placement of the keypads and the progress window, the still image.
#include "MainForm.h"

#include "HelpDlg.h"
#include "WaitForm.h"
#include "bmp_writer.h"
#include "lcd_bitmap.h"
#include "window_frame.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QStatusBar>

namespace mainform {

// The drawing rectangle: the client area less the three thin panels and the status bar.
class LcdView : public QWidget
{
public:
    LcdView(TForm1 *form, QWidget *parent)
        : QWidget(parent)
        , m_form(form)
    {
        setMinimumSize(0, 0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_form->PaintDisplay(painter);
    }

private:
    TForm1 *m_form;
};

// Six fixed-width panels side by side. They are placed by hand, not by a layout, so a
// narrow window clips them instead of being held wider than its minimum, and a text
// change never moves anything.
class StatusPanels : public QWidget
{
public:
    static constexpr std::array<int, TForm1::kStatusPanelCount> kWidths{70, 30, 60, 60, 150, 150};

    explicit StatusPanels(QWidget *parent)
        : QWidget(parent)
    {
        // One pixel smaller than the window's font, so that underscores and descenders
        // stay inside the 19-pixel bar.
        QFont small = font();
        small.setPixelSize(10);
        setFont(small);
        int left = 0;
        for (std::size_t i = 0; i < m_labels.size(); ++i) {
            auto *label = new QLabel(this);
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            label->setAlignment(i == 5 ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
            label->setGeometry(left, 0, kWidths[i], height());
            left += kWidths[i];
            m_labels[i] = label;
        }
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    QLabel *label(int panel) const { return m_labels[std::size_t(panel)]; }

    QSize sizeHint() const override { return {totalWidth(), 17}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        int left = 0;
        for (std::size_t i = 0; i < m_labels.size(); ++i) {
            m_labels[i]->setGeometry(left, 0, kWidths[i], height());
            left += kWidths[i];
        }
    }

private:
    static int totalWidth()
    {
        int total = 0;
        for (int width : kWidths)
            total += width;
        return total;
    }

    std::array<QLabel *, TForm1::kStatusPanelCount> m_labels{};
};

} // namespace mainform

namespace {

constexpr int kPanelThickness = 2;
constexpr int kStatusBarHeight = 19;
constexpr int kWaitFormTopOffset = 50;
constexpr int kWaitFormLeftOffset = 8;

QFrame *MakeThinPanel(QWidget *parent, const char *name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    return panel;
}

} // namespace

void TForm1::CreateView()
{
    m_client = new QWidget(this);
    m_client->setAutoFillBackground(true);

    TopPanel = MakeThinPanel(m_client, "TopPanel");
    TopPanel->setFixedHeight(kPanelThickness);
    LeftPanel = MakeThinPanel(m_client, "LeftPanel");
    LeftPanel->setFixedWidth(kPanelThickness);
    RightPanel = MakeThinPanel(m_client, "RightPanel");
    RightPanel->setFixedWidth(kPanelThickness);
    m_view = new mainform::LcdView(this, m_client);
    m_view->setAttribute(Qt::WA_OpaquePaintEvent);

    auto *grid = new QGridLayout(m_client);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(TopPanel, 0, 0, 1, 3);
    grid->addWidget(LeftPanel, 1, 0);
    grid->addWidget(m_view, 1, 1);
    grid->addWidget(RightPanel, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    setCentralWidget(m_client);

    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setFixedHeight(kStatusBarHeight);
    m_panels = new mainform::StatusPanels(bar);
    bar->addWidget(m_panels, 1);

    SyncFrameExtra();
}

QWidget *TForm1::DisplayView() const
{
    return m_view;
}

QString TForm1::StatusPanelText(int panel) const
{
    if (panel < 0 || panel >= kStatusPanelCount)
        return {};
    return m_panels->label(panel)->text();
}

// ---- Painting --------------------------------------------------------------------

void TForm1::FormPaint()
{
    if (m_view->isVisible())
        m_view->repaint();
    else
        UpdateStatusBar();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    SyncFrameExtra();
    FormResize();
}

void TForm1::FormResize()
{
    update();
    m_view->update();
}

void TForm1::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    SyncFrameExtra();
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    SyncFrameExtra();
}

void TForm1::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu1->exec(event->globalPos());
}

void TForm1::PaintDisplay(QPainter &painter)
{
    UpdateStatusBar();

    const QRect target = m_view->rect();
    if (m_lcd) {
        // Wraps the image memory; every screen pixel takes the colour of one image pixel.
        const QImage image(m_lcd->data(), m_lcd->width(), m_lcd->height(), m_lcd->stride(),
                           QImage::Format_BGR888);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The raster engine has no stretching blit from 24-bit pixels: it would fetch and
        // convert every screen pixel, spread over its thread pool, about five times the
        // work. Converting the small image first (66 KB) takes its fast RGB32 path.
        painter.drawImage(target, image.convertToFormat(QImage::Format_RGB32));
    } else {
        painter.fillRect(target, m_client->palette().color(QPalette::Window));
    }

    // Whatever changed the size, the preset selected now learns it.
    const QSize outer = OuterSize();
    m_presets.RememberCurrentSize({outer.height(), outer.width()});
}

void TForm1::UpdateStatusBar()
{
    // right - left + 1 of the drawing rectangle, one more than the pixels it covers
    const int w = m_view->width() + 1;
    const int h = m_view->height() + 1;

    SetStatusPanel(1, QString::asprintf("F%1d", m_presets.CurrentPreset()));
    SetStatusPanel(2, QString::asprintf("W: %4d", w));
    SetStatusPanel(3, QString::asprintf("H: %4d", h));
    SetStatusPanel(4, m_state.idAddressing
                          ? QStringLiteral("USB_ID: [") + QString::fromStdString(m_state.idString)
                                + QLatin1Char(']')
                          : QStringLiteral("USB_ID: Not enabled"));
    SetStatusPanel(5, QStringLiteral("  Term: [") + InstanceName() + QLatin1Char(']'));

    const QString hint = QString::asprintf("W: %4d; H: %4d", w, h);
    if (m_view->toolTip() != hint)
        m_view->setToolTip(hint);

    QString state = QStringLiteral("OFF-LINE");
    if (m_state.online) {
        const bool frozen = actFreeze->isChecked();
        state = frozen ? QStringLiteral("STILL IMAGE") : QStringLiteral("ON-LINE");
        actSave->setEnabled(frozen);
    }
    SetStatusPanel(0, state);
}

void TForm1::SetStatusPanel(int panel, const QString &text)
{
    QLabel *label = m_panels->label(panel);
    if (label->text() != text)
        label->setText(text);
}

// ---- Sizes -----------------------------------------------------------------------

QSize TForm1::OuterSize() const
{
    return ::OuterSize(this);
}

void TForm1::SetOuterSize(int height, int width)
{
    SyncFrameExtra();
    resize(QSize(width, height) - m_frameExtra);
}

// The platform tells the frame's size only once the window exists (on some desktops
// only after it is mapped). When it becomes known or changes, the minimum is moved and
// the window keeps the outer size it was given.
void TForm1::SyncFrameExtra()
{
    const QSize extra = FrameExtra(this);
    if (extra == m_frameExtra)
        return;
    const QSize outer = size() + m_frameExtra.expandedTo(QSize(0, 0));
    m_frameExtra = extra;
    setMinimumSize(QSize(kMinimumOuterWidth, kMinimumOuterHeight) - extra);
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        resize(outer - extra);
}

// ---- Presets ---------------------------------------------------------------------

void TForm1::SelectPreset(int n)
{
    if (!m_presets.SelectPreset(n))
        return;
    actPreset[std::size_t(n - 1)]->setChecked(true); // the group clears the others
    // A preset of the size the window already has brings no resize and so no paint,
    // and an unchanged screen is not repainted either: show the number now.
    UpdateStatusBar();
}

void TForm1::actPresetExecute(int n)
{
    const PresetSize slot = m_presets.PresetSlot(n);
    SetOuterSize(slot.height, slot.width);
    SelectPreset(n);
}

void TForm1::actDefPresetExecute(int n)
{
    // The current preset stays; it learns this size at the next paint.
    const PresetSize size = DisplayPresets::Default(n);
    SetOuterSize(size.height, size.width);
}

// ---- Placement -------------------------------------------------------------------

void TForm1::ParkWindows()
{
    const QRect frame = frameGeometry();
    for (QWidget *keypad : {m_keyForm.data(), m_jKeypad.data()}) {
        if (!keypad)
            continue;
        keypad->move(frame.left(), frame.top() + frame.height());
        if (keypad->isVisible())
            keypad->raise();
    }
    if (TWaitForm *wait = m_waitForm.data()) {
        wait->move(frame.left() + kWaitFormLeftOffset, frame.top() + kWaitFormTopOffset);
        if (wait->isVisible())
            wait->raise();
    }
}

void TForm1::actParkExecute()
{
    ParkWindows();
}

void TForm1::actHomeExecute()
{
    move(0, 0);
    ParkWindows();
}

// ---- Freeze and still image ------------------------------------------------------

void TForm1::actFreezeExecute()
{
    // The action has toggled its own check mark.
    SetPollingSuspended(actFreeze->isChecked());
    FormPaint();
}

QString TForm1::AskStillImageFileName()
{
    if (m_saveFileNameHook)
        return m_saveFileNameHook();

    QFileDialog dialog(this, tr("Save STILL IMAGE as"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(tr("Bitmap file (*.bmp)"));
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    // Overwriting an existing file is confirmed by the dialog itself.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void TForm1::actSaveExecute()
{
    if (!m_lcd)
        return;
    const QString path = AskStillImageFileName();
    if (path.isEmpty() || !m_lcd)
        return;
    std::string error;
    if (!WriteBmpFile(*m_lcd, QFile::encodeName(path).toStdString(), error)) {
        QMessageBox::critical(this, QStringLiteral("Quorvel_2_USB"),
                              tr("The still image was not saved.\n%1")
                                  .arg(QString::fromLocal8Bit(error.c_str())));
    }
}

// ---- About -----------------------------------------------------------------------

void TForm1::About1Click()
{
    if (m_helpDlg) {
        m_helpDlg->exec();
        return;
    }
    THelpDlg dialog(this);
    dialog.exec();
}
