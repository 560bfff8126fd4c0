# Map labels counting down over a patch of map, to look at with snapshots or in a window:
#   build/bin/gcclient --data /tmp/try --seconds 7 --virtual-clock \
#       --script samples/world_map/grid_ui.py --snapshot /tmp/try/shots --snapshot-at 30,400
#   build/bin/gcclient --data /tmp/try --seconds 70 --script samples/world_map/grid_ui.py --window
# GC_GAME_UI names the folder of the built label package (default: build/game_ui). Four
# cities count down from 5 s to a little over an hour; a city whose time is up hides, and
# each second the script logs the cities still shown.
import os

import gcclient as gc

V3 = gc.Vector3
NOW = 1700000000

cam = gc.GameObject.Create("Main Camera")
cam.tag = "MainCamera"
cam.transform.position = V3(10, 18, 2)
cam.transform.LookAt(V3(10, 0, 10))
cam.AddComponent(gc.Camera)
gc.Billboard.SetTargetRotation(cam.transform.rotation)  # labels turn to the camera as they start

ground = gc.Mesh("ground")
ground.vertices = [V3(0, 0, 0), V3(0, 0, 20), V3(20, 0, 0), V3(20, 0, 20)]
ground.triangles = [0, 1, 2, 2, 1, 3]
grass = gc.Material("Unlit/Color")
grass.color = gc.Color(0.35, 0.55, 0.3)
patch = gc.GameObject.Create("ground")
patch.AddComponent(gc.MeshFilter).mesh = ground
patch.AddComponent(gc.MeshRenderer).material = grass

folder = os.environ.get("GC_GAME_UI", os.path.join(os.getcwd(), "build", "game_ui"))
gc.UIPackage.AddPackage(os.path.join(folder, "grid_ui.bytes"))
world = gc.WorldMapMgr.Instance
world.Init(40, 10)
world.SetShowAll(True)
labels = gc.GridUIMgr.Instance
labels.GridUIPackageName = "grid_ui"
labels.RemainingTimeName = "time"
labels.CountDownFormatTemp = "{0:D2}:{1:D2}:{2:D2}"
clock = gc.GCTime.Instance
clock.ServerUnixTime = NOW
city = gc.GCHelp.Instance.RegisterStringId("city_label")
flag = gc.GCHelp.Instance.RegisterStringId("troop_flag")

view = gc.ViewMgr.Instance.AddView(0, 0)
cities = []
for name, grid_x, grid_y, seconds in (("Aster", 7, 1, 3725), ("Birch", 6, 6, 5),
                                      ("Cedar", 2, 3, 65), ("Dune", 3, 8, 600)):
    ui = view.AddGridUI(grid_x, grid_y, city, 0, 0, NOW + seconds, 0)
    ui.GetChild("name").text = name
    ui.GetChild("progress").asProgress.value = 100 * (grid_x + grid_y) // 16
    cities.append((name, ui))
view.AddGridUI(7, 1, flag, 15000, 0, 0, 1).GetChild("count").text = "12"


def hide_screen_ui():
    # The boot panel covers the screen until a game's scripts replace it; this sample has none.
    root = gc.GRoot.inst
    for i in range(root.numChildren):
        root.GetChildAt(i).visible = False


def each_second():
    hide_screen_ui()
    shown = [name for name, ui in cities if ui.visible]
    gc.GCIO.Instance.WriteLine("Labels: second %d, shown %s" % (clock.ServerUnixTime - NOW, ", ".join(shown)))


hide_screen_ui()
clock.SecondCallback = clock.SecondCallback + each_second
