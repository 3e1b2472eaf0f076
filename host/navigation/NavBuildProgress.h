#pragma once
// How far the navigation mesh build in progress is, in tiles (0 of 0 when none runs). Read from
// any thread, so a loading screen can show it while a scene loads.

namespace hp {

void NavBuildProgress(int& done, int& total);

}  // namespace hp
