// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// How assistive technology sees the keypads: each key button a push button named after
// its key, with the keyboard key in its description and a press action; each lamp a
// check box named "OP lamp" and so on, checked while lit.
#pragma once

#include "core/keys/front_panel.h"

#include <QString>

class SpeedButton;

// Installs the interfaces for speed buttons and lamps; later calls do nothing.
void installKeypadAccessibility();

// The spoken name of a key: its caption, with the side of the pair it belongs to
// ("BAND minus", "BAND plus") where two buttons share a caption.
QString spokenKeyName(keys::FrontPanelKey key);
