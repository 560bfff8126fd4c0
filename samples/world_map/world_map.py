# The sample map walked end to end, without a game server:
#   build/bin/gcpack terrain --out /tmp/map --split 100 \
#       --types samples/world_map/types.png --decorations samples/world_map/decorations.png
#   GC_SAMPLE_MAP=/tmp/map build/bin/gcclient --data /tmp/try --frames 2 --virtual-clock \
#       --script samples/world_map/world_map.py
# A 600 x 600 map in views of 10 x 10 grids: it reads the terrain blocks, maps terrain types
# and decorations to templates, colours a few grids of the views around the start, then
# moves the map's centre across the whole map row by row as a panning camera would, and
# writes one "Map: " line per stage to the log. Templates come from the asset manager; one
# that is not found is logged once and its objects are empty scene objects.
import os
import sys

import gcclient

# The sample game's map module lends its set-up; it is read where it lies, in the source tree,
# and no bytecode is written beside it.
sys.dont_write_bytecode = True
sys.path.append(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "game"))
import WorldMap as game_map  # noqa: E402
from WorldMap import log, screen, strings, terrain, views, world  # noqa: E402

objects = gcclient.GridObjectMgr.Instance

SIDE, VIEW, BLOCK, GRID = 600, 10, 100, 2
HALF = 6  # grids the screen shows on each side of its centre
ROW_STEP = 35


def set_up(folder):
    game_map.lay_out(folder, SIDE, VIEW, BLOCK, GRID, decorated=True)
    game_map.register_types(dict((kind, "-map/terrain/%s.prefab" % name)
                                 for kind, name in ((1, "water"), (2, "grass"), (3, "forest"), (4, "mountain"))))
    game_map.register_decorations({1: "-map/deco/tree_a.prefab", 2: "-map/deco/tree_b.prefab"},
                                  [["-map/deco/rock_%d_%d.prefab" % (quarter, variant) for variant in range(2)]
                                   for quarter in range(4)],
                                  "-map/deco/peak.prefab")
    terrain.InitSurface(BLOCK // 5, "-map/ground.prefab")
    gcclient.GridColorMgr.Instance.Init(strings.RegisterStringId("-map/color.prefab"), 500, 4, 4)
    world.screen_half_width_grid_cnt = HALF
    world.screen_half_height_grid_cnt = HALF
    world.SetShowAll(True)


def count_terrain():
    kinds = {}
    for y in range(SIDE):
        for x in range(SIDE):
            kind = terrain.GetGridType(x, y)
            kinds[kind] = kinds.get(kind, 0) + 1
    return kinds


def centre_on(grid_x, grid_y):
    world.UpdateCameraPosition(gcclient.Vector3(grid_y * GRID + 1, 30, grid_x * GRID + 1))


def walk():
    # Sweeps the map row by row, alternating direction, as a panning camera would.
    steps = 0
    for row, y in enumerate(range(0, SIDE, ROW_STEP)):
        xs = range(SIDE) if row % 2 == 0 else range(SIDE - 1, -1, -1)
        for x in xs:
            centre_on(x, y)
            steps += 1
    return steps


folder = os.environ.get("GC_SAMPLE_MAP", "")
set_up(folder)
kinds = count_terrain()
log.WriteLine("Map: %d x %d grids, views of %d, terrain %s" % (
    world.WorldMapSideGridCnt, world.WorldMapSideGridCnt, world.ViewSideGridCnt,
    ", ".join("%d:%d" % (k, kinds[k]) for k in sorted(kinds))))

for vx in range(2):
    for vy in range(2):
        view = views.AddView(vx, vy)
        for i in range(VIEW):
            view.AddGridColor(vx * VIEW + i, vy * VIEW + i, (vx + 2 * vy) % 16)
log.WriteLine("Map: %d views coloured" % views.ViewCnt)

# The first sweep grows the pools to what the window needs anywhere on the map; the second
# makes nothing new.
for sweep in (1, 2):
    steps = walk()
    log.WriteLine("Map: sweep %d of %d steps, centre now (%d, %d); grid editors %d, grid objects %d, "
                  "ground tiles %d, window %d grids"
                  % (sweep, steps, world.ScreenCenterGridX, world.ScreenCenterGridY, terrain.GridEditorCnt,
                     objects.GridObjectCnt, terrain.SurfaceTileCnt, screen.GridEditorCnt))
