/*
 * Ties the names of the build settings to their members, so the component can be handled by field
 * name; NavigationSystem builds from the first active, enabled one it finds in the scene.
 */
#include "platform/Navigation.h"

namespace hp {

HP_REGISTER(NavMeshSettings, "NavMeshSettings") {
    t.Field("agentRadius", &NavMeshSettings::agentRadius)
        .Field("agentHeight", &NavMeshSettings::agentHeight)
        .Field("agentClimb", &NavMeshSettings::agentClimb)
        .Field("agentSlope", &NavMeshSettings::agentSlope)
        .Field("cellSize", &NavMeshSettings::cellSize)
        .Field("cellHeight", &NavMeshSettings::cellHeight)
        .Field("tileSize", &NavMeshSettings::tileSize)
        .Field("minRegionArea", &NavMeshSettings::minRegionArea)
        .Field("layers", &NavMeshSettings::layers);
}

}  // namespace hp
