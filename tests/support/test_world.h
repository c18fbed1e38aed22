// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The world a test runs in: a test that puts programs on a session bus or needs an X server
// runs only inside tests/support/run-test, which gives it a private bus and display. Run
// anywhere else, it would reach the bus or display it inherited, perhaps a desktop's whose
// terminal drives a real amplifier.
#pragma once

// What the test asked quorvel_add_test for, in one word each ("bus", "xvfb"); generated
// for each test program.
extern const char quorvelTestNeeds[];

// Whether the test may run here. When it may not, says why on standard error.
bool testWorldIsPrivate(const char *program);
