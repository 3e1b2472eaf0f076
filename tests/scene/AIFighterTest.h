#pragma once
// Scenes with enemy fighters: a floor, the player (a bare character) and gunmen with their
// settings, in a world with physics and navigation, their decisions on the trace.

#include <string>
#include <vector>

#include "ai/AIController.h"
#include "platform/CharacterHealth.h"
#include "platform/CharacterMotor.h"
#include "platform/GameTrace.h"
#include "platform/Gun.h"
#include "tests/scene/PhysicsSceneFixture.h"

namespace hp::test {

inline std::string V3(Vec3 v) {
    return "[" + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z) + "]";
}

// A gunman at `pos` facing `yaw` degrees (0 along +z). `ai` adds fields to its AIController
// (`"Behaviour": {...}, ...`), `gun` to its gun, `health` to its health, `motor` to its motor.
inline std::string Gunman(const std::string& name, Vec3 pos, float yaw, const std::string& ai = "",
                          const std::string& gun = "", const std::string& health = "",
                          const std::string& motor = "") {
    return R"({"name": ")" + name + R"(", "tag": "Enemy", "position": )" + V3(pos) + R"(, "rotation": [0, )" +
           std::to_string(yaw) + R"(, 0], "children": [{"name": "Gun", "position": [0.25, 1.4, 0.35],
             "components": [{"type": "Gun", "ClipSize": 30, "ShotsInClip": 30, "FireInterval": 0.1)" +
           (gun.empty() ? "" : ", " + gun) + R"(}]}],
           "components": [{"type": "CharacterMotor", "Weapons": [{"ref": "Gun"}])" +
           (motor.empty() ? "" : ", " + motor) + R"(},
             {"type": "CharacterHealth", "DontChangeInitHealth": true)" +
           (health.empty() ? "" : ", " + health) + R"(},
             {"type": "NavMeshAgent"}, {"type": "AIController")" +
           (ai.empty() ? "" : ", " + ai) + "}]}";
}

// A box cover centred on the ground at `pos`, `w` wide, `h` high and 0.6 thick, turned `yaw`
// degrees; its face is towards −z before turning, so an unturned cover shelters from +z.
inline std::string CoverBox(const std::string& name, Vec3 pos, float w, float h, float yaw = 0) {
    return R"({"name": ")" + name + R"(", "position": )" + V3({pos.x, pos.y + h / 2, pos.z}) +
           R"(, "rotation": [0, )" + std::to_string(yaw) +
           R"(, 0], "components": [{"type": "BoxCollider", "size": [)" + std::to_string(w) + "," +
           std::to_string(h) + R"(, 0.6]}, {"type": "Cover"}]})";
}

inline std::string Wall(const std::string& name, Vec3 center, Vec3 size) {
    return R"({"name": ")" + name + R"(", "position": )" + V3(center) +
           R"(, "components": [{"type": "BoxCollider", "size": )" + V3(size) + "}]}";
}

// The floor (80 × 80, top at 0), the player at `player` and the listed objects.
inline std::string Arena(Vec3 player, const std::vector<std::string>& objects,
                         const std::string& playerMotor = "") {
    std::string s =
        R"({"objects": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [80, 1, 80]}]},
        {"name": "Player", "tag": "Player", "position": )" +
        V3(player) + R"(, "components": [{"type": "CharacterMotor")" + playerMotor +
        R"(}, {"type": "CharacterHealth", "DontChangeInitHealth": true, "Health": 100000, "MaxHealth": 100000}]})";
    for (const std::string& o : objects) s += ",\n" + o;
    return s + "]}";
}

class AIFighterTest : public PhysicsSceneFixture {
protected:
    void SetUp() override {
        PhysicsSceneFixture::SetUp();
        GameTrace::SetKindOn("ai", true);
    }
    void TearDown() override {
        GameTrace::SetKindOn("ai", false);
        PhysicsSceneFixture::TearDown();
    }
    AIController& AI(std::string_view path) { return *Obj(path)->GetComponent<AIController>(); }
    CharacterMotor& Motor(std::string_view path) { return *Obj(path)->GetComponent<CharacterMotor>(); }
    CharacterMotor& PlayerMotor() { return Motor("/Player"); }
    // The ai lines of one event (and fighter, when given).
    std::vector<nlohmann::json> Ai(std::string_view event, std::string_view fighter = {}) const {
        std::vector<nlohmann::json> out;
        for (auto& l : Trace("ai"))
            if (l["event"] == event && (fighter.empty() || l["fighter"] == fighter)) out.push_back(l);
        return out;
    }
    // The states a fighter went through, in order.
    std::vector<std::string> States(std::string_view fighter) const {
        std::vector<std::string> out;
        for (auto& l : Ai("state", fighter)) out.push_back(l["state"]);
        return out;
    }
    // Steps until the fighter is in `state` (at most `seconds`); false when it never got there.
    bool StepUntilState(std::string_view fighter, AIState state, double seconds) {
        int frames = static_cast<int>(seconds * 60);
        for (int i = 0; i < frames; ++i) {
            if (AI(fighter).State() == state) return true;
            Step();
        }
        return AI(fighter).State() == state;
    }
};

}  // namespace hp::test
