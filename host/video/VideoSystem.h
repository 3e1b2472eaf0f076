#pragma once
// The video service in the frame: moves every playing player on by the frame's real time step
// (video does not follow the time scale) and lets it show the frame that is due.

#include <memory>

#include "host/scene/EngineSystem.h"
#include "host/video/VideoBackend.h"

namespace hp {

class VideoSystem : public EngineSystem {
public:
    // Without a backend, the null one.
    explicit VideoSystem(std::unique_ptr<VideoBackend> backend = nullptr);
    ~VideoSystem() override;

    void BeginFrame(Runtime& rt) override;
    int Order() const override { return 55; }

    VideoBackend& Backend() { return *_backend; }
    // The backend of the service in use; none without one.
    static VideoBackend* CurrentBackend();

private:
    std::unique_ptr<VideoBackend> _backend;
};

}  // namespace hp
