/*
 * Routes the main window's key events to the two keypads and the front-panel actions, and swaps
 * one keypad for the other. A press goes through the key mapper, then FormKeyDown for the keypads,
 * then FormKeyPress, which triggers the action of the typed character; a release ends in
 * FormKeyUp. The actions, keypads and host are held by reference and must outlive this object.
 */
#include "main_keyboard.h"

#include "front_panel.h"
#include "front_panel_actions.h"
#include "jkeypad.h"
#include "key_form.h"
#include "keypad_host.h"

#include <QAction>
#include <QKeyEvent>

namespace {

constexpr int kVkF = 'F';
constexpr int kVkK = 'K';

// shown is the keypad the action stands for, visible or not. The check marks are set from the
// outcome, since triggering a checkable action has already flipped its own; setChecked does not
// emit triggered, so the handlers are not entered again.
void SwitchKeypad(QWidget &shown, QAction *shownAction, QWidget &other, QAction *otherAction)
{
    if (shown.isVisible()) {
        shown.hide();
        shownAction->setChecked(false);
        return;
    }
    // The other window's place, also when it is hidden: its last place.
    shown.move(other.pos());
    shown.show();
    other.hide();
    shownAction->setChecked(true);
    otherAction->setChecked(false);
}

} // namespace

MainKeyboard::MainKeyboard(FrontPanelActions &actions, TKeyForm &keyForm, TJKeypad &jKeypad,
                           KeypadHost &host, QObject *parent)
    : QObject(parent)
    , m_actions(actions)
    , m_keyForm(keyForm)
    , m_jKeypad(jKeypad)
    , m_host(host)
{
    connect(m_actions.actKeypad(), &QAction::triggered, this, &MainKeyboard::actKeypadExecute);
    connect(m_actions.actJKeypad(), &QAction::triggered, this, &MainKeyboard::actJKeypadExecute);
}

void MainKeyboard::FormKeyDown(int vk, Qt::KeyboardModifiers shift)
{
    if (vk == kVkK) {
        if (m_keyForm.isVisible())
            m_keyForm.raise();
        else if (m_jKeypad.isVisible())
            m_jKeypad.raise();
        return;
    }
    // Both keypads get the key, whether visible or not.
    m_keyForm.FormKeyDown(vk, shift);
    m_jKeypad.FormKeyDown(vk, shift);
}

void MainKeyboard::FormKeyPress(QChar key)
{
    const std::optional<keys::FrontPanelKey> action = keys::KeyPressAction(key.unicode());
    if (action)
        m_actions.action(*action)->trigger();
}

void MainKeyboard::FormKeyUp(int vk, Qt::KeyboardModifiers shift)
{
    if (vk == kVkF) {
        // OFF on the release only, so a held F cannot switch off twice.
        if (m_host.IsOnline())
            m_actions.action(keys::FrontPanelKey::Off)->trigger();
        return;
    }
    m_keyForm.FormKeyUp(vk, shift);
    m_jKeypad.FormKeyUp(vk, shift);
}

void MainKeyboard::KeyPressEvent(QKeyEvent *event)
{
    const KeyStroke stroke = m_keys.Press(*event);
    FormKeyDown(stroke.vk, stroke.modifiers);
    // Alt+letter belongs to the menus: it types no character here.
    if (!stroke.character.isNull() && !stroke.modifiers.testFlag(Qt::AltModifier))
        FormKeyPress(stroke.character);
    event->accept();
}

void MainKeyboard::KeyReleaseEvent(QKeyEvent *event)
{
    event->accept();
    // Some platforms report a held key as pairs of release and press. These releases are dropped
    // before the mapper sees them, because Release forgets the press and the real release would
    // then find nothing.
    if (event->isAutoRepeat())
        return;
    const KeyStroke stroke = m_keys.Release(*event);
    // The press went to a shortcut or a menu (Ctrl+F is Freeze, not OFF).
    if (!stroke.pressSeen)
        return;
    FormKeyUp(stroke.vk, stroke.modifiers);
}

void MainKeyboard::actKeypadExecute()
{
    SwitchKeypad(m_keyForm, m_actions.actKeypad(), m_jKeypad, m_actions.actJKeypad());
}

void MainKeyboard::actJKeypadExecute()
{
    SwitchKeypad(m_jKeypad, m_actions.actJKeypad(), m_keyForm, m_actions.actKeypad());
}
