/*
 * Checks camera projection, picking rays, planes and collider raycasts against numbers that can be
 * worked out by hand. The camera takes its default aspect from the Application screen size, so
 * that is set before a projection. Raycasts search the engine's live objects and are not handed
 * any colliders, so both fixtures shut the engine down to keep one test's objects out of the next.
 * The last test joins the parts: a world point goes to the screen, comes back as a ray and picks a
 * collider.
 */
#include "platform/engine/Camera.h"

#include <gtest/gtest.h>

#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Physics.h"
#include "platform/engine/Plane.h"

namespace engine {
namespace {

void ExpectNear(const Vector3& want, const Vector3& got, float eps = 1e-3f) {
  EXPECT_NEAR(want.x, got.x, eps) << "x";
  EXPECT_NEAR(want.y, got.y, eps) << "y";
  EXPECT_NEAR(want.z, got.z, eps) << "z";
}

// Takes the part of v along the ray off v and measures what is left, which needs a unit direction.
// This is the distance to the whole line, so a point behind the origin can also give 0, and the
// caller checks the side separately.
float DistanceToRay(const Ray& r, const Vector3& p) {
  Vector3 v = p - r.origin;
  return glm::length(v - r.direction * glm::dot(v, r.direction));
}

class CameraTest : public testing::Test {
 protected:
  void SetUp() override {
    Application::Instance().screen_width = 200;
    Application::Instance().screen_height = 100;
  }
  void TearDown() override { Engine::Instance().Shutdown(); }
  std::shared_ptr<GameObject> go = GameObject::Create("Camera");
  std::shared_ptr<Camera> cam = go->AddComponent<Camera>();
};

TEST_F(CameraTest, ProjectsWithOriginBottomLeftInPixels) {
  cam->field_of_view = 90;  // tan(45) = 1; aspect 2 from the screen
  EXPECT_FLOAT_EQ(2, cam->Aspect());
  // At 90 degrees half the view height equals the depth, and half the width is twice that. For
  // (0,-1,2) the half height is 2, so y is 50 - 50 * 1/2 = 25; z stays the depth.
  struct Case {
    Vector3 world, screen;
  } cases[] = {
      {{0, 0, 5}, {100, 50, 5}},  // straight ahead: the middle
      {{2, 1, 1}, {200, 100, 1}}, // top-right corner
      {{-2, -1, 1}, {0, 0, 1}},   // bottom-left corner
      {{0, -1, 2}, {100, 25, 2}},
  };
  for (const Case& c : cases) ExpectNear(c.screen, cam->WorldToScreenPoint(c.world));
  cam->SetAspect(1);
  ExpectNear({200, 100, 1}, cam->WorldToScreenPoint({1, 1, 1}));
}

TEST_F(CameraTest, RayAndScreenPointRoundTrip) {
  go->transform().SetPosition({3, 10, -10});
  go->transform().SetEulerAngles({45, 20, 0});
  cam->field_of_view = 50;
  const Vector3 points[] = {{0, 0, 0}, {3, 0, 5}, {-4, 2, 1}, {10, -1, 8}};
  for (const Vector3& p : points) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y << "," << p.z);
    Vector3 s = cam->WorldToScreenPoint(p);
    EXPECT_GT(s.z, 0);
    Ray r = cam->ScreenPointToRay({s.x, s.y, 0});
    EXPECT_NEAR(0, DistanceToRay(r, p), 1e-3f);
    EXPECT_GT(glm::dot(p - r.origin, r.direction), 0);
    ExpectNear(p, cam->ScreenToWorldPoint(s));
  }
  // The middle of the screen looks along forward, starting on the near plane.
  Ray mid = cam->ScreenPointToRay({100, 50, 0});
  ExpectNear(go->transform().Forward(), mid.direction);
  ExpectNear(go->transform().Position() + go->transform().Forward() * cam->near_clip_plane, mid.origin);
}

TEST_F(CameraTest, MainIsTheTaggedActiveCamera) {
  EXPECT_EQ(nullptr, Camera::Main());
  auto other = GameObject::Create("Other");
  auto other_cam = other->AddComponent<Camera>();
  other->SetTag("MainCamera");
  // Tagged after other, yet cam wins below, so the order of creation decides and not the order of
  // tagging.
  go->SetTag("MainCamera");
  EXPECT_EQ(cam, Camera::Main());  // the first one made
  cam->SetEnabled(false);
  EXPECT_EQ(other_cam, Camera::Main());
  other->SetActive(false);
  EXPECT_EQ(nullptr, Camera::Main());
}

TEST(EnginePlane, RaycastCases) {
  const Plane ground(Vector3(0, 2, 0), Vector3(0, 0, 0));  // the normal is normalised
  // The slanted ray falls 10 units over a length of 10 * sqrt(2), so enter is a true length
  // although the direction given is not of unit length. Misses expect a value too: -10 for a plane
  // behind the ray, 0 for a parallel one.
  struct Case {
    Plane plane;
    Ray ray;
    bool hit;
    float enter;
  } cases[] = {
      {ground, Ray({1, 10, 1}, {0, -1, 0}), true, 10},
      {ground, Ray({0, 10, 0}, {1, -1, 0}), true, 10 * std::sqrt(2.0f)},
      {ground, Ray({0, 10, 0}, {0, 1, 0}), false, -10},   // pointing away
      {ground, Ray({0, 10, 0}, {1, 0, 0}), false, 0},     // parallel
      {Plane(Vector3(0, 1, 0), Vector3(0, 8, 0)), Ray({0, 10, 0}, {0, -1, 0}), true, 2},
      {Plane(), Ray({0, 10, 0}, {0, -1, 0}), false, 0},   // zero plane meets nothing
  };
  for (const Case& c : cases) {
    // A value no case expects, so a Raycast that left enter unwritten on a miss would fail.
    float enter = 123;
    EXPECT_EQ(c.hit, c.plane.Raycast(c.ray, &enter));
    EXPECT_NEAR(c.enter, enter, 1e-4f);
  }
  Plane high(Vector3(0, 1, 0), Vector3(0, 3, 0));
  // distance is minus the dot product of the normal and a point on the plane, hence -3; (7,5,1)
  // lies 5 - 3 = 2 above it.
  EXPECT_FLOAT_EQ(-3, high.distance);
  EXPECT_FLOAT_EQ(2, high.GetDistanceToPoint({7, 5, 1}));
  EXPECT_FALSE(high.GetSide({0, 1, 0}));
  ExpectNear({7, 3, 1}, high.ClosestPointOnPlane({7, 5, 1}));
}

class PhysicsTest : public testing::Test {
 protected:
  void TearDown() override { Engine::Instance().Shutdown(); }
  std::shared_ptr<BoxCollider> Box(const Vector3& pos, const Vector3& size) {
    auto go = GameObject::Create("box");
    go->transform().SetPosition(pos);
    auto b = go->AddComponent<BoxCollider>();
    b->size = size;
    return b;
  }
  std::shared_ptr<SphereCollider> Sphere(const Vector3& pos, float radius) {
    auto go = GameObject::Create("sphere");
    go->transform().SetPosition(pos);
    auto s = go->AddComponent<SphereCollider>();
    s->radius = radius;
    return s;
  }
};

TEST_F(PhysicsTest, NearestHitAndAllHits) {
  auto box = Box({0, 0, 10}, {2, 2, 2});
  auto sphere = Sphere({0, 0, 20}, 1);
  Ray ray({0, 0, 0}, {0, 0, 1});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(ray, &hit));
  EXPECT_EQ(box, hit.collider);
  // The box spans z 9 to 11 and the sphere 19 to 21; distances are to the near side.
  EXPECT_FLOAT_EQ(9, hit.distance);
  ExpectNear({0, 0, 9}, hit.point);
  ExpectNear({0, 0, -1}, hit.normal);

  auto all = Physics::RaycastAll(ray);
  ASSERT_EQ(2u, all.size());
  EXPECT_EQ(box, all[0].collider);
  EXPECT_EQ(sphere, all[1].collider);
  EXPECT_FLOAT_EQ(19, all[1].distance);
  ExpectNear({0, 0, -1}, all[1].normal);

  EXPECT_FALSE(Physics::Raycast(ray, &hit, 8.5f));
  EXPECT_FALSE(Physics::Raycast(Ray({0, 5, 0}, {0, 0, 1})));
  EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, -1})));
}

TEST_F(PhysicsTest, TransformsShapeTheColliders) {
  auto box = Box({0, 0, 0}, {1, 1, 1});
  box->transform().SetLocalScale({1, 1, 4});
  box->transform().SetEulerAngles({0, 90, 0});  // the long side now lies along x
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray({-10, 0, 0}, {1, 0, 0}), &hit));
  // The length of 4 spans x -2 to 2, so the ray from -10 travels 8.
  EXPECT_NEAR(8, hit.distance, 1e-4f);
  ExpectNear({-1, 0, 0}, hit.normal);
  // Turned, the box reaches z = 0.5; unturned it would reach 2 and be hit.
  EXPECT_FALSE(Physics::Raycast(Ray({-10, 0, 1}, {1, 0, 0})));

  auto sphere = Sphere({0, 0, 20}, 0.5f);
  sphere->transform().SetLocalScale({1, 3, 1});
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 10}, {0, 0, 1}), &hit));
  EXPECT_EQ(sphere, hit.collider);
  // The radius grows with the largest scale, 0.5 * 3 = 1.5, even along z: 20 - 1.5 - 10 = 8.5.
  EXPECT_NEAR(8.5f, hit.distance, 1e-4f);
}

TEST_F(PhysicsTest, OnlyLiveActiveCollidersOutsideTheOriginCount) {
  auto near_box = Box({0, 0, 5}, {2, 2, 2});
  auto far_box = Box({0, 0, 10}, {2, 2, 2});
  auto tmpl = GameObject::CreateTemplate("tmpl");
  tmpl->AddComponent<BoxCollider>()->size = {50, 50, 50};  // templates never take part
  Ray ray({0, 0, 0}, {0, 0, 1});
  RaycastHit hit;

  near_box->game_object()->SetActive(false);
  ASSERT_TRUE(Physics::Raycast(ray, &hit));
  EXPECT_EQ(far_box, hit.collider);
  near_box->game_object()->SetActive(true);
  // near_box still points to the collider after this, but a held pointer does not keep it in
  // raycasts.
  DestroyImmediate(near_box);
  ASSERT_TRUE(Physics::Raycast(ray, &hit));
  EXPECT_EQ(far_box, hit.collider);
  // From inside a box, that box is not hit, the next one is.
  auto around = Box({0, 0, 0}, {4, 4, 4});
  ASSERT_TRUE(Physics::Raycast(ray, &hit));
  EXPECT_EQ(far_box, hit.collider);
  // A copy of a collider is live.
  auto copy = Instantiate(*tmpl, Vector3(0, 0, 100), Quaternion(1, 0, 0, 0));
  // far_box and the copy, whose near face is at 100 - 25 = 75; the ray starts inside around, and
  // near_box is gone.
  EXPECT_EQ(2u, Physics::RaycastAll(ray).size());
}

TEST_F(PhysicsTest, CameraRayPicksTheObjectUnderAScreenPoint) {
  Application::Instance().screen_width = 640;
  Application::Instance().screen_height = 480;
  auto cam_go = GameObject::Create("Camera");
  cam_go->transform().SetPosition({0, 20, -20});
  cam_go->transform().LookAt({0, 0, 0});
  auto cam = cam_go->AddComponent<Camera>();
  auto target = Box({6, 0, 4}, {1, 1, 1});
  Box({-6, 0, 4}, {1, 1, 1});
  Vector3 s = cam->WorldToScreenPoint({6, 0, 4});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(cam->ScreenPointToRay(s), &hit));
  EXPECT_EQ(target, hit.collider);
  // The ground point under a screen point, as a map camera finds it.
  float enter;
  // The middle of 640 x 480, and the camera looks at the origin, so the ray meets the ground
  // there.
  Ray r = cam->ScreenPointToRay({320, 240, 0});
  ASSERT_TRUE(Plane(Vector3(0, 1, 0), Vector3(0, 0, 0)).Raycast(r, &enter));
  ExpectNear({0, 0, 0}, r.GetPoint(enter));
}

}  // namespace
}  // namespace engine
