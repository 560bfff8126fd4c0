/*
 * Checks in one test how Billboard components turn their objects: with no target set, toward the
 * shared rotation, half round from it when forward is false, and by a custom rotation. The target
 * is shared by the class, so the order of the steps matters and the last line resets it for later
 * tests.
 */
#include "client/worldmap/Billboard.h"

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"

namespace {

// The dot product of two unit quaternions is the cosine of half the angle between them. fabs
// treats q and -q as the same rotation, and min keeps rounding above 1 from making acos return
// NaN.
float Angle(const engine::Quaternion& a, const engine::Quaternion& b) {
  return glm::degrees(2 * std::acos(std::min(1.f, std::fabs(glm::dot(a, b)))));
}

TEST(Billboard, FacesTheSharedRotationOrTheOppositeWayAndLeavesObjectsAloneUntilOneIsSet) {
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  auto front = engine::GameObject::Create("Front");
  auto back = engine::GameObject::Create("Back");
  auto once = engine::GameObject::Create("Once");
  front->AddComponent<Billboard>();
  back->AddComponent<Billboard>()->forward = false;
  once->AddComponent<Billboard>()->once = true;
  engine::Quaternion start = engine::Euler(10, 20, 30);
  front->transform().SetRotation(start);
  engine::Engine::Instance().RunFrames(1);
  EXPECT_LT(Angle(front->transform().Rotation(), start), 1e-3f);  // nothing set: untouched
  EXPECT_EQ(once->GetComponent<Billboard>(), nullptr);           // gone after its one frame

  engine::Quaternion cam = engine::Euler(35, 120, 0);
  Billboard::SetTargetRotation(cam);
  engine::Engine::Instance().RunFrames(1);
  EXPECT_LT(Angle(front->transform().Rotation(), cam), 0.1f);
  engine::Quaternion turned = cam * glm::angleAxis(glm::radians(180.f), engine::Vector3(0, 1, 0));
  EXPECT_LT(Angle(back->transform().Rotation(), turned), 0.1f);
  // Its component went before the target was set, so the object keeps the identity rotation.
  EXPECT_LT(Angle(once->transform().Rotation(), engine::Quaternion(1, 0, 0, 0)), 1e-3f);

  auto own = front->GetComponent<Billboard>();
  own->SetCustomRotation(engine::Euler(0, -45, 0));
  engine::Engine::Instance().RunFrames(1);
  EXPECT_LT(Angle(front->transform().Rotation(), engine::Euler(0, -45, 0)), 0.1f);
  Billboard::target_quaternion = engine::Quaternion(0, 0, 0, 0);
}

}  // namespace
