/*
 * Runs the real Scene and Engine singletons frame by frame and compares the exact sequence of hook
 * calls. Recorder components append each hook to the shared g_events, which Frame clears before a
 * frame and copies out after it; engine log lines go through the debug sink into log_lines.
 * Because the singletons outlive each test, SetUp and TearDown bracket every case with a fresh
 * clock and sink and a shutdown of the engine. Shared pointers held by the tests let them question
 * objects after these were destroyed.
 */
#include "platform/engine/Scene.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Engine.h"

namespace engine {
namespace {

// Make and AddComponent already write here through Awake, so a test that does not go through Frame
// has to clear it before the part it wants to check.
std::vector<std::string> g_events;

// Writes every hook it sees as "<object>.<Hook>".
class Recorder : public Copyable<Recorder> {
 public:
  // Callbacks capture test locals by reference, so no Update may run after the test body has
  // returned.
  std::function<void(Recorder&)> on_update;  // extra work inside Update
  int value = 0;

 protected:
  void Awake() override { Log("Awake"); }
  void Start() override { Log("Start"); }
  void Update() override {
    Log("Update");
    // The log entry comes first, so an Update that throws is still recorded and events caused by
    // the callback follow it. An empty std::function would throw when called, hence the check.
    if (on_update) on_update(*this);
  }
  void LateUpdate() override { Log("LateUpdate"); }
  void OnApplicationFocus(bool focused) override { Log(focused ? "Focus1" : "Focus0"); }
  void OnDestroy() override { Log("OnDestroy"); }

 private:
  // The entry carries only the object's name: two recorders on one object write identical text and
  // can be told apart only by position.
  void Log(const char* hook) { g_events.push_back(Name() + "." + hook); }
};

// Overrides nothing; cannot be copied.
class Plain : public Component {};

class SceneTest : public testing::Test {
 protected:
  Scene& scene = Scene::Instance();
  Engine& engine = Engine::Instance();
  std::vector<std::string> log_lines;

  void SetUp() override {
    Time::Instance().Configure(ClockMode::Virtual, 60);
    Debug::SetSink([this](const std::string& s) { log_lines.push_back(s); });
    g_events.clear();
  }
  void TearDown() override {
    engine.Shutdown();  // so that the cases also run one after another in one process
    // The sink captured this and would write into a dead fixture if it stayed. It is removed after
    // Shutdown, so lines logged there still have a place to go.
    Debug::SetSink(nullptr);
  }

  // Drops whatever was logged before the frame, such as Awake from Make. The result is a copy, so
  // later events do not alter it.
  std::vector<std::string> Frame() {
    g_events.clear();
    engine.Frame();
    return g_events;
  }
  std::shared_ptr<GameObject> Make(const std::string& name) {
    auto go = GameObject::Create(name);
    go->AddComponent<Recorder>();
    return go;
  }
  using Events = std::vector<std::string>;
};

TEST_F(SceneTest, HooksRunInFrameOrder) {
  auto a = Make("a");
  auto b = Make("b");
  EXPECT_EQ((Events{"a.Awake", "b.Awake"}), g_events);  // Awake at once
  // Each phase finishes for all objects before the next begins. Start belongs to the first frame
  // only, as the second frame shows.
  EXPECT_EQ((Events{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}),
            Frame());
  EXPECT_EQ((Events{"a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}), Frame());
  EXPECT_EQ(2, Time::Instance().FrameCount());
}

TEST_F(SceneTest, ComponentAddedDuringFrameStartsNextFrameInCreationOrder) {
  auto a = Make("a");
  auto b = Make("b");
  std::shared_ptr<GameObject> late;
  a->GetComponent<Recorder>()->on_update = [&](Recorder& self) {
    // a updates in the second frame too; without this guard it would add another pair of
    // components then.
    if (late) return;
    late = GameObject::Create("c");
    late->AddComponent<Recorder>();
    // Order follows the components, not their objects: this recorder is newer than the one on c,
    // so in the next frame its a.Update comes after c.Update.
    a->AddComponent<Recorder>();  // a second one on a
  };
  // Awake runs inside AddComponent, which puts both entries between a.Update and b.Update. The new
  // components get no Start, Update or LateUpdate in this frame.
  EXPECT_EQ((Events{"a.Start", "b.Start", "a.Update", "c.Awake", "a.Awake", "b.Update",
                    "a.LateUpdate", "b.LateUpdate"}),
            Frame());
  // The new ones start first, then everything updates in creation order.
  EXPECT_EQ((Events{"c.Start", "a.Start", "a.Update", "b.Update", "c.Update", "a.Update",
                    "a.LateUpdate", "b.LateUpdate", "c.LateUpdate", "a.LateUpdate"}),
            Frame());
}

TEST_F(SceneTest, DestroyIsDeferredAndStopsHooksAtOnce) {
  auto a = Make("a");
  auto b = Make("b");
  auto child = Make("child");
  child->transform().SetParent(&b->transform());
  std::shared_ptr<Recorder> rb = b->GetComponent<Recorder>();
  Frame();
  a->GetComponent<Recorder>()->on_update = [&](Recorder&) {
    // a updates before b, so b and its child are marked before their turn and miss both Update and
    // LateUpdate of this very frame.
    Destroy(b);
    EXPECT_TRUE(IsAlive(b));  // until the end of the frame
    EXPECT_EQ(nullptr, scene.Find("b"));
  };
  // OnDestroy comes after the last LateUpdate, the parent's before the child's.
  EXPECT_EQ((Events{"a.Update", "a.LateUpdate", "b.OnDestroy", "child.OnDestroy"}), Frame());
  EXPECT_FALSE(IsAlive(b));
  EXPECT_FALSE(IsAlive(child));
  EXPECT_FALSE(IsAlive(rb));
  // rb still owns its memory, so the call is valid, but the link to the object has been cut.
  EXPECT_EQ(nullptr, rb->game_object());
  EXPECT_EQ(nullptr, b->GetComponent<Recorder>());
  EXPECT_EQ(0, b->transform().ChildCount());
  EXPECT_EQ(nullptr, child->transform().Parent());
  EXPECT_EQ(1u, scene.ObjectCount());
  // Left in place, the callback would run again and fail its own IsAlive(b) check, as b is gone by
  // now.
  a->GetComponent<Recorder>()->on_update = nullptr;
  EXPECT_EQ((Events{"a.Update", "a.LateUpdate"}), Frame());
}

TEST_F(SceneTest, DestroyedComponentLeavesItsObject) {
  auto a = Make("a");
  auto extra = a->AddComponent<Recorder>();
  Frame();
  // Called between frames, Destroy still waits for the end of the next one, which is why
  // a.OnDestroy stands last in the expected list.
  Destroy(extra);
  Destroy(extra);  // twice is once
  EXPECT_EQ((Events{"a.Update", "a.LateUpdate", "a.OnDestroy"}),  // the doomed one runs no more
            Frame());
  EXPECT_EQ(1u, a->Components().size());
  EXPECT_TRUE(IsAlive(a));
  EXPECT_FALSE(IsAlive(extra));

  DestroyImmediate(a->GetComponent<Recorder>());
  // No frame has run since the call, so the entry was written by DestroyImmediate itself, behind
  // those of the last frame.
  EXPECT_EQ("a.OnDestroy", g_events.back());
  EXPECT_TRUE(a->Components().empty());
  EXPECT_EQ(Events{}, Frame());
}

TEST_F(SceneTest, InactiveObjectsDoNotRunAndStartWhenActivated) {
  auto root = Make("root");
  auto kid = Make("kid");
  kid->transform().SetParent(&root->transform());
  // Switched off before any frame, so both Start calls are still due; they are postponed until
  // activation, not lost.
  root->SetActive(false);
  // The parent's state counts for the hierarchy, while the kid's own flag stays true. That is why
  // activating root alone brings both back.
  EXPECT_FALSE(kid->ActiveInHierarchy());
  EXPECT_TRUE(kid->ActiveSelf());
  EXPECT_EQ(Events{}, Frame());
  EXPECT_EQ(nullptr, scene.Find("kid"));

  root->SetActive(true);
  EXPECT_EQ((Events{"root.Start", "kid.Start", "root.Update", "kid.Update", "root.LateUpdate",
                    "kid.LateUpdate"}),
            Frame());
  // Disabling the component is enough to silence it, though its object stays active.
  kid->GetComponent<Recorder>()->SetEnabled(false);
  EXPECT_EQ((Events{"root.Update", "root.LateUpdate"}), Frame());
}

TEST_F(SceneTest, ThrowingHookIsLoggedAndFrameGoesOn) {
  auto a = Make("a");
  auto b = Make("b");
  a->GetComponent<Recorder>()->on_update = [](Recorder&) { throw std::runtime_error("boom"); };
  // The exception costs a nothing but the rest of that one Update: b still updates and a still
  // gets its LateUpdate.
  EXPECT_EQ((Events{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}),
            Frame());
  // ASSERT rather than EXPECT, because the next lines index the first element.
  ASSERT_EQ(1u, log_lines.size());
  EXPECT_NE(std::string::npos, log_lines[0].find("GE_EXC [engine] Update of \"a\""));
  EXPECT_NE(std::string::npos, log_lines[0].find("boom"));
}

TEST_F(SceneTest, FocusReachesActiveComponentsOnce) {
  auto a = Make("a");
  auto off = Make("off");
  off->SetActive(false);
  g_events.clear();
  engine.SetFocus(false);
  // Repeating the current state sends nothing. The first call counts as a change only because
  // focus is true at the start.
  engine.SetFocus(false);
  EXPECT_FALSE(Application::Instance().is_focused);
  engine.SetFocus(true);
  EXPECT_EQ((Events{"a.Focus0", "a.Focus1"}), g_events);
}

TEST_F(SceneTest, FindByNameAndTagSeesOnlyActiveLiveObjects) {
  auto cam = GameObject::Create("Camera");
  cam->SetTag("MainCamera");
  auto other = GameObject::Create("Camera");
  other->SetTag("MainCamera");
  auto hidden = GameObject::Create("Hidden");
  hidden->SetActive(false);

  // Two objects share name and tag; the one created first is returned, and the other takes its
  // place once cam is destroyed.
  EXPECT_EQ(cam, scene.Find("Camera"));
  EXPECT_EQ(cam, scene.FindWithTag("MainCamera"));
  EXPECT_EQ(2u, scene.FindGameObjectsWithTag("MainCamera").size());
  EXPECT_EQ(nullptr, scene.Find("Hidden"));
  EXPECT_EQ(nullptr, scene.Find("Nobody"));
  EXPECT_EQ(nullptr, scene.FindWithTag("Player"));

  DestroyImmediate(cam);
  EXPECT_EQ(other, scene.Find("Camera"));
  EXPECT_EQ(other, scene.FindWithTag("MainCamera"));
}

TEST_F(SceneTest, InstantiateMakesDeepLiveCopyOfTemplate) {
  auto tmpl = GameObject::CreateTemplate("Troop");
  tmpl->SetTag("Army");
  // The values 7 and 8 differ so that a copy can be traced to the recorder it came from.
  tmpl->AddComponent<Recorder>()->value = 7;
  tmpl->AddComponent<Plain>();
  auto arm = GameObject::CreateTemplate("Arm");
  arm->transform().SetParent(&tmpl->transform());
  arm->transform().SetLocalPosition({1, 2, 3});
  arm->AddComponent<Recorder>()->value = 8;
  auto off = GameObject::CreateTemplate("Off");
  off->SetActive(false);
  off->transform().SetParent(&arm->transform());
  EXPECT_EQ(Events{}, g_events);  // templates never wake
  EXPECT_EQ(Events{}, Frame());   // nor run

  auto root = GameObject::Create("Root");
  root->transform().SetLocalPosition({100, 0, 0});
  auto copy = Instantiate(tmpl, &root->transform());
  ASSERT_TRUE(IsAlive(copy));
  EXPECT_EQ("Troop(Clone)", copy->Name());
  EXPECT_EQ("Army", copy->Tag());
  EXPECT_EQ(&root->transform(), copy->transform().Parent());
  EXPECT_EQ((Events{"Troop(Clone).Awake", "Arm.Awake"}), g_events);
  // The component that cannot be copied costs one log line and is left out; the rest of the tree
  // is still built.
  ASSERT_EQ(1u, log_lines.size());  // Plain cannot be copied
  EXPECT_NE(std::string::npos, log_lines[0].find("cannot be copied"));

  Transform* arm_copy = copy->transform().Find("Arm");
  ASSERT_NE(nullptr, arm_copy);
  EXPECT_NE(&arm->transform(), arm_copy);
  // World x adds up along the parents: 100 from Root, 0 from the troop, 1 from the arm.
  EXPECT_FLOAT_EQ(101, arm_copy->Position().x);
  auto rec = arm_copy->game_object()->GetComponent<Recorder>();
  ASSERT_NE(nullptr, rec);
  EXPECT_EQ(8, rec->value);
  // Changing the copy must leave the template at 8, which shows that the two share no component.
  rec->value = 9;
  EXPECT_EQ(8, arm->GetComponent<Recorder>()->value);
  // The search in children begins with the object itself, so the troop's recorder is found before
  // the arm's.
  EXPECT_EQ(copy->GetComponent<Recorder>(), copy->GetComponentInChildren<Recorder>());
  Transform* off_copy = arm_copy->Find("Off");
  ASSERT_NE(nullptr, off_copy);
  EXPECT_FALSE(off_copy->game_object()->ActiveInHierarchy());

  EXPECT_EQ((Events{"Troop(Clone).Start", "Arm.Start", "Troop(Clone).Update", "Arm.Update",
                    "Troop(Clone).LateUpdate", "Arm.LateUpdate"}),
            Frame());
  // The template carries the same tag but is not in the scene, so the search yields the live copy.
  EXPECT_EQ(copy, scene.FindWithTag("Army"));

  // A copy of a live copy is a copy too, placed by world position and rotation.
  auto again = Instantiate(*copy, Vector3(5, 0, 0), Euler(0, 90, 0));
  EXPECT_EQ("Troop(Clone)(Clone)", again->Name());
  EXPECT_FLOAT_EQ(5, again->transform().Position().x);
  // 9 was set on the live copy above; the template's 8 here would mean that the wrong source was
  // copied.
  EXPECT_EQ(9, again->transform().Find("Arm")->game_object()->GetComponent<Recorder>()->value);
}

TEST_F(SceneTest, GetComponentInChildrenSkipsInactiveUnlessAsked) {
  auto root = GameObject::Create("root");
  auto kid = Make("kid");
  kid->transform().SetParent(&root->transform());
  EXPECT_EQ(nullptr, root->GetComponent<Recorder>());
  EXPECT_EQ(kid->GetComponent<Recorder>(), root->GetComponentInChildren<Recorder>());
  kid->SetActive(false);
  EXPECT_EQ(nullptr, root->GetComponentInChildren<Recorder>());
  EXPECT_EQ(kid->GetComponent<Recorder>(), root->GetComponentInChildren<Recorder>(true));
  EXPECT_EQ(nullptr, root->GetComponentInChildren<Plain>(true));
  EXPECT_EQ(kid->GetComponent<Recorder>()->GetComponent<Recorder>(), kid->GetComponent<Recorder>());
}

TEST_F(SceneTest, SceneChangeKeepsOnlyMarkedObjects) {
  auto boot = Make("boot");
  DontDestroyOnLoad(boot);
  auto level = Make("level");
  level->transform().SetLocalPosition({3, 0, 0});
  auto keeper = Make("keeper");  // kept, but under an object that goes
  // With false the local values are kept, so keeper ends at world x 3 + 1 = 4. It must still be
  // there once level is gone and it has become a root.
  keeper->transform().SetParent(&level->transform(), false);
  keeper->transform().SetLocalPosition({1, 0, 0});
  DontDestroyOnLoad(keeper);
  auto doomed = Make("doomed");
  doomed->transform().SetParent(&level->transform());
  int built = 0;
  scene.RegisterScene("world", [&](Scene& s) {
    ++built;
    s.CreateGameObject("ground");
  });
  // Uses up the Start calls, so that the list below holds only the frame with the scene change.
  Frame();

  // Asked for inside a frame: takes effect at its end.
  boot->GetComponent<Recorder>()->on_update = [&](Recorder&) {
    scene.LoadScene("world");
    EXPECT_EQ(0, built);
  };
  Events events = Frame();
  EXPECT_EQ((Events{"boot.Update", "level.Update", "keeper.Update", "doomed.Update",
                    "boot.LateUpdate", "level.LateUpdate", "keeper.LateUpdate",
                    "doomed.LateUpdate", "level.OnDestroy", "doomed.OnDestroy"}),
            events);
  EXPECT_EQ(1, built);
  EXPECT_EQ("world", scene.ActiveSceneName());
  EXPECT_TRUE(IsAlive(boot));
  EXPECT_TRUE(IsAlive(keeper));
  EXPECT_EQ(nullptr, keeper->transform().Parent());
  EXPECT_FLOAT_EQ(4, keeper->transform().Position().x);
  EXPECT_FALSE(IsAlive(level));
  EXPECT_FALSE(IsAlive(doomed));
  EXPECT_NE(nullptr, scene.Find("ground"));

  // Otherwise a further Update would ask for "world" again.
  boot->GetComponent<Recorder>()->on_update = nullptr;
  // No builder was registered under this name; loading it still clears the old scene and leaves
  // boot and keeper.
  scene.LoadScene("empty");  // outside a frame: now
  EXPECT_EQ(nullptr, scene.Find("ground"));
  EXPECT_EQ(2u, scene.ObjectCount());

  g_events.clear();
  // TearDown calls Shutdown again, so a second call on an empty scene has to be harmless.
  engine.Shutdown();  // the end of the run takes the kept objects too
  EXPECT_EQ((Events{"boot.OnDestroy", "keeper.OnDestroy"}), g_events);
  EXPECT_FALSE(IsAlive(boot));
  EXPECT_EQ(0u, scene.ObjectCount());
}

TEST_F(SceneTest, DestroyedObjectRefusesNewComponentsAndParents) {
  auto a = GameObject::Create("a");
  auto b = GameObject::Create("b");
  DestroyImmediate(a);
  EXPECT_EQ(nullptr, a->AddComponent<Recorder>());
  EXPECT_FALSE(b->transform().SetParent(&a->transform()));
  EXPECT_EQ(nullptr, Instantiate(*a));
  auto tmpl = GameObject::CreateTemplate("t");
  // b is alive, so the refusal comes from mixing a template with a scene object, not from
  // destruction.
  EXPECT_FALSE(tmpl->transform().SetParent(&b->transform()));  // templates stay out of scenes
  Destroy(tmpl);  // a template goes at once
  EXPECT_FALSE(IsAlive(tmpl));
}

}  // namespace
}  // namespace engine
