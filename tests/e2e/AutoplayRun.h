#pragma once
// One headless --autoplay run from the main menu, and what it left: the trace's analytics and
// error lines, the analytics file and the save store's progress keys.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/AnalyticsMoments.h"
#include "e2e/Executable.h"
#include "host/prefs/SqlitePrefStore.h"
#include "unit/TempDir.h"

namespace hp::e2e {

struct AutoplayRun {
    int status = -1;
    std::string err;
    bool finished = false;  // the completion panel showed
    std::vector<std::string> analytics, analyticsFile, errors;
    std::vector<nlohmann::json> trace, fileLines;  // every trace line; the analytics file's lines
    int savePoint = -1, rifle = -1;

    int Count(const std::string& event) const {
        return static_cast<int>(std::count(analytics.begin(), analytics.end(), event));
    }
    // The route's milestones first happen in the order the route has them, ending in `last`.
    bool InRouteOrder(const std::string& last) const {
        const std::vector<std::string> route = {"start",
                                                "sector_0_reached",
                                                "sector_1_reached",
                                                "sector_2_reached",
                                                "springboard",
                                                "get_in_car",
                                                "stop_car",
                                                "get_out_car",
                                                "in_dialogue",
                                                "sector_3_reached",
                                                "sector_4_reached",
                                                "sector_5_reached",
                                                "load_port",
                                                last};
        size_t at = 0;
        for (const std::string& milestone : route) {
            auto it = std::find(analytics.begin(), analytics.end(), milestone);
            if (it == analytics.end()) return false;
            const size_t i = static_cast<size_t>(it - analytics.begin());
            if (i < at) return false;
            at = i;
        }
        // The rifle is taken on the way, before the second street's fight.
        auto found = std::find(analytics.begin(), analytics.end(), "find_rifle");
        auto taken = std::find(analytics.begin(), analytics.end(), "take_rifle");
        auto sector1 = std::find(analytics.begin(), analytics.end(), "sector_1_reached");
        if (!(found < taken && taken < sector1)) return false;
        // The pier with the finish stands off the quay: in the port, aboard and ashore again.
        auto port = std::find(analytics.begin(), analytics.end(), "load_port");
        auto aboard = std::find(port, analytics.end(), "get_in_car");
        auto ashore = std::find(aboard, analytics.end(), "get_out_car");
        auto end = std::find(port, analytics.end(), last);
        return ashore < end;
    }
    // What the analytics record says that the game did not do (see AnalyticsMoments).
    std::vector<std::string> AnalyticsFaults(std::string_view completion) const {
        return AnalyticsMoments(trace).Faults(completion, fileLines);
    }
    std::string Summary() const {
        std::string s = "analytics:";
        for (auto& a : analytics) s += " " + a;
        return s;
    }
};

inline AutoplayRun RunAutoplay(int seed, bool hard) {
    TempDir data;
    // The menu's play always starts an easy game; a hard one is a stored skill and the town.
    if (hard) SqlitePrefStore::Open(data / "prefs.sqlite3")->SetInt("Skill", 1);
    const std::string trace = (data / "trace.jsonl").string();
    AutoplayRun run;
    // A ceiling far above a run's length (about 10,000 frames), in case the player gets stuck.
    auto r = Exec(std::string(hard ? "--scene town " : "") + "--headless --autoplay --seed " +
                  std::to_string(seed) + " --frames 60000 --data-dir " + data.Path().string() + " --trace " +
                  trace);
    run.status = r.status;
    run.err = r.err;
    run.trace = Lines(TempDir::Read(trace));
    for (const nlohmann::json& l : run.trace) {
        if (l["kind"] == "analytics") run.analytics.push_back(l["event"]);
        if (l["kind"] == "log" && l["level"] == "error") run.errors.push_back(l["text"]);
        if (l["kind"] == "bot" && l["doing"] == "done") run.finished = true;
    }
    run.fileLines = Lines(TempDir::Read(data / "analytics.jsonl"));
    for (const nlohmann::json& l : run.fileLines) run.analyticsFile.push_back(l["event"]);
    if (auto store = SqlitePrefStore::Open(data / "prefs.sqlite3")) {
        run.savePoint = store->GetInt("SavePoint").value_or(-1);
        run.rifle = store->GetInt("Rifle").value_or(-1);
    }
    return run;
}

}  // namespace hp::e2e
