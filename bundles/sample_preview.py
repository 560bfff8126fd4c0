# Loads the sample map preview as a game script would: the scene "preview.scene.ab", whose
# preview config names two pieces; the scene's camera object gets its camera as soon as the
# scene is there, so the preview turns the billboards to it when it starts. Run from the
# source folder after a build:
#
#   build/bin/gcclient --data /tmp/try --virtual-clock --frames 20 --script bundles/sample_preview.py \
#       --dump-scene /tmp/preview.json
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


def report():
    preview = gcclient.GameObject.Find("preview_root")
    if not preview:
        log.WriteLine("preview: no preview_root")
        return
    for i in range(preview.transform.childCount):
        piece = preview.transform.GetChild(i)
        log.WriteLine("preview: %s at %s with %d items" % (
            piece.gameObject.name, piece.localPosition, piece.childCount))


state = {"frames": -1}


def each_frame():
    # The preview starts on the frame after the scene came: report on the one after that.
    if state["frames"] < 0:
        return
    state["frames"] += 1
    if state["frames"] == 2:
        report()


def on_scene(request):
    log.WriteLine("preview: scene %s loaded %s" % (request.ab_path, request.success))
    eye = gcclient.GameObject.Find("WorldMainCamera")
    if eye:
        eye.AddComponent(gcclient.Camera)
    state["frames"] = 0


gcclient.GCTime.Instance.UpdateCallback += each_frame


scene = gcclient.AsyncLoadSceneRequest()
scene.ab_path = "preview.scene.ab"
scene.complete_eh = on_scene
gcclient.GCSceneMgr.Instance.AsyncLoadScene(scene)
