# The sample game's world map: 600 x 600 grids in views of 10 x 10, its terrain read from
# block files (cut by `gcpack terrain`), its templates and the colour overlay's atlas loaded
# from the map's asset bundles through GCPrefab, seen from above by the map camera.
#
# The scripts keep the 3 x 3 views around the centre grid's view: each holds a castle whose
# footprint hides the terrain under it, four banners and the castle's territory in one colour
# of the atlas. A view that leaves is removed, one that enters is added and filled, so the
# pools stop growing once the camera has been everywhere it goes.
#
# The map's files lie beside this module in the release (map/blocks, map/bundles/public: the
# build makes them in build/game_map, and `gcpack release --with build/game_map` adds them);
# GC_MAP_BLOCKS and GC_GAME_BUNDLES name other folders. Run on its own, it plays a session:
#   GC_MAP_BLOCKS=build/game_map/map/blocks GC_GAME_BUNDLES=build/game_map/map/bundles \
#   build/bin/gcclient --data /tmp/try --virtual-clock --frames 140 --screen 320x240 \
#       --script game/WorldMap.py --input samples/world_map/game_map_session.input \
#       --snapshot /tmp/try/shots --snapshot-at 5,30,112,130
# Each gesture's end writes a "Map: " line: the centre grid, the camera's height, the views
# and the scene's object count.
import os

import gcclient as gc

V3 = gc.Vector3
log = gc.GCIO.Instance
world = gc.WorldMapMgr.Instance
screen = gc.ScreenMgr.Instance
terrain = gc.GridEditorMgr.Instance
views = gc.ViewMgr.Instance
prefab = gc.GCPrefab.Instance
strings = gc.GCHelp.Instance

SIDE, VIEW, BLOCK, GRID, SQUARE = 600, 10, 100, 2, 10
START = (275, 295)  # the centre grid at the start: all four terrains near by, five grids from the next view
VIEW_RING = 1
ASSET_ROOT = "Assets/Resources/Public/OperatingSystem/"
TYPES = {1: "terrain/water", 2: "terrain/grass", 3: "terrain/forest", 4: "terrain/mountain"}
SINGLES = {1: "deco/tree_a", 2: "deco/tree_b"}
ROCKS = ("deco/rock_a", "deco/rock_b")  # a mountain's quarter variants 0 and 1
PIECES = list(TYPES.values()) + list(SINGLES.values()) + list(ROCKS) + [
    "deco/peak", "ground", "units/castle", "units/banner"]


def asset_path(piece):
    return "-map/%s.prefab.ab" % piece


def string_id(piece):
    return strings.RegisterStringId(asset_path(piece))


def folders():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "map")
    blocks = os.environ.get("GC_MAP_BLOCKS") or os.path.join(here, "blocks")
    bundles = os.environ.get("GC_GAME_BUNDLES") or os.path.join(here, "bundles")
    return blocks, bundles


def quad(side, centred):
    # Flat on the ground, facing up (clockwise seen from above).
    lo, hi = (-side / 2.0, side / 2.0) if centred else (0.0, side)
    m = gc.Mesh("map piece")
    m.vertices = [V3(lo, 0, lo), V3(lo, 0, hi), V3(hi, 0, lo), V3(hi, 0, hi)]
    m.triangles = [0, 1, 2, 2, 1, 3]
    return m


def dress(piece, looks):
    # The bundles carry the templates and their looks; the mesh is made here from the look.
    template = prefab.LoadPrefab(asset_path(piece))
    if template is None:
        return False
    r, g, b, side = looks.GetField(piece.split("/")[-1])
    # Ground tiles are placed by their corner, every other piece by its centre.
    template.AddComponent(gc.MeshFilter).sharedMesh = quad(side, piece != "ground")
    material = gc.Material("Unlit/Color")
    material.color = gc.Color(r, g, b)
    template.AddComponent(gc.MeshRenderer).material = material
    return True


def load_bundles(bundles):
    prefab.SetWRLDFolder(os.path.join(bundles, "public"), os.path.join(bundles, "private"))
    prefab.SyncLoadPrefabFlag = True
    overlay = prefab.LoadAB(asset_path("color"))
    looks = overlay.LoadAsset(ASSET_ROOT + "-map/looks.asset") if overlay else None
    atlas = overlay.LoadAsset(ASSET_ROOT + "-map/color_atlas") if overlay else None
    if looks is None or atlas is None:
        log.WriteLine("GE_EXC, Map: no map bundles in %s" % bundles)
        return False
    dressed = sum(1 for piece in PIECES if dress(piece, looks))
    material = gc.Material("Unlit/Texture")
    material.mainTexture = atlas.texture
    material.cullBackFaces = True  # uncoloured quads face down
    template = prefab.LoadPrefab(asset_path("color"))
    template.AddComponent(gc.MeshFilter)
    template.AddComponent(gc.MeshRenderer).material = material
    log.WriteLine("Map: %d templates from the bundles, atlas %dx%d"
                  % (dressed + 1, atlas.texture.width, atlas.texture.height))
    return True


def lay_out(blocks, side, view, block, grid, decorated):
    """A map of side x side grids, grid units each, in views of view x view, its terrain types
    (and its decorations when decorated) read from the block files of block x block grids in
    the folder blocks. The samples beside the game lay out their maps with it too."""
    strings.RegisterStringId("")  # id 0 stands for "no template" in the terrain tables
    world.Init(side, view)
    world.GridSize = grid
    terrain.InitGridType(os.path.join(blocks, "grid_type_{0}.bytes"), block, 1)
    if decorated:
        terrain.InitGridDecorate(os.path.join(blocks, "grid_decorate_{0}.bytes"), block, 2)


def register_types(paths):
    """The template path of each terrain type."""
    for kind, path in sorted(paths.items()):
        terrain.RegGridTypeToStringID(kind, strings.RegisterStringId(path))


def register_decorations(singles, rocks, peak):
    """The template paths of the decorations: the single ones by kind; a mountain (linked kind 3)
    takes rocks[quarter][variant] on each of its four quarters and its peak on top."""
    for kind, path in sorted(singles.items()):
        terrain.RegGridDecorateSingleToStringID(kind, strings.RegisterStringId(path))
    terrain.RegGridDecorateLink(3)
    for quarter, variants in enumerate(rocks):
        for variant, path in enumerate(variants):
            terrain.RegGridDecorateLinkToStringID((3 << 16) | (quarter << 8) | variant,
                                                  strings.RegisterStringId(path))
    terrain.RegGridDecorateLinkExtraToStringID(3, strings.RegisterStringId(peak))


def set_up_terrain(blocks):
    lay_out(blocks, SIDE, VIEW, BLOCK, GRID, decorated=True)
    register_types(dict((kind, asset_path(piece)) for kind, piece in TYPES.items()))
    register_decorations(dict((kind, asset_path(piece)) for kind, piece in SINGLES.items()),
                         [[asset_path(piece) for piece in ROCKS]] * 4, asset_path("deco/peak"))
    terrain.InitSurface(SQUARE, asset_path("ground"))
    gc.GridColorMgr.Instance.Init(string_id("color"), 300, 4, 4)  # the overlay 0.03 above the ground


def map_camera(grid_x, grid_y, grid, side):
    """The map camera straight above grid (grid_x, grid_y) at height 20, zooming between the
    heights 10 and 24 and held over a map of side x side grids, grid units each."""
    cam = gc.GameObject.Create("Main Camera")
    cam.tag = "MainCamera"
    cam.AddComponent(gc.Camera).fieldOfView = 40
    cam.transform.position = V3(grid_y * grid + 1, 20, grid_x * grid + 1)
    cam.transform.eulerAngles = V3(90, 0, 0)  # straight down: screen right is world x
    camera = cam.AddComponent(gc.WorldMapCamera)
    camera.CamZoomMin = 10
    camera.CamZoomMax = 24
    camera.CamPosMin = gc.Vector2(0, 0)
    camera.CamPosMax = gc.Vector2(side * grid, side * grid)
    return cam


def hide_start_panels():
    # The map is the whole screen: the start-up panels go out of sight and out of the way of
    # the fingers (the UI sees every gesture first).
    root = gc.GRoot.inst
    for i in range(root.numChildren):
        root.GetChildAt(i).visible = False


class ViewKeeper(object):
    """The views around the centre grid's view, each with its castle, banners and colours."""

    def __init__(self):
        self.centre = None
        self.castle = string_id("units/castle")
        self.banner = string_id("units/banner")

    def follow(self):
        centre = (world.ScreenCenterGridX // VIEW, world.ScreenCenterGridY // VIEW)
        if centre == self.centre:
            return
        wanted = set(self.around(centre))
        had = set(self.around(self.centre)) if self.centre else set()
        for area in sorted(had - wanted):
            views.RemoveView(*area)
        for area in sorted(wanted - had):
            self.fill(views.AddView(*area), *area)
        self.centre = centre

    @staticmethod
    def around(centre):
        cx, cy = centre
        for vy in range(cy - VIEW_RING, cy + VIEW_RING + 1):
            for vx in range(cx - VIEW_RING, cx + VIEW_RING + 1):
                if 0 <= vx < SIDE // VIEW and 0 <= vy < SIDE // VIEW:
                    yield vx, vy

    def fill(self, view, vx, vy):
        gx, gy = vx * VIEW + 4, vy * VIEW + 4
        view.AddGridObject(gx, gy, self.castle, 1, 1)  # at the grid's centre, hides 3 x 3 grids
        for dx, dy in ((-2, -2), (2, -2), (-2, 2), (2, 2)):
            view.AddGridObject(gx + dx, gy + dy, self.banner, 1, -1)
        colour = (vx + 3 * vy) % 8
        for y in range(gy - 2, gy + 3):
            for x in range(gx - 2, gx + 3):
                view.AddGridColor(x, y, colour)


keeper = None
cam_go = None


def state():
    p = cam_go.transform.position
    return "centre (%d, %d), height %.2f, views %d, objects %d" % (
        world.ScreenCenterGridX, world.ScreenCenterGridY, p.y, views.ViewCnt, gc.GameObject.SceneObjectCount())


def grid_under(x, y):
    # Screen point -> ray -> ground (y = 0) -> grid, with the map's swapped axes.
    ray = gc.Camera.main.ScreenPointToRay(V3(x, y, 0))
    t = -ray.origin.y / ray.direction.y
    wx = ray.origin.x + ray.direction.x * t
    wz = ray.origin.z + ray.direction.z * t
    return int(wz / world.GridSize), int(wx / world.GridSize)


def on_frame():
    keeper.follow()


def on_click(pos):
    gx, gy = grid_under(pos.x, pos.y)
    log.WriteLine("Map: tap (%d, %d) on grid (%d, %d) of type %d, %s"
                  % (pos.x, pos.y, gx, gy, terrain.GetGridType(gx, gy), state()))


def on_drag_stop(pos):
    keeper.follow()
    log.WriteLine("Map: pan ends at (%d, %d), %s" % (pos.x, pos.y, state()))


last_height = [None]


def on_zoom():
    # A pinch reports every frame it is held, the wheel once a step: a change of height is news.
    y = cam_go.transform.position.y
    if last_height[0] is not None and abs(y - last_height[0]) > 1e-4:
        keeper.follow()
        log.WriteLine("Map: zoom, %s" % state())
    last_height[0] = y


def on_zoom_stop():
    log.WriteLine("Map: pinch ends, %s" % state())


def start():
    global keeper, cam_go
    blocks, bundles = folders()
    if not load_bundles(bundles):
        return False
    set_up_terrain(blocks)
    cam_go = map_camera(START[0], START[1], GRID, SIDE)
    world.InitScreen()
    screen.ExtendRingCnt = 2  # the window still covers the screen at the highest zoom
    world.SetShowAll(True)
    last_height[0] = cam_go.transform.position.y
    keeper = ViewKeeper()
    world.UpdateCameraPosition(cam_go.transform.position)
    keeper.follow()
    strings.scene_click_call = on_click
    strings.scene_drag_stop_call = on_drag_stop
    strings.scene_zoom_call = on_zoom
    strings.scene_zoom_stop_call = on_zoom_stop
    gc.GCTime.Instance.UpdateCallback += on_frame  # added to the list: the client's own per-frame work stays
    log.WriteLine("Map: ready, window %d x %d grids, %s" % (
        screen.screen_rect.right - screen.screen_rect.left + 1,
        screen.screen_rect.bottom - screen.screen_rect.top + 1, state()))
    return True


if __name__ == "__main__":
    hide_start_panels()
    start()
