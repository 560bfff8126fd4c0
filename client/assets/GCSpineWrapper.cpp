/*
 * Start hooks the completion event of the skeletal animation found on the same object, and
 * OnComplete passes each finished animation's name on to the stored script callback. OnDestroy
 * takes the hook off and hands the callback back to the interpreter.
 */
#include "client/assets/GCSpineWrapper.h"

#include "client/script/GCPython.h"
#include "platform/engine/GameObject.h"

namespace {
void Release(GCDelegate::StringParamDelegate& d) {
  if (d.empty()) return;
  // The field is emptied before the interpreter disposes of the handle, so nothing that runs
  // during the disposal can find the old callback here.
  GCDelegate::StringParamDelegate released = std::move(d);
  d = GCDelegate::StringParamDelegate();
  GCPython::Instance().TryDisposePythonHandle(released);
}
}  // namespace

void GCSpineWrapper::add_update_callback(GCDelegate::StringParamDelegate update_callback) {
  GCDelegate::StringParamDelegate old = std::move(_update_callback);
  _update_callback = std::move(update_callback);
  GCPython::Instance().DisposeReplacedPythonHandles(old, _update_callback);
}

void GCSpineWrapper::Start() {
  skeleton_animation = GetComponent<skeleton::SkeletonAnimation>();
  if (!skeleton_animation) return;
  // Captured weakly because this component holds the animation: a strong capture would make a
  // cycle that frees neither.
  std::weak_ptr<GCSpineWrapper> self =
      std::static_pointer_cast<GCSpineWrapper>(shared_from_this());
  skeleton_animation->state().on_complete = [self](int, const std::string& name) {
    if (auto s = self.lock(); engine::IsAlive(s)) s->OnComplete(name);
  };
}

void GCSpineWrapper::OnComplete(const std::string& animation) {
  if (_update_callback.empty()) return;
  GCDelegate::StringParamDelegate call = _update_callback;  // the callback may replace itself
  call(animation);
}

void GCSpineWrapper::OnDestroy() {
  if (engine::IsAlive(skeleton_animation)) skeleton_animation->state().on_complete = nullptr;
  Release(_update_callback);
}
