#pragma once
// Searches for components of a kind (a script class or any of its bases) learn once per concrete
// type whether it is one, instead of casting every component they pass.

#include <cstdint>
#include <type_traits>
#include <vector>

namespace hp {

class Component;

// Whether each concrete component type is of one searched kind.
struct KindVerdicts {
    std::vector<int8_t> verdict;  // by the type's kind number: 0 not yet known, 1 yes, -1 no
};

namespace detail {

template <class T>
KindVerdicts& VerdictsFor() {
    static KindVerdicts v;
    return v;
}

template <class T>
bool IsKind(const Component& c) {
    if constexpr (std::is_same_v<T, Component>)
        return true;  // every component is one (and the cast would test a reference against null)
    else
        return dynamic_cast<const T*>(&c) != nullptr;
}

template <class T, class C>
T* CastTo(C* c) {
    if constexpr (requires { static_cast<T*>(c); })
        return static_cast<T*>(c);
    else
        return dynamic_cast<T*>(c);
}

// Asks `test` the first time a kind is met; kind 0 (a component no scene has indexed) is always asked.
inline bool KindMatches(KindVerdicts& v, uint32_t kind, const Component& c, bool (*test)(const Component&)) {
    if (kind == 0) return test(c);
    if (kind >= v.verdict.size()) v.verdict.resize(kind + 1, 0);
    int8_t& verdict = v.verdict[kind];
    if (verdict == 0) verdict = test(c) ? 1 : -1;
    return verdict > 0;
}

}  // namespace detail
}  // namespace hp
