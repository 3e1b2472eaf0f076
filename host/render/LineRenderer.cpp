/*
 * Registers the line's fields and keeps its points, with access by index that tolerates indices
 * out of range.
 */
#include "platform/Rendering.h"

namespace hp {

HP_REGISTER(LineRenderer, "LineRenderer") {
    t.Base<Renderer>()
        .Property("positions", &LineRenderer::SetPositions)
        .Field("useWorldSpace", &LineRenderer::useWorldSpace)
        .Field("startWidth", &LineRenderer::startWidth)
        .Field("endWidth", &LineRenderer::endWidth)
        .Field("startColor", &LineRenderer::startColor)
        .Field("endColor", &LineRenderer::endColor);
}

// A negative count empties the line; shrinking drops points from the end.
void LineRenderer::SetPositionCount(int n) { _points.resize(static_cast<size_t>(n < 0 ? 0 : n)); }

// A write past the end is ignored and does not grow the line, so SetPositionCount comes first.
void LineRenderer::SetPosition(int index, Vec3 p) {
    if (index >= 0 && static_cast<size_t>(index) < _points.size()) _points[static_cast<size_t>(index)] = p;
}

Vec3 LineRenderer::GetPosition(int index) const {
    if (index >= 0 && static_cast<size_t>(index) < _points.size()) return _points[static_cast<size_t>(index)];
    return {};
}

}  // namespace hp
