#pragma once
// The built-in player (--autoplay): plays the mission from the main menu to the completion
// panel through the same input a person has (the movement axes, the look pad, the fire, aim,
// reload and get-in buttons, clicks on the interface). It decides from what a player sees: the
// buttons, panels and texts on screen, the characters in the camera's view, and the mini-map's
// guidance to the next sector (in hard mode, without a map, the route as one who has played
// it knows it: the rifle, the save points in order, the way out); it finds its way on the
// navigation mesh. When the way is long and a car stands by, it drives: it chases the car the
// game drives while that one runs, parks beside it once it stands, and gets out there; at the
// wheel it keeps off what it sees ahead on either side. Its few random choices
// (reaction times, a sidestep when stuck) come from its seed, so a run repeats.
//
// It also serves as the attract mode: in a window it plays on screen. Each change of what it
// does is a trace line of kind `bot` (`doing`, `at`).

#include <cstdint>
#include <string>
#include <vector>

#include "host/input/InputBackend.h"
#include "platform/Math.h"
#include "platform/Navigation.h"
#include "platform/Ref.h"

namespace hp {

class SceneObject;
class InputState;
class CarEnterExit;
class CarController;

class AutoPlayer : public InputBackend {
public:
    // `quitWhenDone`: a headless run ends a little after the completion panel shows.
    AutoPlayer(uint64_t seed, bool quitWhenDone);
    void Sample(uint64_t frame, double realTime, InputState& state) override;

    // What it is doing, for the trace and the tests ("menu", "walk", "fight", "done", ...).
    const std::string& Doing() const { return _doing; }

private:
    struct Sight {
        SceneObject* enemy = nullptr;
        float distance = 0;
        Vec3 point;
    };

    // The interface first: a panel or a button a player would press now. True when it clicked.
    bool UseInterface(double now, InputState& state);
    bool ClickObject(const SceneObject& obj, double now, InputState& state);
    // On foot in a mission scene.
    void Play(double now, InputState& state, SceneObject& player);
    Sight NearestVisibleEnemy(const SceneObject& player) const;
    // `arrows`: a guidance arrow in view counts (on foot); else only the map's target or the route.
    bool Guidance(Vec3& goal, bool arrows = true) const;
    // Whether the map's target can be walked to from `pos` (looked at once a second).
    bool FootReachable(double now, Vec3 pos, Vec3 goal);
    // A boat near the player, nobody in it; none when none is.
    CarEnterExit* BoatNear(const SceneObject& player) const;
    // At a boat's helm: the keys Z, S, Q and D across the water to the map's target, and out
    // onto the pier there.
    void Steer(double now, InputState& state, CarEnterExit& boat);
    // A car the player can take, in view and near enough to walk to; none when none is.
    CarEnterExit* CarToTake(const SceneObject& player, Vec3 goal) const;
    // The car the game drives and the player chases, while it is on screen.
    const CarController* Quarry(Vec3 from) const;
    // At the wheel: chase the quarry while it runs, else drive to the guidance and get out there.
    void Drive(double now, InputState& state, CarEnterExit& door);
    // Steps along a navigation path to `goal` from `pos`, fresh now and then; the point to head for.
    Vec3 PathTarget(double now, Vec3 pos, Vec3 goal, float reach);
    // A button pressed for one look: down now, up at the next.
    void Tap(const char* button, InputState& state);
    // Axis values that move the character along the world direction `dir`, as the camera
    // shows it.
    void Steer(Vec3 dir, InputState& state) const;
    void Release(InputState& state);
    void SetDoing(std::string what);
    float Jitter(float lo, float hi);

    uint64_t _rng;
    bool _quitWhenDone;
    double _doneAt = -1;
    double _lastThought = -1;
    std::string _doing;
    std::string _scene;
    double _sceneStart = 0;
    double _nextClick = 0;
    double _dialogueSeen = -1;
    const SceneObject* _dialogue = nullptr;

    NavMeshPath _path;
    Vec3 _pathGoal;
    double _pathAt = -1;
    int _corner = 0;

    Vec3 _lastPos;
    double _lastMoveCheck = 0;
    double _sidestepUntil = 0;
    float _sidestep = 0;
    bool _firing = false;
    bool _reloadHeld = false;
    const char* _tapped = nullptr;
    double _tappedAt = -1;
    bool _vehicleFiring = false;
    double _slowSince = -1;
    double _reverseUntil = 0;
    NavMeshPath _probe;
    double _probeAt = -1;
    bool _reachable = true;
    Vec3 _boatLast;
    Vec3 _boatFwd;
    Vec3 _landing;
    Vec3 _faceNormal;
    double _landingAt = -1;
    bool _aboard = false;
    std::vector<int> _keysHeld;
};

}  // namespace hp
