# What a script sees of grid UI: the manager's settings and pools, a label placed by a view
# and filled by the script, the countdown, the misses it logs, and the UI/world conversions
# returning Vector3.
import os
import unittest

import gcclient
import gctest

MAP = gcclient.WorldMapMgr.Instance
MGR = gcclient.GridUIMgr.Instance
VIEWS = gcclient.ViewMgr.Instance
TIME = gcclient.GCTime.Instance
STRINGS = gcclient.GCHelp.Instance
PACKAGE = os.path.join(gctest.binary_dir, "game_ui", "grid_ui.bytes")
NOW = 1700000000


class GridUI(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        MAP.Init(100, 10)
        gcclient.UIPackage.AddPackage(PACKAGE)
        MGR.GridUIPackageName = "grid_ui"
        MGR.RemainingTimeName = "time"
        MGR.CountDownFormatTemp = "{0}h {1:D2}m {2:D2}s"
        cls.city = STRINGS.RegisterStringId("city_label")

    def setUp(self):
        TIME.ServerUnixTime = NOW
        self.view = VIEWS.AddView(0, 0)

    def tearDown(self):
        VIEWS.RemoveView(0, 0)

    def test_settings_as_the_manager_starts(self):
        layer = gcclient.SortingLayer.NameToID
        self.assertEqual((MGR.ImageSortingLayerID, MGR.TextFieldSortingLayerID),
                         (layer("world_image"), layer("world_text")))
        self.assertEqual((MGR.ImageFrontSortingLayerID, MGR.TextFieldFrontSortingLayerID),
                         (layer("world_image_1"), layer("world_text_1")))
        self.assertIsNotNone(MGR.GridUIRoot)
        self.assertIsInstance(MGR.Rotation, gcclient.Quaternion)

    def test_a_label_placed_filled_and_counting_down(self):
        ui = self.view.AddGridUI(3, 4, self.city, 5000, 0, NOW + 3725, 2)
        self.assertIsInstance(ui, gcclient.GComponent)
        self.assertEqual(ui.GetChild("time").text, "1h 02m 05s")
        bar = ui.GetChild("progress").asProgress
        bar.value = 37
        self.assertEqual(bar.GetChild("title").text, "37%")
        self.assertEqual(self.view.GridUICnt, 1)
        self.assertEqual(MGR.TimeGridUICnt, 1)
        TIME.ServerUnixTime = NOW + 3724
        MGR.CallPerSecond()
        self.assertEqual(ui.GetChild("time").text, "0h 00m 01s")
        self.assertTrue(ui.visible)
        TIME.ServerUnixTime = NOW + 3725
        MGR.CallPerSecond()
        self.assertFalse(ui.visible)
        self.assertIsNone(self.view.AddGridUI(3, 4, self.city, 0, 0, 0, 0))
        self.view.RemoveGridUI(3, 4, self.city)
        self.assertEqual((self.view.GridUICnt, MGR.TimeGridUICnt), (0, 0))
        # From the pool again: the same component, shown.
        self.assertIs(self.view.AddGridUI(1, 1, self.city, 0, 0, 0, 0), ui)
        self.assertTrue(ui.visible)

    def test_a_grid_ui_made_by_the_script(self):
        own = gcclient.GridUI(self.city)
        self.assertEqual(own.UIComponentStringID, self.city)
        own.Reset(2, 3, 0.5, 0.0, NOW - 1, 0)
        self.assertEqual(own.end_time, 0)
        self.assertFalse(own.UI.visible)
        self.assertEqual(own.go.transform.localPosition.x, 6.5)
        MGR.RemoveTimeGridUI(2, 3, self.city, own)
        log = gctest.log_text()
        self.assertIn("GE_EXC can not remove time grid ui(2, 3, city_label)", log)
        self.assertIn("GE_EXC repeat remove time grid ui(2, 3, city_label)", log)

    def test_ui_and_world_conversions(self):
        v = gcclient.UIPointHelp.UIToWorld(0.0, 90.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0)
        self.assertAlmostEqual(v.x, 1.0, places=5)
        self.assertAlmostEqual(v.z, 0.0, places=5)
        w = gcclient.UIPointHelp.WorldToUI(0.0, 0.0, 0.0, 3.0, 4.0, 9.0, 9.0, 9.0)
        self.assertEqual((w.x, w.y, w.z), (3.0, 0.0, 4.0))


if __name__ == "__main__":
    unittest.main()
