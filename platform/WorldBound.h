#pragma once
// How far scene content may lie from the origin. Past it, 32-bit floats keep less than a
// millimetre of the precision physics relies on, and a navigation mesh of the whole span would
// need more tiles than Recast can address. Loaders refuse positions and sizes beyond it.

namespace hp {

// Metres from the origin along each axis (and the largest size of anything placed).
inline constexpr float kWorldBound = 10000.0f;

}  // namespace hp
