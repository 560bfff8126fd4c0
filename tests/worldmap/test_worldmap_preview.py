# What a script sees of the map text and the map preview: components added by their class,
# fields under the client's names, and a text or a camera that reads as None once it is gone.
import json
import unittest

import gcclient as gc
import gctest


class MapText(unittest.TestCase):
    def test_the_text_follows_its_point_once_it_has_a_camera(self):
        failures = gctest.log_text().count("GE_EXC")
        eye = gc.GameObject.Create("Eye")
        eye.transform.position = gc.Vector3(1, 2, -10)
        cam = eye.AddComponent(gc.Camera)
        label = gc.GameObject.Create("Town").AddComponent(gc.WorldMapText)
        self.assertIsInstance(label, gc.WorldMapText)
        text = gc.GTextField()
        gc.GRoot.inst.AddChild(text)
        text.SetXY(3, 4)
        label.text = text
        self.assertIsNone(label.com_camera)
        gctest.engine_frames(1)
        self.assertEqual((text.x, text.y), (3, 4))
        self.assertEqual(label.screen_pos, gc.Vector3(0, 0, 0))

        label.com_camera = cam
        gctest.engine_frames(1)
        s = label.screen_pos
        self.assertEqual(s.z, 0)
        self.assertGreater(s.x, 0)
        at = gc.GRoot.inst.ScreenToDesign(gc.Vector2(s.x, s.y))
        self.assertAlmostEqual(text.x, at.x, places=3)
        self.assertAlmostEqual(text.y, at.y, places=3)

        text.Dispose()
        gc.GameObject.DestroyImmediate(eye)
        self.assertIsNone(label.text)
        self.assertIsNone(label.com_camera)
        gctest.engine_frames(1)  # nothing left to follow or move: no failure
        self.assertEqual(gctest.log_text().count("GE_EXC"), failures)


class MapPreview(unittest.TestCase):
    def test_constants_config_and_an_empty_preview(self):
        P = gc.WorldMapPreviewConfig
        self.assertEqual((P.GRID_SIZE, P.PREVIEW_ROOT_NAME), (2, "preview_root"))
        preview = gc.GameObject.Create("Preview").AddComponent(P)
        preview.config = ["preview/nowhere"]
        self.assertEqual(preview.config, ["preview/nowhere"])
        gctest.engine_frames(1)
        root = gc.GameObject.Find("preview_root")
        self.assertIsNotNone(root)
        self.assertEqual(root.transform.childCount, 0)  # the one entry's bundle did not load
        dump = json.loads(gctest.scene_dump())
        kinds = [c for o in dump["objects"] if o["name"] == "Preview" for c in o["components"]]
        self.assertEqual(kinds[0]["config"], ["preview/nowhere"])


if __name__ == "__main__":
    unittest.main()
