# What a game script sees of templates, load requests, scenes and audio: the request handlers
# arrive through their own callback kinds, with the request as argument, on the frames the
# virtual clock gives; a destroyed object reads as None.
import os
import shutil
import tempfile
import unittest

import gcclient
import gctest

BUNDLES = os.environ["GC_GAME_BUNDLES"]
PREFAB = gcclient.GCPrefab.Instance


def leak_counts():
    io = gcclient.GCIO.Instance
    return (io.python_gil_dispose_error_cnt, io.python_object_dispose_error_cnt,
            io.python_exception_dispose_error_cnt, io.python_delegate_dispose_error_cnt)


def frames_until(pred, limit=60):
    n = 0
    while not pred() and n < limit:
        gctest.frame()
        n += 1
    return n


class Assets(unittest.TestCase):
    def setUp(self):
        gcclient.GCUpdate.Instance.game_logic = "sample"
        PREFAB.SetWRLDFolder(os.path.join(BUNDLES, "public"), os.path.join(BUNDLES, "private"))
        PREFAB.SyncLoadPrefabFlag = True

    def tearDown(self):
        PREFAB.Stop()
        gctest.engine_shutdown()

    def test_template_request_reports_progress_then_completes(self):
        seen = []
        done = []
        req = gcclient.AsyncLoadPrefabRequest()
        req.ab_path = "units/soldier.prefab.ab"
        req.context = {"who": "test"}
        req.progress_eh = lambda r: seen.append(r.progress)
        req.complete_eh = lambda r: done.append((r is req, r.prefab))
        req.error_eh += lambda r: done.append("error")
        PREFAB.AsyncLoadPrefab(req)
        frames_until(lambda: done)
        self.assertEqual(len(done), 1)
        self.assertTrue(done[0][0])
        soldier = done[0][1]
        self.assertIsInstance(soldier, gcclient.GameObject)
        self.assertEqual(soldier.name, "Soldier")
        self.assertTrue(soldier.isTemplate)
        runs = [p for i, p in enumerate(seen) if i == 0 or seen[i - 1] != p]
        self.assertEqual([round(p, 2) for p in runs], [0.3, 0.8, 0.9])
        self.assertGreaterEqual(len([p for p in seen if round(p, 2) == 0.8]), 3)
        self.assertEqual(req.context, {"who": "test"})
        self.assertEqual(req.prefab_name, "units/soldier.prefab")
        self.assertFalse(req.complete_eh)  # handed back once done

        # Cached: completes inside the call, with the same object.
        again = []
        req2 = gcclient.AsyncLoadPrefabRequest()
        req2.ab_path = "units/soldier.prefab.ab"
        req2.complete_eh = lambda r: again.append(r.prefab)
        PREFAB.AsyncLoadPrefab(req2)
        self.assertEqual(len(again), 1)
        self.assertEqual(again[0], soldier)
        self.assertEqual(PREFAB.LoadPrefab("units/soldier.prefab.ab"), soldier)

        live = gcclient.GameObject.Instantiate(soldier)
        self.assertEqual(live.name, "Soldier(Clone)")
        self.assertFalse(live.isTemplate)
        self.assertEqual(live.transform.Find("Body/Head").gameObject.name, "Head")
        gcclient.GameObject.DestroyImmediate(live)
        self.assertTrue(live == None)  # noqa: E711 - a destroyed object reads as None
        self.assertFalse(live)
        self.assertEqual(leak_counts(), (0, 0, 0, 0))

    def test_two_bundle_loads_share_one_and_call_both_handlers(self):
        calls = []
        PREFAB.AsyncLoadAB("units/army.prefab.ab", lambda r: calls.append(("first", r.ab is not None)))
        PREFAB.AsyncLoadAB("units/army.prefab.ab", lambda r: calls.append(("second", r.ab is not None)))
        self.assertEqual(len(PREFAB.async_load_ab_request), 1)
        frames_until(lambda: len(calls) == 2)
        self.assertEqual(calls, [("first", True), ("second", True)])
        self.assertIsNotNone(PREFAB.GetLoadedAB("units/army.prefab.ab"))
        self.assertEqual(leak_counts(), (0, 0, 0, 0))

    def test_missing_template_calls_the_error_handlers(self):
        # A copy of a real bundle under another name: it holds no template of that name.
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        os.mkdir(os.path.join(folder, "units"))
        shutil.copy(os.path.join(BUNDLES, "private/units/army.prefab.ab"),
                    os.path.join(folder, "units/ghost.prefab.ab"))
        PREFAB.SetWRLDFolder(os.path.join(BUNDLES, "public"), folder)
        calls = []
        req = gcclient.AsyncLoadPrefabRequest()
        req.ab_path = "units/ghost.prefab.ab"
        req.error_eh += lambda r: calls.append("error")
        req.complete_eh = lambda r: calls.append(("complete", r.prefab))
        PREFAB.AsyncLoadPrefab(req)
        frames_until(lambda: len(calls) >= 2)
        self.assertEqual(calls, ["error", ("complete", None)])
        self.assertIn("GE_EXC [AsyncLoadPrefabRequest] LoadMainAssetFailed [units/ghost.prefab.ab]",
                      gctest.log_text())
        self.assertEqual(leak_counts(), (0, 0, 0, 0))

    def test_data_asset_fields_by_name(self):
        help = gcclient.GCHelp.Instance
        path = PREFAB.GetABFilePath("units/army.prefab.ab")
        self.assertEqual(help.GetAssetBundleRealPath(path), path)
        self.assertIsInstance(help.SyncLoadAssetBundleFromFileOrResource(path), gcclient.AssetBundle)
        self.assertIsNone(help.SyncLoadAssetBundleFromFileOrResource(path + ".missing"))
        self.assertIn("GE_EXC file_path(%s.missing) can not read from resource(%s.missing)" % (path, path),
                      gctest.log_text())
        bundle = PREFAB.LoadAB("units/army.prefab.ab")
        wedge = bundle.LoadAsset("Assets/Resources/Private/sample/OperatingSystem/units/wedge.asset")
        self.assertIsInstance(wedge, gcclient.DataAsset)
        self.assertEqual(wedge.data_kind, "Formation")
        self.assertEqual(wedge.GetField("name"), "wedge")
        self.assertEqual(wedge.GetField("spacing"), 1.5)
        self.assertEqual(wedge.GetField("slots")[1], [1, 0, -1])
        copy = wedge.Clone()
        copy.SetField("name", "column")
        self.assertEqual(wedge.GetField("name"), "wedge")
        self.assertEqual(copy.GetField("name"), "column")

    def test_scene_replaces_the_current_objects(self):
        old = gcclient.GameObject.Create("OldThing")
        seen = []
        done = []
        req = gcclient.AsyncLoadSceneRequest()
        req.ab_path = "world.scene.ab"
        req.progress_eh = lambda r: seen.append(r.progress)
        req.complete_eh = lambda r: done.append(r.success)
        gcclient.GCSceneMgr.Instance.AsyncLoadScene(req)
        self.assertTrue(gcclient.GCSceneMgr.Instance.loading)
        frames_until(lambda: done)
        self.assertEqual(done, [True])
        self.assertTrue(any(p < 0.9 for p in seen))      # while the bundle loads
        self.assertTrue(all(0 <= p <= 1 for p in seen))
        self.assertFalse(old)
        castle = gcclient.GameObject.Find("Castle")
        self.assertIsNotNone(castle)
        self.assertEqual(castle.transform.position.x, 10)
        self.assertEqual(gcclient.GameObject.FindWithTag("MainCamera").name, "MainCamera")
        self.assertEqual(leak_counts(), (0, 0, 0, 0))

    def test_audio_request_keeps_the_clip_under_its_id(self):
        gctest.make_audio_player()
        audio = gcclient.GCAudio.Find()
        self.assertIsInstance(audio, gcclient.GCAudio)
        done = []
        req = gcclient.AsyncLoadAudioRequest()
        req.index = 5
        req.ab_path = "sound/click.ab"
        req.complete_eh = lambda r: done.append(r.clip)
        audio.AsyncLoad(req)
        frames_until(lambda: done)
        self.assertEqual(len(done), 1)
        self.assertIsInstance(done[0], gcclient.AudioClip)
        self.assertAlmostEqual(done[0].length, 2.5, places=2)
        self.assertIn(5, audio.audio_request)
        source = audio.PlayMainMusic(5)
        self.assertTrue(source.isPlaying)
        self.assertTrue(source.loop)
        self.assertIsNone(audio.PlayMainMusic(6))


if __name__ == "__main__":
    unittest.main()
