#pragma once
// Which colliders a query sees: the layers (bit n for layer n) and whether triggers count. The
// query tree keeps a one-byte tag per collider (its layer and trigger flag) beside its boxes, so
// the filter is applied before any shape test without reading the collider itself.

#include <cstdint>

#include "host/physics/ColliderProxy.h"

namespace hp {

struct QueryFilter {
    uint32_t mask = ~0u;
    bool triggers = true;

    // A collider's tag: its layer in the low five bits, kNoLayer for a layer outside 0..31 (which
    // no mask holds), kTrigger for a trigger.
    static constexpr uint8_t kNoLayer = 1u << 5;
    static constexpr uint8_t kTrigger = 1u << 6;
    static uint8_t TagOf(const ColliderProxy& p) {
        const int layer = p.object ? p.object->Layer() : 0;
        const uint8_t l = layer >= 0 && layer < 32 ? static_cast<uint8_t>(layer) : kNoLayer;
        return static_cast<uint8_t>(l | (p.trigger ? kTrigger : 0));
    }

    bool Accepts(uint8_t tag) const {
        if ((tag & kTrigger) && !triggers) return false;
        return !(tag & kNoLayer) && ((mask >> (tag & 31u)) & 1u);
    }
    bool Accepts(const ColliderProxy& p) const { return Accepts(TagOf(p)); }
};

}  // namespace hp
