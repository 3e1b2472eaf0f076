#pragma once
// Marks the homeless man of the menu street; he has no behaviour of his own.

#include "platform/SceneScript.h"

namespace hp {

class Homeless : public SceneScript {};

}  // namespace hp
