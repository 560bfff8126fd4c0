# What a script sees of the property animations: its own objects and engine objects animated
# by property name under whole engine frames (0.0166 s each), ids, refusals, callbacks.
import unittest

import gcclient
import gctest

A = gcclient.GCAnimation


class Counter(object):
    def __init__(self):
        self.value = 0
        self.level = 0
        self.big = 0L
        self.done = 0

    def finish(self):
        self.done += 1


class Animations(unittest.TestCase):
    def setUp(self):
        self.obj = gcclient.GameObject.Create("Animated")
        self.anim = A.AddTo(self.obj)
        gctest.engine_frames(1)
        gcclient.GCIO.Instance.python_delegate_dispose_error_cnt = 0

    def tearDown(self):
        # Every callback handed over was released, called or refused, never dropped.
        gctest.engine_shutdown()
        gctest.engine_frames(1)
        self.assertEqual(gcclient.GCIO.Instance.python_delegate_dispose_error_cnt, 0)

    def test_script_floats_ints_and_longs_stay_apart(self):
        c = Counter()
        self.assertEqual(self.anim.AddAnimation(c, "value", 0.0, 1.0, 0.5, c.finish), 1)
        self.assertEqual(self.anim.AddAnimation(c, "level", 0, 10, 0.5), 2)
        self.assertEqual(self.anim.AddAnimation(c, "big", 0L, 10L, 0.5), 3)
        gctest.engine_frames(15)
        self.assertIsInstance(c.value, float)
        self.assertIsInstance(c.level, int)
        self.assertIsInstance(c.big, long)
        self.assertAlmostEqual(c.value, 0.5, places=4)
        self.assertEqual(c.level, 5)
        gctest.engine_frames(20)
        self.assertEqual((c.value, c.level, c.big, c.done), (1.0, 10, 10L, 1))
        self.assertIsNone(self.anim.GetAnimation(1))

    def test_refusals_log_and_give_minus_one(self):
        c = Counter()
        calls = []
        cb = lambda: calls.append(1)
        self.assertEqual(self.anim.AddAnimation(c, "value", 0, 1.0, 1, cb), -1)
        self.assertEqual(self.anim.AddAnimation(c, "nothing", 0.0, 1.0, 1, cb), -1)
        self.assertEqual(self.anim.AddAnimation(c, "value", None, 1.0, 1, cb), -1)
        self.assertEqual(self.anim.AddAnimation(self.obj.transform, "nothing", 0.0, 1.0, 1), -1)
        self.assertEqual(self.anim.AddAnimation(c, "value", "a", "b", 1, cb), -1)
        self.assertEqual(self.anim.index, 1)
        log = gctest.log_text()
        self.assertIn("GE_EXC [GCAnimation] TypeDontMatch", log)
        self.assertIn("GE_EXC [GCAnimation] UnknownProperty[Counter][nothing]", log)
        self.assertIn("GE_EXC [GCAnimation] NullValue", log)
        self.assertIn("GE_EXC [GCAnimation] UnknownProperty[Transform][nothing]", log)
        self.assertIn("GE_EXC [GCAnimation] UnknownPropertyType[str]", log)
        gctest.engine_frames(300)
        self.assertEqual(calls, [])

    def test_engine_position_with_ease_loops_and_per_step_callback(self):
        t = self.obj.transform
        steps = []
        done = []
        i = self.anim.AddAnimation(t, "position", gcclient.Vector3(0, 0, 0),
                                   gcclient.Vector3(2, 0, 0), 0.25, lambda: done.append(t.position.x))
        self.anim.SetEase(i, 27)
        self.anim.SetTypeLoops(i, 2, 1)
        self.anim.SetOnUpdate(i, lambda: steps.append(t.position.x))
        gctest.engine_frames(10)
        self.assertGreater(max(steps), 2.0)  # out-back overshoots its end
        gctest.engine_frames(30)
        self.assertEqual(done, [0.0])        # yoyo: back at the start
        self.assertEqual(steps[-1], 0.0)

    def test_a_property_that_refuses_the_value_fails_at_the_first_step(self):
        class Fussy(object):
            def __init__(self):
                self._v = 0.0

            @property
            def value(self):
                return self._v  # no setter: writing fails

        f = Fussy()
        calls = []
        i = self.anim.AddAnimation(f, "value", 0.0, 1.0, 0.1, lambda: calls.append(1))
        self.assertEqual(i, 1)
        gctest.engine_frames(2)  # the first step fails: its tween is gone, its record stays
        self.assertFalse(gcclient.Tweens.Instance.IsActive(self.anim.GetAnimation(i).tween))
        self.assertEqual(f.value, 0.0)
        gctest.engine_frames(250)
        self.assertEqual(calls, [1])

    def test_rotation_and_vector2_kinds(self):
        t = self.obj.transform
        q = gcclient.Quaternion.Euler(0, 90, 0)
        self.assertEqual(self.anim.AddAnimation(t, "rotation", gcclient.Quaternion(), q, 0.1), 1)
        gctest.engine_frames(10)
        self.assertAlmostEqual(t.eulerAngles.y, 90, places=3)
        c = Counter()
        c.value = gcclient.Vector2(0, 0)
        self.anim.AddAnimation(c, "value", gcclient.Vector2(0, 0), gcclient.Vector2(4, 8), 0.1)
        gctest.engine_frames(10)
        self.assertEqual((c.value.x, c.value.y), (4, 8))

    def test_remove_with_and_without_completion(self):
        c = Counter()
        i = self.anim.AddAnimation(c, "value", 0.0, 1.0, 1, c.finish)
        gctest.engine_frames(3)
        self.anim.RemoveAnimation(i, True)
        self.assertEqual((c.value, c.done), (1.0, 1))
        j = self.anim.AddAnimation(c, "value", 0.0, 1.0, 1, c.finish)
        self.anim.RemoveAnimation(j, False)
        gctest.engine_frames(100)
        self.assertEqual(c.done, 1)
        self.assertEqual(self.anim.Count(), 0)

    def test_free_animation_and_events(self):
        self.assertIsNone(gcclient.GCHelp.Instance.GetFreeAnimation())
        free = gcclient.GameObject.Create("GCAnimationFree")
        shared = A.AddTo(free)
        self.assertIs(gcclient.GCHelp.Instance.GetFreeAnimation(), shared)
        ev = gcclient.GCAnimationEvent.AddTo(self.obj)
        seen = []
        ev.InvokeInt(1)
        ev.event_callback = seen.append
        ev.InvokeInt(7)
        self.assertEqual(seen, [7])


class TweenCallbacks(unittest.TestCase):
    """Kind 23: script callables on the tween of an animation, after the animation's own."""

    def setUp(self):
        self.anim = A.AddTo(gcclient.GameObject.Create("Tweened"))
        gcclient.GCIO.Instance.python_delegate_dispose_error_cnt = 0

    def test_tween_actions_run_after_the_animation_and_are_released(self):
        c = Counter()
        order = []
        i = self.anim.AddAnimation(c, "value", 0.0, 1.0, 0.1, lambda: order.append("animation"))
        tw = self.anim.GetAnimation(i).tween
        T = gcclient.Tweens.Instance
        self.assertTrue(T.IsActive(tw))
        self.assertTrue(T.OnComplete(tw, lambda: order.append("tween")))
        steps = []
        self.assertTrue(T.OnUpdate(tw, lambda: steps.append(c.value)))
        gctest.engine_frames(10)
        self.assertEqual(order, ["animation", "tween"])
        self.assertEqual(steps[-1], 1.0)
        self.assertFalse(T.IsActive(tw))
        self.assertFalse(T.OnComplete(tw, lambda: order.append("late")))  # gone: released
        gctest.engine_frames(2)
        self.assertEqual(gcclient.GCIO.Instance.python_delegate_dispose_error_cnt, 0)

    def test_a_killed_tween_releases_its_callables_uncalled(self):
        c = Counter()
        i = self.anim.AddAnimation(c, "value", 0.0, 1.0, 1.0)
        tw = self.anim.GetAnimation(i).tween
        called = []
        gcclient.Tweens.Instance.OnComplete(tw, lambda: called.append(1))
        self.assertIsInstance(gcclient.GCDelegate.TweenCallback(), gcclient.GCDelegate.TweenCallback)
        self.anim.RemoveAnimation(i, False)
        gctest.engine_frames(3)
        self.assertEqual(called, [])
        self.assertEqual(gcclient.GCIO.Instance.python_delegate_dispose_error_cnt, 0)


class Curves(unittest.TestCase):
    def test_bezier_lists_convert_both_ways_and_keep_their_fields(self):
        b = gcclient.UIMake.BezierPoints()
        self.assertIs(gcclient.BezierPoints, gcclient.UIMake.BezierPoints)
        self.assertEqual(b.obj_turn_fl(["1.5", 2, u"-3"]), [1.5, 2.0, -3.0])
        self.assertEqual(b.f_list, [1.5, 2.0, -3.0])
        self.assertEqual(b.obj_turn_ease(["OutBack", 27]), ["OutBack", "27"])
        self.assertEqual(b.s_list, ["OutBack", "27"])
        self.assertEqual(b.fl_obj_turn([0.5, 1.0]), [0.5, 1.0])
        self.assertEqual(b.ease_obj_turn(["a"]), ["a"])
        self.assertEqual(b.obj_list, ["a"])
        self.assertEqual(b.obj_turn_fl(["x"]), [])  # not a number: logged, nothing made
        self.assertIn("GE_EXC", gctest.log_text())
        self.assertEqual(b.f_list, [1.5, 2.0, -3.0])
        b.points_x = [1, 2]
        b.save_name = "curve"
        self.assertEqual((b.points_x, b.save_name), ([1, 2], "curve"))


if __name__ == "__main__":
    unittest.main()
