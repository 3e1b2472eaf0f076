/*
 * Finds the object tagged "Player" once at the start, then turns towards its position every frame.
 */
#include "Events/TargetCross.h"

#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hp {

void TargetCross::Start() { player = Scene::FindWithTag("Player"); }

void TargetCross::Update() { Transform().LookAt(player->Position()); }

HP_REGISTER(TargetCross, "TargetCross") { t.NeedsTagged("Player"); }

}  // namespace hp
