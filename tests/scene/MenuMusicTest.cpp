// The menu music's rotation across visits, its delay and NextMusic, and the dancing officers
// that move on to their next dance at every track start.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "MainMenuNew/Scripts/MusicPlayer.h"
#include "MainMenuNew/Scripts/PoliceDance.h"
#include "platform/Animator.h"
#include "platform/PrefStore.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// The Int parameter must be declared here under the name "Dance", because that is the name the
// Dance() helper reads back.
constexpr const char* kDancer = R"({"Parameters": [{"Name": "Dance", "Type": "Int"}],
    "Layers": [{"Name": "Base", "States": [{"Name": "Dancing"}]}]})";

// Builds the menu scene as JSON text. `clips` is spliced in unquoted, so it must itself be a JSON
// array, "[]" included. The AudioSource has playOnAwake off, so a start in the trace comes from
// the MusicPlayer. Both officers get the same number of dances but an Animator each, so one can
// fall behind the other.
std::string Menu(const std::string& clips, int totalDances = 4) {
    return R"({"objects": [
      {"name": "Music", "components": [
          {"type": "AudioSource", "playOnAwake": false},
          {"type": "MusicPlayer", "clips": )" +
           clips + R"(, "audioSource": {"ref": "/Music"}}]},
      {"name": "OfficerA", "components": [{"type": "Animator", "Controller": )" +
           kDancer + R"(},
          {"type": "PoliceDance", "anim": {"ref": "/OfficerA"}, "totalDances": )" +
           std::to_string(totalDances) + R"(}]},
      {"name": "OfficerB", "components": [{"type": "Animator", "Controller": )" +
           kDancer + R"(},
          {"type": "PoliceDance", "anim": {"ref": "/OfficerB"}, "totalDances": )" +
           std::to_string(totalDances) + R"(}]}
    ]})";
}

constexpr const char* kThree = R"([{"tone": 220, "length": 30, "name": "one"},
    {"tone": 330, "length": 30, "name": "two"}, {"tone": 440, "length": 30, "name": "three"}])";

class MenuMusicTest : public SceneFixture {
protected:
    // Looked up at each call, since each Visit loads the scene anew; the result is dereferenced
    // unchecked, so a menu must be loaded first.
    MusicPlayer& Player() { return *Obj("/Music")->GetComponent<MusicPlayer>(); }
    int Dance(const char* officer) { return Obj(officer)->GetComponent<Animator>()->GetInteger("Dance"); }
    // Clip names in the order they were started, taken from the audio trace since it was last
    // cleared.
    std::vector<std::string> Played() {
        std::vector<std::string> out;
        for (auto& l : Trace("audio"))
            if (l["op"] == "play") out.push_back(l["clip"]);
        return out;
    }
    // The trace is cleared before loading so that Played() covers this visit alone. PrefStore is
    // left as it is, which lets the rotation carry over from visit to visit.
    void Visit(const std::string& scene) {
        ClearTrace();
        Load(scene);
    }
};

TEST_F(MenuMusicTest, EachVisitPlaysTheNextTrackAfterFiveSeconds) {
    struct Case {
        const char* what;
        bool stored;
        int value;
        const char* plays;
        int next;
    };
    // `next` is the index after the one played, wrapped at three clips: stored 2 plays "three" and
    // leaves 0. An index outside 0..2 counts as 0, so it plays "one" and leaves 1.
    const Case cases[] = {
        {"first visit", false, 0, "one", 1},
        {"stored 2", true, 2, "three", 0},
        // Out of the list (clips removed, or a tampered store): from the first track again.
        {"stored 3 of 3", true, 3, "one", 1},
        {"negative", true, -3, "one", 1},
        {"largest", true, INT_MAX, "one", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the case before stored; "first visit" needs the key to be absent, not zero.
        PrefStore::DeleteKey("MenuMusic");
        if (c.stored) PrefStore::SetInt("MenuMusic", c.value);
        Visit(Menu(kThree));
        // 4.9 s and then 5.1 s bracket the five-second delay from both sides.
        StepSeconds(4.9);
        EXPECT_TRUE(Played().empty());
        // Checked while still silent: the number moves on at the start of the visit, not when the
        // track plays. The fallback of -1 tells a missing key from a stored 0.
        EXPECT_EQ(PrefStore::GetInt("MenuMusic", -1), c.next);
        StepSeconds(0.2);
        EXPECT_EQ(Played(), (std::vector<std::string>{c.plays}));
    }
}

TEST_F(MenuMusicTest, VisitAfterVisitTheTracksComeInTurnAndWrap) {
    std::vector<std::string> firsts;
    // Four visits to three clips, so the last one shows the wrap.
    for (int visit = 0; visit < 4; ++visit) {
        Visit(Menu(kThree));
        StepSeconds(5.1);
        ASSERT_EQ(Played().size(), 1u);
        firsts.push_back(Played()[0]);
    }
    EXPECT_EQ(firsts, (std::vector<std::string>{"one", "two", "three", "one"}));
}

TEST_F(MenuMusicTest, NextMusicMovesOnOnlyAfterTheDelayAndLeavesTheStoreAlone) {
    PrefStore::SetInt("MenuMusic", 2);
    Visit(Menu(kThree));
    StepSeconds(1.0);
    // Falls within the delay, so it is ignored: it neither starts a track nor skips one. "three"
    // still begins by itself before 5.2 s.
    Player().NextMusic();
    StepSeconds(4.2);
    Player().NextMusic();
    Player().NextMusic();
    EXPECT_EQ(Played(), (std::vector<std::string>{"three", "one", "two"}));
    EXPECT_EQ(PrefStore::GetInt("MenuMusic", -1), 0);
}

TEST_F(MenuMusicTest, WithoutClipsNothingPlaysAndTheRotationStillAdvances) {
    // With no list to wrap in, 4 simply becomes 5. INT_MAX has no successor in an int, so it goes
    // to 0.
    for (int stored : {4, INT_MAX}) {
        PrefStore::SetInt("MenuMusic", stored);
        Visit(Menu("[]"));
        StepSeconds(6.0);
        Player().NextMusic();
        EXPECT_TRUE(Played().empty());
        EXPECT_EQ(Dance("/OfficerA"), 0);  // no start was announced
        EXPECT_EQ(PrefStore::GetInt("MenuMusic", -1), stored == INT_MAX ? 0 : stored + 1);
    }
}

TEST_F(MenuMusicTest, OfficersDanceThroughTheirDancesFromTheStoredNumber) {
    // The first dance is this visit's stored number, even one past the dances; then round.
    PrefStore::SetInt("MenuMusic", 6);
    Visit(Menu(kThree));
    StepSeconds(5.1);
    std::vector<int> dances = {Dance("/OfficerA")};
    for (int i = 0; i < 6; ++i) {
        Player().NextMusic();
        dances.push_back(Dance("/OfficerA"));
    }
    // After 6 comes (6 + 1) % 4 = 3, then 0, and so on round the four dances.
    EXPECT_EQ(dances, (std::vector<int>{6, 3, 0, 1, 2, 3, 0}));
    // The field holds the dance for the next start, already one past the 0 just shown.
    EXPECT_EQ(Obj("/OfficerA")->GetComponent<PoliceDance>()->currentDance, 1);
}

TEST_F(MenuMusicTest, TheFirstDanceFollowsTheTrackOfTheVisit) {
    PrefStore::SetInt("MenuMusic", 1);
    Visit(Menu(kThree));
    StepSeconds(5.1);
    EXPECT_EQ(Played(), (std::vector<std::string>{"two"}));
    // The visit has stored 2 by now, yet the officers begin at 1, the number that chose the track.
    EXPECT_EQ(Dance("/OfficerA"), 1);
}

TEST_F(MenuMusicTest, ADisabledOfficerMissesTheStartsMeanwhile) {
    Visit(Menu(kThree));
    StepSeconds(5.1);  // both at dance 0, next 1
    auto* b = Obj("/OfficerB")->GetComponent<PoliceDance>();
    // Disabling stops it hearing starts but keeps its next dance at 1, so it resumes there while
    // the other officer has gone through 1 and 2 and reaches 3.
    b->SetEnabled(false);
    Player().NextMusic();
    Player().NextMusic();
    b->SetEnabled(true);
    Player().NextMusic();
    EXPECT_EQ(Dance("/OfficerA"), 3);
    EXPECT_EQ(Dance("/OfficerB"), 1);
    // Leaving the menu lets go of the officers: a later start reaches nobody.
    Load(R"({"objects": []})");
    Step();
    // The event is static and outlives the scene, so listeners must be gone once the officers are.
    EXPECT_EQ(MusicPlayer::OnMusicStarted.ListenerCount(), 0u);
}

}  // namespace
}  // namespace hp::test
