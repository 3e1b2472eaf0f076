#pragma once
// The type registry: each component and script type registers, next to its class, its
// scene-file name, its fields (with the defaults its constructor gives them) and its named
// operations. The scene loader, the trace, messages, button bindings, delayed calls and
// routines started by name all go through it.
//
//   HP_REGISTER(SavePont, "SavePont") {
//       t.Field("id", &SavePont::id).Field("saveByCar", &SavePont::saveByCar);
//       t.Op("SavePosition", &SavePont::SavePosition);
//   }

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/SceneObject.h"
#include "platform/WorldBound.h"

namespace hp {

class Component;

struct FieldMember;

// A value read from a scene file, before it is given to a field. References arrive resolved.
struct FieldValue {
    enum class Kind { Null, Bool, Number, String, Array, Object, Ref };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    bool integral = false;
    std::string text;
    std::vector<FieldValue> items;     // Array
    std::vector<FieldMember> members;  // Object
    SceneObject* target = nullptr;     // Ref: the object the path names
    std::string componentType;         // Ref: optional registered type name

    const FieldValue* Member(std::string_view key) const;
};

// One key of an object value; a struct rather than a pair, since a pair cannot hold the
// still incomplete FieldValue.
struct FieldMember {
    std::string key;
    FieldValue value;
};

inline const FieldValue* FieldValue::Member(std::string_view key) const {
    for (auto& [k, v] : members)
        if (k == key) return &v;
    return nullptr;
}

// A failed conversion: what was expected, and where below the field (for lists and structs).
struct FieldError {
    std::string expected;
    std::string subPath;
};

// How a C++ type reads itself from a FieldValue. Specialised below; enums use EnumNames.
template <class T, class = void>
struct FieldCodec;

template <class E>
struct EnumNames;  // specialise with `static std::vector<std::string_view> names()` to read enums by name

struct FieldCodecs {
    static bool Number(const FieldValue& v, double& out) {
        if (v.kind != FieldValue::Kind::Number) return false;
        out = v.number;
        return true;
    }
    // Whether a number fits a float without turning into an infinity.
    static bool FitsFloat(double d) {
        return std::isfinite(d) && std::abs(d) <= static_cast<double>(std::numeric_limits<float>::max());
    }
    // `bound` > 0 limits each value to [-bound, bound] (positions, sizes and angles in the world).
    static bool Floats(const FieldValue& v, float* out, size_t n, double bound = 0) {
        if (v.kind == FieldValue::Kind::Array && v.items.size() == n) {
            for (size_t i = 0; i < n; ++i) {
                if (v.items[i].kind != FieldValue::Kind::Number) return false;
                const double d = v.items[i].number;
                if (!FitsFloat(d) || (bound > 0 && std::abs(d) > bound)) return false;
                out[i] = static_cast<float>(d);
            }
            return true;
        }
        return false;
    }
    // Whether a whole number lies in the range of T (bounds as powers of two, exact in a double).
    template <class T>
    static bool Fits(double n) {
        const double hi = std::ldexp(1.0, std::numeric_limits<T>::digits);
        const double lo = std::is_signed_v<T> ? -hi : 0.0;
        return n >= lo && n < hi;
    }
    // Looks up the component of a registered type on the referenced object (first match).
    static Component* ResolveComponent(const FieldValue& v, const std::type_info& want,
                                       bool (*isA)(Component*));
};

template <>
struct FieldCodec<bool> {
    static const char* Expected() { return "true or false"; }
    static bool Read(const FieldValue& v, bool& out, FieldError&) {
        if (v.kind != FieldValue::Kind::Bool) return false;
        out = v.boolean;
        return true;
    }
};
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static const char* Expected() { return "a whole number"; }
    static bool Read(const FieldValue& v, T& out, FieldError& err) {
        if (v.kind != FieldValue::Kind::Number || !v.integral) return false;
        // A number the field cannot hold is refused rather than wrapped into another value.
        if (!FieldCodecs::Fits<T>(v.number)) {
            err.expected = "a whole number from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
                           std::to_string(std::numeric_limits<T>::max());
            return false;
        }
        out = static_cast<T>(v.number);
        return true;
    }
};
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static const char* Expected() { return "a number"; }
    static bool Read(const FieldValue& v, T& out, FieldError& err) {
        double d;
        if (!FieldCodecs::Number(v, d)) return false;
        if (!std::isfinite(d) || std::abs(d) > static_cast<double>(std::numeric_limits<T>::max())) {
            err.expected = "a number within the range of a float";
            return false;
        }
        out = static_cast<T>(d);
        return true;
    }
};
template <>
struct FieldCodec<std::string> {
    static const char* Expected() { return "a text"; }
    static bool Read(const FieldValue& v, std::string& out, FieldError&) {
        if (v.kind != FieldValue::Kind::String) return false;
        out = v.text;
        return true;
    }
};
template <>
struct FieldCodec<Vec2> {
    static const char* Expected() { return "a list of 2 numbers"; }
    static bool Read(const FieldValue& v, Vec2& out, FieldError&) {
        return FieldCodecs::Floats(v, &out.x, 2);
    }
};
template <>
struct FieldCodec<Vec3> {
    static const char* Expected() { return "a list of 3 numbers, each from -10000 to 10000"; }
    static bool Read(const FieldValue& v, Vec3& out, FieldError&) {
        return FieldCodecs::Floats(v, &out.x, 3, kWorldBound);
    }
};
template <>
struct FieldCodec<Quat> {
    static const char* Expected() { return "a list of 3 Euler angles in degrees, each from -10000 to 10000"; }
    static bool Read(const FieldValue& v, Quat& out, FieldError&) {
        Vec3 e;
        if (!FieldCodecs::Floats(v, &e.x, 3, kWorldBound)) return false;
        out = Quat::Euler(e);
        return true;
    }
};
template <>
struct FieldCodec<Color> {
    static const char* Expected() { return "a list of 3 or 4 numbers (r, g, b[, a])"; }
    static bool Read(const FieldValue& v, Color& out, FieldError&) {
        float c[4] = {1, 1, 1, 1};
        if (v.kind != FieldValue::Kind::Array) return false;
        if (!FieldCodecs::Floats(v, c, 4) && !FieldCodecs::Floats(v, c, 3)) return false;
        out = Color{c[0], c[1], c[2], c[3]};
        return true;
    }
};
template <>
struct FieldCodec<Rect> {
    static const char* Expected() { return "a list of 4 numbers (x, y, width, height)"; }
    static bool Read(const FieldValue& v, Rect& out, FieldError&) {
        return FieldCodecs::Floats(v, &out.x, 4);
    }
};
template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static std::string ExpectedText() {
        std::string s = "one of";
        if constexpr (requires { EnumNames<E>::names(); }) {
            for (auto n : EnumNames<E>::names()) s += std::string(" \"") + std::string(n) + "\"";
        } else {
            s = "a whole number";
        }
        return s;
    }
    static const char* Expected() {
        static const std::string s = ExpectedText();
        return s.c_str();
    }
    static bool Read(const FieldValue& v, E& out, FieldError&) {
        if (v.kind == FieldValue::Kind::Number && v.integral && FieldCodecs::Fits<int>(v.number)) {
            out = static_cast<E>(static_cast<int>(v.number));
            return true;
        }
        if constexpr (requires { EnumNames<E>::names(); }) {
            if (v.kind == FieldValue::Kind::String) {
                int i = 0;
                for (auto n : EnumNames<E>::names()) {
                    if (n == v.text) {
                        out = static_cast<E>(i);
                        return true;
                    }
                    ++i;
                }
            }
        }
        return false;
    }
};
template <>
struct FieldCodec<Ref<SceneObject>> {
    static const char* Expected() { return "a reference {\"ref\": \"/path\"} or null"; }
    static bool Read(const FieldValue& v, Ref<SceneObject>& out, FieldError&) {
        if (v.kind == FieldValue::Kind::Null) {
            out = nullptr;
            return true;
        }
        if (v.kind != FieldValue::Kind::Ref) return false;
        out = v.target;
        return true;
    }
};
template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<!std::is_same_v<T, SceneObject>>> {
    static const char* Expected() {
        return "a reference {\"ref\": \"/path\"} to an object with that component, or null";
    }
    static bool Read(const FieldValue& v, Ref<T>& out, FieldError& err) {
        if (v.kind == FieldValue::Kind::Null) {
            out = nullptr;
            return true;
        }
        if (v.kind != FieldValue::Kind::Ref) return false;
        Component* c = FieldCodecs::ResolveComponent(
            v, typeid(T), +[](Component* x) { return dynamic_cast<T*>(x) != nullptr; });
        if (!c) {
            err.expected = "a reference to an object that has the component this field needs";
            return false;
        }
        out = dynamic_cast<T*>(c);
        return true;
    }
};
template <class E>
struct FieldCodec<std::vector<E>> {
    static std::string ExpectedText() {
        return std::string("a list, each item ") + FieldCodec<E>::Expected();
    }
    static const char* Expected() {
        static const std::string s = ExpectedText();
        return s.c_str();
    }
    static bool Read(const FieldValue& v, std::vector<E>& out, FieldError& err) {
        if (v.kind != FieldValue::Kind::Array) return false;
        std::vector<E> result(v.items.size());
        for (size_t i = 0; i < v.items.size(); ++i) {
            FieldError inner;
            if (!FieldCodec<E>::Read(v.items[i], result[i], inner)) {
                err.subPath = "/" + std::to_string(i) + inner.subPath;
                err.expected = inner.expected.empty() ? FieldCodec<E>::Expected() : inner.expected;
                return false;
            }
        }
        out = std::move(result);
        return true;
    }
};

// Plain structs as JSON objects: specialise StructFields<S> with
//   static void Describe(StructBuilder<S>& b) { b.Field("x", &S::x); }
template <class S>
struct StructFields;

template <class S>
class StructBuilder {
public:
    struct Entry {
        std::string name;
        std::function<bool(S&, const FieldValue&, FieldError&)> read;
        const char* expected;
    };
    template <class M>
    StructBuilder& Field(std::string name, M S::*member) {
        entries.push_back({std::move(name),
                           [member](S& s, const FieldValue& v, FieldError& e) {
                               return FieldCodec<M>::Read(v, s.*member, e);
                           },
                           FieldCodec<M>::Expected()});
        return *this;
    }
    std::vector<Entry> entries;
};

template <class S>
struct FieldCodec<S, std::void_t<decltype(&StructFields<S>::Describe)>> {
    static const std::vector<typename StructBuilder<S>::Entry>& Entries() {
        static const auto e = [] {
            StructBuilder<S> b;
            StructFields<S>::Describe(b);
            return b.entries;
        }();
        return e;
    }
    static const char* Expected() { return "an object with the fields of this record"; }
    static bool Read(const FieldValue& v, S& out, FieldError& err) {
        if (v.kind != FieldValue::Kind::Object) return false;
        for (auto& [key, val] : v.members) {
            const typename StructBuilder<S>::Entry* found = nullptr;
            for (auto& en : Entries())
                if (en.name == key) found = &en;
            if (!found) {
                err.subPath = "/" + key;
                err.expected = "no such field";
                return false;
            }
            FieldError inner;
            if (!found->read(out, val, inner)) {
                err.subPath = "/" + key + inner.subPath;
                err.expected = inner.expected.empty() ? found->expected : inner.expected;
                return false;
            }
        }
        return true;
    }
};

struct FieldInfo {
    std::string name;
    std::string expected;
    // Reads the value into the field of the given component; false with err filled on a mismatch.
    std::function<bool(Component&, const FieldValue&, FieldError&)> read;
    // Whether the field holds something (a reference to a live target, a non-empty list); none for
    // fields that always hold a value.
    std::function<bool(const Component&)> isSet;
};

// What a type cannot work without; a scene that lacks it is refused at load.
struct TypeNeeds {
    struct Sibling {
        std::type_index type;
        bool (*isA)(const Component*);
    };
    std::vector<Sibling> siblings;      // components on the same object
    std::vector<std::string> required;  // reference or list fields that must be set
    std::vector<std::string> tags;      // an object with this tag somewhere in the scene
    std::vector<Sibling> inScene;       // a component of this kind on any object of the scene
    bool Empty() const { return siblings.empty() && required.empty() && tags.empty() && inScene.empty(); }
};

// Whether a field of type M counts as set; only references and lists can be left empty.
template <class M>
struct FieldIsSet {
    static constexpr bool kCanBeEmpty = false;
    static bool Check(const M&) { return true; }
};
template <class T>
struct FieldIsSet<Ref<T>> {
    static constexpr bool kCanBeEmpty = true;
    static bool Check(const Ref<T>& r) { return r.Get() != nullptr; }
};
template <class E>
struct FieldIsSet<std::vector<E>> {
    static constexpr bool kCanBeEmpty = true;
    static bool Check(const std::vector<E>& v) { return !v.empty(); }
};

struct OpInfo {
    std::string name;
    // Plain operations.
    std::function<void(Component&, const Arg&)> call;
    // Operations that return a routine (started by name).
    std::function<Routine(Component&, const Arg&)> routine;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    uint8_t hooks = 0;  // the frame hooks a script of this type overrides
    std::type_index baseType = typeid(void);
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    TypeNeeds needs;
    bool aiTime = false;  // its hooks count as AI in the frame's timing (F3)

    // Looked up here first, then in the base types.
    const FieldInfo* FindField(std::string_view n) const;
    const OpInfo* FindOp(std::string_view n) const;
    const TypeInfo* Base() const;
};

// Converts a call's argument to the parameter type an operation takes; a value, so a
// parameter taken by reference never binds to a temporary that is gone.
template <class P>
std::decay_t<P> ArgAs(const Arg& a) {
    using D = std::decay_t<P>;
    if (auto* p = a.Get<D>()) return *p;
    if constexpr (std::is_arithmetic_v<D>) {
        if (auto* i = a.Get<int>()) return static_cast<D>(*i);
        if (auto* f = a.Get<float>()) return static_cast<D>(*f);
        if (auto* d = a.Get<double>()) return static_cast<D>(*d);
        if (auto* b = a.Get<bool>()) return static_cast<D>(*b);
    }
    if constexpr (std::is_same_v<D, std::string>) {
        if (auto* s = a.Get<const char*>()) return std::string(*s);
        if (auto* s = a.Get<std::string_view>()) return std::string(*s);
    }
    return D{};
}

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : _info(info) {}

    // The type's hooks are the game's AI: the frame's timing counts them apart from the scripts.
    TypeBuilder& CountsAsAi() {
        _info.aiTime = true;
        return *this;
    }

    template <class M>
    TypeBuilder& Field(std::string name, M T::*member) {
        FieldInfo f{std::move(name), FieldCodec<M>::Expected(),
                    [member](Component& c, const FieldValue& v, FieldError& e) {
                        return FieldCodec<M>::Read(v, static_cast<T&>(c).*member, e);
                    },
                    nullptr};
        if constexpr (FieldIsSet<M>::kCanBeEmpty)
            f.isSet = [member](const Component& c) {
                return FieldIsSet<M>::Check(static_cast<const T&>(c).*member);
            };
        _info.fields.push_back(std::move(f));
        return *this;
    }

    // Wiring, checked when a scene is loaded (one line in the registration):
    //   t.Needs<Image>().Requires("timerPanel", "gameOverText").NeedsTagged("Player");
    // Needs<C>: a component of kind C on the same object. Requires: reference or list fields
    // (declared with Field, here or in a base type) that must be set. NeedsTagged: an object with
    // that tag in the scene. NeedsInScene<C>: a component of kind C on some object of the scene
    // (a manager the script reaches through its instance or by kind).
    template <class C>
    TypeBuilder& Needs() {
        _info.needs.siblings.push_back(
            {typeid(C), +[](const Component* c) { return dynamic_cast<const C*>(c) != nullptr; }});
        return *this;
    }
    template <class... Names>
    TypeBuilder& Requires(Names... names) {
        (_info.needs.required.emplace_back(names), ...);
        return *this;
    }
    TypeBuilder& NeedsTagged(std::string tag) {
        _info.needs.tags.push_back(std::move(tag));
        return *this;
    }
    template <class C>
    TypeBuilder& NeedsInScene() {
        _info.needs.inScene.push_back(
            {typeid(C), +[](const Component* c) { return dynamic_cast<const C*>(c) != nullptr; }});
        return *this;
    }
    // A field whose value is handed to a setter (for state that must react when set).
    template <class M>
    TypeBuilder& Property(std::string name, void (T::*setter)(M)) {
        using V = std::decay_t<M>;
        _info.fields.push_back({std::move(name), FieldCodec<V>::Expected(),
                                [setter](Component& c, const FieldValue& v, FieldError& e) {
                                    V tmp{};
                                    if (!FieldCodec<V>::Read(v, tmp, e)) return false;
                                    (static_cast<T&>(c).*setter)(tmp);
                                    return true;
                                },
                                nullptr});
        return *this;
    }

    template <class R, class... P>
    TypeBuilder& Op(std::string name, R (T::*fn)(P...)) {
        static_assert(sizeof...(P) <= 1, "named operations take zero or one argument");
        OpInfo op;
        op.name = std::move(name);
        if constexpr (std::is_same_v<R, Routine>) {
            op.routine = [fn](Component& c, const Arg& a) -> Routine {
                if constexpr (sizeof...(P) == 0) {
                    (void)a;
                    return (static_cast<T&>(c).*fn)();
                } else {
                    return (static_cast<T&>(c).*fn)(ArgAs<P...>(a));
                }
            };
        } else {
            op.call = [fn](Component& c, const Arg& a) {
                if constexpr (sizeof...(P) == 0) {
                    (void)a;
                    (static_cast<T&>(c).*fn)();
                } else {
                    (static_cast<T&>(c).*fn)(ArgAs<P...>(a));
                }
            };
        }
        _info.ops.push_back(std::move(op));
        return *this;
    }

    // Fields and operations of a registered base type are inherited.
    template <class B>
    TypeBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>);
        _info.baseType = typeid(B);
        return *this;
    }

private:
    TypeInfo& _info;
};

class Registry {
public:
    static Registry& Get();

    const TypeInfo* Find(std::string_view name) const;
    const TypeInfo* Find(std::type_index t) const;
    const std::vector<std::unique_ptr<TypeInfo>>& Types() const { return _types; }

    template <class T>
    TypeBuilder<T> Register(std::string name) {
        auto info = std::make_unique<TypeInfo>();
        info->name = std::move(name);
        info->type = typeid(T);
        info->hooks = ScriptHooksOf<T>();
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            info->create = [] { return std::unique_ptr<Component>(new T()); };
        TypeInfo& ref = *info;
        _types.push_back(std::move(info));
        // The first of a name or type is the one found, as a walk of the list would find it.
        _byName.try_emplace(ref.name, &ref);
        _byType.try_emplace(ref.type, &ref);
        return TypeBuilder<T>(ref);
    }

    // Makes a component of a registered type, with its type recorded on it.
    std::unique_ptr<Component> Create(const TypeInfo& t) const;

private:
    std::vector<std::unique_ptr<TypeInfo>> _types;
    // Scene loading asks for types by name, and every base type lookup by type: kept by both.
    std::unordered_map<std::string_view, const TypeInfo*> _byName;  // views of the infos' names
    std::unordered_map<std::type_index, const TypeInfo*> _byType;
};

// Registers a type at start-up; the body receives `TypeBuilder<Class>& t`.
#define HP_REGISTER_CAT2(a, b) a##b
#define HP_REGISTER_CAT(a, b) HP_REGISTER_CAT2(a, b)
#define HP_REGISTER(Class, SceneName)                                              \
    static void HP_REGISTER_CAT(hpDescribe_, Class)(::hp::TypeBuilder<Class> & t); \
    namespace {                                                                    \
    const bool HP_REGISTER_CAT(hpRegistered_, Class) = [] {                        \
        auto b = ::hp::Registry::Get().Register<Class>(SceneName);                 \
        HP_REGISTER_CAT(hpDescribe_, Class)(b);                                    \
        return true;                                                               \
    }();                                                                           \
    }                                                                              \
    static void HP_REGISTER_CAT(hpDescribe_, Class)(::hp::TypeBuilder<Class> & t)

}  // namespace hp
