# What a script sees of the build configuration and of the string and soft-download tables.
import os
import unittest

import gcclient
import gctest

H = gcclient.GCHiddenRule.Instance
HELP = gcclient.GCHelp.Instance


def persistent_file(name):
    return gcclient.GCIO.Instance.GetExistFolderFilePath(name)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class HiddenRule(unittest.TestCase):
    def test_singleton_identity_and_ports(self):
        self.assertIs(gcclient.GCHiddenRule.Instance, H)
        self.assertEqual(H.GameID, 11)
        self.assertEqual(H.game_id, 11)
        self.assertEqual(H.GameKey, "qv11")
        self.assertEqual(H.GetBasePort(), 11000)
        self.assertEqual(H.GetIOToolPort(), 11001)
        self.assertEqual(H.GetClientIndex(), 0)
        self.assertEqual(H.GetOperatingSystem(), "Android")
        self.assertEqual(H.GetLinuxMachineInfoURL(), "/qv11_machine_info.bin")
        self.assertEqual(H.GetWindowsMachineInfoURL(), "/Web/qv11_machine_info.bin")
        name = H.GameName
        if isinstance(name, str):
            name = name.decode("utf-8")
        self.assertEqual(name, u"SLG\u9879\u76ee")

    def test_missing_key_and_packaged_file(self):
        key = "no_such_key_in_any_build"
        self.assertEqual(H.GetStringDefineInResource(key), key)
        self.assertFalse(H.HasResource("no_such_packaged_file"))

    def test_join_steps_only_grow_and_reach_the_file(self):
        self.assertEqual(H.GetJoinStep(), 0)
        self.assertTrue(H.SetJoinStep(30))
        self.assertFalse(H.SetJoinStep(20))
        self.assertEqual(H.GetJoinStep(), 30)
        self.assertEqual(H.join_step, 30)
        self.assertEqual(read(persistent_file("join_step")), "30")

    def test_developer_flag_and_marker_file(self):
        marker = persistent_file("developer")
        self.assertFalse(H.IsDeveloper())
        H.SetDeveloper(True)
        self.assertTrue(H.IsDeveloper())
        self.assertTrue(os.path.isfile(marker))
        H.SetDeveloper(False)
        self.assertFalse(H.IsDeveloper())
        self.assertFalse(os.path.exists(marker))
        self.assertEqual(H.developer_flag, 2)

    def test_boot_panel_texts_and_removal(self):
        before = gctest.log_text()
        H.Init()
        self.assertEqual(gctest.log_text(), before)
        panel = H.LanguageComponent
        self.assertIsInstance(panel, gcclient.GComponent)
        self.assertEqual(panel.name, "select_language")
        self.assertIs(panel.parent, gcclient.GRoot.inst)
        H.SetDebugText("debug")
        self.assertEqual(panel.GetChild("debug_text").text, "debug")
        H.DestroyLauguageComponent()
        self.assertIsNone(H.LanguageComponent)
        self.assertTrue(panel.isDisposed)
        self.assertIsNone(gcclient.UIPackage.GetByName("language_com"))
        # Without a panel the texts do nothing and log nothing.
        before = gctest.log_text()
        H.SetDebugText("debug")
        H.SetNetText("bad_network")
        self.assertEqual(gctest.log_text(), before)

    def test_machine_info_servers_can_be_set(self):
        H.linux_machine_info_host_port = "127.0.0.1:9001"
        self.assertEqual(H.GetLinuxMachineInfoHostPort(), "127.0.0.1:9001")


class Help(unittest.TestCase):
    def test_string_ids(self):
        first = HELP.RegisterStringId("-ui/main_panel")
        second = HELP.RegisterStringId("-ui/main_panel")
        self.assertNotEqual(first, second)
        self.assertEqual(HELP.GetString(first), "-ui/main_panel")
        self.assertEqual(HELP.GetString(second), "-ui/main_panel")
        self.assertEqual(HELP.string_id[first], "-ui/main_panel")

    def test_unknown_string_id_logs_and_yields_empty(self):
        count = len(HELP.string_id)
        self.assertEqual(HELP.GetString(-1), "")
        self.assertEqual(HELP.GetString(count), "")
        log = gctest.log_text()
        self.assertIn("GE_EXC [GCHelp::GetString] IndexOutOfRange -1\n", log)
        self.assertIn("GE_EXC [GCHelp::GetString] IndexOutOfRange %d\n" % count, log)

    def test_soft_download_of_a_file_not_in_the_package(self):
        self.assertFalse(HELP.AddSoftDownload("ab/ui_main.ab", "no_such_packaged_file"))
        self.assertEqual(HELP.soft_download_dict, {})
        self.assertEqual(HELP.GetAssetBundleRealPath("ab/ui_main.ab"), "ab/ui_main.ab")


if __name__ == "__main__":
    unittest.main()
