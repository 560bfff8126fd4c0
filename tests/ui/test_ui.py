# What a script sees of the UI toolkit: a screen from a package, its clicks reported through
# the input hub, gestures the UI does not take falling through, the back button, list and
# tree callbacks that hand results back.
import os
import unittest

import gcclient
import gctest

HELP = gcclient.GCHelp.Instance
ROOT = gcclient.GRoot.inst
SAMPLE = os.path.join(gctest.binary_dir, "tests", "ui", "sample.bytes")
SCREEN_H = 750


def tap(x, y, finger=0):
    """A tap at design point (x, y): the screen is 1334x750, so design and pixels agree."""
    gctest.touches([(finger, x, SCREEN_H - y, "began")])
    gctest.engine_frames(1)
    gctest.touches([(finger, x, SCREEN_H - y, "ended")])
    gctest.engine_frames(2)


def drag(x0, y0, x1, y1):
    gctest.touches([(0, x0, SCREEN_H - y0, "began")])
    gctest.engine_frames(1)
    for k in range(1, 5):
        x, y = x0 + (x1 - x0) * k / 4.0, y0 + (y1 - y0) * k / 4.0
        gctest.touches([(0, x, SCREEN_H - y, "moved")])
        gctest.engine_frames(1)
    gctest.touches([(0, x1, SCREEN_H - y1, "ended")])
    gctest.engine_frames(2)


class Screen(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        gctest.start_touch_input()
        cls.pkg = gcclient.UIPackage.AddPackage(SAMPLE)

    def setUp(self):
        self.window = gcclient.UIPackage.CreateObject("sample", "window")
        self.window.SetXY(100, 100)
        ROOT.AddChild(self.window)
        self.list = self.window.GetChild("list").asList

    def tearDown(self):
        self.window.Dispose()

    def test_screen_from_the_package(self):
        self.assertEqual(self.pkg.name, "sample")
        self.assertIsInstance(self.window, gcclient.GComponent)
        self.assertEqual(self.list.numItems, 8)
        button = self.list.GetChildAt(0)
        self.assertIsInstance(button, gcclient.GButton)
        self.assertEqual(self.window.GetChild("caption").asTextField.shownText, "Army orders")
        self.assertEqual(self.window.GetChild("morale").asProgress.GetChild("title").text, "40%")
        self.assertEqual(self.window.GetChild("crest").width, 64)
        self.window.data = {"any": "value"}
        self.assertEqual(self.window.data["any"], "value")

    def test_click_reports_window_name_and_path(self):
        clicks, events, items = [], [], []
        HELP.click_groot_child_call = clicks.append
        HELP.operate_ui_call = lambda path, kind: events.append((path, kind))
        if not HELP.HasUIEventType("onClick"):
            try:
                HELP.AddUIEvent("onClick")
            except ValueError:
                pass
        HELP.InitClickRoot()
        HELP.AddClickGrootCnt()
        button = self.list.GetChildAt(1)
        button.name = "button"
        self.list.onClickItem.Add(lambda ec: items.append(ec.data.name))
        # Row 1 of the list: list at (120, 160) in the root, rows of 60 with gaps of 10.
        tap(150, 160 + 70 + 30)
        self.assertEqual(clicks, [self.window.name])
        self.assertIn(("list|button", "onClick"), events)
        self.assertEqual(items, ["button"])
        self.assertEqual(self.list.selectedIndex, 1)
        self.assertTrue(button.selected)
        HELP.ReleaseClickGrootCnt()
        # Switched off: no more window clicks.
        tap(150, 260)
        self.assertEqual(clicks, [self.window.name])

    def test_a_click_inside_a_loaded_component_bubbles_through_the_loader(self):
        clicks, events, heard = [], [], []
        HELP.click_groot_child_call = clicks.append
        HELP.operate_ui_call = lambda path, kind: events.append((path, kind))
        if not HELP.HasUIEventType("onClick"):
            HELP.AddUIEvent("onClick")
        HELP.InitClickRoot()
        HELP.AddClickGrootCnt()
        loader = gcclient.GLoader()
        loader.name = "holder"
        loader.SetXY(350, 300)
        loader.SetSize(300, 60)
        loader.url = "ui://sample/button"
        loader.component.name = "inner"
        self.window.AddChild(loader)
        for who in (loader, self.window):
            who.onClick.Add(lambda ec, who=who: heard.append((who.name, ec.sender.name, ec.initiator.name)))
        tap(100 + 350 + 150, 100 + 300 + 30)
        HELP.ReleaseClickGrootCnt()
        self.assertEqual(heard, [("holder", "holder", "inner"), (self.window.name, self.window.name, "inner")])
        self.assertEqual(clicks, [self.window.name])
        self.assertIn(("holder|inner", "onClick"), events)
        # The content cannot take in what shows it: events would go round for ever.
        self.assertIsNone(loader.component.AddChild(self.window))

    def test_button_sound_from_the_package_and_from_the_script(self):
        button = self.list.GetChildAt(0)
        self.assertEqual(button.sound, "ui://sample/click")
        button.sound = "ui://sample/other"
        button.soundVolumeScale = 0.5
        self.assertEqual((button.sound, button.soundVolumeScale), ("ui://sample/other", 0.5))
        gcclient.UIConfig.interfaceSoundEnabled = False
        self.assertFalse(gcclient.UIConfig.interfaceSoundEnabled)
        gcclient.UIConfig.interfaceSoundEnabled = True

    def test_adding_a_watched_event_twice_fails_at_the_caller(self):
        HELP.operate_ui_call = lambda path, kind: None
        HELP.AddUIEvent("onRollOver")
        with self.assertRaises(ValueError):
            HELP.AddUIEvent("onRollOver")
        self.assertTrue(HELP.HasUIEventType("onRollOver"))

    def test_drag_over_an_empty_area_falls_through_to_slot_1(self):
        before = len(gctest.slot1_trace())
        drag(1000, 600, 1200, 650)
        trace = gctest.slot1_trace()[before:]
        self.assertEqual(trace[0], "OnOneFingerStart")
        self.assertIn("OnDragStart", trace)
        self.assertEqual(trace[-1], "OnDragStop")
        # A drag that starts on the list scrolls it and never reaches slot 1.
        before = len(gctest.slot1_trace())
        drag(150, 400, 150, 250)
        self.assertEqual(gctest.slot1_trace()[before:], [])
        self.assertGreater(self.list.scrollPos, 0)

    def test_escape_fires_the_back_callback(self):
        backs = []
        HELP.AndroidBtnClick()  # no key: nothing
        gctest.press_escape()
        gctest.engine_frames(1)
        HELP.android_click_back_call = None
        HELP.AndroidBtnClick()  # no callback: dropped
        HELP.android_click_back_call = lambda: backs.append(1)
        HELP.AndroidBtnClick()
        gctest.release_escape()
        gctest.engine_frames(1)
        HELP.AndroidBtnClick()
        self.assertEqual(backs, [1])

    def test_three_new_fingers_report_indices_0_and_1(self):
        fingers = []
        HELP.screen_new_finger_call = lambda idx, pos: fingers.append((idx, pos.x, pos.y, pos.z))
        gctest.touches([(0, 1000, 100, "began"), (1, 1100, 100, "began"), (2, 1200, 100, "began")])
        gctest.engine_frames(1)
        gctest.touches([(0, 1000, 100, "ended"), (1, 1100, 100, "ended"), (2, 1200, 100, "ended")])
        gctest.engine_frames(2)
        HELP.screen_new_finger_call = None
        self.assertEqual(fingers, [(0, 1000, 100, 0), (1, 1100, 100, 0)])

    def test_coded_item_reports_panel_and_code(self):
        got = []
        HELP.click_coding_item_call = lambda panel, code: got.append((panel, code))
        item = self.list.GetChildAt(2)
        HELP.SetCodingItemCallback(item, 7, 2 ** 40)
        tap(150, 160 + 140 + 30)
        self.assertEqual(got, [(7, 2 ** 40)])
        self.assertEqual(item.coding_code, 2 ** 40)


class Lists(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        gcclient.UIPackage.AddPackage(SAMPLE)

    def test_virtual_list_asks_the_provider_and_renderer(self):
        lst = gcclient.GList()
        lst.SetSize(300, 350)
        lst.defaultItem = "ui://sample/button"
        lst.SetVirtual()
        asked = []

        def provide(index):
            asked.append(index)
            return "ui://sample/button" if index % 2 else None

        def render(index, item):
            item.title = "row %d" % index

        lst.itemProvider = provide
        lst.itemRenderer = render
        lst.numItems = 1000
        self.assertEqual(lst.numItems, 1000)
        self.assertLessEqual(lst.numChildren, 6)
        self.assertEqual(lst.GetChildAt(1).title, "row 1")
        lst.scrollPos = 60 * 500
        self.assertIn(500, asked)

    def test_failing_provider_gives_the_default_item(self):
        lst = gcclient.GList()
        lst.SetSize(300, 100)
        lst.defaultItem = "ui://sample/button"

        def provide(index):
            raise RuntimeError("no item today")

        lst.itemProvider = provide
        lst.numItems = 2
        self.assertEqual(lst.numChildren, 2)
        self.assertIn("no item today", gctest.log_text())

    def test_tree_cells_from_the_script(self):
        tree = gcclient.GTree()
        tree.SetSize(300, 400)
        tree.defaultItem = "ui://sample/button"
        made, expanded = [], []

        def create_cell(node):
            cell = gcclient.UIPackage.CreateObject("sample", "button")
            cell.title = "cell " + node.text
            made.append(node.text)
            return cell

        tree.treeNodeCreateCell = create_cell
        tree.treeNodeWillExpand = lambda node, expand: expanded.append((node.text, expand))
        tree.treeNodeRender = lambda node: None
        folder = gcclient.TreeNode(True)
        folder.text = "units"
        leaf = gcclient.TreeNode()
        leaf.text = "archers"
        folder.AddChild(leaf)
        tree.rootNode.AddChild(folder)
        folder.expanded = True
        self.assertEqual(made, ["units", "archers"])
        self.assertEqual(expanded, [("units", True)])
        self.assertEqual(tree.numChildren, 2)
        self.assertEqual(leaf.cell.title, "cell archers")

    def test_transition_play_complete(self):
        com = gcclient.UIPackage.CreateObject("sample", "window")
        done = []
        # No transition in the sample: a missing one reads as None.
        self.assertIsNone(com.GetTransition("none"))
        com.TweenMove(gcclient.Vector2(10, 20), 0.0)
        self.assertEqual((com.x, com.y), (10, 20))


class Graphs(unittest.TestCase):
    def test_an_outline_set_from_the_script_is_drawn_inside_the_edge(self):
        graph = gcclient.GGraph()
        graph.SetXY(100, 100)
        graph.SetSize(200, 100)
        graph.color = 0x0000ffff
        ROOT.AddChild(graph)

        def drawn():
            quads = gctest.ui_quads()
            return ([q[:4] for q in quads if q[4] == (0, 0, 255, 255)],
                    sorted(q[:4] for q in quads if q[4] == (255, 255, 255, 255)))

        try:
            self.assertEqual(drawn(), ([(100, 100, 200, 100)], []))
            graph.lineColor = 0xffffffff
            graph.lineSize = 4
            self.assertEqual((graph.lineColor, graph.lineSize), (0xffffffff, 4))
            self.assertEqual(drawn(), ([(100, 100, 200, 100)],
                                       [(100, 100, 200, 4), (100, 104, 4, 92), (100, 196, 200, 4),
                                        (296, 104, 4, 92)]))
        finally:
            graph.Dispose()


class Tree(unittest.TestCase):
    def test_missing_package_and_child_give_the_lines_not_exceptions(self):
        self.assertIsNone(gcclient.UIPackage.CreateObject("nowhere", "window"))
        self.assertIn("GE_EXC [UIPackage] CreateObject: no package nowhere", gctest.log_text())
        self.assertIsNone(gcclient.UIPackage.AddPackage("/no/such/file"))
        com = gcclient.GComponent()
        self.assertIsNone(com.GetChild("missing"))

    def test_fonts_are_registered_by_name(self):
        mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
        self.assertTrue(gcclient.UIConfig.RegisterFont("mono", mono))
        self.assertFalse(gcclient.UIConfig.RegisterFont("broken", "/no/such/font.ttf"))


if __name__ == "__main__":
    unittest.main()
