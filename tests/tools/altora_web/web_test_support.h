// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// What the browser panel's tests share: altora-web started as the real program in the
// test's world, and a terminal inside the test process (its main window on a simulated
// amplifier, its bus interface on the test's bus) whose dialogs answer through hooks, so
// that a test can save its still image or run a firmware update while the panel watches.
#pragma once

#include "control/control_bus.h"
#include "core/firmware/firmware_update.h"
#include "core/firmware/package_writer.h"
#include "sim/sim_link.h"
#include "support/end_to_end_world.h"
#include "support/firmware_image.h"
#include "support/sim_tap.h"
#include "support/web_process.h"
#include "support/window_parts.h"
#include "terminal/app/terminal_startup.h"
#include "terminal/main_window/main_window.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <thread>

// A terminal in this process, offered on the bus as the program offers it.
struct InProcessTerminal {
    InProcessTerminal()
    {
        auto tapped = instantSimTap();
        tap = tapped.get();
        ConnectionTiming timing;
        timing.attemptPause = std::chrono::milliseconds(20);
        timing.pollPause = std::chrono::milliseconds(10);
        form.setLink(std::move(tapped), timing);
        DialogHooks hooks;
        hooks.packageFileName = [this] { return package; };
        hooks.stillImageFileName = [this] { return stillImage; };
        hooks.errorBox = [this](const QString &text) { boxes << text; };
        form.setDialogHooks(hooks);
        offerTerminalOnBus(form, bus, QStringLiteral("LINEAR_1"));
        started = bus.start();
        form.show();
    }
    ~InProcessTerminal() { tap->setHook({}); }

    QAction *action(const char *name) const { return findAction(form, name); }
    bool connect()
    {
        action("actOpen")->trigger();
        return waitUntil([&] { return form.displayBytes().size() == 361; });
    }
    int heard(int code) const
    {
        const auto codes = tap->codes();
        return int(std::count(codes.begin(), codes.end(), code));
    }
    // The still image the terminal saves, as RGBA rows top first (the canvas's order).
    QByteArray stillImageRgba()
    {
        stillImage = folder.filePath(QStringLiteral("still.bmp"));
        QFile::remove(stillImage);
        action("actSave")->trigger();
        QFile file(stillImage);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bmp = file.readAll();
        const int width = 244, height = 68, stride = 732, header = 54;
        if (bmp.size() != header + stride * height)
            return {};
        QByteArray rgba(width * height * 4, '\0');
        for (int y = 0; y < height; ++y) {
            const char *row = bmp.constData() + header + (height - 1 - y) * stride;
            for (int x = 0; x < width; ++x) {
                char *pixel = rgba.data() + 4 * (y * width + x);
                pixel[0] = row[3 * x + 2];
                pixel[1] = row[3 * x + 1];
                pixel[2] = row[3 * x];
                pixel[3] = char(0xFF);
            }
        }
        return rgba;
    }
    // A firmware update whose blocks go slowly, so that it is still running when asked.
    bool startSlowUpdate()
    {
        const std::string path = folder.filePath(QStringLiteral("p.pk1")).toStdString();
        writePackageFile(path, buildPackage(firmwareImage("V7.7", 8)));
        package = QString::fromStdString(path);
        tap->setHook([](TapLink::Call call, int, const std::vector<std::uint8_t> &bytes) {
            if (call == TapLink::Call::Write && bytes.size() == 4096)
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
        });
        FirmwareUpdateTiming quick;
        quick.updateTimeoutMs = 40;
        form.setFirmwareUpdateTiming(quick);
        if (!waitUntil([&] { return action("actLoadUpdate")->isEnabled(); }))
            return false;
        action("actLoadUpdate")->trigger();
        return form.connection()->state().phase == LinkPhase::Updating;
    }

    QTemporaryDir folder;
    QString package;
    QString stillImage;
    QStringList boxes;
    SimTap *tap = nullptr;
    MainWindow form{QStringLiteral("LINEAR_1")};
    ControlBus bus{QStringLiteral("Quorvel_2_USB")};
    bool started = false;
};
