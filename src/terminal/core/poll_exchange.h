// The poll exchange: one query and one screen response, run on the poll worker.
#pragma once

#include "frame.h"
#include "link.h"

#include <array>
#include <cstdint>
#include <string>

// What one exchange leaves behind for the two hand-over handlers. The worker
// writes it during the exchange; the UI thread reads and clears it only inside
// the worker's hand-overs, while the worker waits.
struct PollState {
    std::array<std::uint8_t, frame::kReceiveAreaSize> receiveArea{}; // DisplayFrame = first 360
    std::uint8_t statusFlags = 0;
    bool frameReady = false;
    bool lostSync = false;
    bool linkFailure = false;
};

// Runs the exchange. A failing tested driver call sets linkFailure and stores
// its message in errorText; lost sync sets lostSync; a bad frame sets nothing
// and leaves the receive area and statusFlags untouched; a good frame fills
// them and sets frameReady. No flag is ever cleared here.
void tmrQueryTimer(Link &link, PollState &state, std::string &errorText);

// Sends one CommandFrame with a single write; the status is returned, not raised.
FT_STATUS SendCommandFrame(Link &link, std::uint8_t keyCode);

// Asks for `count` bytes again and again until all have arrived or a read
// brings nothing (its time-out passed). Returns how many arrived. With a
// non-zero site, a failing status is raised with it; with site 0 statuses are
// not examined.
std::uint32_t ReadInPieces(Link &link, std::uint8_t *buffer, std::uint32_t count, int site);
