# Native failures inside bound calls: logged and swallowed, except errors meant for scripts.
import unittest

import gcclient
import gctest

P = gctest.Probe.Instance


class Errors(unittest.TestCase):
    def test_a_native_failure_is_logged_and_gives_the_empty_result(self):
        self.assertEqual(P.FailNative(1), 0)
        self.assertEqual(P.FailNativeText(), "")
        log = gctest.log_text()
        self.assertIn("GCError: probe failure\n", log)
        self.assertIn("std::runtime_error: probe text failure\n", log)
        self.assertIn("  at ", log)  # with its native stack

    def test_errors_meant_for_scripts_become_python_exceptions(self):
        with self.assertRaises(ValueError) as caught:
            P.FailForScript(4)
        self.assertIn("probe value 4", str(caught.exception))

    def test_wrong_arguments_raise_type_error(self):
        with self.assertRaises(TypeError):
            P.Add3(1, 2)
        with self.assertRaises(TypeError):
            P.Add3("a", 2, 3)
        self.assertEqual(P.Add3(1, 2, 3), 6)

    def test_fields_read_and_write(self):
        P.counter = 41
        P.counter += 1
        self.assertEqual(P.counter, 42)
