/*
 * Reads event bindings from scene data and runs them. Read turns an array of call objects into
 * EventCalls, checking them against the type registry and the target's components; Invoke later
 * carries them out in order and then runs the listeners added from code. A call either names a
 * target object or gives only a component type, in which case the component is looked up in the
 * running scene at the time of the call.
 */
#include "platform/EventBinding.h"

#include "host/scene/Runtime.h"
#include "platform/Audio.h"
#include "platform/Device.h"

namespace hp {
namespace {

bool IsObjectType(std::string_view t) { return t == "SceneObject" || t == "GameObject"; }

// Walks from the component's own type up through its bases, so the name of a base type matches
// too. A component without type info matches nothing.
bool IsA(const Component& c, std::string_view type) {
    for (const TypeInfo* t = c.Type(); t; t = t->Base())
        if (t->name == type) return true;
    return false;
}

// SetEnabled counts as an operation of any component, registered or not, because Invoke falls back
// to calling it directly.
bool HasOp(const Component& c, std::string_view op) {
    return op == "SetEnabled" || (c.Type() && c.Type()->FindOp(op));
}

// Returns false so that a caller can fill in the error and leave in one statement.
bool Fail(FieldError& err, std::string sub, std::string expected) {
    err.subPath = std::move(sub);
    err.expected = std::move(expected);
    return false;
}

}  // namespace

// Builds a local list and moves it to out at the end, so a failed read leaves the old calls in
// place, while null clears them. Error paths are relative to the field: a bad op in the second
// call gives /1/op.
bool FieldCodec<EventBinding>::Read(const FieldValue& v, EventBinding& out, FieldError& err) {
    using K = FieldValue::Kind;
    if (v.kind == K::Null) {
        out.calls.clear();
        return true;
    }
    if (v.kind != K::Array) return false;
    std::vector<EventCall> calls;
    for (size_t i = 0; i < v.items.size(); ++i) {
        const FieldValue& item = v.items[i];
        const std::string at = "/" + std::to_string(i);
        if (item.kind != K::Object)
            return Fail(err, at, "a call {\"target\": {\"ref\": \"/path\"}, \"component\", \"op\", \"arg\"}");
        // An unknown key is an error, so a misspelt "arg" is reported rather than dropped.
        for (auto& [k, m] : item.members)
            if (k != "target" && k != "component" && k != "op" && k != "arg")
                return Fail(err, std::string(at).append("/").append(k), "one of target, component, op, arg");
        EventCall call;
        const FieldValue* target = item.Member("target");
        const FieldValue* typeName = item.Member("component");
        // A call may leave out its target if it names a component type to search for. The object
        // type names do not qualify, since they would not say which object is meant.
        const bool anywhere = !target && typeName && typeName->kind == K::String &&
                              !IsObjectType(typeName->text) && !typeName->text.empty();
        if (!anywhere && (!target || target->kind != K::Ref || !target->target))
            return Fail(err, at + (target ? "/target" : ""),
                        "a \"target\": {\"ref\": \"/path\"} naming an object (or no target and a "
                        "\"component\" type)");
        if (!anywhere) call.target = target->target;
        if (const FieldValue* c = item.Member("component")) {
            if (c->kind != K::String) return Fail(err, at + "/component", "the name of a component type");
            call.component = c->text;
        }
        const FieldValue* op = item.Member("op");
        if (!op || op->kind != K::String || op->text.empty())
            return Fail(err, at + (op ? "/op" : ""), "an \"op\": the name of an operation");
        call.op = op->text;
        if (const FieldValue* a = item.Member("arg")) {
            switch (a->kind) {
                case K::String:
                    call.arg = a->text;
                    break;
                case K::Bool:
                    call.arg = a->boolean;
                    break;
                case K::Number:
                    // The integral flag picks the type the operation receives, an int or a float.
                    if (a->integral)
                        call.arg = static_cast<int>(a->number);
                    else
                        call.arg = static_cast<float>(a->number);
                    break;
                case K::Ref:
                    if (!a->target) return Fail(err, at + "/arg", "a reference to an object of the scene");
                    call.arg = Ref<SceneObject>(a->target);
                    break;
                case K::Object: {
                    const FieldValue* clip = a->Member("clip");
                    // The object form holds "clip" and nothing else; a second key beside it fails.
                    if (!clip || a->members.size() != 1)
                        return Fail(err, at + "/arg",
                                    "a text, a number, true/false, {\"ref\": ..} or {\"clip\": ..}");
                    AudioClip c;
                    FieldError inner;
                    // The clip codec reports a path relative to the clip, so it is appended to
                    // this call's path. If it names no expectation, the codec's general one is
                    // used.
                    if (!FieldCodec<AudioClip>::Read(*clip, c, inner))
                        return Fail(
                            err, at + "/arg/clip" + inner.subPath,
                            inner.expected.empty() ? FieldCodec<AudioClip>::Expected() : inner.expected);
                    call.arg = c;
                    break;
                }
                default:
                    return Fail(err, at + "/arg",
                                "a text, a number, true/false, {\"ref\": ..} or {\"clip\": ..}");
            }
        }

        // Check now what the call will find when it runs, so a wiring mistake shows at load.
        if (anywhere) {
            // Without a target there is no object to inspect, so only the type and its operation
            // are checked. Whether the scene has such a component is found out in Invoke.
            const TypeInfo* type = Registry::Get().Find(call.component);
            if (!type) return Fail(err, at + "/component", "the name of a registered component type");
            if (call.op != "SetEnabled" && !type->FindOp(call.op))
                return Fail(err, at + "/op", "an operation of " + call.component);
            calls.push_back(std::move(call));
            continue;
        }
        SceneObject* t = target->target;
        if (IsObjectType(call.component)) {
            if (call.op != "SetActive")
                return Fail(err, at + "/op", "\"SetActive\" (the one operation of SceneObject)");
            if (!call.arg.has_value() || !call.arg.Get<bool>())
                return Fail(err, at + "/arg", "true or false for SetActive");
        } else if (!call.component.empty()) {
            const TypeInfo* type = Registry::Get().Find(call.component);
            if (!type) return Fail(err, at + "/component", "the name of a registered component type");
            if (call.op != "SetEnabled" && !type->FindOp(call.op))
                return Fail(err, at + "/op", "an operation of " + call.component);
            // The operation was checked against the named type; the target must also carry a
            // component of that type or of one derived from it.
            bool found = false;
            for (auto& c : t->Components()) found = found || IsA(*c, call.component);
            if (!found) return Fail(err, at + "/target", "an object that has a " + call.component);
        } else {
            // With no component named, it is enough that one component of the target has the
            // operation.
            bool found = false;
            for (auto& c : t->Components()) found = found || HasOp(*c, call.op);
            if (!found) return Fail(err, at + "/op", "an operation of a component of the target object");
        }
        calls.push_back(std::move(call));
    }
    out.calls = std::move(calls);
    return true;
}

// The flag records whether an owner was given, because an owner that has since been destroyed also
// reads as null.
void EventBinding::AddListener(Component* owner, std::function<void()> fn) {
    _listeners.push_back({Ref<Component>(owner), owner != nullptr, std::move(fn)});
}

void EventBinding::RemoveListeners(const Component* owner) {
    // Listeners whose owner is gone go too, so a binding that outlives scenes does not fill up.
    std::erase_if(_listeners,
                  [owner](const Listener& l) { return l.owned && (!l.owner || l.owner.Get() == owner); });
}

// Without a current Runtime the calls are skipped, but the listeners still run.
void EventBinding::Invoke() const {
    Runtime* rt = Runtime::Current();
    // Handlers may change this binding (or destroy its holder): run from copies.
    const std::vector<EventCall> calls = this->calls;
    const std::vector<Listener> listeners = _listeners;
    for (const EventCall& call : calls) {
        if (!rt) continue;
        // Only a call that was never given a target searches the scene; one whose target has since
        // gone is skipped further down.
        if (!call.target.WasSet()) {
            Component* found = nullptr;
            rt->ForEachObject([&](SceneObject& o) {
                // The walk is not cut short, so the first match is kept and later visits return at
                // once. Objects inactive in the hierarchy are passed over.
                if (found || !o.ActiveInHierarchy()) return;
                for (auto& c : o.Components())
                    if (!found && !c->IsDestroyed() && IsA(*c, call.component)) found = c.get();
            });
            if (!found) continue;
            Arg arg = call.arg;
            // Operations get the object itself, so a stored reference is resolved at the moment of
            // the call.
            if (auto* r = arg.Get<Ref<SceneObject>>()) arg = r->Get();
            // CallOp goes first, so a SetEnabled operation registered by the type wins over the
            // direct call.
            if (!rt->CallOp(*found, call.op, arg) && call.op == "SetEnabled")
                found->SetEnabled(ArgAs<bool>(arg));
            continue;
        }
        SceneObject* t = call.target.Get();
        if (!t || t->IsDestroyed()) continue;
        Arg arg = call.arg;
        if (auto* r = arg.Get<Ref<SceneObject>>()) arg = r->Get();
        if (IsObjectType(call.component)) {
            t->SetActive(ArgAs<bool>(arg));
            continue;
        }
        // An operation may add or remove components, so the loop goes over handles and skips those
        // that have gone.
        std::vector<Ref<Component>> comps;
        for (auto& c : t->Components()) comps.emplace_back(c.get());
        bool done = false;
        for (auto& ref : comps) {
            Component* c = ref.Get();
            if (!c || c->IsDestroyed()) continue;
            if (!call.component.empty() && !IsA(*c, call.component)) continue;
            // The first component that accepts the operation ends the search, so a second one of
            // the same type is not called.
            if (rt->CallOp(*c, call.op, arg)) {
                done = true;
                break;
            }
            if (call.op == "SetEnabled") {
                c->SetEnabled(ArgAs<bool>(arg));
                done = true;
                break;
            }
        }
        if (!done)
            Debug::LogWarning("event call " + call.op + " found no " +
                              (call.component.empty() ? std::string("component") : call.component) + " on " +
                              t->Path());
    }
    for (const Listener& l : listeners) {
        // An earlier call or listener may have destroyed this owner, so it is tested just before
        // its turn.
        if (l.owned && !l.owner) continue;
        if (l.fn) l.fn();
    }
}

}  // namespace hp
