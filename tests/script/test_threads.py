# Entries into the interpreter from other threads are refused and logged.
import unittest

import gcclient
import gctest

T = gcclient.GCTime.Instance


class Threads(unittest.TestCase):
    def test_a_callback_invoked_on_another_thread_does_not_reach_the_script(self):
        called = []
        d = gcclient.GCDelegate.EmptyDelegate() + (lambda: called.append(1))
        gctest.invoke_on_thread(d)
        self.assertEqual(called, [])
        log = gctest.log_text()
        self.assertIn("Python Thread Error\n", log)
        self.assertIn("  at ", log.split("Python Thread Error\n", 1)[1])  # the call stack
        d()  # on the main thread it is called
        self.assertEqual(called, [1])
        gcclient.GCPython.Instance.TryDisposePythonHandle(d)

    def test_calls_by_name_and_holds_on_another_thread_do_nothing(self):
        import Download
        before = Download.handed_over
        count = gctest.log_text().count("Python Thread Error")
        gctest.call_module_function_on_thread("Download", "download_call_by_c")
        self.assertEqual(gctest.hold_on_thread("Download", "call_per_100ms_by_c"), -1)
        self.assertEqual(Download.handed_over, before)
        self.assertEqual(gctest.log_text().count("Python Thread Error"), count + 2)

    def test_check_main_thread_on_the_main_thread(self):
        count = gctest.log_text().count("Python Thread Error")
        self.assertTrue(gcclient.GCPython.Instance.CheckMainThread())
        self.assertEqual(gctest.log_text().count("Python Thread Error"), count)
