// The toolkit's move, scale and fade tweens, on the process's tween scheduler (so the time
// scale and kills by target act on them like on every other tween). A tween belongs to its
// object: a newer tween of the same property replaces it, and a disposed object's tweens end
// without calling anything. The toolkit's default ease is quadratic out.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include <glm/vec2.hpp>

#include "platform/tween/Scheduler.h"

namespace ui {

class GObject;

enum class TweenProperty { X, Y, XY, Scale, Alpha };

class GTween {
 public:
  static GTween& Instance();
  // Starts a tween of prop from the object's current value to end over duration seconds;
  // duration <= 0 sets it at once.
  void To(const std::shared_ptr<GObject>& target, TweenProperty prop, glm::vec2 end,
          float duration, std::function<void()> on_complete = nullptr);
  void Kill(const GObject* target);
  // Kills the tweens this toolkit started for target, without calling anything: for an
  // object going away.
  void Drop(const GObject* target);
  bool IsTweening(const GObject* target) const;

 private:
  static glm::vec2 Get(const GObject& o, TweenProperty prop);
  static void Set(GObject& o, TweenProperty prop, glm::vec2 v);
  // The running tween of each object's property.
  std::map<std::pair<const GObject*, TweenProperty>, tween::Id> running_;
};

}  // namespace ui
