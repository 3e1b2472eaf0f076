#include "host/video/VideoSystem.h"

#include "host/scene/Runtime.h"

namespace hp {

VideoSystem::VideoSystem(std::unique_ptr<VideoBackend> backend) : _backend(std::move(backend)) {
    if (!_backend) _backend = std::make_unique<NullVideoBackend>();
}

VideoSystem::~VideoSystem() = default;

VideoBackend* VideoSystem::CurrentBackend() {
    VideoSystem* s = Runtime::CurrentSystem<VideoSystem>();
    return s ? s->_backend.get() : nullptr;
}

void VideoSystem::BeginFrame(Runtime& rt) {
    const double dt = rt.UnscaledDeltaTime();
    const auto& players = VideoPlayer::All();
    // A player that ends may not leave the list while it is walked; index, not iterators.
    for (size_t i = 0; i < players.size(); ++i)
        if (players[i]->IsPlaying()) players[i]->Advance(dt);
}

}  // namespace hp
