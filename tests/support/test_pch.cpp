// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// Compiles nothing of its own: the target exists to build the test programs' precompiled
// headers once, for all of them (see tests/support/CMakeLists.txt).
int main()
{
    return 0;
}
