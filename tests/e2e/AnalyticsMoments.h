#pragma once
// What a whole run recorded for analytics, held against what the game did in the same frames:
// each save point's milestone in the frame it stored the score (and, the first time, itself),
// once and in route order within a scene; the rifle taken in the frame it was stored; get in /
// get out in turns; the chase stopped after a hit; the dialogue opened on foot and closed by a
// click; the port loaded two seconds after its event; the completion, of the skill played, in
// the frame play stopped, and last. A continued game plays a scene again, so what a scene
// records once may come again in the next one (the rifle, taken once, is restored silently). The analytics
// file must hold the same events, frames and times as the trace.

#include <algorithm>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace hp::e2e {

// One event as the trace saw it: the line's place, its frame, its time and its scene run (the
// count of scene loads before it).
struct RecordedEvent {
    std::string name;
    int64_t frame = 0;
    double time = 0;
    size_t line = 0;
    size_t scene = 0;
};

class AnalyticsMoments {
public:
    explicit AnalyticsMoments(const std::vector<nlohmann::json>& trace) : _trace(trace) {
        size_t scene = 0;
        for (size_t i = 0; i < trace.size(); ++i) {
            const nlohmann::json& l = trace[i];
            _byFrame.emplace(l.value("frame", int64_t{-1}), i);
            if (l["kind"] == "scene") ++scene;
            if (l["kind"] == "analytics")
                _events.push_back({l["event"], l["frame"].get<int64_t>(), l["time"].get<double>(), i, scene});
        }
    }

    // Every rule the run broke, one line each; empty when the record is what the game did.
    std::vector<std::string> Faults(std::string_view completion, const std::vector<nlohmann::json>& file) {
        _faults.clear();
        SavePoints();
        Rifle();
        Cars();
        ChaseAndDialogue();
        Port();
        Completion(completion);
        File(file);
        return _faults;
    }

private:
    static constexpr std::string_view kSavePointEvents[] = {
        "start",       "sector_0_reached", "sector_1_reached", "sector_2_reached",
        "springboard", "sector_3_reached", "sector_4_reached", "sector_5_reached"};

    static int SavePointId(const std::string& event) {
        const auto* it = std::find(std::begin(kSavePointEvents), std::end(kSavePointEvents), event);
        return it == std::end(kSavePointEvents) ? -1 : static_cast<int>(it - std::begin(kSavePointEvents));
    }

    void Fault(const RecordedEvent& e, const std::string& what) {
        _faults.push_back(e.name + " (frame " + std::to_string(e.frame) + "): " + what);
    }
    void Fault(const std::string& what) { _faults.push_back(what); }

    // Whether a line of `kind` in `frame` has `key` equal to `value` (or any, for a null value).
    bool InFrame(int64_t frame, std::string_view kind, std::string_view key, const nlohmann::json& value,
                 std::string_view key2 = {}, const nlohmann::json& value2 = nullptr) const {
        auto [from, to] = _byFrame.equal_range(frame);
        for (auto it = from; it != to; ++it) {
            const nlohmann::json& l = _trace[it->second];
            if (l["kind"] != kind || !l.contains(key) || (!value.is_null() && l[key] != value)) continue;
            if (!key2.empty() && (!l.contains(key2) || l[key2] != value2)) continue;
            return true;
        }
        return false;
    }
    bool PrefSetInFrame(int64_t frame, std::string_view key, int value) const {
        return InFrame(frame, "pref", "key", key, "value", value);
    }

    std::vector<const RecordedEvent*> All(std::string_view name) const {
        std::vector<const RecordedEvent*> out;
        for (const RecordedEvent& e : _events)
            if (e.name == name) out.push_back(&e);
        return out;
    }
    // Recorded at least once, and at most once in each scene (a continued game plays a scene again).
    void OncePerScene(std::string_view name) {
        std::map<size_t, int> perScene;
        for (const RecordedEvent* e : All(name))
            if (++perScene[e->scene] == 2) Fault(*e, "recorded twice in one scene");
        if (perScene.empty()) Fault(std::string(name) + " never recorded");
    }
    void Once(std::string_view name) {
        const size_t n = All(name).size();
        if (n != 1) Fault(std::string(name) + " recorded " + std::to_string(n) + " times, not once");
    }

    void SavePoints() {
        std::vector<bool> seen(std::size(kSavePointEvents), false);
        for (size_t i = 0; i < _events.size(); ++i) {
            const RecordedEvent& e = _events[i];
            const int id = SavePointId(e.name);
            if (id < 0) continue;
            // Every entry stores the score before its milestone is recorded.
            if (!InFrame(e.frame, "pref", "key", "Score")) Fault(e, "no score stored in its frame");
            if (id > 0 && !seen[static_cast<size_t>(id)] && !PrefSetInFrame(e.frame, "SavePoint", id))
                Fault(e, "first reached, but the save point was not stored in its frame");
            seen[static_cast<size_t>(id)] = true;
            // Within one scene the route's save points come once each, in their order.
            for (size_t j = 0; j < i; ++j)
                if (_events[j].scene == e.scene && SavePointId(_events[j].name) >= id)
                    Fault(e, "after " + _events[j].name + " in the same scene");
        }
        for (size_t id = 0; id < seen.size(); ++id)
            if (!seen[id]) Fault(std::string(kSavePointEvents[id]) + " never recorded");
    }

    void Rifle() {
        Once("take_rifle");
        for (const RecordedEvent* take : All("take_rifle")) {
            if (!PrefSetInFrame(take->frame, "Rifle", 1))
                Fault(*take, "the rifle was not stored in its frame");
            bool found = false;
            for (const RecordedEvent* f : All("find_rifle"))
                found = found || (f->scene == take->scene && f->line < take->line);
            if (!found) Fault(*take, "taken without find_rifle before it in the scene");
        }
    }

    void Cars() {
        // In and out take turns within a scene, starting on foot.
        std::map<size_t, bool> inCar;
        for (const RecordedEvent& e : _events) {
            if (e.name != "get_in_car" && e.name != "get_out_car") continue;
            const bool in = e.name == "get_in_car";
            if (inCar[e.scene] == in) Fault(e, in ? "already in a car" : "not in a car");
            inCar[e.scene] = in;
        }
    }

    const RecordedEvent* FirstAfter(std::string_view name, size_t line) const {
        for (const RecordedEvent& e : _events)
            if (e.name == name && e.line > line) return &e;
        return nullptr;
    }

    void ChaseAndDialogue() {
        OncePerScene("stop_car");
        OncePerScene("in_dialogue");
        for (const RecordedEvent* stop : All("stop_car")) {
            bool hit = false;
            for (const RecordedEvent* h : All("hit_car"))
                hit = hit || (h->scene == stop->scene && h->line < stop->line);
            if (!hit) Fault(*stop, "the chase ended without hit_car before it");
        }
        for (const RecordedEvent* talk : All("in_dialogue")) {
            const RecordedEvent* stop = nullptr;
            for (const RecordedEvent* s : All("stop_car"))
                if (s->scene == talk->scene && s->line < talk->line) stop = s;
            if (!stop) {
                Fault(*talk, "without the end of a chase before it in the scene");
                continue;
            }
            const RecordedEvent* out = FirstAfter("get_out_car", stop->line);
            if (!out || out->line > talk->line)
                Fault(*talk, "the player did not get out between the stop and the talk");
            Clicks(*talk);
        }
        for (const RecordedEvent* c : All("dialogue_click")) {
            bool open = false;
            for (const RecordedEvent* talk : All("in_dialogue"))
                open = open || (talk->scene == c->scene && talk->line < c->line);
            if (!open) Fault(*c, "before the dialogue opened");
        }
    }

    // The clicks of a dialogue come after it opened and before the next sector (or scene); the
    // one that closes it shows the order to go to the port in its frame.
    void Clicks(const RecordedEvent& talk) {
        const RecordedEvent* next = FirstAfter("sector_3_reached", talk.line);
        int clicks = 0;
        bool closed = false;
        for (const RecordedEvent* c : All("dialogue_click")) {
            if (c->line < talk.line || c->scene != talk.scene || (next && c->line > next->line)) continue;
            ++clicks;
            closed =
                closed || InFrame(c->frame, "text", "text", "Go to the port and deal with the situation!");
        }
        if (clicks < 2) Fault(talk, std::to_string(clicks) + " dialogue clicks; its two pages need two");
        if (!closed) Fault(talk, "no click closed the dialogue with the order for the port");
    }

    void Port() {
        OncePerScene("load_port");
        for (const RecordedEvent* port : All("load_port")) {
            const nlohmann::json* scene = nullptr;
            for (size_t i = port->line + 1; i < _trace.size() && !scene; ++i)
                if (_trace[i]["kind"] == "scene") scene = &_trace[i];
            if (!scene || (*scene)["name"] != "port") {
                Fault(*port, "the port did not load after it");
                continue;
            }
            const double delay = (*scene)["time"].get<double>() - port->time;
            if (delay < 1.95 || delay > 2.1)
                Fault(*port, "the port loaded " + std::to_string(delay) + " s later, not 2");
        }
    }

    void Completion(std::string_view completion) {
        for (const char* never : {"game_completed", "game_selected_hard", "game_selected_easy"})
            if (!All(never).empty()) Fault(std::string(never) + " recorded, which no shipped scene binds");
        const char* kinds[] = {"game_completed_easy", "game_completed_hard"};
        size_t n = 0;
        for (const char* kind : kinds) n += All(kind).size();
        if (n != 1) Fault(std::to_string(n) + " completions recorded, not one");
        if (_events.empty() || _events.back().name != completion) {
            Fault("the last event is not " + std::string(completion));
            return;
        }
        const RecordedEvent& done = _events.back();
        bool stopped = false;
        auto [from, to] = _byFrame.equal_range(done.frame);
        for (auto it = from; it != to; ++it) {
            const nlohmann::json& l = _trace[it->second];
            stopped = stopped || (l["kind"] == "timescale" && l["value"].get<double>() < 1e-6);
        }
        if (!stopped) Fault(done, "play did not stop in its frame");
    }

    void File(const std::vector<nlohmann::json>& file) {
        if (file.size() != _events.size()) {
            Fault("the analytics file holds " + std::to_string(file.size()) + " events, the trace " +
                  std::to_string(_events.size()));
            return;
        }
        for (size_t i = 0; i < file.size(); ++i) {
            const RecordedEvent& e = _events[i];
            const nlohmann::json& l = file[i];
            if (l.value("event", "") != e.name || l.value("frame", int64_t{-1}) != e.frame ||
                l.value("time", -1.0) != e.time || !l.contains("utc") || !l["utc"].is_string())
                Fault(e, "the file's line " + std::to_string(i + 1) + " differs: " + l.dump());
        }
    }

    const std::vector<nlohmann::json>& _trace;
    std::multimap<int64_t, size_t> _byFrame;
    std::vector<RecordedEvent> _events;
    std::vector<std::string> _faults;
};

}  // namespace hp::e2e
