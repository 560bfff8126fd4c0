/*
 * Checks the rotation helpers against hand-worked directions, then the Transform hierarchy: how
 * local and world values turn into each other, and what reparenting, path search and LookAt do to
 * them. The hierarchy tests share a parent that is moved, turned and scaled at once, so a step
 * left out or applied in the wrong order shows in the numbers. Objects are made as templates,
 * which need no running scene.
 */
#include "platform/engine/Transform.h"

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"

namespace engine {
namespace {

void ExpectNear(const Vector3& want, const Vector3& got, float eps = 1e-4f) {
  EXPECT_NEAR(want.x, got.x, eps) << "x";
  EXPECT_NEAR(want.y, got.y, eps) << "y";
  EXPECT_NEAR(want.z, got.z, eps) << "z";
}

// Same rotation (q and -q are one rotation).
void ExpectSameRotation(const Quaternion& a, const Quaternion& b) {
  // For unit quaternions the dot product is the cosine of half the angle between them, so this
  // tolerance accepts about 1.6 degrees of difference.
  EXPECT_NEAR(1.0f, std::fabs(glm::dot(a, b)), 1e-4f);
}

TEST(EngineMath, EulerTurnsInZThenXThenYOrder) {
  // Each case turns axis by euler and expects want. The last one builds want from single turns and
  // omits the 60 about z, which leaves the forward axis where it is.
  struct Case {
    Vector3 euler, axis, want;
  } cases[] = {
      {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},     // yaw: forward turns to the right
      {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},    // pitch: forward turns down
      {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},     // roll: right turns up
      {{90, 90, 0}, {1, 0, 0}, {0, 0, -1}},   // x before y: Y-then-X would give (0, 1, 0)
      {{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},    // z before x: X-then-Z would give (0, 1, 0)
      {{30, 45, 60}, {0, 0, 1}, glm::angleAxis(glm::radians(45.f), Vector3(0, 1, 0)) *
                                    (glm::angleAxis(glm::radians(30.f), Vector3(1, 0, 0)) *
                                     Vector3(0, 0, 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    ExpectNear(c.want, Euler(c.euler) * c.axis);
  }
}

TEST(EngineMath, EulerAnglesInvertsEuler) {
  const Vector3 cases[] = {{0, 0, 0},     {10, 20, 30},   {350, 45, 5},  {80, 200, 300},
                           {271, 10, 170}, {90, 30, 0},   {270, 120, 0}};
  for (const Vector3& e : cases) {
    SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
    Vector3 got = EulerAngles(Euler(e));
    ExpectSameRotation(Euler(e), Euler(got));
    // Angles come back in [0, 360), so a pitch of 350 must not return as -10.
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(got[i], 0.0f);
      EXPECT_LT(got[i], 360.0f);
    }
    // At a pitch of 90 or 270 the y and z turns share one axis, and many angle triples give the
    // same rotation. Only the rotation can be compared there.
    if (e.x != 90 && e.x != 270) ExpectNear(e, got, 1e-2f);
  }
}

TEST(EngineMath, LookRotationPointsForwardWithUpKept) {
  Quaternion q = LookRotation(Vector3(1, -1, 0), Vector3(0, 1, 0));
  ExpectNear(glm::normalize(Vector3(1, -1, 0)), q * Vector3(0, 0, 1));
  EXPECT_GT((q * Vector3(0, 1, 0)).y, 0.0f);
  // Up cross forward, (0, 1, 0) x (1, -1, 0), gives (0, 0, -1): the slope tilts up and forward but
  // not right.
  ExpectNear(Vector3(0, 0, -1), q * Vector3(1, 0, 0));  // right stays level
  // Straight down is parallel to the y axis, which then gives no sideways direction; forward must
  // be right all the same.
  ExpectNear(Vector3(0, -1, 0), LookRotation(Vector3(0, -1, 0)) * Vector3(0, 0, 1));
}

class TransformTest : public testing::Test {
 protected:
  std::shared_ptr<GameObject> parent = GameObject::CreateTemplate("parent");
  std::shared_ptr<GameObject> child = GameObject::CreateTemplate("child");
  // The references point into the objects above, so those members have to be declared, and thus
  // built, first.
  Transform& p = parent->transform();
  Transform& c = child->transform();

  void SetUp() override {
    // Together these map a local (x, y, z) to the world point (10 + 2z, 2y, -2x); the expected
    // numbers in the tests follow from that.
    p.SetLocalPosition({10, 0, 0});
    p.SetLocalEulerAngles({0, 90, 0});
    p.SetLocalScale({2, 2, 2});
  }
};

TEST_F(TransformTest, ChildWorldValuesComposeWithParent) {
  c.SetParent(&p, false);
  c.SetLocalPosition({1, 0, 0});
  c.SetLocalEulerAngles({0, 10, 0});
  ExpectNear({10, 0, -2}, c.Position());  // scaled by 2, turned by 90 about y
  ExpectNear({0, 100, 0}, c.EulerAngles(), 1e-3f);
  ExpectNear({2, 2, 2}, c.LossyScale());
  ExpectNear({1, 0, 0}, p.InverseTransformPoint(c.Position()));
  ExpectNear({0, 0, -1}, c.Parent()->Right());

  c.SetPosition({0, 5, 0});  // world in, local out
  ExpectNear({0, 5, 0}, c.Position());
  // Solving the parent's mapping for (0, 5, 0): 10 + 2z = 0 gives z = -5, 2y = 5 gives y = 2.5,
  // and x is 0.
  ExpectNear({0, 2.5f, -5}, c.LocalPosition());
}

TEST_F(TransformTest, ReparentingKeepsWorldValuesUnlessAskedNot) {
  c.SetLocalPosition({1, 2, 3});
  c.SetLocalEulerAngles({10, 20, 30});
  c.SetLocalScale({4, 6, 8});
  const Vector3 pos = c.Position();
  const Quaternion rot = c.Rotation();

  ASSERT_TRUE(c.SetParent(&p));
  EXPECT_EQ(&p, c.Parent());
  EXPECT_EQ(1, p.ChildCount());
  ExpectNear(pos, c.Position());
  ExpectSameRotation(rot, c.Rotation());
  ExpectNear({4, 6, 8}, c.LossyScale());
  // The parent's scale of 2 is divided out, so the world scale stays at 4, 6, 8.
  ExpectNear({2, 3, 4}, c.LocalScale());
  ExpectNear({-1.5f, 1, -4.5f}, c.LocalPosition());

  ASSERT_TRUE(c.SetParent(nullptr));
  EXPECT_EQ(0, p.ChildCount());
  // Without a parent local and world are the same, so the old world values must now stand in the
  // local fields.
  ExpectNear(pos, c.LocalPosition());
  ExpectSameRotation(rot, c.LocalRotation());

  ASSERT_TRUE(c.SetParent(&p, false));  // keeps the local values: the world moves
  ExpectNear(pos, c.LocalPosition());
  ExpectNear(p.TransformPoint(pos), c.Position());
}

TEST_F(TransformTest, RefusesLoopsAndFindsByPath) {
  auto grandchild = GameObject::CreateTemplate("leaf");
  ASSERT_TRUE(c.SetParent(&p));
  ASSERT_TRUE(grandchild->transform().SetParent(&c));
  // The leaf hangs below p through c, so this would close a ring; the refusal leaves p a root.
  EXPECT_FALSE(p.SetParent(&grandchild->transform()));
  EXPECT_FALSE(p.SetParent(&p));
  EXPECT_EQ(nullptr, p.Parent());

  EXPECT_EQ(&c, p.Find("child"));
  EXPECT_EQ(&grandchild->transform(), p.Find("child/leaf"));
  // Each path part is matched against direct children only, so a deeper object needs its full
  // path.
  EXPECT_EQ(nullptr, p.Find("leaf"));
  EXPECT_EQ(nullptr, p.Find("child/none"));
  EXPECT_EQ(&p, grandchild->transform().Root());
  EXPECT_TRUE(grandchild->transform().IsChildOf(&p));
  EXPECT_FALSE(p.IsChildOf(&c));
  EXPECT_EQ(nullptr, p.GetChild(1));
}

TEST_F(TransformTest, LookAtAndTranslate) {
  c.SetPosition({0, 10, -10});
  c.LookAt({0, 0, 0});
  ExpectNear(glm::normalize(Vector3(0, -1, 1)), c.Forward());
  ExpectNear({45, 0, 0}, c.EulerAngles(), 1e-3f);
  // Moves along the world axes although c is pitched by 45 degrees; along its own axes it would
  // end near (1, 10, -8.59).
  c.Translate({1, 1, 1});
  ExpectNear({1, 11, -9}, c.Position());
}

}  // namespace
}  // namespace engine
