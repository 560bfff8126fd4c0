# -*- coding: utf-8 -*-
# What a script sees of the operating-system services: OSWrapper and the OSImpl it holds, and
# the Android helpers.
import os
import unittest

import gcclient
import gctest

W = gcclient.OSWrapper.Instance
A = gcclient.AndroidSpecified


def text(v):
    return v.decode("utf-8") if isinstance(v, str) else v


def log_since(mark):
    return gctest.log_text()[mark:]


class Wrapper(unittest.TestCase):
    def test_singleton_and_constants(self):
        self.assertIs(gcclient.OSWrapper.Instance, W)
        self.assertEqual(gcclient.OSWrapper.SERVICE, "com.quillon.qv11")
        self.assertEqual(gcclient.OSWrapper.KEY_UUID, "uuid")
        self.assertEqual(W.SERVICE, "com.quillon.qv11")

    def test_init_makes_the_implementation_once_per_call(self):
        W.os_impl = None
        self.assertIsNone(W.os_impl)
        W.Init()
        impl = W.os_impl
        self.assertIsInstance(impl, gcclient.OSImpl)
        # The script object stands for the same native implementation each time it is read.
        impl.SetValueToKeyChain("gc.script.test", "same", "1")
        self.assertEqual(text(W.os_impl.GetValueFromKeyChain("gc.script.test", "same")), u"1")
        W.Init()
        self.assertIsNot(W.os_impl, impl)


class KeyChain(unittest.TestCase):
    def setUp(self):
        W.Init()
        self.impl = W.os_impl

    def test_round_trip_of_non_ascii_text_to_the_file(self):
        value = u"設備-ü-\u00e9"
        self.impl.SetValueToKeyChain(W.SERVICE, W.KEY_UUID, value)
        self.assertEqual(text(self.impl.GetValueFromKeyChain(W.SERVICE, W.KEY_UUID)), value)
        # External storage is not mounted in the sandbox: the file is in the persistent folder.
        path = gcclient.GCIO.Instance.GetExistFolderFilePath("com.quillon.qv11/uuid")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), value.encode("utf-8"))
        self.impl.DelKeyFromKeyChain(W.SERVICE, W.KEY_UUID)
        self.assertFalse(os.path.exists(path))
        self.assertEqual(text(self.impl.GetValueFromKeyChain(W.SERVICE, W.KEY_UUID)), u"")

    def test_missing_keys_read_empty_and_log_nothing(self):
        mark = len(gctest.log_text())
        self.assertEqual(text(self.impl.GetValueFromKeyChain(W.SERVICE, "never_set")), u"")
        self.impl.DelKeyFromKeyChain(W.SERVICE, "never_set")
        self.assertEqual(log_since(mark), "")

    def test_names_that_leave_the_service_folder_are_refused(self):
        root = os.path.dirname(gcclient.GCIO.Instance.GetExistFolderFilePath("x"))
        for key in ["../escaped", "a/b", "..", ""]:
            mark = len(gctest.log_text())
            self.impl.SetValueToKeyChain(W.SERVICE, key, "v")
            self.assertEqual(text(self.impl.GetValueFromKeyChain(W.SERVICE, key)), u"")
            self.assertIn("[AndroidKeyChain::SetValueToKeyChain] Exception", log_since(mark), key)
        self.assertFalse(os.path.exists(os.path.join(root, "escaped")))

    def test_locale_parts_join_with_a_dash(self):
        language = text(self.impl.GetCurrentLanguage())
        country = text(self.impl.GetCurrentCountry())
        self.assertTrue(language)
        self.assertEqual(text(self.impl.GetFullLocaleInfo()), language + u"-" + country)


class Android(unittest.TestCase):
    def test_internal_file_dir_is_the_canonical_internal_folder(self):
        d = text(A.GetInternalFileDir())
        self.assertTrue(os.path.isdir(d))
        self.assertEqual(d, os.path.realpath(d))
        self.assertTrue(d.endswith(u"/internal"), d)

    def test_build_fields_and_a_missing_one(self):
        u = os.uname()
        self.assertEqual(A.GetOSBuildInfo("MANUFACTURER"), u[0])
        self.assertEqual(A.GetOSBuildInfo("HARDWARE"), u[4])
        mark = len(gctest.log_text())
        self.assertEqual(A.GetOSBuildInfo("NO_SUCH_FIELD"), "")
        self.assertIn('java.lang.NoSuchFieldError: no "Ljava/lang/String;" field "NO_SUCH_FIELD"',
                      log_since(mark))

    def test_activity_methods_take_a_list_of_strings(self):
        gctest.add_activity_method("scriptRemember", 2, "V")
        gctest.add_activity_method("scriptCount", 0, "I")
        self.assertIsNone(A.CallVoid("scriptRemember", ["a", u"\u00fc"]))
        self.assertEqual(A.CallInt("scriptCount", []), 2)
        calls = [(text(n), [text(a) for a in args]) for n, args in gctest.activity_calls()]
        self.assertEqual(calls, [(u"scriptRemember", [u"a", u"\u00fc"]), (u"scriptCount", [])])

    def test_activity_failures_are_logged_and_give_the_empty_result(self):
        mark = len(gctest.log_text())
        self.assertIsNone(A.CallVoid("scriptMissing", ["x", "y"]))
        self.assertEqual(A.CallInt("scriptMissing", []), 0)
        log = log_since(mark)
        self.assertIn('java.lang.NoSuchMethodError: no non-static method '
                      '"Lgcclient/engine/PlayerActivity;.scriptMissing'
                      '(Ljava/lang/String;Ljava/lang/String;)V"', log)
        self.assertIn('.scriptMissing()I"', log)
