# -*- coding: utf-8 -*-
# A small scene drawn by the client, to look at with snapshots or in a window:
#   build/bin/gcclient --data /tmp/try --frames 60 --virtual-clock \
#       --script host/samples/render_scene.py --snapshot /tmp/try/shots
#   build/bin/gcclient --data /tmp/try --seconds 30 --script host/samples/render_scene.py --window
# A map-like plane seen from above at an angle, a tinted grid quad, two march lines in two
# sorting layers, Latin and Chinese labels, and a quad whose texture is missing (it shows the
# magenta placeholder, and the log names the file).
import gcclient as gc

V3 = gc.Vector3

cam = gc.GameObject.Create("Main Camera")
cam.tag = "MainCamera"
cam.transform.position = V3(8, 9, -6)
cam.transform.LookAt(V3(8, 0, 6))
cam.AddComponent(gc.Camera).fieldOfView = 50


def quad_mesh(name, size, colors=None):
    m = gc.Mesh(name)
    m.vertices = [V3(0, 0, 0), V3(0, 0, size), V3(size, 0, 0), V3(size, 0, size)]
    m.uv = [gc.Vector2(0, 0), gc.Vector2(0, 1), gc.Vector2(1, 0), gc.Vector2(1, 1)]
    if colors:
        m.colors = colors
    m.triangles = [0, 1, 2, 2, 1, 3]  # clockwise seen from above
    return m


def mesh_object(name, mesh, material, position):
    go = gc.GameObject.Create(name)
    go.transform.position = position
    go.AddComponent(gc.MeshFilter).mesh = mesh
    go.AddComponent(gc.MeshRenderer).material = material
    return go


ground = gc.Material("Unlit/Color")
ground.color = gc.Color(0.35, 0.55, 0.3)
mesh_object("ground", quad_mesh("ground", 16, [gc.Color(0.8, 0.9, 0.6), gc.Color(0.4, 0.7, 0.4),
                                               gc.Color(0.7, 0.8, 0.5), gc.Color(0.3, 0.5, 0.3)]),
            ground, V3(0, 0, 0))

tint = gc.Material("Unlit/Transparent")
tint.color = gc.Color(0.9, 0.2, 0.2, 0.6)
overlay = mesh_object("grid colour", quad_mesh("grid colour", 2), tint, V3(4, 0.01, 6))
overlay.GetComponent(gc.MeshRenderer).sortingLayerName = "world_image"

missing = gc.Material("Unlit/Texture")
missing.mainTexture = gc.Texture.LoadFile("no_such_texture.png")
mesh_object("missing texture", quad_mesh("missing texture", 2), missing, V3(11, 0.01, 4))


def march(name, a, b, color, layer):
    line = gc.GameObject.Create(name).AddComponent(gc.LineRenderer)
    line.SetPosition(0, a)
    line.SetPosition(1, b)
    line.startWidth = line.endWidth = 0.3
    line.startColor = line.endColor = color
    line.sortingLayerName = layer
    return line


march("march passed", V3(2, 0.05, 2), V3(14, 0.05, 10), gc.Color(1, 1, 1), "world_image")
march("march remain", V3(2, 0.05, 10), V3(14, 0.05, 2), gc.Color(1, 0.8, 0.1), "world_text")


def label(name, text, position):
    t = gc.GameObject.Create(name)
    t.transform.position = position
    t.transform.rotation = cam.transform.rotation  # faces the camera
    w = t.AddComponent(gc.WorldText)
    w.text = text
    w.characterSize = 0.03
    w.sortingLayerName = "world_text_1"
    return w


label("city label", "洛阳 Luoyang", V3(5, 1, 7))
label("march label", "Army 3", V3(12, 1, 8))
gc.ScreenRenderer.Instance.RequestSnapshot("render_scene.png")
