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

    def test_property_reads_keep_the_same_guard(self):
        self.assertEqual(P.FailingRead, 0)
        self.assertIn("GCError: probe read failure\n", gctest.log_text())
        with self.assertRaises(ValueError) as caught:
            P.ScriptFailingRead
        self.assertIn("probe read value", str(caught.exception))

    def test_fields_read_and_write(self):
        P.counter = 41
        P.counter += 1
        self.assertEqual(P.counter, 42)
        with self.assertRaises(TypeError):
            P.counter = "forty"
        self.assertEqual(P.counter, 42)
        # A field of a value class is read in place: changing what was read changes the field.
        P.offset = gcclient.Vector3(1, 2, 3)
        P.offset.y = 5
        self.assertEqual((P.offset.x, P.offset.y, P.offset.z), (1, 5, 3))

    def test_what_cannot_be_assigned(self):
        cases = [
            (lambda: setattr(P, "fixed", 8), AttributeError),
            (lambda: setattr(P, "FailingRead", 1), AttributeError),
            (lambda: delattr(P, "counter"), AttributeError),
            (lambda: setattr(gctest.Probe, "Instance", None), AttributeError),
            # A property taken from the class and read on an object of another type.
            (lambda: gctest.Probe.__dict__["counter"].__get__(object()), TypeError),
        ]
        for do, error in cases:
            with self.assertRaises(error):
                do()
        self.assertEqual(P.fixed, 7)
        self.assertIs(gctest.Probe.Instance, P)
        self.assertIsInstance(gctest.Probe.__dict__["counter"], property)
