# Script callables as native callbacks: dispatch, combining, removing by identity,
# replacement, arguments, exceptions, explicit release and refused kinds.
import unittest

import gcclient
import gctest

T = gcclient.GCTime.Instance
D = gcclient.GCDelegate


class Recorder(object):
    def __init__(self):
        self.calls = []

    def tick(self):
        self.calls.append("tick")


class Callbacks(unittest.TestCase):
    def setUp(self):
        T.UpdateCallback = None
        self.calls = []

    def tearDown(self):
        T.UpdateCallback = None
        gcclient.GCIO.Instance.python_delegate_dispose_error_cnt = 0

    def test_function_assigned_to_the_frame_list_runs_every_frame(self):
        def f():
            self.calls.append(T.UpdateCnt)
        T.UpdateCallback = f
        start = T.UpdateCnt
        gctest.frame(3)
        self.assertEqual(self.calls, [start + 1, start + 2, start + 3])
        self.assertIsInstance(T.UpdateCallback, D.EmptyDelegate)
        self.assertEqual(len(T.UpdateCallback), 1)
        self.assertTrue(gcclient.GCPython.Instance.IsPythonHandle(T.UpdateCallback))

    def test_combining_keeps_order_and_removing_takes_the_last_equal(self):
        a = lambda: self.calls.append("a")
        b = lambda: self.calls.append("b")
        T.UpdateCallback = a
        T.UpdateCallback += b
        T.UpdateCallback += a
        gctest.frame()
        self.assertEqual(self.calls, ["a", "b", "a"])
        T.UpdateCallback -= a
        del self.calls[:]
        gctest.frame()
        self.assertEqual(self.calls, ["a", "b"])
        T.UpdateCallback -= (lambda: None)  # not in the list: unchanged
        self.assertEqual(len(T.UpdateCallback), 2)

    def test_bound_methods_are_equal_by_object_and_function(self):
        r1, r2 = Recorder(), Recorder()
        T.UpdateCallback = r1.tick
        T.UpdateCallback += r2.tick
        T.UpdateCallback -= r1.tick  # a new bound-method object, the same identity
        gctest.frame()
        self.assertEqual((r1.calls, r2.calls), ([], ["tick"]))

    def test_a_callable_on_the_left_combines_too(self):
        T.UpdateCallback = (lambda: self.calls.append(1)) + D.EmptyDelegate()
        gctest.frame()
        self.assertEqual(self.calls, [1])

    def test_assignment_replaces_native_subscribers_and_plus_keeps_them(self):
        gctest.subscribe_native_tick()
        before = gctest.native_ticks()
        T.UpdateCallback += lambda: self.calls.append(1)
        gctest.frame()
        self.assertEqual((gctest.native_ticks() - before, self.calls), (1, [1]))
        self.assertFalse(gctest.is_python_handle_native(D.EmptyDelegate()))
        T.UpdateCallback = lambda: self.calls.append(2)
        gctest.frame()
        self.assertEqual((gctest.native_ticks() - before, self.calls), (1, [1, 2]))

    def test_arguments_arrive_in_order_and_type(self):
        got = []
        p = gctest.Probe.Instance
        p.NativeCallback = lambda i: got.append(i)
        p.NativeCallback(7)
        gctest.invoke_int_vector3(lambda i, pos: got.append((i, pos.x, pos.y, pos.z)), 3, 1.5, 0, -2)
        D.LongLongParamDelegate()  # constructible empty
        ll = D.LongLongParamDelegate() + (lambda a, b: got.append((a, b)))
        ll(2 ** 40, -1)
        ss = D.StringStringParamDelegate() + (lambda a, b: got.append(a + b))
        ss("x", "y")
        self.assertEqual(got, [7, (3, 1.5, 0.0, -2.0), (2 ** 40, -1), "xy"])
        gcclient.GCPython.Instance.TryDisposePythonHandle(p.NativeCallback)
        gcclient.GCPython.Instance.TryDisposePythonHandle(ll)
        gcclient.GCPython.Instance.TryDisposePythonHandle(ss)

    def test_an_exception_is_logged_with_traceback_and_the_callback_stays(self):
        count = [0]

        def fails():
            count[0] += 1
            raise ValueError("frame %d failed" % count[0])
        T.UpdateCallback = fails
        T.UpdateCallback += lambda: self.calls.append("after")
        gctest.frame(2)
        self.assertEqual(count[0], 2)
        self.assertEqual(self.calls, ["after", "after"])
        log = gctest.log_text()
        self.assertIn("Traceback (most recent call last):\n", log)
        self.assertIn('test_callbacks.py", line', log)
        self.assertIn("in fails\n", log)
        self.assertIn("ValueError: frame 2 failed\n", log)

    def test_released_callback_is_never_called_again(self):
        T.UpdateCallback = lambda: self.calls.append(1)
        py = gcclient.GCPython.Instance
        py.TryDisposePythonHandle(T.UpdateCallback)
        self.assertFalse(py.IsPythonHandle(T.UpdateCallback))
        gctest.frame()
        self.assertEqual(self.calls, [])
        self.assertEqual(gcclient.GCIO.Instance.python_delegate_dispose_error_cnt, 0)

    def test_a_kind_without_dispatcher_is_refused_by_name(self):
        with self.assertRaises(TypeError) as caught:
            gctest.Probe.Instance.TakeUnregistered(lambda x: None)
        self.assertIn("UnregisteredDelegate is not registered", str(caught.exception))
        with self.assertRaises(TypeError):
            T.UpdateCallback = 5  # not callable

    def test_lock_delegate_freezes_the_kinds(self):
        D.Instance.LockDelegate()
        D.Instance.RegDelegateForPython()  # refused and logged, registrations unchanged
        self.assertIn("callback kinds are locked", gctest.log_text())
        T.UpdateCallback = lambda: self.calls.append(1)
        gctest.frame()
        self.assertEqual(self.calls, [1])
