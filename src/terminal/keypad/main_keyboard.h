// The main window's keyboard model and the two actions that switch keypads.
//
// Letters A B C D I L N O P S T U and + - execute their actions on the key
// press (and show the buttons pressed on the keypads while held); F executes
// OFF on release while online; Ctrl+B, Ctrl+C, Ctrl+L execute the minus keys on
// key down; Ctrl+D, O, P, T toggle the latches on release; K brings the visible
// keypad to the front.
#pragma once

#include "key_stroke.h"

#include <QObject>

class QKeyEvent;
class FrontPanelActions;
class KeypadHost;
class TJKeypad;
class TKeyForm;

class MainKeyboard : public QObject
{
    Q_OBJECT

public:
    // Connects actKeypad and actJKeypad to the switching handlers below.
    MainKeyboard(FrontPanelActions &actions, TKeyForm &keyForm, TJKeypad &jKeypad,
                 KeypadHost &host, QObject *parent = nullptr);

    // vk: virtual-key code (see KeyStroke); shift: the held modifiers.
    void FormKeyDown(int vk, Qt::KeyboardModifiers shift);
    // The character typed; upper-cased before the table is looked at.
    void FormKeyPress(QChar key);
    void FormKeyUp(int vk, Qt::KeyboardModifiers shift);

    // For the main window's keyPressEvent and keyReleaseEvent, one line each.
    // A held key repeats key down and key press, and comes up once.
    void KeyPressEvent(QKeyEvent *event);
    void KeyReleaseEvent(QKeyEvent *event);

    // Show one keypad in the place of the other, or hide the shown one.
    void actKeypadExecute();
    void actJKeypadExecute();

private:
    FrontPanelActions &m_actions;
    TKeyForm &m_keyForm;
    TJKeypad &m_jKeypad;
    KeypadHost &m_host;
    KeyStrokeMapper m_keys;
};
