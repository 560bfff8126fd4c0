// Something to draw on objects of map pictures: a flat square of side `side` centred on the
// object, facing up, in one colour.
#pragma once

#include "platform/engine/Color.h"

namespace engine {
class GameObject;
}

void AddSquare(engine::GameObject& go, float side, engine::Color colour);
