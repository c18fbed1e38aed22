// Feeds arbitrary amplifier answers to the poll exchange: nothing may be
// written outside the receive area, and a good frame must really be good.
#include "core/session/poll_cycle.h"
#include "support/scripted_link.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ScriptedLink link;
    // The first byte picks how the answer is cut into reads.
    if (size > 0) {
        link.SetMaxPerRead(1 + data[0] % 64);
        ++data;
        --size;
    }
    link.QueueAnswer(ScriptedLink::Bytes(data, data + size));
    PollState state;
    std::string error;
    exchangeScreen(link, state, error);
    if (state.frameReady) {
        // A frame accepted as good has a valid header and checksum.
        if (size < 11 || data[0] != 0xAA || data[1] != 0xAA || data[2] != 0xAA)
            std::abort();
        const std::uint16_t length = frame::readLe16(data + 3);
        if (!frame::lengthStorable(length)
            || !frame::lengthCheckMatches(length, frame::readLe16(data + 5)))
            std::abort();
    }
    if (state.linkFailure)
        std::abort(); // the scripted link never fails here
    return 0;
}
