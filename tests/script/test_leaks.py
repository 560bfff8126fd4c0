# Wrappers reclaimed without an explicit release raise their leak counter and are released
# on the main thread; explicitly released ones raise nothing, and neither do script
# callbacks that native code replaces or removes on the main thread.
import gc
import unittest
import weakref

import gcclient
import gctest

IO = gcclient.GCIO.Instance


def counters():
    return (IO.python_gil_dispose_error_cnt, IO.python_object_dispose_error_cnt,
            IO.python_exception_dispose_error_cnt, IO.python_delegate_dispose_error_cnt)


def reset():
    IO.python_gil_dispose_error_cnt = 0
    IO.python_object_dispose_error_cnt = 0
    IO.python_exception_dispose_error_cnt = 0
    IO.python_delegate_dispose_error_cnt = 0


class Handler(object):
    """A script object that hands its method to a callback field and keeps the callback it
    reads back: the copy, its dispatcher and the bound method make a cycle that passes through
    native code, which the collector cannot see."""

    def __init__(self):
        self.calls = 0

    def on(self, *args):
        self.calls += 1


def callback_fields():
    """Every callback field a script can assign, as (owner, name); owners made here live as
    long as the list."""
    g = gcclient
    obj = g.GameObject.Create("CallbackFields")
    net = [(g.GCNet.Instance, n) for n in (
        "OnMsgCallback", "AfterConnectCallback", "AfterDisonnectCallback",
        "AfterApplicationFocusCallback", "on_msg_callback", "after_connect_callback",
        "after_disconnect_callback", "after_application_focus_callback")]
    time = [(g.GCTime.Instance, n) for n in (
        "UpdateCallback", "SecondCallback", "ApplicationFocusCallback",
        "SyncServerUnixTimeDriven", "update_driven", "second_driven",
        "application_focus_driven", "sync_server_unix_time_driven")]
    help = [(g.GCHelp.Instance, n) for n in (
        "android_click_back_call", "scene_down_call", "scene_click_call",
        "scene_drag_stop_call", "scene_zoom_call", "scene_zoom_stop_call",
        "screen_new_finger_call", "click_groot_child_call", "click_coding_item_call",
        "operate_ui_call")]
    battle = [(g.FightWrapper.Instance, n + "_delegate") for n in (
        "start", "add_team", "set_team_hp", "move_end", "skill_show", "select_grid_end",
        "create_buff", "remove_buff", "round", "play_sound", "get_distance", "phase_end",
        "prepare_end", "end")]
    group = g.GCHttpGroup()
    prefab, scene = g.AsyncLoadPrefabRequest(), g.AsyncLoadSceneRequest()
    return net + time + help + battle + [
        (g.GCHttpGroup.Instance, "AllDoneCallback"), (group, "AllDoneCallback"),
        (group, "all_done_callback"), (g.VelkorAbroadSDK.Instance, "sdk_callback"),
        (prefab, "complete_eh"), (prefab, "progress_eh"), (prefab, "error_eh"),
        (scene, "complete_eh"), (scene, "progress_eh"),
        (g.AsyncLoadAudioRequest(), "complete_eh"), (g.FlopAnimation(), "callback"),
        (g.FightOperationWait(), "execute_eh"), (g.FightMgr.DelayCallConfig(), "delay_call_eh"),
        (g.GCAnimationEvent.AddTo(obj), "event_callback"),
        (g.GCSpineWrapper.AddTo(obj), "_update_callback"),
    ]


class Leaks(unittest.TestCase):
    def setUp(self):
        reset()

    def tearDown(self):
        reset()

    def test_each_kind_counts_once(self):
        gctest.drop_unreleased(lambda: None, True)
        self.assertEqual(counters(), (0, 0, 0, 1))
        gctest.drop_unreleased_object(object())
        gctest.drop_unreleased_exception()
        gctest.drop_unreleased_lock()
        self.assertEqual(counters(), (1, 1, 1, 1))

    def test_reclaimed_on_another_thread_is_released_on_the_main_thread(self):
        import sys
        target = lambda: None
        refs = sys.getrefcount(target)
        gctest.drop_unreleased(target, True)
        self.assertEqual(counters(), (0, 0, 0, 1))
        self.assertEqual(gctest.pending_releases(), 1)
        # The next entry from native code into the interpreter drains the queue.
        gcclient.GCPython.Instance.CallPythonModuleFunction("Download", "call_per_100ms_by_c",
                                                            None, gcclient.GCPython.NO_INT_ARG)
        self.assertEqual(gctest.pending_releases(), 0)
        self.assertEqual(sys.getrefcount(target), refs)

    def test_replaced_and_removed_script_callbacks_are_released_not_counted(self):
        import sys
        T = gcclient.GCTime.Instance
        dropped_on_main_thread = lambda: None
        first, second = (lambda: None), (lambda: None)
        refs = [sys.getrefcount(f) for f in (dropped_on_main_thread, first, second)]
        gctest.drop_unreleased(dropped_on_main_thread, False)
        T.UpdateCallback = first
        T.UpdateCallback = second     # replaces first
        T.UpdateCallback += first
        T.UpdateCallback -= first     # removes first again
        T.UpdateCallback -= second
        self.assertEqual(len(T.UpdateCallback), 0)
        self.assertEqual(counters(), (0, 0, 0, 0))
        self.assertEqual(gctest.pending_releases(), 0)
        self.assertEqual([sys.getrefcount(f) for f in (dropped_on_main_thread, first, second)],
                         refs)
        self.assertNotIn("memory leak", gctest.log_text())

    def test_every_callback_field_frees_what_it_replaces_or_clears(self):
        def handed_in(owner, name, value):
            h = Handler()
            setattr(owner, name, value(h.on))
            h.copy = getattr(owner, name)
            return weakref.ref(h)

        for owner, name in callback_fields():
            where = "%s.%s" % (type(owner).__name__, name)
            # What is there already (another case's, or the client's own) stays throughout.
            base = getattr(owner, name)
            first = handed_in(owner, name, lambda f: base + f)
            second = handed_in(owner, name, lambda f: base + f)  # replaces first
            third = handed_in(owner, name, lambda f: getattr(owner, name) + f)  # joins second
            gc.collect()
            self.assertEqual([r() is None for r in (first, second, third)],
                             [True, False, False], where)
            setattr(owner, name, getattr(owner, name) - second().on)  # third stays
            gc.collect()
            self.assertEqual([r() is None for r in (second, third)], [True, False], where)
            self.assertEqual(len(getattr(owner, name)), len(base) + 1, where)
            setattr(owner, name, base if base else None)
            gc.collect()
            self.assertIsNone(third(), where)
            self.assertEqual(len(getattr(owner, name)), len(base), where)
        self.assertEqual(counters(), (0, 0, 0, 0))
        self.assertEqual(gctest.pending_releases(), 0)
        self.assertNotIn("memory leak", gctest.log_text())

    def test_a_setter_method_keeps_what_the_new_callback_carries_on(self):
        w = gcclient.GCSpineWrapper.AddTo(gcclient.GameObject.Create("Setter"))
        kept, dropped = Handler(), Handler()
        w.add_update_callback(kept.on)
        w.add_update_callback(w._update_callback + dropped.on)
        w._update_callback("walk")
        self.assertEqual((kept.calls, dropped.calls), (1, 1))
        gone = weakref.ref(dropped)
        del dropped
        w.add_update_callback(w._update_callback - gone().on)
        w._update_callback("walk")
        self.assertIsNone(gone())
        self.assertEqual(kept.calls, 2)
        self.assertEqual(counters(), (0, 0, 0, 0))

    def test_disposed_callbacks_count_nothing(self):
        T = gcclient.GCTime.Instance
        T.UpdateCallback = lambda: None
        gcclient.GCPython.Instance.TryDisposePythonHandle(T.UpdateCallback)
        T.UpdateCallback = None
        self.assertEqual(counters(), (0, 0, 0, 0))

    def test_callbacks_still_held_at_stop_are_released_by_stop(self):
        # Left on purpose: the runner stops the interpreter after the cases and fails the
        # script when that stop reports any leak. Here: they are live, uncounted wrappers.
        before = gctest.live_wrappers()
        gcclient.GCTime.Instance.SecondCallback = lambda: None
        gctest.Probe.Instance.NativeCallback = lambda i: None
        self.assertEqual(gctest.live_wrappers(), before + 2)
        self.assertEqual(len(gcclient.GCTime.Instance.SecondCallback), 1)
        self.assertEqual(counters(), (0, 0, 0, 0))
