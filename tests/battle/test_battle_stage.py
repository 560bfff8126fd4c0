# The stage: one operation at a time, delay calls, pause, slots and markers.
import unittest

import gcclient
import gctest
from battle_support import W, BUFF, STAY, TEAM5, Trace, hit_phase, stage

PY = gcclient.GCPython.Instance


def wait(end_time, callback=None):
    op = gcclient.FightOperationWait()
    op.end_time = end_time
    if callback:
        op.execute_eh = callback
    return op


class Sequencing(unittest.TestCase):
    def setUp(self):
        self.mgr = stage()
        self.trace = Trace().start()

    def tearDown(self):
        self.trace.stop()
        W.Pause = False
        W.PlayEnd()

    def test_an_all_immediate_record_plays_to_its_end_inside_play_start(self):
        W.BeginFightFun()
        W.CreateUnitFun(7, 4, 500, TEAM5)
        W.CreateUnitFun(8, -4, 300, TEAM5)
        W.ChangeRoundFun(1)
        W.ChangeHPFun(8, -40, 260)
        W.CreateBuffFun(55, 8, BUFF)
        W.RemoveBuffFun(55)
        W.RemoveUnitFun(8)
        # Long enough that ending each operation by a nested call would exhaust the stack.
        for r in range(2, 30002):
            W.ChangeRoundFun(r)
        W.EndFightFun(3)
        W.show_log = True
        W.PlayStart()
        W.show_log = False
        log = gctest.log_text()
        for line in ("FightOperationCreateTeam id[7] max_hp[500]", "FightOperationChangeRound round[30001]",
                     "FightOperationUpdateHP team[8] delta[-40]", "FightOperationCreateBuff unit[8] buff[55]",
                     "FightOperationRemoveBuff unit[8] buff[55]", "FightOperationPrepareEnd prepare_end[{0}]",
                     "FightOperationEnd result[3]", "FightOperationRemoveTeam \n"):  # an empty text
            self.assertIn(line, log)
        events = self.trace.without_frames()
        self.assertEqual(events[:9], [
            ("start",), ("add_team", 4, 500), ("add_team", -4, 300), ("round", 1),
            ("set_team_hp", -4, 260), ("create_buff", "-4|55|31"), ("play_sound", 7),
            ("remove_buff", "-4|55"), ("round", 2)])
        self.assertEqual(events[-3:], [("round", 30001), ("prepare_end",), ("end", 3)])
        self.assertEqual(set(e[0] for e in self.trace.events), set([0]))
        self.assertEqual(self.mgr.op_index, -1)
        self.assertEqual(len(W.operations), 0)
        self.assertEqual(self.mgr.TeamCount(), 0)

    def test_waits_delay_calls_and_pause_from_inside_a_callback(self):
        calls = []

        def pause_here():
            calls.append(gctest.frame_count())
            W.Pause = True

        W.BeginFightFun()
        W.AddOperation(wait(0, pause_here))
        W.ChangeRoundFun(1)
        W.AddOperation(wait(0.5))
        W.ChangeRoundFun(2)
        W.EndFightFun(0)
        W.PlayStart()
        self.assertEqual(len(calls), 1)
        self.assertEqual(self.mgr.op_index, 1)  # the Wait ended; the next waits for the resume
        gctest.engine_frames(10)
        self.assertEqual(self.trace.names(), ["start"])
        W.Pause = False
        self.assertEqual(self.trace.names(), ["start", "round"])
        resumed = gctest.frame_count()
        self.trace.origin = resumed
        self.assertLess(len(self.trace.events), 3)
        gctest.engine_frames(40)
        rounds = [e for e in self.trace.events if e[1] == "round"]
        self.assertEqual(rounds[1][2], 2)
        self.assertIn(rounds[1][0], (30, 31))  # half a second at 60 frames a second
        self.assertTrue(self.trace.ended())
        self.assertEqual(len(calls), 1)

    def test_delay_calls_run_at_the_next_update_in_registration_order(self):
        order = []
        mgr = self.mgr

        def first():
            order.append("first")
            later = gcclient.FightMgr.DelayCallConfig()
            later.delay_seconds = 0
            later.delay_call_eh = lambda: order.append("appended")
            mgr.RegisterDelayCall(later)

        for name, fn in (("first", first), ("second", lambda: order.append("second"))):
            config = gcclient.FightMgr.DelayCallConfig()
            config.delay_seconds = 0
            config.delay_call_eh = fn
            mgr.RegisterDelayCall(config)
        self.assertEqual(order, [])
        gctest.engine_frames(1)
        self.assertEqual(order, ["first", "second", "appended"])
        self.assertEqual(mgr.delay_call_count, 0)


class Slots(unittest.TestCase):
    """Teams at every script position, held on the stage by a Wait that never ends."""

    @classmethod
    def setUpClass(cls):
        cls.mgr = stage()
        W.BeginFightFun()
        for p in (4, 3, 2, 1, -1, -2, -3, -4):
            W.CreateUnitFun(100 + p, p, 10, TEAM5)
        W.CreateUnitFun(200, 4, 10, TEAM5)  # a second team in slot 1
        W.CreateUnitFun(300, 0, 10, TEAM5)
        W.AddOperation(wait(-1))
        W.EndFightFun(0)
        W.PlayStart()

    @classmethod
    def tearDownClass(cls):
        W.PlayEnd()

    def test_script_positions_map_to_slots_and_places(self):
        mgr = self.mgr
        for p, slot, x in ((4, 1, -10), (3, 2, -30), (2, 3, -50), (1, 4, -70),
                           (-4, -1, 10), (-3, -2, 30), (-2, -3, 50), (-1, -4, 70)):
            team = mgr.GetTeam(100 + p)
            self.assertEqual(team.cur_pos, slot, p)
            self.assertEqual(team.GetName(), "team_%d" % p)
            self.assertEqual(mgr.GetGridPos(slot).x, x)
            self.assertEqual(team.GetLocalPosition().x, x)
        self.assertIs(mgr.GetTeamByPos(1), mgr.GetTeam(104))
        self.assertEqual(mgr.GetTeam(300).cur_pos, 5)
        self.assertEqual(mgr.GetTeam(300).GetLocalPosition().x, 0)
        self.assertIsNone(mgr.GetTeam(999))
        self.assertIsNone(mgr.GetTeamByPos(0))

    def test_approach_positions(self):
        # (acting slot, target slot, x where the actor stands)
        cases = [(1, -1, -9), (1, -3, 31), (-1, 3, -31), (1, 2, -11), (1, 4, -31), (-1, -4, 31),
                 (4, -2, 11), (2, 1, -31)]
        by_slot = dict((self.mgr.GetTeam(100 + p).cur_pos, 100 + p) for p in (4, 3, 2, 1, -1, -2, -3, -4))
        for c, t, x in cases:
            pos = self.mgr.GetActionPos(self.mgr.GetTeam(by_slot[c]), by_slot[t])
            self.assertAlmostEqual(pos.x, x, places=4, msg="%d -> %d" % (c, t))
            self.assertEqual((pos.y, pos.z), (0, 0))


class Markers(unittest.TestCase):
    def setUp(self):
        self.mgr = stage()
        self.trace = Trace(distance=3).start()

    def tearDown(self):
        self.trace.stop()
        W.Pause = False
        W.PlayEnd()

    def test_phase_display_and_a_blink_cycle_of_three_steps_over_two_markers(self):
        mgr = self.mgr
        shown = []

        def on_show(text):
            shown.append([s for s in (2, 1, -1, -2, -3) if mgr.IsGridShown(2, s)])
            mgr.GetCurOP().ShowSelectTarget(0.1, 3)
            W.Pause = True

        blink = []

        def on_blink_end():
            blink.append(("end", gctest.frame_count()))
            W.Pause = False

        self.trace.on["skill_show"] = on_show
        self.trace.on["select_grid_end"] = on_blink_end
        W.BeginFightFun()
        for key, p in ((1, 3), (2, 4), (3, -4), (4, -3)):   # slots 2, 1, -1, -2
            W.CreateUnitFun(key, p, 100, TEAM5)
        hit_phase(1, STAY, 15, [3], -10, 90)
        W.EndFightFun(0)
        W.PlayStart()
        # Reach 3 from slot 2 walks 2, 1, -1, -2: every slot there holds a team.
        self.assertEqual(shown, [[2, 1, -1, -2]])
        self.assertIn(("skill_show", "3|15|0|-4"), self.trace.without_frames())
        # Candidates go by ascending slot: marker 0 is slot -2's, marker 1 slot -1's.
        samples = [([mgr.IsGridSelectShown(2, s) for s in (-2, -1)], gctest.frame_count())]
        for _ in range(40):
            gctest.engine_frames(1)
            samples.append(([mgr.IsGridSelectShown(2, s) for s in (-2, -1)], gctest.frame_count()))
        end_frame, = [b[1] for b in blink if b[0] == "end"]
        states = []
        for state, frame in samples:
            if frame <= end_frame and (not states or states[-1][0] != state):
                states.append((state, frame))
        self.assertEqual([s[0] for s in states],
                         [[True, False], [False, True], [True, False], [False, True]])
        self.assertEqual(end_frame, states[-1][1])  # reported in the frame of the third step
        self.assertTrue(run_to_end(self.trace))
        # The phase display is hidden again and the selection markers cleared.
        self.assertFalse(any(mgr.IsGridSelectShown(2, s) for s in (-1, -2)))
        self.assertFalse(any(mgr.IsGridShown(2, s) for s in (2, 1, -1, -2)))


class LateMarkers(unittest.TestCase):
    def test_a_stage_that_ran_before_its_marker_templates_makes_them_at_play(self):
        stage()
        W.Clear()
        W.my_grid_effect = 0                 # no own-side template yet
        W.BeginFightFun()
        self.assertTrue(W.IsFightDataError())
        self.assertTrue(gctest.add_component("early_stage", "FightMgr"))
        gctest.engine_frames(1)
        mgr = W.fight_mgr
        W.my_grid_effect = 1
        shown = []
        trace = Trace(distance=1).start()
        trace.on["skill_show"] = lambda text: shown.append([mgr.IsGridShown(2, s) for s in (2, 1)])
        W.BeginFightFun()
        W.CreateUnitFun(1, 3, 100, TEAM5)
        W.CreateUnitFun(2, 4, 100, TEAM5)
        W.BeginPhaseFun(1, STAY, 1)
        W.EndPhaseFun()
        W.EndFightFun(0)
        W.PlayStart()
        self.assertTrue(run_to_end(trace))
        trace.stop()
        self.assertEqual(shown, [[True, True]])


def run_to_end(trace, limit=2000):
    for _ in range(limit):
        if trace.ended():
            return True
        gctest.engine_frames(1)
    return trace.ended()


if __name__ == "__main__":
    unittest.main()
