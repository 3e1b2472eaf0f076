#pragma once
// A legacy animation: named clips with lengths, played one at a time, nothing drawn. It plays its
// default clip when enabled (unless told not to) and advances with the animators, by the scaled
// frame time right after the scripts' per-frame hooks. A clip that does not loop stops at its end.
//
//   panel->GetComponent<Animation>()->Play();         // the default clip, from its start
//   if (!anim->IsPlaying("Open")) anim->Play("Close");

#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

struct AnimationClipInfo {
    std::string Name;
    float Length = 1;  // seconds
    bool Loop = false;
};

template <>
struct StructFields<AnimationClipInfo> {
    static void Describe(StructBuilder<AnimationClipInfo>& b) {
        b.Field("Name", &AnimationClipInfo::Name)
            .Field("Length", &AnimationClipInfo::Length)
            .Field("Loop", &AnimationClipInfo::Loop);
    }
};

class Animation : public Component {
public:
    std::vector<AnimationClipInfo> Clips;
    std::string Clip;  // the default clip; empty: the first of Clips
    bool PlayAutomatically = true;

    // Plays the default or the named clip from its start; false (with a log line) when there is
    // no such clip.
    bool Play();
    bool Play(std::string_view name);
    void Stop();
    bool IsPlaying() const { return _playing >= 0; }
    bool IsPlaying(std::string_view name) const;
    // Seconds into the playing clip; 0 when none plays.
    float Time() const { return _playing >= 0 ? _time : 0.0f; }

    // The named operation "Play": the named clip, or the default one for an empty name.
    void PlayByName(const std::string& name);

    void Advance(float dt);

    void OnEnable() override;
    void OnDisable() override;

private:
    int FindClip(std::string_view name) const;
    int _playing = -1;
    float _time = 0;
};

}  // namespace hp
