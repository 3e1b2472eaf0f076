/*
 * Keeps the playing clip and its clock for the legacy animation component. Play selects an entry
 * of Clips by index and sets the clock to zero; AnimationSystem calls Advance each frame while the
 * component is enabled, which wraps a looping clip or stops a finished one. An index of -1 means
 * nothing is playing.
 */
#include "platform/Animation.h"

#include <algorithm>

#include "host/animation/AnimationSystem.h"
#include "platform/Device.h"

namespace hp {

int Animation::FindClip(std::string_view name) const {
    for (size_t i = 0; i < Clips.size(); ++i)
        if (Clips[i].Name == name) return static_cast<int>(i);
    return -1;
}

bool Animation::Play() {
    if (!Clip.empty()) return Play(Clip);
    if (Clips.empty()) {
        Debug::LogWarning("Animation on " + Object()->Name() + ": no clip to play");
        return false;
    }
    return Play(Clips.front().Name);
}

bool Animation::Play(std::string_view name) {
    int i = FindClip(name);
    // An unknown name leaves the clip that is already playing untouched.
    if (i < 0) {
        Debug::LogWarning("Animation on " + Object()->Name() + ": no clip \"" + std::string(name) + "\"");
        return false;
    }
    _playing = i;
    _time = 0;
    return true;
}

// Bound as the "Play" operation, where an empty name selects the default clip.
void Animation::PlayByName(const std::string& name) {
    if (name.empty())
        Play();
    else
        Play(name);
}

void Animation::Stop() {
    _playing = -1;
    _time = 0;
}

bool Animation::IsPlaying(std::string_view name) const {
    return _playing >= 0 && Clips[static_cast<size_t>(_playing)].Name == name;
}

void Animation::Advance(float dt) {
    if (_playing < 0) return;
    const AnimationClipInfo& c = Clips[static_cast<size_t>(_playing)];
    _time += dt;
    if (_time < c.Length - kAnimationTimeSlack) return;
    // A looping clip of length 0 stops instead, since subtracting 0 would never end the loop. With
    // length 1, a time of 2.25 wraps to 0.25.
    if (c.Loop && c.Length > 0) {
        while (_time >= c.Length - kAnimationTimeSlack) _time -= c.Length;
        // The slack can wrap slightly early: 0.999995 - 1 falls just below zero.
        _time = std::max(_time, 0.0f);
    } else {
        Stop();
    }
}

void Animation::OnEnable() {
    AnimationSystem::Add(this);
    if (PlayAutomatically && !Clips.empty()) Play();
}

// The clip and its time are kept, so enabling again resumes it unless PlayAutomatically restarts
// one.
void Animation::OnDisable() { AnimationSystem::Remove(this); }

HP_REGISTER(Animation, "Animation") {
    t.Field("Clips", &Animation::Clips)
        .Field("Clip", &Animation::Clip)
        .Field("PlayAutomatically", &Animation::PlayAutomatically);
    t.Op("Play", &Animation::PlayByName).Op("Stop", &Animation::Stop);
}

}  // namespace hp
