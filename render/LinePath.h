#pragma once
// What the transfer loop hands each valid packet to, one way: the line decoder stores the
// packet's line, then the renderer draws what the stored line completes. Mode 6's renderer
// only holds the store back, at a field start, while a job still reads the slot it goes to.
#include "decode/LineDecoder.h"
#include "decode/LinePacket.h"
#include "decode/PacketPlace.h"
#include "render/Renderer.h"

namespace quorvix {

struct LinePath {
    LineDecoder& decoder;
    Renderer& renderer;

    void operator()(LinePacket packet, const PacketPlace& place) const {
        renderer.beforeStore(place);
        decodeLinePacket(decoder, packet, place);
        renderer.lineStored(place);
    }
};

}  // namespace quorvix
