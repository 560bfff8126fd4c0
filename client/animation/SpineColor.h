// Tints the skeletal animation of its object once, when the object starts: the skeleton's
// red, green and blue become color_r, color_g, color_b (alpha kept); then the component
// removes itself. On an object without a skeletal animation it only removes itself.
#pragma once

#include "platform/engine/Component.h"

class SpineColor : public engine::Copyable<SpineColor> {
 public:
  float color_r = 1;
  float color_g = 1;
  float color_b = 1;

 protected:
  void Start() override;
};
