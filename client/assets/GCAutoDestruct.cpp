#include "client/assets/GCAutoDestruct.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"

void GCAutoDestruct::SelfDestroy() {
  if (game_object()) engine::Destroy(game_object());
}

void GCAutoDestruct::Update() {
  time -= engine::Time::Instance().DeltaTime();
  // At or below zero: a time of 0 ends in the first frame even when that frame's step is 0.
  if (time <= 0) SelfDestroy();
}
