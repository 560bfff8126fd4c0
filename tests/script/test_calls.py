# Native code calling script functions by name and by held handle, as scripts observe it.
import unittest

import gcclient
import gctest

PY = gcclient.GCPython.Instance
NO_INT = gcclient.GCPython.NO_INT_ARG


def write_module(relative, text):
    path = PY.GetExistPythonPackageFilePath(relative)
    with open(path, "w") as f:
        f.write(text)
    return path


write_module("probe/calls.py", """
received = []
def record(*args):
    received.append(args)
def seven():
    return 7
def text():
    return "seven"
def fails():
    raise KeyError("no such thing")
def hand_back(obj):
    import gcclient
    gcclient.GCPython.Instance.SetReturnObject(obj)
""")
import probe.calls as calls  # noqa: E402


class Calls(unittest.TestCase):
    def setUp(self):
        del calls.received[:]

    def test_arguments_by_name(self):
        for s, i, expected in ((None, NO_INT, ()), ("abc", 5, ("abc", 5)), (None, 0, (0,)),
                               ("only", NO_INT, ("only",))):
            PY.CallPythonModuleFunction("probe.calls", "record", s, i)
            self.assertEqual(calls.received[-1], expected)

    def test_game_entry_points(self):
        import Download
        import Client.GCGM as gm
        PY.CallPythonModuleFunction("Download", "download_call_by_c", None, NO_INT)
        PY.CallPythonModuleFunction("Client.GCGM", "gm_command_call_by_c", "show fps", NO_INT)
        self.assertEqual(Download.handed_over, 1)
        self.assertEqual(gm.commands, ["show fps"])
        self.assertIn("Download: hand-over 1\nGM command: show fps\n", gctest.log_text())

    def test_a_missing_module_is_logged_and_the_next_call_works(self):
        PY.CallPythonModuleFunction("NoSuchModule", "f", None, NO_INT)
        PY.CallPythonModuleFunction("probe.calls", "no_such_function", None, NO_INT)
        PY.CallPythonModuleFunction("probe.calls", "record", None, 1)
        log = gctest.log_text()
        self.assertIn("ImportError: No module named NoSuchModule\n", log)
        self.assertIn("AttributeError: 'module' object has no attribute 'no_such_function'\n", log)
        self.assertEqual(calls.received, [(1,)])

    def test_a_raising_function_logs_its_traceback(self):
        PY.CallPythonModuleFunction("probe.calls", "fails", None, NO_INT)
        log = gctest.log_text()
        self.assertIn('probe/calls.py", line 10, in fails\n', log)
        self.assertIn("KeyError: 'no such thing'\n", log)

    def test_held_functions(self):
        n = len(PY.python_hold_functions)
        self.assertEqual(PY.HoldPythonModuleFunction("probe.calls", "seven"), n)
        self.assertEqual(PY.HoldPythonModuleFunction("probe.calls", "text"), n + 1)
        self.assertEqual(PY.HoldPythonModuleFunction("probe.calls", "fails"), n + 2)
        self.assertEqual(PY.HoldPythonModuleFunction("probe.calls", "missing"), -1)
        self.assertEqual(len(PY.python_hold_functions), n + 3)
        self.assertTrue(PY.CallHoldPythonFunction(n))
        self.assertEqual(PY.GetPythonReturnInt(), 7)
        self.assertTrue(PY.CallHoldPythonFunction(n + 1))
        self.assertEqual(PY.GetPythonReturnInt(), 0)
        self.assertFalse(PY.CallHoldPythonFunction(n + 2))
        self.assertFalse(PY.CallHoldPythonFunction(n + 3))
        self.assertFalse(PY.CallHoldPythonFunction(-1))

    def test_return_object(self):
        marker = object()
        PY.CallPythonModuleFunction("probe.calls", "hand_back", None, NO_INT)  # no argument: fails
        calls.hand_back(marker)
        self.assertIs(PY.GetPythonReturnObject(), marker)
        index = PY.HoldPythonModuleFunction("probe.calls", "seven")
        PY.CallHoldPythonFunction(index)
        self.assertEqual(PY.GetPythonReturnObject(), "")

    def test_package_paths(self):
        root = PY.python_code_path
        self.assertEqual(PY.GetExistPythonPackageFilePath("Download.pyc"), root + "/Download.pyc")
        import os
        p = PY.GetExistPythonPackageFilePath("pa/pb/m.py")
        self.assertEqual(p, root + "/pa/pb/m.py")
        self.assertTrue(os.path.isfile(root + "/pa/__init__.py"))
        self.assertTrue(os.path.isfile(root + "/pa/pb/__init__.py"))
        self.assertFalse(os.path.exists(p))
        self.assertFalse(os.path.exists(root + "/__init__.py"))
