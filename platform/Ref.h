#pragma once
// Handles to scene content that read as none once their target is destroyed.

#include <cstdint>
#include <utility>

namespace hp {

// Shared between a target and the handles to it; freed when the last of them lets go.
struct LifeBlock {
    uint32_t refs = 1;
    bool alive = true;
};

// Base of everything a handle can point at: scene objects and their components.
class Lived {
public:
    Lived() : _life(new LifeBlock) {}
    Lived(const Lived&) = delete;
    Lived& operator=(const Lived&) = delete;
    virtual ~Lived() {
        Kill();
        Release(_life);
    }

    bool IsAlive() const { return _life->alive; }
    LifeBlock* Life() const { return _life; }

    static void Release(LifeBlock* b) {
        if (b && --b->refs == 0) delete b;
    }

protected:
    friend class HostAccess;
    void Kill() { _life->alive = false; }

private:
    LifeBlock* _life;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { Reset(p); }
    Ref(const Ref& o) : _ptr(o._ptr), _life(o._life) {
        if (_life) ++_life->refs;
    }
    Ref(Ref&& o) noexcept : _ptr(std::exchange(o._ptr, nullptr)), _life(std::exchange(o._life, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& o) {
        Reset(o.Get());
    }
    ~Ref() { Lived::Release(_life); }

    Ref& operator=(const Ref& o) {
        if (this != &o) Reset(o.Get());
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            Lived::Release(_life);
            _ptr = std::exchange(o._ptr, nullptr);
            _life = std::exchange(o._life, nullptr);
        }
        return *this;
    }
    Ref& operator=(T* p) {
        Reset(p);
        return *this;
    }

    void Reset(T* p = nullptr) {
        LifeBlock* nb = p ? static_cast<const Lived*>(p)->Life() : nullptr;
        if (nb) ++nb->refs;
        Lived::Release(_life);
        _life = nb;
        _ptr = p;
    }

    // None once the target is destroyed, even if it was set.
    T* Get() const { return (_life && _life->alive) ? _ptr : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
    // True when the handle was given a target, destroyed or not.
    bool WasSet() const { return _life != nullptr; }

private:
    friend class HostAccess;
    // The same as Reset(p) given p's own life block, which the caller keeps beside it: p itself
    // is not read.
    void Adopt(T* p, LifeBlock* life) {
        if (life) ++life->refs;
        Lived::Release(_life);
        _life = life;
        _ptr = p;
    }

    T* _ptr = nullptr;
    LifeBlock* _life = nullptr;
};

}  // namespace hp
