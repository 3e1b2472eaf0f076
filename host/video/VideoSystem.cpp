#include "host/video/VideoSystem.h"

#include "host/scene/Runtime.h"

namespace hp {
namespace {
VideoSystem* g_current = nullptr;
}

VideoSystem::VideoSystem(std::unique_ptr<VideoBackend> backend) : _backend(std::move(backend)) {
    if (!_backend) _backend = std::make_unique<NullVideoBackend>();
    _previous = g_current;
    g_current = this;
}

VideoSystem::~VideoSystem() {
    if (g_current == this) g_current = _previous;
}

VideoBackend* VideoSystem::CurrentBackend() { return g_current ? g_current->_backend.get() : nullptr; }

void VideoSystem::BeginFrame(Runtime& rt) {
    const double dt = rt.UnscaledDeltaTime();
    const auto& players = VideoPlayer::All();
    // A player that ends may not leave the list while it is walked; index, not iterators.
    for (size_t i = 0; i < players.size(); ++i)
        if (players[i]->IsPlaying()) players[i]->Advance(dt);
}

}  // namespace hp
