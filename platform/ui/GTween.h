// The toolkit's own move, scale and fade tweens, run by the root stage's frame step. A tween
// belongs to its object: a newer tween of the same property replaces it, and a disposed
// object's tweens end without calling anything. The default ease is quadratic out.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

namespace ui {

class GObject;

enum class TweenProperty { X, Y, XY, Scale, Alpha };

float EaseQuadOut(float t);

class GTween {
 public:
  static GTween& Instance();
  // Starts a tween of prop from the object's current value to end over duration seconds;
  // duration <= 0 sets it at once.
  void To(const std::shared_ptr<GObject>& target, TweenProperty prop, glm::vec2 end,
          float duration, std::function<void()> on_complete = nullptr);
  void Kill(const GObject* target);
  bool IsTweening(const GObject* target) const;
  // Advances every tween; the root stage calls it once per frame.
  void Update(float dt);
  size_t Count() const { return tweens_.size(); }

 private:
  struct Tween {
    std::weak_ptr<GObject> target;
    const GObject* key;
    TweenProperty prop;
    glm::vec2 from, to;
    float duration, elapsed;
    std::function<void()> on_complete;
  };
  static glm::vec2 Get(const GObject& o, TweenProperty prop);
  static void Set(GObject& o, TweenProperty prop, glm::vec2 v);
  std::vector<Tween> tweens_;
};

}  // namespace ui
