#pragma once
// A headless game for scene tests: load a scene from inline JSON, step frames, read the trace.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/Engine.h"
#include "host/trace/Trace.h"
#include "platform/Scene.h"

namespace hp::test {

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Runtime& Rt() { return _engine->Rt(); }
    Engine& Eng() { return *_engine; }
    // Loads `json` as the scene "test" (or `name`).
    void Load(const std::string& json, const std::string& name = "test");
    void Step(int frames = 1) { Rt().RunFrames(frames); }
    // Runs frames until `seconds` of real time have passed at the fixture's frame rate.
    void StepSeconds(double seconds);
    SceneObject* Obj(std::string_view path) const;

    // Trace lines seen since the fixture started, optionally only of one kind.
    std::vector<nlohmann::json> Trace(std::string_view kind = {}) const;
    std::vector<std::string> Logs() const;
    std::vector<std::string> AnalyticsEvents() const;
    void ClearTrace() { _trace.clear(); }

    // Subclasses may change these before SetUp runs (in their constructor).
    EngineOptions _options;

private:
    std::unique_ptr<Engine> _engine;
    std::vector<nlohmann::json> _trace;
};

}  // namespace hp::test
