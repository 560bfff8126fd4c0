// Every kind asset bundles are made of, registered in one visible list before the first
// bundle loads: the render model's textures and cameras, skeletons, UI panels, self-destruct
// timers, the world map's preview records and labels, the battle's play templates,
// formations and stage. Run by the boot start (GCInit) and by the host's headless battle
// replay, which runs without the boot. Safe to call more than once. Main thread.
#pragma once

void RegisterClientKinds();
