# What a script sees of the march lines: the manager's operations and settings, a line's fields
# and state, the write-only TroopShowSelf. No templates are registered here, so lines have no
# scene objects; the native tests draw them.
import unittest

import gcclient
import gctest

LINES = gcclient.ArmyLineMgr.Instance
TIME = gcclient.GCTime.Instance


def march(line_id, role_id=0):
    line = LINES.Add(line_id)
    line.fx, line.fy, line.tx, line.ty = 0, 0, 3, 4
    line.start_time, line.end_time = 1000, 1100
    line.need_update_line = True
    line.role_id = role_id
    return line


class ArmyLines(unittest.TestCase):
    def setUp(self):
        TIME.ServerUnixTime = 1050

    def tearDown(self):
        for line_id in list(range(1, 4)) + [(3 << 24) | 5]:
            if LINES.GetArmyLine(line_id) is not None:
                LINES.Remove(line_id)
        LINES.CancelSelectArmyLine()

    def test_a_line_filled_reset_and_removed(self):
        line = march((3 << 24) | 5, role_id=7)
        line.AppendDuiBai("Hold the bridge", 2)
        self.assertEqual(line.DuiBaiQueueCnt, 1)
        line.Reset()
        self.assertEqual(line.ArmyLineId, (3 << 24) | 5)
        self.assertEqual(LINES.GetArmyLine(line.ArmyLineId).ArmyLineId, line.ArmyLineId)
        self.assertEqual((line.section, line.section_update_interval, line.GetArmyIndex()), (10, 10.0, 3))
        self.assertEqual((line.section_update_time, line.is_update), (1050, True))
        self.assertEqual(line.now_duibai.duibai_str, "Hold the bridge")
        self.assertIsNone(line.TroopSceneObject)
        self.assertEqual(LINES.DestinationCnt, 1)
        with self.assertRaises(AttributeError):
            line.TroopShowSelf
        line.TroopShowSelf = True
        self.assertTrue(line.troop_show_self)
        LINES.Remove(line.ArmyLineId)
        self.assertEqual(LINES.ArmyLineCnt, 0)
        self.assertEqual((line.army_line_id, line.is_update), (0, False))

    def test_a_bubble_queued_after_reset_is_taken_at_once(self):
        line = march(1)
        line.Reset()
        self.assertIsNone(line.now_duibai)
        line.AppendDuiBai("Fall back", 3)
        line.AppendDuiBai("Regroup", 2)
        self.assertEqual((line.now_duibai.duibai_str, line.now_duibai.duibai_time), ("Fall back", 3))
        self.assertEqual(line.DuiBaiQueueCnt, 1)

    def test_selection_settings_and_unknown_ids(self):
        self.assertIsNone(LINES.SelectArmyLineByRoleIdArmyIndex(7, 3))
        line = march((3 << 24) | 5, role_id=7)
        line.Reset()
        self.assertEqual(LINES.SelectArmyLineId, (3 << 24) | 5)
        self.assertTrue(LINES.IsSelectArmyLine(line))
        self.assertFalse(LINES.IsSelectArmyLine(None))
        self.assertEqual(LINES.SelectArmyLine(2), None)
        self.assertEqual((LINES.select_army_line_id, LINES.select_role_id, LINES.select_army_index), (2, 0, -1))
        LINES.ShowAllArmyTroop(False)
        self.assertFalse(LINES.IsShowTroop)
        LINES.ShowAllArmyTroop(True)
        LINES.UIOffset = gcclient.Vector3(0, 1.5, 0)
        self.assertEqual(LINES.UIOffset.y, 1.5)
        self.assertIsNotNone(LINES.ArmyLineRoot)
        LINES.Remove(0)
        LINES.Remove(-4)
        LINES.Remove(77)
        log = gctest.log_text()
        self.assertIn("GE_EXC, ArmyLineMgr unknown line 77\n", log)
        self.assertNotIn("unknown line 0", log)
        self.assertNotIn("unknown line -4", log)


if __name__ == "__main__":
    unittest.main()
