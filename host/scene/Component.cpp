/*
 * Connects components and scripts to the current runtime, which does the work for routines and
 * delayed calls. Each request passes the script itself along, so the runtime knows whose it is.
 * Apart from SetEnabled, the calls into the runtime need one to be current.
 */
#include "host/scene/Runtime.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

std::string_view Component::TypeName() const {
    return _type ? std::string_view(_type->name) : std::string_view();
}

void Component::SetEnabled(bool e) {
    // Setting the same value again returns here, so the runtime hears of real changes only.
    if (_enabled == e) return;
    _enabled = e;
    if (_object && _object->_registered)
        if (auto* rt = Runtime::Current()) rt->OnEnabledChanged(this);
}

namespace {
Runtime& Rt() { return *Runtime::Current(); }
}  // namespace

RoutineId SceneScript::StartRoutine(Routine r) { return Rt().StartRoutine(*this, std::move(r)); }

RoutineId SceneScript::StartRoutine(std::string_view name, const Arg& arg) {
    const TypeInfo* t = Type();
    const OpInfo* op = t ? t->FindOp(name) : nullptr;
    // An unknown name, or an operation that is not a routine, yields a default RoutineId and
    // starts nothing.
    if (!op || !op->routine) return {};
    return Rt().StartRoutine(*this, op->routine(*this, arg), op->name);
}

void SceneScript::StopRoutine(std::string_view name) { Rt().StopRoutines(*this, name); }
void SceneScript::StopRoutine(RoutineId id) { Rt().StopRoutine(*this, id); }
void SceneScript::StopAllRoutines() { Rt().StopAllRoutines(*this); }
// The negative interval is what sets this single call apart from InvokeRepeating.
void SceneScript::Invoke(std::string_view name, float delay) { Rt().Invoke(*this, name, delay, -1.0f); }
void SceneScript::InvokeRepeating(std::string_view name, float delay, float interval) {
    Rt().Invoke(*this, name, delay, interval);
}
void SceneScript::CancelInvoke() { Rt().CancelInvoke(*this, {}); }
void SceneScript::CancelInvoke(std::string_view name) { Rt().CancelInvoke(*this, name); }
bool SceneScript::IsInvoking(std::string_view name) const { return Rt().IsInvoking(*this, name); }
bool SceneScript::Started() const { return _started; }

}  // namespace hp
