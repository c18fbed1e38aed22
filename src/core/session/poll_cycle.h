// The poll cycle: one query and one screen response, run on the poll worker, and what
// it brought as a value for the UI thread.
#pragma once

#include "core/lcd/screen_painter.h"
#include "core/link/link.h"
#include "core/protocol/frames.h"

#include <array>
#include <cstdint>
#include <string>

// The receive area and what one exchange left behind. Owned by the worker that polls;
// the screen it holds survives a bad frame or an empty payload.
struct PollState {
    std::array<std::uint8_t, frame::kReceiveAreaSize> receiveArea{}; // DisplayFrame = first 360
    std::uint8_t statusFlags = 0;
    bool frameReady = false;
    bool lostSync = false;
    bool linkFailure = false;
};

// What one poll cycle brought, handed to the UI thread as a value.
struct PollOutcome {
    enum class Kind { Screen, LostSync, BadFrame, LinkFailure };
    Kind kind = Kind::BadFrame;
    // Screen: the DisplayFrame and status byte as received.
    std::array<std::uint8_t, frame::kDisplayFrameSize> displayFrame{};
    std::uint8_t statusFlags = 0;
    // LinkFailure: the message the operator sees.
    std::string message;

    ReceivedScreen screen() const { return {displayFrame, statusFlags}; }
};

// One cycle: the exchange on `state` (whose outcome flags are cleared first), turned
// into a value. Whatever the exchange throws is a link failure with its message.
PollOutcome runPollCycle(Link &link, PollState &state);

// Runs the exchange. A failing tested driver call sets linkFailure and stores
// its message in errorText; lost sync sets lostSync; a bad frame sets nothing
// and leaves the receive area and statusFlags untouched; a good frame fills
// them and sets frameReady. No flag is ever cleared here.
void exchangeScreen(Link &link, PollState &state, std::string &errorText);

// Sends one CommandFrame with a single write; the status is returned, not raised.
FT_STATUS sendCommandFrame(Link &link, std::uint8_t keyCode);

// Asks for `count` bytes again and again until all have arrived or a read
// brings nothing (its time-out passed). Returns how many arrived. With a
// non-zero site, a failing status is raised with it; with site 0 statuses are
// not examined.
std::uint32_t readInPieces(Link &link, std::uint8_t *buffer, std::uint32_t count, int site);

// The screen of the last exchange, as a value for the painter.
ReceivedScreen receivedScreen(const PollState &state);

// Does nothing at all unless state.frameReady is set; otherwise paints the received
// screen (paintScreen) and clears frameReady. Runs inside the poll worker's hand-over,
// while the worker waits. Returns whether the image changed.
bool paintReadyFrame(PollState &state, LcdBitmap &bitmap, const RenderHooks &hooks);
