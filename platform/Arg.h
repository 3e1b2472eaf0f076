#pragma once
// The argument of a message, a named operation or a delayed call: a value of any copyable type.
// Values up to 48 bytes (numbers, hits, object handles, short texts) are kept inside, so sending a
// message in play allocates nothing; larger ones go to the heap.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace hp {

class Arg {
public:
    Arg() = default;
    template <class T, class D = std::decay_t<T>, std::enable_if_t<!std::is_same_v<D, Arg>, int> = 0>
    Arg(T&& v) {
        if constexpr (Inline<D>) {
            ::new (static_cast<void*>(_buf)) D(std::forward<T>(v));
        } else {
            *reinterpret_cast<D**>(_buf) = new D(std::forward<T>(v));
        }
        _ops = &kOps<D>;
    }
    Arg(const Arg& o) : _ops(o._ops) {
        if (_ops) _ops->copy(_buf, o._buf);
    }
    Arg(Arg&& o) noexcept : _ops(o._ops) {
        if (_ops) _ops->move(_buf, o._buf);
        o.Reset();
    }
    Arg& operator=(const Arg& o) {
        if (this != &o) {
            Arg tmp(o);
            *this = std::move(tmp);
        }
        return *this;
    }
    Arg& operator=(Arg&& o) noexcept {
        if (this != &o) {
            Reset();
            _ops = o._ops;
            if (_ops) _ops->move(_buf, o._buf);
            o.Reset();
        }
        return *this;
    }
    ~Arg() { Reset(); }

    bool has_value() const { return _ops != nullptr; }
    // The value when it is exactly a T, else none.
    template <class T>
    const T* Get() const {
        if (_ops != &kOps<T>) return nullptr;
        if constexpr (Inline<T>)
            return std::launder(reinterpret_cast<const T*>(_buf));
        else
            return *reinterpret_cast<T* const*>(_buf);
    }

private:
    static constexpr size_t kSize = 48;
    template <class D>
    static constexpr bool Inline =
        sizeof(D) <= kSize &&
        alignof(D) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<D>;

    struct Ops {
        void (*copy)(void* dst, const void* src);
        void (*move)(void* dst, void* src);  // leaves src to be destroyed
        void (*destroy)(void* p);
    };
    template <class D>
    static void Copy(void* dst, const void* src) {
        if constexpr (Inline<D>)
            ::new (dst) D(*std::launder(static_cast<const D*>(src)));
        else
            *static_cast<D**>(dst) = new D(**static_cast<D* const*>(src));
    }
    template <class D>
    static void Move(void* dst, void* src) {
        if constexpr (Inline<D>) {
            ::new (dst) D(std::move(*std::launder(static_cast<D*>(src))));
        } else {
            *static_cast<D**>(dst) = *static_cast<D**>(src);
            *static_cast<D**>(src) = nullptr;
        }
    }
    template <class D>
    static void Destroy(void* p) {
        if constexpr (Inline<D>)
            std::launder(static_cast<D*>(p))->~D();
        else
            delete *static_cast<D**>(p);
    }
    // One table per type; its address is the type's identity.
    template <class D>
    static constexpr Ops kOps{&Copy<D>, &Move<D>, &Destroy<D>};

    void Reset() {
        if (_ops) _ops->destroy(_buf);
        _ops = nullptr;
    }

    alignas(std::max_align_t) unsigned char _buf[kSize];
    const Ops* _ops = nullptr;
};

}  // namespace hp
