# The world map under the fingers: a 40 x 40 map seen by the map camera, panned, pinched and
# wheeled by timed input, without a game server or asset bundles:
#   build/bin/gcpack terrain --out /tmp/small --split 20 --types samples/world_map/small_types.txt
#   GC_SAMPLE_MAP=/tmp/small build/bin/gcclient --data /tmp/try --virtual-clock --frames 80 \
#       --screen 320x240 --script samples/world_map/camera_session.py \
#       --input samples/world_map/camera_session.input --snapshot /tmp/try/shots --snapshot-at 5,35,65,78
# Without asset bundles the terrain templates are not found and the grid type objects are
# empty scene objects; the script gives each one a flat quad in its terrain type's colour, so
# the pictures show what the window holds. Every scene callback writes a "Map: " line to the
# log: taps with the grid under the finger (ray, ground, grid), drag ends and zoom steps with
# the camera's height and the map's centre grid.
import os

import gcclient as gc

V3 = gc.Vector3
log = gc.GCIO.Instance
world = gc.WorldMapMgr.Instance
screen = gc.ScreenMgr.Instance
terrain = gc.GridEditorMgr.Instance
help = gc.GCHelp.Instance

SIDE, VIEW, BLOCK, GRID, HALF = 40, 10, 20, 2, 7
COLOURS = {1: gc.Color(0.2, 0.4, 0.8), 2: gc.Color(0.4, 0.75, 0.3), 3: gc.Color(0.15, 0.45, 0.2),
           4: gc.Color(0.6, 0.55, 0.5)}


def set_up(folder):
    help.RegisterStringId("")  # id 0 stands for "no template" in the terrain tables
    world.Init(SIDE, VIEW)
    world.GridSize = GRID
    terrain.InitGridType(os.path.join(folder, "grid_type_{0}.bytes"), BLOCK, 1)
    for kind in COLOURS:
        terrain.RegGridTypeToStringID(kind, help.RegisterStringId("-map/terrain/type_%d.prefab" % kind))
    world.screen_half_width_grid_cnt = HALF
    world.screen_half_height_grid_cnt = HALF
    world.SetShowAll(True)


def quad(colour):
    m = gc.Mesh("grid type")
    h = GRID * 0.45  # a seam between grids
    m.vertices = [V3(-h, 0, -h), V3(-h, 0, h), V3(h, 0, -h), V3(h, 0, h)]
    m.colors = [colour] * 4
    m.triangles = [0, 1, 2, 2, 1, 3]  # clockwise seen from above
    return m


materials = {}


def paint_window():
    # Pooled objects keep their quad: a type object only ever serves its own type.
    r = screen.screen_rect
    for gy in range(r.top, r.bottom + 1):
        for gx in range(r.left, r.right + 1):
            go = screen.GetGridTypeObject(gx, gy)
            if go is None or go.GetComponent(gc.MeshRenderer) is not None:
                continue
            kind = terrain.GetGridType(gx, gy)
            go.AddComponent(gc.MeshFilter).mesh = quad(COLOURS[kind])
            if kind not in materials:
                materials[kind] = gc.Material("Unlit/Color")
            go.AddComponent(gc.MeshRenderer).material = materials[kind]


cam_go = gc.GameObject.Create("Main Camera")
cam_go.tag = "MainCamera"
cam_go.AddComponent(gc.Camera).fieldOfView = 40
cam_go.transform.position = V3(20 * GRID + 1, 20, 20 * GRID + 1)  # over grid (20, 20)
cam_go.transform.eulerAngles = V3(90, 0, 0)  # straight down
camera = cam_go.AddComponent(gc.WorldMapCamera)
camera.CamZoomMin = 10
camera.CamZoomMax = 24
camera.CamPosMin = gc.Vector2(0, 0)
camera.CamPosMax = gc.Vector2(SIDE * GRID, SIDE * GRID)


def state():
    p = cam_go.transform.position
    return "height %.2f, centre (%d, %d)" % (p.y, world.ScreenCenterGridX, world.ScreenCenterGridY)


def grid_under(x, y):
    ray = gc.Camera.main.ScreenPointToRay(V3(x, y, 0))
    t = -ray.origin.y / ray.direction.y
    wx = ray.origin.x + ray.direction.x * t
    wz = ray.origin.z + ray.direction.z * t
    return int(wz / GRID), int(wx / GRID)


def on_down(pos):
    log.WriteLine("Map: down (%d, %d)" % (pos.x, pos.y))


def on_click(pos):
    log.WriteLine("Map: click (%d, %d) on grid (%d, %d), %s" % ((pos.x, pos.y) + grid_under(pos.x, pos.y) + (state(),)))


def on_drag_stop(pos):
    paint_window()
    log.WriteLine("Map: drag stop (%d, %d), %s" % (pos.x, pos.y, state()))


last_height = [cam_go.transform.position.y]


def on_zoom():
    # A pinch reports every frame it is held; only a change of height is news.
    y = cam_go.transform.position.y
    if abs(y - last_height[0]) > 1e-4:
        last_height[0] = y
        paint_window()
        log.WriteLine("Map: zoom, %s" % state())


def on_zoom_stop():
    paint_window()
    log.WriteLine("Map: zoom stop, %s" % state())


help.scene_down_call = on_down
help.scene_click_call = on_click
help.scene_drag_stop_call = on_drag_stop
help.scene_zoom_call = on_zoom
help.scene_zoom_stop_call = on_zoom_stop

# The map is the whole screen: the start-up panels go out of sight (and out of the way of
# the fingers: the UI sees every gesture first).
root = gc.GRoot.inst
for i in range(root.numChildren):
    root.GetChildAt(i).visible = False

set_up(os.environ.get("GC_SAMPLE_MAP", ""))
world.UpdateCameraPosition(cam_go.transform.position)
paint_window()
log.WriteLine("Map: ready, %s" % state())
