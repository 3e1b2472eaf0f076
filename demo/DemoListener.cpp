/*
 * Logs a text handed to its registered op, which the ticker calls by name.
 */
#include "demo/DemoListener.h"

#include "platform/Device.h"
#include "platform/Registry.h"

namespace hp {

void DemoListener::Greet(const std::string& text) { Debug::Log("demo: message received: " + text); }

HP_REGISTER(DemoListener, "DemoListener") { t.Op("Greet", &DemoListener::Greet); }

}  // namespace hp
