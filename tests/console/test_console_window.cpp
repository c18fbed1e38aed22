// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The console's window through its real buttons, keys, clicks and close, offscreen.
#include "console/console_window.h"
#include "core/settings/console_settings.h"
#include "core/settings/settings_store.h"
#include "support/temp_folder.h"
#include "support/ui_test_support.h"

#include <QAction>
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

using namespace std::chrono_literals;

namespace {

// Drives one console window offscreen through its own widgets and checks what it shows, sends and
// stores. The fixture opens the window on a settings file in a temporary folder and gives it a
// sender that appends each message name to sent, so a test acts and then compares that list.
// BoxWatcher works from a timer because a message box holds up the call that opened it; it has to
// exist before the click or close that brings the box up. Stored reads the position back from the
// settings file.
const QColor kTeal(0, 128, 128);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kBlack(0, 0, 0);

// Watches for message boxes while it lives: remembers what each one showed and, when told
// to, answers it with that button.
class BoxWatcher
{
public:
    explicit BoxWatcher(std::optional<QMessageBox::StandardButton> answer)
        : m_answer(answer)
    {
        // The timer fires inside the message box's own event loop, while the code that opened the
        // box is still waiting. This is how a box can be answered from the same thread.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // The timer comes round every 10 ms, so the same box is met again while it stays open;
            // m_seen keeps it from being recorded twice.
            if (!box || box == m_seen)
                return;
            m_seen = box;
            captions << box->windowTitle();
            texts << box->text();
            icons << box->icon();
            // A box without a default button is recorded as NoButton, which keeps the lists the
            // same length: index 0 in each of them is the same box.
            defaults << (box->defaultButton() ? box->standardButton(box->defaultButton())
                                              : QMessageBox::NoButton);
            buttons << box->standardButtons();
            plainText << (box->textFormat() == Qt::PlainText);
            // Clicked last, since the click closes the box and its details have to be read before
            // that. The answer must be a button the box offers, because button() returns null for
            // others. Without an answer the box is left open to end by itself.
            if (m_answer)
                box->button(*m_answer)->click();
        });
        m_timer.start(10);
    }

    QStringList captions;
    QStringList texts;
    QList<QMessageBox::Icon> icons;
    QList<QMessageBox::StandardButton> defaults;
    QList<QMessageBox::StandardButtons> buttons;
    QList<bool> plainText;

private:
    std::optional<QMessageBox::StandardButton> m_answer;
    QMessageBox *m_seen = nullptr;
    QTimer m_timer;
};

class ConsoleWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { Open(temp.file("Maldrin_USB.conf")); }

    // Also called again within a test to stand for a new start of the program. The new window is
    // built before the old one is destroyed, as the assignment to form comes after make_unique.
    // The stored position is not asked for here: tests that need it call loadPosition themselves.
    void Open(const std::string &settingsFile)
    {
        sent.clear();
        form = std::make_unique<ConsoleWindow>(settingsFile);
        form->setSender([this](const QString &name) { sent << name; });
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // A missing child records a failure but still returns null, so a caller that goes on to use
    // the pointer should assert on it first.
    template <typename T>
    T *Child(const char *name)
    {
        T *child = form->findChild<T *>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // The position as the settings file holds it now; nothing when the section is missing.
    std::optional<ConsolePosition> Stored() const
    {
        // A new SettingsStore is made for each call, so the answer comes from the file and not
        // from anything the window holds in memory.
        const SettingsSection section =
            SettingsStore(temp.file("Maldrin_USB.conf")).load(kConsoleSettingsSection);
        if (section.isEmpty())
            return std::nullopt;
        return loadConsolePosition(section);
    }

    TempFolder temp;
    // Declared after temp, so it is destroyed before temp is.
    std::unique_ptr<ConsoleWindow> form;
    QStringList sent;
};

// This is the colour the palette asks for. A style may paint another one, which is why the tests
// also count pixels with PixelsOf.
QColor CaptionColour(const QPushButton &button)
{
    return button.palette().color(QPalette::ButtonText);
}

// Pixels of exactly this colour in the button as it paints now: the caption's strokes.
int PixelsOf(QPushButton &button, const QColor &colour)
{
    // Only exact matches count, so the blended edge pixels of smoothed text are left out. Callers
    // compare with zero and not with a fixed number, as the count depends on the font.
    const QImage image = button.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == colour.rgb();
    return count;
}

} // namespace

TEST_F(ConsoleWindowTest, WindowIsLaidOutAsDesigned)
{
    EXPECT_EQ(form->objectName(), "Form1");
    EXPECT_EQ(form->windowTitle(), "Maldrin_USB - Rel. 1_A");
    // Size, minimum and maximum are all the same, which is what keeps the user from resizing the
    // window.
    EXPECT_EQ(form->size(), QSize(142, 171));
    EXPECT_EQ(form->minimumSize(), QSize(142, 171));
    EXPECT_EQ(form->maximumSize(), QSize(142, 171));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form->font().pixelSize(), 32);
    EXPECT_TRUE(form->font().bold());
    EXPECT_TRUE(form->font().italic());
    EXPECT_EQ(form->palette().color(QPalette::WindowText), kTeal);
    EXPECT_EQ(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));

    // Positions are relative to the window. The panels lie 4 pixels apart: the first ends at 12 +
    // 41 = 53 and the second starts at 57. The third ends at 102 + 65 = 167, leaving 4 of the
    // window's 171.
    const struct {
        const char *name;
        QRect geometry;
    } panels[] = {
        {"Panel1", {1, 12, 140, 41}},
        {"Panel2", {1, 57, 140, 41}},
        {"Panel3", {1, 102, 140, 65}},
    };
    for (const auto &p : panels) {
        auto *panel = Child<QFrame>(p.name);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->parentWidget(), form.get()) << p.name;
        EXPECT_EQ(panel->geometry(), p.geometry) << p.name;
        // Lowered outside, raised inside: two lines of bevel.
        EXPECT_EQ(panel->frameShape(), QFrame::Box) << p.name;
        EXPECT_EQ(panel->frameShadow(), QFrame::Sunken) << p.name;
        EXPECT_EQ(panel->frameWidth(), 2) << p.name;
    }

    // Positions are relative to the panel named in the row. The small buttons stand one pixel
    // apart across (6 + 64 = 70, the next at 71), while the two rows of Panel3 touch (7 + 25 =
    // 32). The & in a caption marks its Alt letter: "O&FF" answers to Alt+F.
    const struct {
        const char *name;
        const char *panel;
        QRect geometry;
        const char *caption;
        QColor colour;
        int pixels;
        bool bold;
    } buttons[] = {
        {"sbCallSign", "Panel1", {1, 1, 138, 39}, "Tandrel", kTeal, 32, true},
        {"sbON", "Panel2", {6, 9, 64, 25}, "O&N", kGreen, 11, false},
        {"sbOff", "Panel2", {71, 9, 64, 25}, "O&FF", kRed, 11, false},
        {"sbOperate", "Panel3", {6, 7, 64, 25}, "&OPERATE", kBlack, 11, false},
        {"sbPower", "Panel3", {71, 7, 64, 25}, "&POWER", kBlack, 11, false},
        {"sbTune", "Panel3", {6, 32, 64, 25}, "T&UNE", kBlack, 11, false},
        {"sbDisplay", "Panel3", {71, 32, 64, 25}, "&DISPLAY", kBlack, 11, false},
    };
    for (const auto &b : buttons) {
        auto *button = Child<QPushButton>(b.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->parentWidget()->objectName(), b.panel) << b.name;
        EXPECT_EQ(button->geometry(), b.geometry) << b.name;
        EXPECT_EQ(button->text(), b.caption) << b.name;
        EXPECT_EQ(CaptionColour(*button), b.colour) << b.name;
        EXPECT_GT(PixelsOf(*button, b.colour), 0) << b.name << ": the caption paints in it";
        EXPECT_EQ(button->font().pixelSize(), b.pixels) << b.name;
        EXPECT_EQ(button->font().bold(), b.bold) << b.name;
        EXPECT_FALSE(button->font().italic()) << b.name;
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor) << b.name;
        // A click or the Tab key must not move the keyboard focus to a button.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << b.name;
        EXPECT_TRUE(button->isVisible()) << b.name;
    }
    auto *callSign = Child<QPushButton>("sbCallSign");
    EXPECT_TRUE(callSign->isFlat());
    EXPECT_EQ(callSign->toolTip(), "Maldrin_USB - Rel. 1_A");

    auto *home = Child<QAction>("actHome");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
}

TEST_F(ConsoleWindowTest, EachButtonSendsItsOneMessage)
{
    const struct {
        const char *button;
        const char *message;
    } cases[] = {
        {"sbON", "Msg_On"},     {"sbOperate", "Msg_Operate"}, {"sbPower", "Msg_Power"},
        {"sbTune", "Msg_Tune"}, {"sbDisplay", "Msg_Display"}, {"sbCallSign", "Msg_CallSign"},
    };
    for (const auto &c : cases) {
        sent.clear();
        auto *button = Child<QPushButton>(c.button);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        // Comparing the whole list also catches a message sent twice or an extra one beside it.
        EXPECT_EQ(sent, QStringList{c.message}) << c.button;
    }
}

TEST_F(ConsoleWindowTest, OffAsksFirstAndOnlyYesSends)
{
    const struct {
        QMessageBox::StandardButton answer;
        QStringList expected;
    } cases[] = {
        {QMessageBox::No, {}},
        {QMessageBox::Yes, {"Msg_Off"}},
    };
    for (const auto &c : cases) {
        sent.clear();
        // Made before the click, because the click doesn't return until the box has been answered.
        BoxWatcher boxes(c.answer);
        QTest::mouseClick(Child<QPushButton>("sbOff"), Qt::LeftButton);
        ASSERT_EQ(boxes.captions.size(), 1) << c.answer;
        EXPECT_EQ(boxes.captions[0], "Maldrin_USB");
        EXPECT_EQ(boxes.texts[0], "OK to switch all LINEARS off?");
        EXPECT_EQ(boxes.icons[0], QMessageBox::Question);
        EXPECT_EQ(boxes.buttons[0], QMessageBox::Yes | QMessageBox::No);
        // No is the default, so a stray Enter doesn't switch anything off.
        EXPECT_EQ(boxes.defaults[0], QMessageBox::No);
        EXPECT_EQ(sent, c.expected) << c.answer;
    }
}

TEST_F(ConsoleWindowTest, CallSignCaptionIsRedWhileAnyMouseButtonIsDown)
{
    auto *callSign = Child<QPushButton>("sbCallSign");
    ASSERT_NE(callSign, nullptr);
    const QPoint inside = callSign->rect().center();
    // The button is 138 wide, so this point is at x = 158, past its right edge. Releasing there
    // cancels a left click, but the caption must still turn back to teal.
    const QPoint outside(callSign->width() + 20, inside.y());
    const struct {
        const char *what;
        Qt::MouseButton button;
        QPoint releasedAt;
        QStringList expected;
    } cases[] = {
        {"right button", Qt::RightButton, inside, {}},
        {"middle button", Qt::MiddleButton, inside, {}},
        {"left button released outside", Qt::LeftButton, outside, {}},
        {"left button: a click", Qt::LeftButton, inside, {"Msg_CallSign"}},
    };
    for (const auto &c : cases) {
        sent.clear();
        QTest::mousePress(callSign, c.button, {}, inside);
        EXPECT_EQ(CaptionColour(*callSign), kRed) << c.what;
        EXPECT_GT(PixelsOf(*callSign, kRed), 0) << c.what;
        EXPECT_TRUE(sent.isEmpty()) << c.what << ": a press sends nothing";
        QTest::mouseRelease(callSign, c.button, {}, c.releasedAt);
        EXPECT_EQ(CaptionColour(*callSign), kTeal) << c.what;
        // The palette alone could be right while the button still shows its old picture, so the
        // painted red has to be gone as well.
        EXPECT_EQ(PixelsOf(*callSign, kRed), 0) << c.what;
        EXPECT_EQ(sent, c.expected) << c.what;
    }
}

TEST_F(ConsoleWindowTest, AltLettersPressTheButtons)
{
    const struct {
        Qt::Key key;
        QStringList expected;
    } cases[] = {
        {Qt::Key_N, {"Msg_On"}},   {Qt::Key_O, {"Msg_Operate"}}, {Qt::Key_P, {"Msg_Power"}},
        {Qt::Key_U, {"Msg_Tune"}}, {Qt::Key_D, {"Msg_Display"}}, {Qt::Key_F, {"Msg_Off"}},
        {Qt::Key_T, {}}, // the call sign has no letter
    };
    for (const auto &c : cases) {
        sent.clear();
        // Watches in every case, not just for Alt+F, so that a box raised by another letter is
        // counted below. Answering Yes lets Msg_Off through.
        BoxWatcher boxes(QMessageBox::Yes);
        QTest::keyClick(form.get(), c.key, Qt::AltModifier);
        if (c.expected.isEmpty()) {
            // Qt answers an Alt letter with an animated click that is released about 100 ms later.
            // The message therefore comes after keyClick returns, and silence can be judged only
            // after a longer wait.
            QTest::qWait(300);
        } else {
            EXPECT_TRUE(waitFor([&] { return !sent.isEmpty(); }, 2s)) << c.key;
        }
        EXPECT_EQ(sent, c.expected) << c.key;
        EXPECT_EQ(boxes.captions.size(), c.key == Qt::Key_F ? 1 : 0) << c.key;
    }
}

TEST_F(ConsoleWindowTest, CtrlHMovesTheWindowToTheCorner)
{
    // Moved away from the corner first, so that ending at (0, 0) proves the shortcut did it.
    form->move(300, 200);
    QTest::qWait(20);
    ASSERT_EQ(form->pos(), QPoint(300, 200));
    QTest::keyClick(form.get(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(form->pos(), QPoint(0, 0));
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ConsoleWindowTest, CloseSavesThePositionBeforeItEndsTheTerminals)
{
    // ConsolePosition takes top first while QPoint takes x first, so a window moved to {37, 45} is
    // stored as {45, 37}.
    const struct {
        const char *what;
        QPoint movedTo;
        bool home; // Ctrl+H before the close
        ConsolePosition expected;
    } cases[] = {
        {"where it was moved", {37, 45}, false, {45, 37}},
        {"after Ctrl+H", {37, 45}, true, {0, 0}},
    };
    for (const auto &c : cases) {
        Open(temp.file("Maldrin_USB.conf"));
        std::optional<ConsolePosition> storedWhenSent;
        // Takes the place of the sender set in Open and reads the file at the moment the message
        // goes out. In the second case the file still holds 45 and 37 from the first, so a save
        // made too late would show up as those numbers and not as zeros. It refers to
        // storedWhenSent, which is local to this pass; the Open further down replaces the window
        // before that variable ends.
        form->setSender([&](const QString &name) {
            sent << name;
            storedWhenSent = Stored();
        });
        QSignalSpy closed(form.get(), &ConsoleWindow::closed);
        form->move(c.movedTo);
        if (c.home)
            QTest::keyClick(form.get(), Qt::Key_H, Qt::ControlModifier);

        EXPECT_TRUE(form->close()) << c.what;
        EXPECT_FALSE(form->isVisible()) << c.what;
        EXPECT_EQ(closed.count(), 1) << c.what;
        EXPECT_EQ(sent, QStringList{"Msg_Terminate"}) << c.what;
        ASSERT_TRUE(storedWhenSent) << c.what << ": saved before the terminals were told";
        EXPECT_EQ(storedWhenSent->top, c.expected.top) << c.what;
        EXPECT_EQ(storedWhenSent->left, c.expected.left) << c.what;

        // Nothing is sent once the terminals have been told to end.
        Child<QPushButton>("sbON")->click();
        // The close has already sent Msg_Terminate, so finish must not send it a second time.
        form->finish();
        EXPECT_EQ(sent, QStringList{"Msg_Terminate"}) << c.what;

        // The next start comes back where this one closed.
        Open(temp.file("Maldrin_USB.conf"));
        // Puts the window somewhere else, so that only loadPosition can bring it to the expected
        // place.
        form->move(500, 400);
        form->loadPosition();
        EXPECT_EQ(form->pos(), QPoint(c.expected.left, c.expected.top)) << c.what;
    }
}

TEST_F(ConsoleWindowTest, LoadPlacesTheWindowOrFallsBackToTheCorner)
{
    // The stored values are hexadecimal: top 00000050 is 80 and left 00000014 is 20, hence the
    // point (20, 80). ffff0000 read as a signed 32-bit number is -65536. When one value is missing
    // or off the screen the other is dropped too: the result is (0, 0), not (0, 80).
    const struct {
        const char *what;
        std::optional<std::string> file; // none: no file at all
        QPoint expected;
    } cases[] = {
        {"first run", std::nullopt, {0, 0}},
        {"both stored",
         "[Maldrin_USB]\n\"ApplicationTop\"=dword:00000050\n\"ApplicationLeft\"=dword:00000014\n",
         {20, 80}},
        {"left missing", "[Maldrin_USB]\n\"ApplicationTop\"=dword:00000050\n", {0, 0}},
        // A place on no screen comes onto the primary one, without overflowing on the way.
        {"at the largest place",
         "[Maldrin_USB]\n\"ApplicationTop\"=dword:7fffffff\n\"ApplicationLeft\"=dword:7fffffff\n",
         {0, 0}},
        {"far to the left",
         "[Maldrin_USB]\n\"ApplicationTop\"=dword:00000050\n\"ApplicationLeft\"=dword:ffff0000\n",
         {0, 0}},
        {"another section only",
         "[Other]\n\"ApplicationTop\"=dword:00000050\n\"ApplicationLeft\"=dword:00000014\n",
         {0, 0}},
    };
    for (const auto &c : cases) {
        const std::string path = temp.file("Maldrin_USB.conf");
        // Clears away the file of the case before, so that "first run" and the missing values
        // really are missing. The new file has to be in place before the window is opened on it.
        std::remove(path.c_str());
        if (c.file)
            writeWholeFile(path, *c.file);
        Open(path);
        form->move(300, 200);
        form->loadPosition();
        EXPECT_EQ(form->pos(), c.expected) << c.what;
    }
}

TEST_F(ConsoleWindowTest, FailedSaveIsShownAndTheCloseGoesOn)
{
    // A settings folder that is a plain file: no save can succeed.
    writeWholeFile(temp.file("not_a_folder"), "");
    const struct {
        const char *what;
        std::optional<QMessageBox::StandardButton> answer; // none: nobody is there
    } cases[] = {
        {"answered", QMessageBox::Ok},
        {"nobody answers", std::nullopt},
    };
    for (const auto &c : cases) {
        Open(temp.file("not_a_folder") + "/Maldrin_USB.conf");
        // Short, so that the case without an answer ends quickly, yet ten times the watcher's 10
        // ms interval, so the box is still seen before it closes itself.
        form->setFailureBoxTimeout(100ms);
        QSignalSpy closed(form.get(), &ConsoleWindow::closed);
        BoxWatcher boxes(c.answer);

        EXPECT_TRUE(form->close()) << c.what;
        ASSERT_EQ(boxes.captions.size(), 1) << c.what;
        EXPECT_EQ(boxes.captions[0], "Maldrin_USB") << c.what;
        EXPECT_TRUE(boxes.texts[0].contains(QLatin1String("not_a_folder"))) << c.what;
        EXPECT_EQ(boxes.icons[0], QMessageBox::Critical) << c.what;
        // As plain text, a path containing < or & is shown as it is and not read as markup.
        EXPECT_TRUE(boxes.plainText[0]) << c.what;
        // A failed save must not keep the terminals from being told to end.
        EXPECT_EQ(sent, QStringList{"Msg_Terminate"}) << c.what;
        EXPECT_FALSE(form->isVisible()) << c.what;
        EXPECT_EQ(closed.count(), 1) << c.what;
    }
}

TEST_F(ConsoleWindowTest, WithoutASenderButtonsAndTheCloseStillWork)
{
    // Takes away the sender that Open set. Clicking and closing must then cope with having nobody
    // to call, and the position is still saved.
    form->setSender(nullptr);
    form->move(12, 34);
    QTest::mouseClick(Child<QPushButton>("sbON"), Qt::LeftButton);
    EXPECT_TRUE(form->close());
    ASSERT_TRUE(Stored());
    EXPECT_EQ(Stored()->top, 34);
    EXPECT_EQ(Stored()->left, 12);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ConsoleWindowTest, BringToFrontRestoresAMinimisedWindow)
{
    const struct {
        const char *what;
        bool hidden;
        bool minimised;
    } cases[] = {
        {"minimised", false, true},
        {"hidden", true, false},
        {"already in front", false, false},
    };
    for (const auto &c : cases) {
        // Adds the minimised flag to the current state and leaves the other flags as they are.
        if (c.minimised)
            form->setWindowState(form->windowState() | Qt::WindowMinimized);
        if (c.hidden)
            form->hide();
        QTest::qWait(20);
        form->bringToFront();
        EXPECT_FALSE(form->windowState() & Qt::WindowMinimized) << c.what;
        EXPECT_TRUE(form->isVisible()) << c.what;
        // Activation is up to the window system and may come a little later, so this waits for it
        // and doesn't just look once.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get())) << c.what;
        EXPECT_TRUE(sent.isEmpty()) << c.what;
    }
}
