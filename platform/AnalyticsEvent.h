/*
 * Keeps the event names as compile-time string views, the type Analytics::RecordEvent takes. Only
 * the text reaches that call: renaming a constant changes nothing that is recorded, while editing
 * its text makes it a different event. The class has no state and is used through its static
 * members alone.
 */
#pragma once
// The names of the analytics events the game records, one per milestone.

#include <string_view>

namespace hp {

class AnalyticsEvent {
public:
    // Each view points at a string literal, which lives for the whole run, so it can be kept
    // without copying.
    static constexpr std::string_view START = "start";
    static constexpr std::string_view LOAD_PORT = "load_port";
    static constexpr std::string_view SECTOR_0_REACHED = "sector_0_reached";
    static constexpr std::string_view SECTOR_1_REACHED = "sector_1_reached";
    static constexpr std::string_view SECTOR_2_REACHED = "sector_2_reached";
    static constexpr std::string_view SPRINGBOARD = "springboard";
    static constexpr std::string_view SECTOR_3_REACHED = "sector_3_reached";
    static constexpr std::string_view SECTOR_4_REACHED = "sector_4_reached";
    static constexpr std::string_view SECTOR_5_REACHED = "sector_5_reached";
    static constexpr std::string_view GAME_COMPLETED = "game_completed";
    // Events carry no parameters, so the difficulty is part of the name.
    static constexpr std::string_view GAME_COMPLETED_HARD = "game_completed_hard";
    static constexpr std::string_view GAME_COMPLETED_EASY = "game_completed_easy";
    static constexpr std::string_view GAME_SELECTED_HARD = "game_selected_hard";
    static constexpr std::string_view GAME_SELECTED_EASY = "game_selected_easy";
    static constexpr std::string_view GET_IN_CAR = "get_in_car";
    static constexpr std::string_view GET_OUT_CAR = "get_out_car";
    static constexpr std::string_view HIT_CAR = "hit_car";
    static constexpr std::string_view STOP_CAR = "stop_car";
    static constexpr std::string_view IN_DIALOGUE = "in_dialogue";
    static constexpr std::string_view DIALOGUE_CLICK = "dialogue_click";
    static constexpr std::string_view FIND_RIFLE = "find_rifle";
    static constexpr std::string_view TAKE_RIFLE = "take_rifle";
    static constexpr std::string_view CRASH_MAN = "crash_man";
    static constexpr std::string_view CRASH_WALL = "crash_wall";
    static constexpr std::string_view DROP_CONTAINER = "drop_container";

    // A holder of names only: nothing makes one.
    virtual ~AnalyticsEvent() = 0;

protected:
    AnalyticsEvent() = default;
};

// A pure virtual destructor still needs a body, because the destructor of any derived class calls
// it. It is inline so that several sources can include this header without defining it twice.
inline AnalyticsEvent::~AnalyticsEvent() = default;

}  // namespace hp
