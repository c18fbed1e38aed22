// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The diagnostics hook: nothing is formatted while a category is off, and each line reaches
// the sink under its own category. And what a link error leaves in the trace.
#include "core/link/diagnostics.h"
#include "core/protocol/link_error.h"

#include "support/diagnostics_capture.h"

#include <gtest/gtest.h>

namespace {

TEST(Diagnostics, FormatsOnlyForACategoryThatIsOnAndKeepsCategoriesApart)
{
    DiagnosticsCapture capture;
    DiagnosticsCapture::setAll(false);
    Diagnostics::setEnabled(DiagnosticCategory::Connect, true);

    int formatted = 0;
    const auto line = [&formatted](const char *text) {
        return [&formatted, text] {
            ++formatted;
            return std::string(text);
        };
    };
    // A poll-path line while its category is off costs no formatting.
    Diagnostics::log(DiagnosticCategory::Poll, line("poll line"));
    EXPECT_EQ(formatted, 0);
    Diagnostics::log(DiagnosticCategory::Connect, line("connect line"));
    EXPECT_EQ(formatted, 1);
    EXPECT_EQ(capture.text(DiagnosticCategory::Connect), "connect line\n");
    EXPECT_EQ(capture.text(DiagnosticCategory::Poll), "");

    // Without a sink nothing goes anywhere, and nothing fails.
    Diagnostics::setSink(nullptr);
    Diagnostics::log(DiagnosticCategory::Connect, line("lost"));
    EXPECT_EQ(capture.text(DiagnosticCategory::Connect), "connect line\n");
}

TEST(Diagnostics, ALinkErrorIsTracedWithItsStatusAndPlaceNumbers)
{
    DiagnosticsCapture capture;
    EXPECT_NO_THROW(raiseLinkError(FT_OK, SiteReadSync));
    EXPECT_THROW(raiseLinkError(FT_IO_ERROR, SiteReadSync), LinkError);
    EXPECT_EQ(capture.text(DiagnosticCategory::Link),
              "link error: status 4 at #[1312] (FATAL ERROR ON USB LINK...)\n");
}

} // namespace
