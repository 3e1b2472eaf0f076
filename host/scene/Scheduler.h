#pragma once
// Routines and delayed calls of the scene's scripts: started, resumed when their wait is over,
// stopped by owner, name or id, and freed only between passes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Routine.h"
#include "platform/SceneScript.h"

namespace hp {

class FrameClock;

struct SchedulerSettings {
    // Room reserved for what a scene starts, so that play does not grow the lists.
    size_t routines = 1024;
    size_t freeing = 256;  // routines freed in one pass
};

class Scheduler {
public:
    explicit Scheduler(const FrameClock& clock, SchedulerSettings settings = {});
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs the routine to its first wait; none when the owner is destroyed or inactive.
    RoutineId Start(SceneScript& owner, Routine r, std::string_view name = {});
    void Stop(const Component& owner, std::string_view name);
    void Stop(const Component& owner, RoutineId id);
    void StopAll(const Component& owner);
    // Marks the routines of destroyed owners stopped (a scene going).
    void StopOrphans();
    size_t RoutineCount() const { return _routines.size(); }
    // Resumes every routine whose wait is over: the frame's waits, or those for its end.
    void ResumeDue(bool endOfFrame);
    // Frees finished and stopped routines; never while one runs.
    void FreeStopped();
    // Frees every routine at once (the runtime's end).
    void FreeAll();

    // Calls the named operation on one component (a routine operation starts its routine); false
    // when it has none.
    bool CallOp(Component& c, std::string_view name, const Arg& arg);

    void Invoke(SceneScript& owner, std::string_view name, float delay, float interval);
    void CancelInvoke(const Component& owner, std::string_view name);  // empty name: all
    bool IsInvoking(const Component& owner, std::string_view name) const;
    // Calls what is due, in the order asked for; a repeating call is due again after its interval.
    void RunDelayedCalls();
    // Forgets cancelled calls and those whose owner is gone.
    void DropCancelledCalls();

private:
    struct RoutineSlot {
        Routine::Handle handle;
        Component* owner;
        std::string_view name;  // names of operations live in the registry
        uint64_t id;
        bool stopped;
    };
    struct Delayed {
        Ref<Component> owner;
        std::string name;
        double due;
        float interval;  // < 0: once
    };

    bool Due(Routine::promise_type& p, bool endOfFrame) const;
    void Resume(size_t index);
    void DestroySlot(RoutineSlot& s);

    const FrameClock& _clock;
    std::vector<RoutineSlot> _routines;
    std::vector<RoutineSlot> _deadRoutines;  // being freed
    uint64_t _nextRoutineId = 1;
    std::vector<Delayed> _delayed;
};

}  // namespace hp
