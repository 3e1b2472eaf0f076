/*
 * Runs coroutines and delayed calls for scene scripts. Start puts a routine in a slot and resumes
 * it at once to its first wait; later ResumeDue passes resume it when that wait is over. Stopping
 * only marks the slot, and FreeStopped destroys the frame afterwards, so a routine may stop itself
 * or others while it runs. g_routineOwner tells a nested routine whose it is, and parent and child
 * promises point at each other while both wait. Delayed calls work alike: cancelling clears the
 * owner, and the entry is erased later.
 */
#include "host/scene/Scheduler.h"

#include <algorithm>

#include "host/HostAccess.h"
#include "host/scene/FrameClock.h"
#include "host/scene/Runtime.h"
#include "platform/Device.h"
#include "platform/Registry.h"

namespace hp {
namespace {
Component* g_routineOwner = nullptr;  // owner of the routine being resumed (for nested routines)
}  // namespace

// Runs while the escaped exception is being handled, so the bare throw raises it again to learn
// its type. The error ends this routine and does not reach whoever resumed it.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Debug::LogError(std::string("routine stopped by an error: ") + e.what());
    } catch (...) { Debug::LogError("routine stopped by an unknown error"); }
}

bool Routine::ChildAwaiter::await_suspend(Handle parent) {
    Runtime* rt = Runtime::Current();
    auto* owner = dynamic_cast<SceneScript*>(g_routineOwner);
    if (!rt || !owner) {
        // Outside the scheduler the child simply runs to its first wait and is dropped.
        child.resume();
        return false;
    }
    // Linked before the start, because the child runs inside StartRoutine and may even finish
    // there.
    parent.promise().wait = WaitKind::Child;
    parent.promise().child = &child.promise();
    child.promise().parent = &parent.promise();
    // Ownership goes to the new Routine; the emptied handle keeps the awaiter's destructor from
    // destroying the frame a second time.
    Handle c = std::exchange(child, {});
    if (!rt->StartRoutine(*owner, Routine(c))) {
        // Refused: the owner was destroyed or deactivated, which stopped this routine too. The
        // child is already freed, so nothing may point at it.
        parent.promise().child = nullptr;
        return true;
    }
    // The child may have finished at once: then the parent goes straight on.
    return parent.promise().child != nullptr;
}

Routine::ChildAwaiter::~ChildAwaiter() {
    if (child) child.destroy();
}

Scheduler::Scheduler(const FrameClock& clock, SchedulerSettings settings) : _clock(clock) {
    _routines.reserve(settings.routines);
    _deadRoutines.reserve(settings.freeing);
}

Scheduler::~Scheduler() { FreeAll(); }

void Scheduler::FreeAll() {
    for (auto& s : _routines)
        if (s.handle) s.handle.destroy();
    _routines.clear();
}

// ---------------------------------------------------------------- routines

RoutineId Scheduler::Start(SceneScript& owner, Routine r, std::string_view name) {
    if (!r.Valid() || owner.IsDestroyed()) return {};
    // Deactivating an object stops its routines, so none may start while it is inactive.
    if (!owner.Object() || !owner.Object()->ActiveInHierarchy()) {
        Debug::LogWarning("Routine " + (name.empty() ? std::string() : "\"" + std::string(name) + "\" ") +
                          "not started: " + (owner.Object() ? owner.Object()->Path() : std::string("?")) +
                          " is inactive");
        return {};
    }
    Routine::Handle h = r.Release();
    // Ids count up and are not reused, so an old id cannot stop a later routine.
    uint64_t id = _nextRoutineId++;
    _routines.push_back({h, &owner, name, id, false});
    // Lets the stops by name and by owner return without a scan; DestroySlot takes it down again.
    ++HostAccess::RoutineCount(owner);
    Resume(_routines.size() - 1);
    return RoutineId{id};
}

// Takes an index because the routine may start others, and a growing _routines would move the
// slots. The copied handle stays good.
void Scheduler::Resume(size_t index) {
    Routine::Handle h = _routines[index].handle;
    // Resumes nest when a routine starts another, so the outer owner is put back afterwards.
    Component* prev = g_routineOwner;
    g_routineOwner = _routines[index].owner;
    h.promise().wait = WaitKind::None;
    h.resume();
    g_routineOwner = prev;
    if (h.done()) _routines[index].stopped = true;
}

// Timed and conditional waits also need a later frame than the one they began in: a wait of 0
// seconds made in frame 10 ends in frame 11 at the earliest.
bool Scheduler::Due(Routine::promise_type& p, bool endOfFrame) const {
    if (endOfFrame) return p.wait == WaitKind::EndOfFrame;
    const uint64_t frame = _clock.FrameCount();
    switch (p.wait) {
        case WaitKind::NextFrame:
            return p.yieldFrame < frame;
        case WaitKind::Seconds:
            return p.yieldFrame < frame && _clock.TimeSinceStart() >= p.resumeAt;
        case WaitKind::RealSeconds:
            return p.yieldFrame < frame && _clock.RealTime() >= p.resumeAt;
        // Without a condition, Until never comes due, while While goes on in the next frame.
        case WaitKind::Until:
            return p.yieldFrame < frame && p.condition && p.condition();
        case WaitKind::While:
            return p.yieldFrame < frame && !(p.condition && p.condition());
        // No frame check here: a parent can go on in the same pass in which it finds its child
        // gone.
        case WaitKind::Child:
            return p.child == nullptr;
        default:
            return false;
    }
}

void Scheduler::ResumeDue(bool endOfFrame) {
    // Routines started during the pass have already run to their first wait in Start, so they are
    // left for the next one. The slot reference below is not used after Resume, which may move the
    // slots.
    const size_t n = _routines.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineSlot& s = _routines[i];
        if (s.stopped) continue;
        if (!Due(s.handle.promise(), endOfFrame)) continue;
        Resume(i);
    }
    // Finished and stopped routines are freed after the pass, never while one runs.
    FreeStopped();
}

void Scheduler::FreeStopped() {
    bool any = false;
    for (auto& s : _routines)
        if (s.stopped) {
            any = true;
            break;
        }
    if (!any) return;
    // The dead wait in a list kept for the purpose (freeing one may free more in its turn).
    const size_t base = _deadRoutines.size();
    // Closes the gaps in place and keeps the order: live A, stopped B, live C becomes A, C.
    // _routines is whole again before any frame is destroyed, and a nested call handles only the
    // entries from its own base on.
    size_t w = 0;
    for (size_t r = 0; r < _routines.size(); ++r) {
        if (_routines[r].stopped)
            _deadRoutines.push_back(_routines[r]);
        else
            _routines[w++] = _routines[r];
    }
    _routines.resize(w);
    for (size_t i = base; i < _deadRoutines.size(); ++i) {
        // A copy, since destroying a frame may add to the list and move its entries.
        RoutineSlot d = _deadRoutines[i];
        DestroySlot(d);
    }
    _deadRoutines.resize(base);
}

// Unlinks both sides while the promise still exists: a waiting parent sees a null child and comes
// due, and a surviving child keeps no pointer to a freed parent. The owner must still exist, as
// its count is written here.
void Scheduler::DestroySlot(RoutineSlot& s) {
    auto& p = s.handle.promise();
    if (p.parent && p.parent->child == &p) p.parent->child = nullptr;
    if (p.child && p.child->parent == &p) p.child->parent = nullptr;
    --HostAccess::RoutineCount(*s.owner);
    s.handle.destroy();
}

// An empty name matches only routines started without one, unlike in CancelInvoke.
void Scheduler::Stop(const Component& owner, std::string_view name) {
    if (HostAccess::RoutineCount(owner) == 0) return;
    for (auto& s : _routines)
        if (s.owner == &owner && s.name == name) s.stopped = true;
}

void Scheduler::Stop(const Component& owner, RoutineId id) {
    for (auto& s : _routines)
        if (s.owner == &owner && s.id == id.value) s.stopped = true;
}

void Scheduler::StopAll(const Component& owner) {
    if (HostAccess::RoutineCount(owner) == 0) return;
    for (auto& s : _routines)
        if (s.owner == &owner) s.stopped = true;
}

// Reads each owner, so it has to run before the destroyed components are freed.
void Scheduler::StopOrphans() {
    for (auto& s : _routines)
        if (s.owner->IsDestroyed()) s.stopped = true;
}

bool Scheduler::CallOp(Component& c, std::string_view name, const Arg& arg) {
    const TypeInfo* t = c.Type();
    const OpInfo* op = t ? t->FindOp(name) : nullptr;
    if (!op) return false;
    // The slot keeps only a view of the name, so op->name is passed on: the caller's text, such as
    // the local copy in RunDelayedCalls, may be gone before the routine ends.
    if (op->routine) {
        if (auto* s = dynamic_cast<SceneScript*>(&c)) Start(*s, op->routine(c, arg), op->name);
    } else if (op->call) {
        op->call(c, arg);
    }
    // True says that the operation exists, even if its routine was refused.
    return true;
}

// ---------------------------------------------------------------- delayed calls

void Scheduler::Invoke(SceneScript& owner, std::string_view name, float delay, float interval) {
    _delayed.push_back({Ref<Component>(&owner), std::string(name),
                        _clock.TimeSinceStart() + std::max(0.0f, delay), interval});
}

void Scheduler::CancelInvoke(const Component& owner, std::string_view name) {
    for (auto& d : _delayed)
        if (d.owner.Get() == &owner && (name.empty() || d.name == name)) d.owner = nullptr;
}

bool Scheduler::IsInvoking(const Component& owner, std::string_view name) const {
    for (auto& d : _delayed)
        if (d.owner.Get() == &owner && (name.empty() || d.name == name)) return true;
    return false;
}

void Scheduler::RunDelayedCalls() {
    // Calls added by a called operation wait for the next pass, even with no delay.
    const size_t n = _delayed.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = _delayed[i].owner.Get();
        if (!c || c->IsDestroyed() || _clock.TimeSinceStart() < _delayed[i].due) continue;
        // Copied because the operation may call Invoke and move the entries.
        std::string name = _delayed[i].name;
        // Settled before the call, so that the operation can cancel its own repeat. The interval
        // is added to the due time, not to the present: due at 2.0 and run at 2.1, a 0.5 repeat is
        // next due at 2.5. The minimum step keeps an interval of 0 moving.
        if (_delayed[i].interval < 0)
            _delayed[i].owner = nullptr;
        else
            _delayed[i].due += std::max(_delayed[i].interval, 1e-6f);
        CallOp(*c, name, {});
    }
    DropCancelledCalls();
}

void Scheduler::DropCancelledCalls() {
    std::erase_if(_delayed, [](const Delayed& d) { return !d.owner; });
}

}  // namespace hp
