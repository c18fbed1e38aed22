/*
 * Builds the keypad windows' panels, lamps and buttons, and changes their look at run time.
 * Children are created with a Qt parent, which then owns them, so callers must not delete the
 * returned pointers. Keyboard steps reach a button through ApplyButtonStep, which sets the group
 * index together with the down state: 1 for a pressed or toggled button, 0 for a released one.
 */
#include "keypad_widgets.h"

#include "front_panel_actions.h"
#include "key_stroke.h"

#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>

// The lowest byte is red: 0x0000FF gives pure red and 0xFF0000 pure blue. Bits above the low 24
// are dropped.
QColor ColourFromBgr(std::uint32_t bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void SetUpKeypadWindow(QWidget &window, const QString &title, QSize clientSize)
{
    // Setting window flags hides a widget that is already visible, so call this before the first
    // show. CustomizeWindowHint drops the default title bar hints, leaving the title and the close
    // button.
    window.setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint);
    window.setWindowTitle(title);
    window.setFixedSize(clientSize);
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    window.setFont(font);
}

QFrame *MakeKeypadPanel(QWidget *window, const char *name, const QRect &geometry)
{
    auto *panel = new QFrame(window);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
    panel->setGeometry(geometry);
    return panel;
}

QLabel *MakeLamp(QWidget *panel, const QString &name, const QString &caption,
                 const QRect &geometry)
{
    auto *lamp = new QLabel(caption, panel);
    lamp->setObjectName(name);
    lamp->setFrameStyle(QFrame::Box | QFrame::Plain);
    lamp->setLineWidth(1);
    lamp->setAlignment(Qt::AlignCenter);
    // Without this a child label leaves its background unpainted, and the Window colour from
    // SetLampLook would not show.
    lamp->setAutoFillBackground(true);
    lamp->setGeometry(geometry);
    return lamp;
}

void SetLampLook(QLabel *lamp, std::uint32_t back, std::uint32_t text)
{
    QPalette palette = lamp->palette();
    palette.setColor(QPalette::Window, ColourFromBgr(back));
    palette.setColor(QPalette::WindowText, ColourFromBgr(text));
    lamp->setPalette(palette);
}

SpeedButton *MakeKeyButton(QWidget *panel, const KeyButtonLayout &layout,
                           FrontPanelActions &actions)
{
    auto *button = new SpeedButton(panel);
    button->setObjectName(QLatin1String(layout.name));
    button->setGeometry(layout.geometry);
    button->setFont(QFont(QStringLiteral("Arial"), 8));
    button->setCaptionColour(ColourFromBgr(layout.captionColour));
    button->setGlyph(layout.glyph, layout.spacing);
    button->setAction(actions.action(layout.key));
    return button;
}

void PressButton(SpeedButton *button)
{
    button->setGroupIndex(1);
    button->setDown(true);
}

void ReleaseButton(SpeedButton *button)
{
    button->setGroupIndex(0);
    button->setDown(false);
}

// The group index stays 1 after toggling up as well; ReleaseButton is what puts it back to 0.
void ToggleButton(SpeedButton *button)
{
    button->setGroupIndex(1);
    button->setDown(!button->isDown());
}

void ApplyButtonStep(keys::ButtonOp op, SpeedButton *button)
{
    if (button == nullptr)
        return;
    switch (op) {
    case keys::ButtonOp::None:
        break;
    case keys::ButtonOp::Press:
        PressButton(button);
        break;
    case keys::ButtonOp::PressAndExecute:
        PressButton(button);
        // A disabled action stays silent; the button then stays drawn up.
        if (button->action() != nullptr)
            button->action()->trigger();
        break;
    case keys::ButtonOp::Release:
        ReleaseButton(button);
        break;
    case keys::ButtonOp::Toggle:
        ToggleButton(button);
        break;
    }
}

bool ClickAccelerator(const QList<SpeedButton *> &buttons, QChar typed)
{
    if (typed.isNull())
        return false;
    const QChar wanted = typed.toUpper();
    for (SpeedButton *button : buttons) {
        // A disabled or hidden match does not end the search, so a later button with the same
        // letter can still take it.
        if (button->accelerator() == wanted && button->isEnabled() && button->isVisible()) {
            button->click();
            return true;
        }
    }
    return false;
}

// Qt sends ShortcutOverride before it tries shortcuts; accepting it makes the key arrive as a
// normal key press instead. Ctrl combinations are left alone so that their shortcuts work, and the
// stateless KeyStrokeFromEvent is used so that no press is recorded here.
bool ClaimKeypadKey(QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers().testFlag(Qt::ControlModifier) || KeyStrokeFromEvent(*key).vk == 0)
        return false;
    event->accept();
    return true;
}
