// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Outer sizes of top-level windows. The terminal's sizes (presets, minimum, progress
// window) count the window frame; Qt sizes a widget without it.
#pragma once

#include "core/settings/window_fit.h"

#include <QSize>

#include <vector>

class QWidget;

// What the frame adds to the widget's own size; empty until the platform knows it.
QSize frameExtra(const QWidget *window);
// The window's size with its frame.
QSize outerSizeOf(const QWidget *window);
// Gives the window this size with its frame, as far as its minimum size allows.
void resizeOuter(QWidget *window, const QSize &outer);

// The area each screen offers to windows, the primary screen first; empty without screens.
std::vector<ScreenArea> availableScreenAreas();
