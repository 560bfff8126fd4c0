# Wrappers reclaimed without an explicit release raise their leak counter and are released
# on the main thread; explicitly released ones raise nothing, and neither do script
# callbacks that native code replaces or removes on the main thread.
import unittest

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
