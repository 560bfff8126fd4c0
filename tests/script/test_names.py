# What a script sees of the client: classes, singletons, operations, properties and fields
# under their own names, the fixed search path and the pre-imported modules.
import os
import re
import sys
import unittest

import gcclient
import gctest


class Names(unittest.TestCase):
    def test_services_are_singletons_reached_by_instance(self):
        for name in ("GCTime", "GCIO", "GCLog", "GCDebug", "GCPython", "GCDelegate"):
            cls = getattr(gcclient, name)
            self.assertIs(cls.Instance, cls.Instance, name)
            self.assertIsInstance(cls.Instance, cls)

    def test_time_operations_properties_and_fields(self):
        t = gcclient.GCTime.Instance
        before = t.UpdateCnt
        gctest.frame(3)
        self.assertEqual(t.UpdateCnt, before + 3)
        self.assertEqual(t.update_cnt, t.UpdateCnt)
        self.assertIn(t.UpdateJap, (16, 17))  # 60 frames a second on the virtual clock
        t.ServerUnixTime = 1600000000
        self.assertEqual(t.ServerUnixTime, 1600000000)
        self.assertEqual(t.base_server_unixtime, 1600000000)
        t.update_jap = 5
        self.assertEqual(t.UpdateJap, 5)
        self.assertFalse(t.IsRunFrameTime())
        for name in ("Start", "Update", "OnApplicationFocus", "ClientUpMillisecond",
                     "ClientUpSecond", "LostFocusSecond", "UpdateCallback", "SecondCallback",
                     "ApplicationFocusCallback", "SyncServerUnixTimeDriven", "client_up_msecond",
                     "lost_focus_start_time", "update_driven", "sync_server_unix_time_driven"):
            self.assertTrue(hasattr(t, name), name)

    def test_log_services_write_to_the_log_file(self):
        gcclient.GCIO.Instance.WriteLine("script line one")
        gcclient.GCIO.Instance.WriteLine(None)
        gcclient.GCLog.Instance.Log("script line two")
        gcclient.GCLog.Instance.LogError("script failure")
        text = gctest.log_text()
        self.assertIn("script line one\nnull\nscript line two\nGE_EXC script failure\n", text)

    def test_log_text_is_taken_whole_past_an_embedded_nul(self):
        io, log = gcclient.GCIO.Instance, gcclient.GCLog.Instance
        io.write("w1\x00w2\n")
        io.WriteLine("l1\x00l2")
        log.Log(u"g1\x00g2")
        log.LogError("e1\x00e2")
        io.WriteLine("after")
        # The log stamps the time when the second changes: those lines aside.
        lines = [l for l in gctest.log_text().split("\n")
                 if not re.match(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$", l)]
        self.assertIn("w1\x00w2\nl1\x00l2\ng1\x00g2\nGE_EXC e1\x00e2\nafter\n", "\n".join(lines))

    def test_file_services(self):
        io = gcclient.GCIO.Instance
        path = io.GetExistFolderFilePath("a/b/c.txt")
        self.assertTrue(path.endswith("/persist/a/b/c.txt"))
        self.assertTrue(os.path.isdir(os.path.dirname(path)))
        self.assertTrue(io.TestFolderCanWrite(os.path.dirname(path)))
        self.assertFalse(io.TestFolderCanWrite(os.path.dirname(path) + "/missing"))
        self.assertEqual(io.python_delegate_dispose_error_cnt, 0)

    def test_search_path_is_the_three_fixed_folders(self):
        py = gcclient.GCPython.Instance
        self.assertEqual(sys.path[:3], [py.python_lib_path, py.python_dll_path, py.python_code_path])
        self.assertTrue(py.python_lib_path.endswith("/python/lib/python2.7"))
        self.assertEqual(py.python_dll_path, py.python_lib_path + "/lib-dynload")
        self.assertTrue(py.python_code_path.endswith("/persist/pycode"))
        self.assertEqual(os.environ["PYTHONHOME"], py.python_install_path)
        self.assertTrue(os.__file__.startswith(py.python_lib_path))

    def test_pre_imported_modules_and_extension_modules_load(self):
        for name in ("cPickle", "cStringIO", "binascii", "strop", "math", "time", "datetime",
                     "itertools", "operator", "_socket", "_collections", "_bisect", "_json",
                     "_struct", "_random", "_heapq", "_functools"):
            self.assertIn(name, sys.modules)
        import _json
        self.assertTrue(_json.__file__.startswith(gcclient.GCPython.Instance.python_dll_path))
        import json, sysconfig
        self.assertEqual(json.loads('{"a": [1, 2]}'), {"a": [1, 2]})
        self.assertTrue(sysconfig.get_config_var("VERSION").startswith("2.7"))

    def test_game_scripts_are_found_in_the_script_package_folder(self):
        import Download
        import Client.GCGM
        self.assertTrue(Download.__file__.startswith(gcclient.GCPython.Instance.python_code_path))
        self.assertTrue(hasattr(Client.GCGM, "gm_command_call_by_c"))

    def test_vector3(self):
        v = gcclient.Vector3(1.5, 0, -2)
        self.assertEqual((v.x, v.y, v.z), (1.5, 0.0, -2.0))
        self.assertEqual(v, gcclient.Vector3(1.5, 0, -2))
        self.assertEqual(repr(v), "(1.5, 0, -2)")

    def test_callback_kinds_are_nested_in_gcdelegate(self):
        for name in ("EmptyDelegate", "IntParamDelegate", "StringParamDelegate",
                     "LongLongParamDelegate", "StringStringParamDelegate",
                     "IntStringParamDelegate", "ByteArrayParamDelegate", "Vector3Delegate",
                     "IntVector3Delegate"):
            self.assertTrue(hasattr(gcclient.GCDelegate, name), name)

    def test_call_statistics_count_bound_calls_while_on(self):
        debug = gcclient.GCDebug.Instance
        t = gcclient.GCTime.Instance
        t.UpdateCnt
        debug.StasticsPythonCallCSharp(True)
        for _ in range(5):
            t.UpdateCnt
        gctest.Probe.Instance.Add3(1, 2, 3)
        self.assertEqual(debug.CallCount("GCTime:UpdateCnt"), 5)
        self.assertEqual(debug.CallCount("Probe:Add3"), 1)
        debug.StasticsPythonCallCSharp(True)
        self.assertIn("GCTime:UpdateCnt ==> 5", gctest.log_text())
        debug.StasticsPythonCallCSharp(False)
        t.UpdateCnt
        self.assertEqual(debug.CallCount("GCTime:UpdateCnt"), 0)
