#pragma once
// The animation controller: parameters (float, integer, trigger) and, per layer, a state machine
// of named states with tags and lengths, moved by transitions on parameters, triggers and the
// end of a state. Nothing is drawn; scripts read which state is playing. The host advances every
// live animator once a frame by the scaled frame time, right after the scripts' per-frame hooks,
// so a trigger set in a per-frame hook is taken in the same frame and a routine resumed later in
// that frame already sees the new state.
//
//   animator->SetTrigger("Dance");
//   co_await WaitUntil{[&] { return animator->GetCurrentAnimatorStateInfo(0).IsTag("Dance"); }};
//
// A transition fires when every condition holds and, with an exit time, once the state has played
// that fraction of its length; a transition without conditions always waits for its exit time.
// Transitions from "Any State" are tried first (never into the state already playing), then those
// of the current state, in their order; at most one fires per layer and frame, at once (no
// blending). A trigger stays set until a transition that tests it fires, which clears it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"
#include "platform/SceneObject.h"
#include "platform/SceneScript.h"

namespace hp {

enum class AnimatorParameterType { Float, Int, Trigger };
template <>
struct EnumNames<AnimatorParameterType> {
    static std::vector<std::string_view> names() { return {"Float", "Int", "Trigger"}; }
};

// "If": the trigger is set. The others compare a float or integer parameter with the threshold.
enum class AnimatorConditionMode { If, Greater, Less, Equals, NotEqual };
template <>
struct EnumNames<AnimatorConditionMode> {
    static std::vector<std::string_view> names() { return {"If", "Greater", "Less", "Equals", "NotEqual"}; }
};

struct AnimatorParameter {
    std::string Name;
    AnimatorParameterType Type = AnimatorParameterType::Float;
    float Default = 0;  // integers take the whole part; triggers start clear
};

struct AnimatorCondition {
    std::string Parameter;
    AnimatorConditionMode Mode = AnimatorConditionMode::If;
    float Threshold = 0;
};

struct AnimatorState {
    std::string Name;
    std::string Tag;
    float Length = 1;  // seconds of one play; 0 ends at once
};

struct AnimatorTransition {
    static constexpr std::string_view kAnyState = "Any State";
    std::string From;  // a state of the layer, or "Any State"
    std::string To;
    std::vector<AnimatorCondition> Conditions;
    bool HasExitTime = false;
    float ExitTime = 1;  // fraction of the state's length
};

struct AnimatorLayer {
    std::string Name;
    std::string DefaultState;  // empty: the first state
    std::vector<AnimatorState> States;
    std::vector<AnimatorTransition> Transitions;
};

// What a scene file gives an animator; checked whole at load (names of states and parameters,
// condition modes that fit their parameter).
struct AnimatorController {
    std::vector<AnimatorParameter> Parameters;
    std::vector<AnimatorLayer> Layers;
};

template <>
struct StructFields<AnimatorParameter> {
    static void Describe(StructBuilder<AnimatorParameter>& b) {
        b.Field("Name", &AnimatorParameter::Name)
            .Field("Type", &AnimatorParameter::Type)
            .Field("Default", &AnimatorParameter::Default);
    }
};
template <>
struct StructFields<AnimatorCondition> {
    static void Describe(StructBuilder<AnimatorCondition>& b) {
        b.Field("Parameter", &AnimatorCondition::Parameter)
            .Field("Mode", &AnimatorCondition::Mode)
            .Field("Threshold", &AnimatorCondition::Threshold);
    }
};
template <>
struct StructFields<AnimatorState> {
    static void Describe(StructBuilder<AnimatorState>& b) {
        b.Field("Name", &AnimatorState::Name)
            .Field("Tag", &AnimatorState::Tag)
            .Field("Length", &AnimatorState::Length);
    }
};
template <>
struct StructFields<AnimatorTransition> {
    static void Describe(StructBuilder<AnimatorTransition>& b) {
        b.Field("From", &AnimatorTransition::From)
            .Field("To", &AnimatorTransition::To)
            .Field("Conditions", &AnimatorTransition::Conditions)
            .Field("HasExitTime", &AnimatorTransition::HasExitTime)
            .Field("ExitTime", &AnimatorTransition::ExitTime);
    }
};
template <>
struct StructFields<AnimatorLayer> {
    static void Describe(StructBuilder<AnimatorLayer>& b) {
        b.Field("Name", &AnimatorLayer::Name)
            .Field("DefaultState", &AnimatorLayer::DefaultState)
            .Field("States", &AnimatorLayer::States)
            .Field("Transitions", &AnimatorLayer::Transitions);
    }
};

template <>
struct FieldCodec<AnimatorController> {
    static const char* Expected() {
        return "an object with \"Parameters\" and \"Layers\" (states, transitions)";
    }
    static bool Read(const FieldValue& v, AnimatorController& out, FieldError& err);
    // The first fault of a controller (err filled) or true.
    static bool Check(const AnimatorController& c, FieldError& err);
};

// The playing state of a layer. The texts stay valid while the animator keeps its controller.
struct AnimatorStateInfo {
    std::string_view name;
    std::string_view tag;
    float length = 0;
    float normalizedTime = 0;  // plays so far (1 = one full length)

    bool IsName(std::string_view n) const { return !name.empty() && name == n; }
    bool IsTag(std::string_view t) const { return !tag.empty() && tag == t; }
};

class Animator : public Component {
public:
    // Back to the default state of every layer when re-enabled, unless this is set.
    bool keepAnimatorStateOnDisable = false;

    void SetController(const AnimatorController& c);
    const AnimatorController& Controller() const { return _controller; }

    // Parameters by name. A name the controller lacks, or of another type, is ignored with one
    // warning in the log.
    void SetFloat(std::string_view name, float value);
    void SetInteger(std::string_view name, int value);
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    bool IsTriggerSet(std::string_view name) const;

    // Every layer to its default state from the start, parameters to their defaults.
    void Rebind();

    int LayerCount() const { return static_cast<int>(_layers.size()); }
    // The playing state of `layer`; empty for a layer without states or out of range.
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;

    // Moves the state machines on by `dt` seconds (the animation service, each frame).
    void Advance(float dt);

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Condition {
        int param;
        AnimatorConditionMode mode;
        float threshold;
    };
    struct Transition {
        int from;  // -1: any state
        int to;
        bool hasExitTime;
        float exitTime;
        std::vector<Condition> conditions;
    };
    struct Layer {
        int defaultState = -1;
        int current = -1;
        float time = 0;
        std::vector<Transition> transitions;
    };
    int FindParameter(std::string_view name, AnimatorParameterType type) const;
    bool Holds(const Transition& t) const;
    bool TryTransition(Layer& layer, const AnimatorLayer& def, const Transition& t);

    AnimatorController _controller;
    std::vector<Layer> _layers;
    std::vector<float> _values;  // by parameter; triggers 0 or 1
    mutable std::vector<std::string> _warned;
    bool _resetOnEnable = false;
};

}  // namespace hp
