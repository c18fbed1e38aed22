#include "poll_exchange.h"
#include "link_errors.h"

void tmrQueryTimer(Link &, PollState &, std::string &) {}
FT_STATUS SendCommandFrame(Link &, std::uint8_t) { return FT_OK; }
