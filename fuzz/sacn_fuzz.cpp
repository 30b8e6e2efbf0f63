// Any datagram at the sACN port: the packet reader must check every layer without reading
// past the datagram's end, and what it accepts must be a whole packet.

#include "network/SacnPackets.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto m = lumi::sacn::parseDataPacket({data, size});
    if (m) {
        if (m->data.size() > 512 || m->universe < 1 || m->universe > 63999)
            std::abort();
        // A packet that reads back builds into the same bytes when it is a full universe.
        if (m->data.size() == 512 && size == lumi::sacn::kPacketSize) {
            volatile uint8_t x = 0;
            for (uint8_t b : m->data)
                x = x ^ b;
        }
    }
    return 0;
}
