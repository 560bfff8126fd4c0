# What a script sees of the render model: building a small scene, sorting fields, whole-array
# mesh access with refusals, textures with their placeholder, and destroyed objects as None.
import gc as collector
import json
import os
import unittest

import gcclient as gc
import gctest


def quad(name):
    m = gc.Mesh(name)
    m.vertices = [gc.Vector3(-1, -1, 0), gc.Vector3(-1, 1, 0), gc.Vector3(1, -1, 0), gc.Vector3(1, 1, 0)]
    m.uv = [gc.Vector2(0, 0), gc.Vector2(0, 1), gc.Vector2(1, 0), gc.Vector2(1, 1)]
    m.triangles = [0, 1, 2, 2, 1, 3]
    return m


class Render(unittest.TestCase):
    def setUp(self):
        self.cam = gc.GameObject.Create("Main Camera")
        self.cam.tag = "MainCamera"
        self.cam.transform.position = gc.Vector3(0, 0, -10)
        self.cam.AddComponent(gc.Camera)

    def tearDown(self):
        gc.GameObject.DestroyImmediate(self.cam)

    def test_scene_sorting_fields_and_value_types(self):
        go = gc.GameObject.Create("tile")
        go.AddComponent(gc.MeshFilter).mesh = quad("tile")
        r = go.AddComponent(gc.MeshRenderer)
        self.assertIsInstance(go.GetComponent(gc.Renderer), gc.MeshRenderer)
        r.material = gc.Material("Unlit/Texture")
        r.sortingLayerName = "world_text"
        self.assertEqual(r.sortingLayerID, gc.SortingLayer.NameToID("world_text"))
        r.sortingLayerID = 3
        self.assertEqual(r.sortingLayerName, "world_image_1")
        r.sortingOrder = -4
        self.assertEqual(r.sortingOrder, -4)
        r.sortingLayerName = "no such layer"
        self.assertEqual(r.sortingLayerName, "Default")
        line = gc.GameObject.Create("march").AddComponent(gc.LineRenderer)
        line.SetPosition(1, gc.Vector3(3, 0, 0))
        line.startColor = gc.Color(1, 0, 0)
        self.assertEqual(line.GetPosition(1), gc.Vector3(3, 0, 0))
        self.assertEqual(line.positionCount, 2)
        stats = gctest.render_stats()
        self.assertEqual(stats["renderers"], 2)
        self.assertEqual(stats["triangles"], 4)

        q = gc.Quaternion.Euler(0, 90, 0)
        v = q * gc.Vector3(0, 0, 1)
        self.assertAlmostEqual(v.x, 1, places=5)
        self.assertAlmostEqual(q.eulerAngles.y, 90, places=3)
        self.assertEqual(gc.Vector2(1, 2) + gc.Vector2(3, 4), gc.Vector2(4, 6))
        go.transform.rotation = q
        self.assertAlmostEqual(go.transform.eulerAngles.y, 90, places=3)

        dump = json.loads(gctest.scene_dump())
        tile = [o for o in dump["objects"] if o["name"] == "tile"][0]
        self.assertEqual(tile["components"][1]["sorting_order"], -4)
        self.assertEqual(tile["components"][0]["mesh"]["triangles"], 2)
        gc.GameObject.DestroyImmediate(go)
        gc.GameObject.DestroyImmediate(line.gameObject)

    def test_bad_mesh_and_texture_from_a_script(self):
        before = gctest.log_text()
        m = quad("bad")
        m.triangles = [0, 1, 7]
        self.assertEqual(m.triangles, [0, 1, 2, 2, 1, 3])
        self.assertEqual(len(m.uv), 4)
        path = os.path.join(gctest.__dict__.get("tmp", "/tmp"), "gc_corrupt_%d.png" % os.getpid())
        with open(path, "wb") as f:
            f.write("\x89PNG\r\n\x1a\n" + "junk" * 10)
        t = gc.Texture.LoadFile(path)
        os.remove(path)
        self.assertTrue(t.isPlaceholder)
        self.assertGreater(t.width, 1)
        log = gctest.log_text()[len(before):]
        self.assertIn("GE_EXC [Mesh] \"bad\": triangle index 7", log)
        self.assertEqual(log.count("GE_EXC [Texture] cannot load \"%s\"" % path), 1)

    def test_destroyed_objects_read_as_none(self):
        go = gc.GameObject.Create("short lived")
        r = go.AddComponent(gc.LineRenderer)
        self.assertTrue(go)
        self.assertTrue(r)
        self.assertFalse(go == None)
        gc.GameObject.DestroyImmediate(go)
        self.assertFalse(go)
        self.assertTrue(go == None)
        self.assertTrue(r == None)
        self.assertIsNone(r.gameObject)
        self.assertIsNone(gc.GameObject.Find("short lived"))
        self.assertIsNone(go.GetComponent(gc.LineRenderer))
        r.sortingOrder = 5  # harmless on a dead component

    def test_an_object_made_without_a_name_takes_the_default_one(self):
        made = [gc.GameObject.Create(), gc.GameObject.Create(name="named")]
        self.assertEqual([go.name for go in made], ["GameObject", "named"])
        self.assertTrue(made[0].activeInHierarchy)
        with self.assertRaises(TypeError):
            gc.GameObject.Create(5)
        for go in made:
            gc.GameObject.DestroyImmediate(go)

    def test_a_held_transform_keeps_its_object_in_memory(self):
        # Only the transforms are left to the script; reading them after the objects were
        # destroyed must read the objects' own memory (ASan tells when it does not).
        root = gc.GameObject.Create("holder")
        child = gc.GameObject.Create("held")
        child.transform.SetParent(root.transform)
        line = child.AddComponent(gc.LineRenderer)
        held = [root.transform.GetChild(0), root.transform.Find("held"), line.transform]
        parent = child.transform.parent
        self.assertEqual([t.gameObject.name for t in held], ["held"] * 3)
        self.assertEqual(parent.gameObject.name, "holder")
        gc.GameObject.DestroyImmediate(root)
        del root, child, line
        collector.collect()
        for t in held + [parent]:
            self.assertIsNone(t.gameObject)
            self.assertIsNone(t.parent)
            t.position = gc.Vector3(1, 2, 3)
        self.assertIsNone(gc.GameObject.Find("held"))

    def test_snapshot_requests_take_plain_file_names_only(self):
        screen = gc.ScreenRenderer.Instance
        self.assertTrue(screen.RequestSnapshot("title.png"))
        for bad in ("../x.png", "/tmp/x.png", "a/b.png", "x.jpg", ".png", ""):
            self.assertFalse(screen.RequestSnapshot(bad), bad)


if __name__ == "__main__":
    unittest.main()
