// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The main of the tests without widgets: GoogleTest's own, behind the check of the world.
#include "support/test_world.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (!testWorldIsPrivate(argv[0]))
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
