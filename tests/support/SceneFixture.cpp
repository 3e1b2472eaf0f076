/*
 * Runs one engine per test and turns what it traces into simple queries. SetUp hooks the trace
 * listener and then builds the engine; from there on each traced line is appended to `_trace`.
 * Load and StepSeconds drive the runtime, while Trace, Logs and AnalyticsEvents return filtered
 * copies.
 */
#include "support/SceneFixture.h"

namespace hp::test {

void SceneFixture::SetUp() {
    if (_options.contentDir.empty()) _options.contentDir = HP_CONTENT_DIR;
    // Hooked before the engine exists, so lines traced during its construction are kept too.
    trace::SetListener([](const nlohmann::json& line,
                          void* ctx) { static_cast<SceneFixture*>(ctx)->_trace.push_back(line); },
                       this);
    _engine = std::make_unique<Engine>(_options);
}

void SceneFixture::TearDown() {
    // The engine goes first so that lines from its shutdown still have a listener, which must not
    // outlive this fixture.
    _engine.reset();
    trace::SetListener(nullptr, nullptr);
}

void SceneFixture::Load(const std::string& json, const std::string& name) {
    Rt().LoadSceneFromText(name, json);
}

void SceneFixture::StepSeconds(double seconds) {
    int frames = static_cast<int>(seconds / Rt().Options().fixedRealDt + 0.5);
    Step(frames);
}

SceneObject* SceneFixture::Obj(std::string_view path) const {
    auto& roots = _engine->Rt().Roots();
    std::string_view p = path;
    if (!p.empty() && p.front() == '/') p.remove_prefix(1);
    size_t slash = p.find('/');
    for (auto* r : roots) {
        // Without a slash, substr(0, npos) is the whole name. Roots may share a name, so a failed
        // Find moves on to the next.
        if (r->IsDestroyed() || r->Name() != p.substr(0, slash)) continue;
        if (slash == std::string_view::npos) return r;
        if (auto* o = r->Find(p.substr(slash + 1))) return o;
    }
    return nullptr;
}

std::vector<nlohmann::json> SceneFixture::Trace(std::string_view kind) const {
    std::vector<nlohmann::json> out;
    for (auto& l : _trace)
        if (kind.empty() || l["kind"] == kind) out.push_back(l);
    return out;
}

std::vector<std::string> SceneFixture::Logs() const {
    std::vector<std::string> out;
    for (auto& l : Trace("log")) out.push_back(l["text"]);
    return out;
}

std::vector<std::string> SceneFixture::AnalyticsEvents() const {
    std::vector<std::string> out;
    for (auto& l : Trace("analytics")) out.push_back(l["event"]);
    return out;
}

}  // namespace hp::test
