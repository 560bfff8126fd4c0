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
import sys

import gcclient as gc

# The sample game's map module lends its set-up; it is read where it lies, in the source tree,
# and no bytecode is written beside it.
sys.dont_write_bytecode = True
sys.path.append(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "game"))
import WorldMap as game_map  # noqa: E402
from WorldMap import V3, grid_under, log, screen, strings, terrain, world  # noqa: E402

SIDE, VIEW, BLOCK, GRID, HALF = 40, 10, 20, 2, 7
COLOURS = {1: gc.Color(0.2, 0.4, 0.8), 2: gc.Color(0.4, 0.75, 0.3), 3: gc.Color(0.15, 0.45, 0.2),
           4: gc.Color(0.6, 0.55, 0.5)}


def set_up(folder):
    game_map.lay_out(folder, SIDE, VIEW, BLOCK, GRID, decorated=False)
    game_map.register_types(dict((kind, "-map/terrain/type_%d.prefab" % kind) for kind in COLOURS))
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


cam_go = game_map.map_camera(20, 20, GRID, SIDE)


def state():
    p = cam_go.transform.position
    return "height %.2f, centre (%d, %d)" % (p.y, world.ScreenCenterGridX, world.ScreenCenterGridY)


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


strings.scene_down_call = on_down
strings.scene_click_call = on_click
strings.scene_drag_stop_call = on_drag_stop
strings.scene_zoom_call = on_zoom
strings.scene_zoom_stop_call = on_zoom_stop

game_map.hide_start_panels()

set_up(os.environ.get("GC_SAMPLE_MAP", ""))
world.UpdateCameraPosition(cam_go.transform.position)
paint_window()
log.WriteLine("Map: ready, %s" % state())
