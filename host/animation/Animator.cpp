/*
 * Runs a layered state machine that scripts steer through named parameters. A controller is read
 * and checked by its FieldCodec, then SetController resolves its names to indexes and Rebind puts
 * values and layers at their start. Each frame Advance moves every layer's clock and takes at most
 * one transition per layer, judged by TryTransition and Holds. The layers share one list of
 * parameter values, held as floats in the order of the controller's parameters, so a trigger used
 * up by one layer is gone for the layers after it.
 */
#include "platform/Animator.h"

#include <algorithm>
#include <cmath>

#include "host/animation/AnimationSystem.h"
#include "host/trace/Trace.h"
#include "platform/Device.h"

namespace hp {

namespace {

// Each level puts its own key in front of the path from below, so a fault at "/0/Name" inside
// "Parameters" is reported as "/Parameters/0/Name". When the inner read names no expectation, the
// codec's general one is used.
template <class T>
bool ReadMember(const FieldValue& val, T& out, const std::string& key, FieldError& err) {
    FieldError inner;
    if (FieldCodec<T>::Read(val, out, inner)) return true;
    err.subPath = "/" + key + inner.subPath;
    err.expected = inner.expected.empty() ? FieldCodec<T>::Expected() : inner.expected;
    return false;
}

bool Fail(FieldError& err, std::string subPath, std::string expected) {
    err.subPath = std::move(subPath);
    err.expected = std::move(expected);
    return false;
}

// Returns the first match, which Check relies on to find duplicates.
int StateIndex(const AnimatorLayer& l, std::string_view name) {
    for (size_t i = 0; i < l.States.size(); ++i)
        if (l.States[i].Name == name) return static_cast<int>(i);
    return -1;
}

int ParameterIndex(const AnimatorController& c, std::string_view name) {
    for (size_t i = 0; i < c.Parameters.size(); ++i)
        if (c.Parameters[i].Name == name) return static_cast<int>(i);
    return -1;
}

// An Int default loses its fraction towards zero (2.7 becomes 2, -2.7 becomes -2), and a trigger
// starts unset whatever its default says.
float InitialValue(const AnimatorParameter& p) {
    switch (p.Type) {
        case AnimatorParameterType::Int:
            return std::trunc(p.Default);
        case AnimatorParameterType::Trigger:
            return 0;
        default:
            return p.Default;
    }
}

// Null means the mode suits the type; otherwise the result is the "expected" text for the error.
// Triggers take If alone, floats take Greater and Less, and an Int takes any mode but If.
const char* ModeFault(AnimatorParameterType type, AnimatorConditionMode mode) {
    using M = AnimatorConditionMode;
    using T = AnimatorParameterType;
    if (type == T::Trigger) return mode == M::If ? nullptr : "\"If\" (the parameter is a trigger)";
    if (mode == M::If)
        return "\"Greater\", \"Less\", \"Equals\" or \"NotEqual\" (the parameter is not a trigger)";
    if (type == T::Float && (mode == M::Equals || mode == M::NotEqual))
        return "\"Greater\" or \"Less\" (the parameter is a float)";
    return nullptr;
}

}  // namespace

bool FieldCodec<AnimatorController>::Read(const FieldValue& v, AnimatorController& out, FieldError& err) {
    if (v.kind != FieldValue::Kind::Object) return false;
    // Filled on the side, so `out` is unchanged when a member or the check fails.
    AnimatorController c;
    for (auto& [key, val] : v.members) {
        bool ok;
        if (key == "Parameters")
            ok = ReadMember(val, c.Parameters, key, err);
        else if (key == "Layers")
            ok = ReadMember(val, c.Layers, key, err);
        else
            return Fail(err, "/" + key, "no such field (\"Parameters\" or \"Layers\")");
        if (!ok) return false;
    }
    // Has to wait until all members are read: layers refer to parameters by name, and "Layers" may
    // come before "Parameters" in the object.
    if (!Check(c, err)) return false;
    out = std::move(c);
    return true;
}

// Stops at the first fault and leaves its place in `err`, for example
// "/Layers/0/Transitions/2/To".
bool FieldCodec<AnimatorController>::Check(const AnimatorController& c, FieldError& err) {
    for (size_t i = 0; i < c.Parameters.size(); ++i) {
        const std::string at = "/Parameters/" + std::to_string(i) + "/Name";
        if (c.Parameters[i].Name.empty()) return Fail(err, at, "a name");
        // The lookup finds the first parameter of that name, so a repeated name resolves to an
        // earlier index than its own.
        if (ParameterIndex(c, c.Parameters[i].Name) != static_cast<int>(i))
            return Fail(err, at, "a name no other parameter has");
    }
    for (size_t li = 0; li < c.Layers.size(); ++li) {
        const AnimatorLayer& l = c.Layers[li];
        const std::string layerAt = "/Layers/" + std::to_string(li);
        for (size_t si = 0; si < l.States.size(); ++si) {
            const std::string at = layerAt + "/States/" + std::to_string(si);
            const std::string& name = l.States[si].Name;
            // "Any State" is reserved because a transition's From uses it to match whatever state
            // is current.
            if (name.empty() || name == AnimatorTransition::kAnyState)
                return Fail(err, at + "/Name", "a name other than \"Any State\"");
            if (StateIndex(l, name) != static_cast<int>(si))
                return Fail(err, at + "/Name", "a name no other state of the layer has");
            // Written as a negation so that NaN is refused too.
            if (!(l.States[si].Length >= 0))
                return Fail(err, at + "/Length", "a length of 0 or more seconds");
        }
        // An empty DefaultState is valid; SetController then starts the layer in state 0.
        if (!l.DefaultState.empty() && StateIndex(l, l.DefaultState) < 0)
            return Fail(err, layerAt + "/DefaultState", "the name of a state of the layer");
        for (size_t ti = 0; ti < l.Transitions.size(); ++ti) {
            const AnimatorTransition& t = l.Transitions[ti];
            const std::string at = layerAt + "/Transitions/" + std::to_string(ti);
            if (t.From != AnimatorTransition::kAnyState && StateIndex(l, t.From) < 0)
                return Fail(err, at + "/From", "\"Any State\" or the name of a state of the layer");
            if (StateIndex(l, t.To) < 0) return Fail(err, at + "/To", "the name of a state of the layer");
            for (size_t ci = 0; ci < t.Conditions.size(); ++ci) {
                const AnimatorCondition& cond = t.Conditions[ci];
                const std::string condAt = at + "/Conditions/" + std::to_string(ci);
                int p = ParameterIndex(c, cond.Parameter);
                if (p < 0) return Fail(err, condAt + "/Parameter", "the name of a parameter of the animator");
                if (const char* fault = ModeFault(c.Parameters[static_cast<size_t>(p)].Type, cond.Mode))
                    return Fail(err, condAt + "/Mode", fault);
            }
        }
    }
    return true;
}

void Animator::SetController(const AnimatorController& c) {
    FieldError err;
    // Scene files are checked at load; a faulty controller made in code keeps what resolves.
    if (!FieldCodec<AnimatorController>::Check(c, err))
        Debug::LogError("Animator on " + (Object() ? Object()->Name() : std::string("?")) + ": controller" +
                        err.subPath + ": expected " + err.expected);
    _controller = c;
    // Rebuilds the run-time layers from nothing, so no transitions or times survive from the
    // previous controller.
    _layers.assign(c.Layers.size(), Layer{});
    for (size_t li = 0; li < c.Layers.size(); ++li) {
        const AnimatorLayer& def = c.Layers[li];
        Layer& l = _layers[li];
        // A default name that does not resolve gives -1, which max raises to state 0.
        if (!def.States.empty())
            l.defaultState = def.DefaultState.empty() ? 0 : std::max(0, StateIndex(def, def.DefaultState));
        for (const AnimatorTransition& t : def.Transitions) {
            Transition rt;
            // -1 stands for Any State here, but StateIndex also returns it for an unknown name.
            // The test below compares the name again, so that a misspelt From does not turn into a
            // transition from everywhere.
            rt.from = t.From == AnimatorTransition::kAnyState ? -1 : StateIndex(def, t.From);
            rt.to = StateIndex(def, t.To);
            if (rt.to < 0 || (rt.from < 0 && t.From != AnimatorTransition::kAnyState)) continue;
            // Without conditions a transition would fire at once, every frame: it waits for its exit time.
            rt.hasExitTime = t.HasExitTime || t.Conditions.empty();
            rt.exitTime = t.ExitTime;
            bool resolved = true;
            for (const AnimatorCondition& cond : t.Conditions) {
                int p = ParameterIndex(c, cond.Parameter);
                // The whole transition is dropped, not just this condition: ignoring the condition
                // would let it fire too easily, and keeping it would make Holds index the values
                // with -1.
                if (p < 0) resolved = false;
                rt.conditions.push_back({p, cond.Mode, cond.Threshold});
            }
            if (resolved) l.transitions.push_back(std::move(rt));
        }
    }
    // Comes last because it reads both the new controller and the default states set above.
    Rebind();
}

// Returns every parameter to its default and every layer to the start of its default state, losing
// whatever scripts had set.
void Animator::Rebind() {
    _values.resize(_controller.Parameters.size());
    for (size_t i = 0; i < _values.size(); ++i) _values[i] = InitialValue(_controller.Parameters[i]);
    for (Layer& l : _layers) {
        l.current = l.defaultState;
        l.time = 0;
    }
}

// Name and type must both match, so asking for an Int parameter as a Float counts as missing.
// Callers treat -1 as "do nothing" in setters and as zero or false in getters.
int Animator::FindParameter(std::string_view name, AnimatorParameterType type) const {
    int i = ParameterIndex(_controller, name);
    if (i >= 0 && _controller.Parameters[static_cast<size_t>(i)].Type == type) return i;
    // Once per name: per-frame setters would fill the log.
    if (std::find(_warned.begin(), _warned.end(), name) == _warned.end()) {
        _warned.emplace_back(name);
        std::string typeName(EnumNames<AnimatorParameterType>::names()[static_cast<size_t>(type)]);
        Debug::LogWarning("Animator on " + (Object() ? Object()->Name() : std::string("?")) + ": no " +
                          typeName + " parameter \"" + std::string(name) + "\"");
    }
    return -1;
}

void Animator::SetFloat(std::string_view name, float value) {
    if (int i = FindParameter(name, AnimatorParameterType::Float); i >= 0)
        _values[static_cast<size_t>(i)] = value;
}

void Animator::SetInteger(std::string_view name, int value) {
    if (int i = FindParameter(name, AnimatorParameterType::Int); i >= 0) {
        // Integers and triggers pick states (a dance, a sneeze): worth a trace line each, unlike
        // floats, which scripts set every frame.
        if (trace::Enabled())
            trace::Line("animator")
                .Add("op", "int")
                .Add("object", Object() ? Object()->Path() : std::string())
                .Add("name", name)
                .Add("value", value);
        // Values are stored as floats, which hold whole numbers exactly up to 16777216.
        _values[static_cast<size_t>(i)] = static_cast<float>(value);
    }
}

// The trigger stays set until a transition uses it, ResetTrigger clears it or Rebind runs. Setting
// it twice before then counts once.
void Animator::SetTrigger(const std::string& name) {
    if (int i = FindParameter(name, AnimatorParameterType::Trigger); i >= 0) {
        if (trace::Enabled())
            trace::Line("animator")
                .Add("op", "trigger")
                .Add("object", Object() ? Object()->Path() : std::string())
                .Add("name", name);
        _values[static_cast<size_t>(i)] = 1;
    }
}

void Animator::ResetTrigger(const std::string& name) {
    if (int i = FindParameter(name, AnimatorParameterType::Trigger); i >= 0)
        _values[static_cast<size_t>(i)] = 0;
}

float Animator::GetFloat(std::string_view name) const {
    int i = FindParameter(name, AnimatorParameterType::Float);
    return i >= 0 ? _values[static_cast<size_t>(i)] : 0.0f;
}

int Animator::GetInteger(std::string_view name) const {
    int i = FindParameter(name, AnimatorParameterType::Int);
    return i >= 0 ? static_cast<int>(_values[static_cast<size_t>(i)]) : 0;
}

bool Animator::IsTriggerSet(std::string_view name) const {
    int i = FindParameter(name, AnimatorParameterType::Trigger);
    return i >= 0 && _values[static_cast<size_t>(i)] != 0;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    // A layer out of range, or one without a current state, gives a default-constructed info.
    if (layer < 0 || layer >= LayerCount()) return info;
    const Layer& l = _layers[static_cast<size_t>(layer)];
    if (l.current < 0) return info;
    const AnimatorState& s =
        _controller.Layers[static_cast<size_t>(layer)].States[static_cast<size_t>(l.current)];
    info.name = s.Name;
    info.tag = s.Tag;
    info.length = s.Length;
    // Not wrapped or capped: 3 seconds into a 2-second state gives 1.5. A state of length 0
    // reports 1, as finished, which avoids dividing by zero.
    info.normalizedTime = s.Length > 0 ? l.time / s.Length : 1.0f;
    return info;
}

// All conditions must hold, so an empty list passes and leaves the decision to the exit time.
// Nothing is changed here; triggers are cleared in TryTransition.
bool Animator::Holds(const Transition& t) const {
    for (const Condition& c : t.conditions) {
        float v = _values[static_cast<size_t>(c.param)];
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If:
                ok = v != 0;
                break;
            case AnimatorConditionMode::Greater:
                ok = v > c.threshold;
                break;
            case AnimatorConditionMode::Less:
                ok = v < c.threshold;
                break;
            case AnimatorConditionMode::Equals:
                // Check allows equality for Int parameters, whose values are whole, so the
                // threshold is cut to a whole number as well: 2.9 matches a value of 2.
                ok = v == std::trunc(c.threshold);
                break;
            case AnimatorConditionMode::NotEqual:
                ok = v != std::trunc(c.threshold);
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// Tests first and changes state afterwards, so a transition that is refused leaves its triggers
// set for another transition or a later frame.
bool Animator::TryTransition(Layer& l, const AnimatorLayer& def, const Transition& t) {
    const float length = def.States[static_cast<size_t>(l.current)].Length;
    // The exit time is a fraction of the state's length: 0.75 of a 2-second state is 1.5 seconds.
    // Leaving at 1.6 starts the next state at 0.1.
    const float exitAt = t.exitTime * length;
    // The slack lets a transition pass slightly before its exit time, which is why the carried
    // time below is clamped at zero.
    if (t.hasExitTime && l.time < exitAt - kAnimationTimeSlack) return false;
    if (!Holds(t)) return false;
    for (const Condition& c : t.conditions)
        if (_controller.Parameters[static_cast<size_t>(c.param)].Type == AnimatorParameterType::Trigger)
            _values[static_cast<size_t>(c.param)] = 0;
    // What was played past the exit time counts towards the next state.
    l.time = t.hasExitTime && length > 0 ? std::max(0.0f, l.time - exitAt) : 0.0f;
    l.current = t.to;
    return true;
}

// A layer makes at most one transition per call. Time carried into the new state is not tested
// against that state's own transitions until the next frame.
void Animator::Advance(float dt) {
    for (size_t li = 0; li < _layers.size(); ++li) {
        Layer& l = _layers[li];
        if (l.current < 0) continue;
        const AnimatorLayer& def = _controller.Layers[li];
        l.time += dt;
        bool moved = false;
        // Any State transitions go before those of the current state, and within each group the
        // controller's order decides. Skipping those that lead to the current state keeps a
        // condition that stays true from restarting it each frame.
        for (const Transition& t : l.transitions)
            if (t.from < 0 && t.to != l.current && TryTransition(l, def, t)) {
                moved = true;
                break;
            }
        if (moved) continue;
        // Here a transition from a state to itself is allowed, and restarts it.
        for (const Transition& t : l.transitions)
            if (t.from == l.current && TryTransition(l, def, t)) break;
    }
}

// The reset asked for by OnDisable happens here, so parameters can still be read while disabled,
// but values set in that time are lost when the reset runs.
void Animator::OnEnable() {
    if (_resetOnEnable) Rebind();
    _resetOnEnable = false;
    AnimationSystem::Add(this);
}

void Animator::OnDisable() {
    AnimationSystem::Remove(this);
    if (!keepAnimatorStateOnDisable) _resetOnEnable = true;
}

// Controller is a property, not a plain field, because assigning it must go through SetController
// to build the run-time layers.
HP_REGISTER(Animator, "Animator") {
    t.Property("Controller", &Animator::SetController)
        .Field("keepAnimatorStateOnDisable", &Animator::keepAnimatorStateOnDisable);
    t.Op("Rebind", &Animator::Rebind)
        .Op("SetTrigger", &Animator::SetTrigger)
        .Op("ResetTrigger", &Animator::ResetTrigger);
}

}  // namespace hp
