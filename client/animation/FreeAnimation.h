// The shared free-standing property animation (the GCAnimation on the scene object
// "GCAnimationFree"), and the march lines' troop motion that runs on it. Main thread.
#pragma once

#include <memory>

class GCAnimation;

// The shared instance, found once and kept while it lives; null when the scene has none.
std::shared_ptr<GCAnimation> GetFreeAnimation();

// Lets the world map's troops glide on the shared instance: a "position" animation of the troop's
// transform, stopped without completing. Safe to call more than once.
void InstallTroopMotion();
