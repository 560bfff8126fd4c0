# What a script sees of the map geometry, the rectangle iterator, the screen window and the
# terrain tables: names as the client has them, out parameters as returned tuples.
import os
import unittest

import gcclient
import gctest

MAP = gcclient.WorldMapMgr.Instance
SCREEN = gcclient.ScreenMgr.Instance
TERRAIN = gcclient.GridEditorMgr.Instance


def persistent_file(name):
    return gcclient.GCIO.Instance.GetExistFolderFilePath(name)


class Geometry(unittest.TestCase):
    def setUp(self):
        MAP.Init(100, 10)
        MAP.GridSize = 2

    def test_conversions_and_out_parameters(self):
        self.assertIs(gcclient.WorldMapMgr.Instance, MAP)
        self.assertEqual((MAP.WorldMapSideGridCnt, MAP.ViewSideGridCnt, MAP.world_map_side_view_cnt), (100, 10, 10))
        self.assertEqual(MAP.GridPosToIndex(3, 7), 703)
        self.assertEqual(MAP.GridToView(-1), 0)
        self.assertEqual(MAP.GridPosToOffsetIndexInView(-1, 0), -1)
        self.assertEqual(MAP.ViewPosToIndex(3, 4), 43)
        self.assertEqual(MAP.GridObjectToKey(1, 0, 5), 2 ** 32 + 5)
        self.assertEqual(MAP.GridObjectToKey(0, 0, -1), -1)
        self.assertEqual(MAP.GridPosToWRLDXYZ(3, 7), (14.0, 0.0, 6.0))

    def test_a_zero_view_size_raises_zero_division(self):
        with self.assertRaises(ZeroDivisionError):
            MAP.Init(100, 0)
        self.assertEqual(MAP.ViewSideGridCnt, 10)

    def test_camera_position_gives_the_centre_grid(self):
        MAP.UpdateCameraPosition(gcclient.Vector3(-0.5, 20, 9.0))
        self.assertEqual((MAP.ScreenCenterGridX, MAP.ScreenCenterGridY), (4, 0))
        self.assertTrue(MAP.IsInScreen(4, 0))
        self.assertFalse(MAP.IsInScreen(5, 0))
        with self.assertRaises(AttributeError):
            MAP.ScreenCenterGridX = 3


class Rectangle(unittest.TestCase):
    def test_iteration_as_tuples(self):
        MAP.Init(100, 10)
        r = gcclient.RectIter()
        self.assertTrue(r.IsEmpty())
        r.Reset(1, 1, 1, 0)
        self.assertEqual((r.Left, r.Top, r.Right, r.Bottom), (0, 1, 2, 1))
        r.BeginIter()
        seen = []
        while True:
            more, x, y = r.IterNext()
            if not more:
                break
            seen.append((x, y))
        self.assertEqual(seen, [(0, 1), (1, 1), (2, 1)])
        self.assertEqual(r.IterNext(), (False, -1, -1))
        self.assertIn("RectIter::MoveNext is end\n", gctest.log_text())
        with self.assertRaises(AttributeError):
            r.left = 5
        self.assertIsNot(gcclient.RectIter.Instance, r)


class Window(unittest.TestCase):
    def test_window_editors_and_hidden_terrain(self):
        MAP.Init(100, 10)
        SCREEN.ExtendRingCnt = 2
        MAP.UpdateCameraPosition(gcclient.Vector3(41, 0, 21))  # grid (10, 20)
        self.assertEqual((SCREEN.screen_center_grid_x, SCREEN.screen_center_grid_y), (10, 20))
        self.assertEqual(SCREEN.GridEditorCnt, 25)
        editor = SCREEN.GetGridEditor(12, 18)
        self.assertEqual((editor.GridX, editor.GridY), (12, 18))
        self.assertIsNone(SCREEN.GetGridEditor(13, 18))
        SCREEN.AddHiddenGridTypeRect(12, 18, 0)
        self.assertFalse(editor.GridTypeShown)
        self.assertEqual(SCREEN.HiddenGridTypeRefCnt(12, 18), 1)
        self.assertEqual(SCREEN.hidden_grid_type_ref_dict, {MAP.GridPosToIndex(12, 18): 1})
        SCREEN.RemoveHiddenGridTypeRect(12, 18, 0)
        self.assertTrue(editor.GridTypeShown)
        # No grid type is registered here, and a grid outside the window has no editor.
        self.assertIsNone(SCREEN.GetGridTypeObject(12, 18))
        self.assertIsNone(SCREEN.GetGridTypeObject(90, 90))


class Camera(unittest.TestCase):
    def tearDown(self):
        gcclient.GCHelp.Instance.scene_zoom_call = None

    def test_settings_zoom_and_the_write_only_lock(self):
        go = gcclient.GameObject.Create("Map Camera")
        go.AddComponent(gcclient.Camera)
        cam = go.AddComponent(gcclient.WorldMapCamera)
        self.assertIs(type(go.GetComponent(gcclient.WorldMapCamera)), gcclient.WorldMapCamera)
        self.assertEqual((cam.DragRatio, cam.CamZoomMin, cam.CamZoomMax, cam.PinchCoe), (0, 8, 15, 100))
        self.assertEqual(gcclient.WorldMapCamera.TOUCH_HANDLER_INDEX, 1)
        cam.CamPosMin = gcclient.Vector2(0, 0)
        cam.CamPosMax = gcclient.Vector2(100, 200)
        self.assertEqual((cam.CamPosMax.x, cam.CamPosMax.y), (100, 200))
        cam.DragRatio = 0.5
        self.assertEqual(cam.DragRatio, 0.5)
        with self.assertRaises(AttributeError):
            cam.Locked
        cam.Locked = True

        zooms = []
        gcclient.GCHelp.Instance.scene_zoom_call = lambda: zooms.append(1)
        go.transform.position = gcclient.Vector3(-5, 20, 250)
        # The zoom heights were never set, so their planes are empty: no travel, but the
        # clamping and the callback still happen.
        self.assertFalse(cam.Zoom(gcclient.Vector3(0, 0, 0), -5))
        p = go.transform.position
        self.assertEqual((p.x, p.y, p.z), (0, 20, 200))
        self.assertEqual(zooms, [1])
        gcclient.GameObject.DestroyImmediate(go)


class Terrain(unittest.TestCase):
    def test_tables_from_block_files_and_decorations(self):
        MAP.Init(4, 2)
        with open(persistent_file("t_1.bytes"), "wb") as f:
            f.write(b"\x01\x02\x03\x04")
        with open(persistent_file("d_0.bytes"), "wb") as f:
            f.write(b"\x05\x10\x5f\x3a\x00\x00\x00\x00")
        TERRAIN.InitGridType(persistent_file("t_{0}.bytes"), 2, 1)
        TERRAIN.InitGridDecorate(persistent_file("d_{0}.bytes"), 2, 2)
        self.assertTrue(os.path.isfile(persistent_file("t_3.bytes")))
        self.assertEqual([TERRAIN.GetGridType(x, y) for y in (0, 1) for x in (2, 3)], [1, 2, 3, 4])
        self.assertEqual(TERRAIN.GetGridDecorate(0, 0), 0x1005)
        self.assertEqual(TERRAIN.GetGridDecorateByIndex(1), 0x3A5F)

        TERRAIN.RegGridTypeToStringID(3, 33)
        self.assertEqual(TERRAIN.GetGridTypeOfStringID(2, 1), 33)
        TERRAIN.RegGridDecorateSingleToStringID(5, 55)
        half = int(gcclient.GridObjectPos.half)
        self.assertEqual(TERRAIN.GetGridDecorateOfStringID(0, 0), (1, [(55, half), (0, 0), (0, 0), (0, 0), (0, 0)]))
        TERRAIN.RegGridDecorateLink(3)
        self.assertEqual(TERRAIN.GetGridDecorateOfStringID(1, 0)[0], 0)
        self.assertIn("GE_EXC [GetGridDecorateOfStringID] LinkError3\n", gctest.log_text())

    def test_an_unreadable_block_raises_io_error(self):
        MAP.Init(2, 2)
        os.mkdir(persistent_file("u_0.bytes"))
        with self.assertRaises(IOError):
            TERRAIN.InitGridType(persistent_file("u_{0}.bytes"), 2, 1)
        with self.assertRaises(ValueError):
            TERRAIN.InitGridType(persistent_file("u_{0}.bytes"), 0, 1)


class Views(unittest.TestCase):
    def test_views_hold_grid_objects_and_colours(self):
        MAP.Init(100, 10)
        help = gcclient.GCHelp.Instance
        help.RegisterStringId("")
        tower = help.RegisterStringId("-map/no_such_tower.prefab")
        views = gcclient.ViewMgr.Instance
        view = views.AddView(2, 3)
        self.assertIs(views.AddView(2, 3), view)
        self.assertEqual((view.ViewX, view.ViewY, views.ViewCnt), (2, 3, 1))
        half = int(gcclient.GridObjectPos.half)
        obj = view.AddGridObject(21, 35, tower, half, -1)
        self.assertEqual((obj.GridX, obj.GridY, obj.ABPathStringID, obj.ParmInt), (21, 35, tower, -1))
        self.assertIsNone(view.AddGridObject(21, 35, tower, half, -1))
        self.assertIs(view.GetGridObject(21, 35, tower), obj)
        # Its scene object stands at the grid's middle (world x from grid_y, z from grid_x).
        go = obj.GO
        self.assertIsInstance(go, gcclient.GameObject)
        wx, _, wz = MAP.GridPosToWRLDXYZ(21, 35)
        g = MAP.GridSize
        p = go.transform.position
        self.assertEqual((p.x, p.z), (wx + g // 2, wz + g // 2))
        # No asset manager is connected here: the template is logged as not loaded and the
        # object is an empty scene object, placed all the same.
        self.assertIn("path(-map/no_such_tower.prefab) is null\n", gctest.log_text())
        view.AddGridColor(21, 35, 0)  # no atlas set up: logged, nothing raised
        self.assertIn("GE_EXC GridColor::AddColor the colour atlas has no cells", gctest.log_text())
        view.RemoveGridObject(21, 35, tower)
        self.assertEqual(view.GridObjectCnt, 0)
        views.RemoveView(2, 3)
        self.assertIsNone(views.GetView(2, 3))


if __name__ == "__main__":
    unittest.main()
