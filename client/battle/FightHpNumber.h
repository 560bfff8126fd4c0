// The text a floating HP number shows ("+5", "-12"), kept on the number's object. The UI
// panel that draws it reads the text from here.
#pragma once

#include <string>

#include "platform/engine/Component.h"

class FightHpNumber : public engine::Copyable<FightHpNumber> {
 public:
  std::string value;
};
