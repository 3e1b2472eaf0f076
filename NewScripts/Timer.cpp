/*
 * Counts down while started is set, then swaps the panel for the game-over text. OnEnable sets the
 * full state again, so each enabling begins a fresh countdown.
 */
#include "NewScripts/Timer.h"

#include "platform/NumberFormat.h"
#include "platform/Registry.h"
#include "platform/Time.h"

namespace hp {

void Timer::OnEnable() {
    started = true;
    time = 15.0f;
    timerPanel->SetActive(true);
    gameOverText->SetActive(false);
}

void Timer::Start() { text = GetComponent<Text>(); }

void Timer::Update() {
    if (!started) return;
    time -= Time::DeltaTime();
    // "##" shows no digit for the last half second: only the dots remain.
    text->SetText(NumberFormat::Format(time, "##") + " ...");
    // Clearing started makes the swap happen once per countdown. A 0.02 s frame with 0.01 s left
    // gives -0.01, which is put back to 0.
    if (time <= 0.0f) {
        started = false;
        time = 0.0f;
        timerPanel->SetActive(false);
        gameOverText->SetActive(true);
    }
}

HP_REGISTER(Timer, "Timer") {
    t.Needs<Text>().Requires("timerPanel", "gameOverText");
    t.Field("timerPanel", &Timer::timerPanel)
        .Field("gameOverText", &Timer::gameOverText)
        .Field("started", &Timer::started)
        .Field("time", &Timer::time);
}

}  // namespace hp
