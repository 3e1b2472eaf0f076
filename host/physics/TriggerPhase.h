#pragma once

#include <cstdint>

namespace hp {

// Where a collider stands against a trigger volume at a physics step: it came in, is still in,
// or went out (or left the world while in).
enum class TriggerPhase : uint8_t { Enter, Stay, Exit };

}  // namespace hp
