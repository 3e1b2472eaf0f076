#pragma once
// Routines: C++20 coroutines owned by a script, resumed by the frame loop at their waits.
//
//   Routine Blink() {
//       while (true) { light->SetEnabled(!light->Enabled()); co_await WaitSeconds{0.5f}; }
//   }
//   StartRoutine(Blink());

#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace hp {

enum class WaitKind : uint8_t { None, NextFrame, Seconds, RealSeconds, EndOfFrame, Until, While, Child };

struct RoutineState;

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        WaitKind wait = WaitKind::None;
        bool done = false;
        uint64_t yieldFrame = 0;  // the frame the current wait began in
        double resumeAt = 0;      // for timed waits, on the clock the wait names
        std::function<bool()> condition;
        promise_type* child = nullptr;  // the routine awaited with co_await
        promise_type* parent = nullptr;

        Routine get_return_object() { return Routine{Handle::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            void await_suspend(Handle h) noexcept {
                auto& self = h.promise();
                self.done = true;
                // Let go of the parent both ways: it may go on to await another child, or end,
                // before this frame is freed.
                if (self.parent && self.parent->child == &self) self.parent->child = nullptr;
                self.parent = nullptr;
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    Routine() = default;
    explicit Routine(Handle h) : _h(h) {}
    Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (_h) _h.destroy();
            _h = std::exchange(o._h, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (_h) _h.destroy();
    }

    bool Valid() const { return static_cast<bool>(_h); }
    Handle Release() { return std::exchange(_h, {}); }

    // Awaiting another routine runs it as part of this one and resumes when it ends.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() { return !child || child.done(); }
        bool await_suspend(Handle parent);
        void await_resume() {}
        ~ChildAwaiter();
    };
    ChildAwaiter operator co_await() && { return ChildAwaiter{Release()}; }

private:
    Handle _h;
};

namespace detail {
uint64_t CurrentFrame();
double ScaledNow();
double RealNow();
}  // namespace detail

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        auto& p = h.promise();
        p.wait = WaitKind::NextFrame;
        p.yieldFrame = detail::CurrentFrame();
    }
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        auto& p = h.promise();
        p.wait = WaitKind::EndOfFrame;
        p.yieldFrame = detail::CurrentFrame();
    }
    void await_resume() const noexcept {}
};

// Seconds of scaled game time: stalls while the time scale is 0.
struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        auto& p = h.promise();
        p.wait = WaitKind::Seconds;
        p.yieldFrame = detail::CurrentFrame();
        p.resumeAt = detail::ScaledNow() + seconds;
    }
    void await_resume() const noexcept {}
};

// Seconds of real time, whatever the time scale.
struct WaitRealSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        auto& p = h.promise();
        p.wait = WaitKind::RealSeconds;
        p.yieldFrame = detail::CurrentFrame();
        p.resumeAt = detail::RealNow() + seconds;
    }
    void await_resume() const noexcept {}
};

// Checked once a frame, after the per-frame hooks.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return false; }
    void await_suspend(Routine::Handle h) {
        auto& p = h.promise();
        p.wait = WaitKind::Until;
        p.yieldFrame = detail::CurrentFrame();
        p.condition = std::move(condition);
    }
    void await_resume() const noexcept {}
};

struct WaitWhile {
    std::function<bool()> condition;
    bool await_ready() const { return false; }
    void await_suspend(Routine::Handle h) {
        auto& p = h.promise();
        p.wait = WaitKind::While;
        p.yieldFrame = detail::CurrentFrame();
        p.condition = std::move(condition);
    }
    void await_resume() const noexcept {}
};

// Identifies one started routine, so its owner can stop just that one.
struct RoutineId {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const RoutineId&) const = default;
};

}  // namespace hp
