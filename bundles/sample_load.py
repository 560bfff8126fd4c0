# Loads the sample game's bundles as a game script would: a template at once and in the
# background, then the world scene. Run from the source folder after a build:
#
#   build/bin/gcclient --data /tmp/try --virtual-clock --seconds 2 --script bundles/sample_load.py
#
# GC_GAME_BUNDLES names the folder of built bundles (default: build/game_bundles).
import os

import gcclient

log = gcclient.GCIO.Instance
prefab = gcclient.GCPrefab.Instance
root = os.environ.get("GC_GAME_BUNDLES", os.path.join(os.getcwd(), "build", "game_bundles"))

gcclient.GCUpdate.Instance.game_logic = "sample"
prefab.SetWRLDFolder(os.path.join(root, "public"), os.path.join(root, "private"))
prefab.SyncLoadPrefabFlag = True

common = prefab.LoadPrefab("-common.prefab.ab")
log.WriteLine("sample: loaded %s at once" % (common.name if common else None))


def on_progress(request):
    log.WriteLine("sample: %s progress %.1f" % (request.ab_path, request.progress))


def on_scene(request):
    castle = gcclient.GameObject.Find("Castle")
    log.WriteLine("sample: scene %s loaded %s, castle at %s" % (
        request.ab_path, request.success, castle.transform.position if castle else None))


def on_soldier(request):
    soldier = request.prefab
    log.WriteLine("sample: %s gave %s" % (request.ab_path, soldier.name if soldier else None))
    if soldier:
        copy = gcclient.GameObject.Instantiate(soldier)
        log.WriteLine("sample: made %s with %d children" % (copy.name, copy.transform.childCount))
    scene = gcclient.AsyncLoadSceneRequest()
    scene.ab_path = "world.scene.ab"
    scene.complete_eh = on_scene
    gcclient.GCSceneMgr.Instance.AsyncLoadScene(scene)


request = gcclient.AsyncLoadPrefabRequest()
request.ab_path = "units/soldier.prefab.ab"
request.progress_eh = on_progress
request.complete_eh = on_soldier
prefab.AsyncLoadPrefab(request)
