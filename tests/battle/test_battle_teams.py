# Teams and soldiers on the stage, and the phases the record leaves open, which must still end.
import unittest

import gctest
from battle_support import (W, BAD_FLAG, FIRST, SPLIT, STAY, TEAM5, TEAM7, TEAM20, TEAM_SKEL, Trace,
                            hit_phase, play_and_hold, run_until_end, stage)


def xyz(v):
    return (v.x, v.y, v.z)


def hold_on_stage(*units):
    """Plays CreateUnitFun rows, then a Wait that never ends, so the teams stay."""
    W.BeginFightFun()
    for row in units:
        W.CreateUnitFun(*row)
    play_and_hold()


class Soldiers(unittest.TestCase):
    def setUp(self):
        self.mgr = stage()

    def tearDown(self):
        W.PlayEnd()

    def test_standing_soldiers_follow_the_hit_points(self):
        hold_on_stage((1, 4, 1000, TEAM20), (2, 3, 0, TEAM5))
        team = self.mgr.GetTeam(1)
        self.assertEqual(team.init_soldier_count, 20)
        soldiers = team.soldiers
        # (delta, standing): 400 of 1000 keeps 8; 100 would keep 2 but a living team shows 3.
        for delta, standing in ((-600, 8), (-300, 3), (-100, 0), (1000, 20)):
            before = [s.GetPosition() for s in soldiers]
            team.UpdateHP(delta)
            self.assertEqual(team.StandingCount(), standing, delta)
            for i, s in enumerate(soldiers):
                self.assertEqual(s.IsDead(), i >= standing, (delta, i))
                self.assertEqual(s.InTeam(), i < standing, (delta, i))
                if i >= standing:   # fallen where they stood
                    self.assertEqual(xyz(s.GetPosition()), xyz(before[i]))
                else:               # healed soldiers are back at their formation places
                    self.assertEqual(s.Skin(), "sk_stand")
        self.assertEqual(team.cur_hp, 1000)
        self.assertTrue(team.UpdateHP(-5000))  # dead now
        self.assertEqual(team.cur_hp, 0)
        # A team made with no maximum shows all of its soldiers while it lives, none at 0.
        empty = self.mgr.GetTeam(2)
        empty.UpdateHP(10)
        self.assertEqual(empty.StandingCount(), 5)
        empty.UpdateHP(-10)
        self.assertEqual(empty.StandingCount(), 0)

    def test_floating_numbers_come_one_after_another(self):
        W.BeginFightFun()
        W.CreateUnitFun(1, 4, 100, TEAM5)
        for delta in (0, -7, 12):
            W.ChangeHPFun(1, delta, 0)
        play_and_hold()
        team = self.mgr.GetTeam(1)
        self.assertEqual(team.cur_hp, 105)
        self.assertEqual(team.HpNumbers(), [])
        gctest.engine_frames(1)   # the first of a burst shows at the next frame
        self.assertEqual(team.HpNumbers(), ["+0"])
        gctest.engine_frames(30)  # the rest every half second
        self.assertEqual(team.HpNumbers(), ["+0", "-7"])
        gctest.engine_frames(30)
        self.assertEqual(team.HpNumbers(), ["+0", "-7", "+12"])

    def test_dead_soldiers_stay_after_their_team_is_gone(self):
        hold_on_stage((1, 4, 100, TEAM5))
        fallen = self.mgr.GetTeam(1).soldiers[4]
        self.mgr.GetTeam(1).UpdateHP(-50)
        where = xyz(fallen.GetPosition())
        self.assertEqual(fallen.Skin(), "sk_die")
        gctest.engine_frames(181)  # past the corpse time of 3 seconds
        self.assertEqual(fallen.Skin(), "default")
        W.PlayEnd()
        gctest.engine_frames(2)
        self.assertIsNone(self.mgr.GetTeam(1))
        self.assertEqual(xyz(fallen.GetPosition()), where)
        self.assertFalse(fallen.InTeam())

    def test_skeleton_soldiers_wear_their_action_and_report_when_the_animation_ends(self):
        trace = Trace().start()
        W.BeginFightFun()
        W.CreateUnitFun(1, 4, 100, TEAM_SKEL)
        W.CreateUnitFun(2, -4, 100, TEAM5)
        hit_phase(1, STAY, 1, [2], -10, 90)
        play_and_hold()
        team = self.mgr.GetTeam(1)
        leader, last = team.soldiers[0], team.soldiers[4]
        skel = leader.skel_anim
        self.assertTrue(skel.HasData())
        self.assertEqual(skel.GetSkin(), "sk_attack")   # the phase's action, on the skeleton
        self.assertAlmostEqual(skel.timeScale, 1.5)      # the leader acts at the action speed
        shown = gctest.frame_count()
        while not any(e[1] == "set_team_hp" for e in trace.events) and gctest.frame_count() - shown < 100:
            gctest.engine_frames(1)
        trace.stop()
        # The actor's skeleton animation (0.5 s at speed 1.5: 20 frames), then the target's
        # soldiers, which have no skeleton and react at the next frame.
        self.assertEqual(gctest.frame_count() - shown, 21)
        self.assertAlmostEqual(skel.timeScale, 1)
        team.UpdateHP(-50)
        self.assertEqual(last.skel_anim.GetSkin(), "sk_die")
        gctest.engine_frames(181)  # past the corpse time: the skeleton's own "default" skin
        self.assertEqual(last.skel_anim.GetSkin(), "default")


class Phases(unittest.TestCase):
    def setUp(self):
        self.mgr = stage()
        self.trace = Trace().start()

    def tearDown(self):
        self.trace.stop()
        W.PlayEnd()

    def test_a_split_sends_shares_and_only_action_targets_take_changes(self):
        sizes = []
        self.trace.on["set_team_hp"] = lambda pos, hp: sizes.append(self.mgr.GetTeam(1).GroupSizes())
        W.BeginFightFun()
        W.CreateUnitFun(1, 4, 700, TEAM7)
        for key, p in ((11, -4), (12, -3), (13, -2)):
            W.CreateUnitFun(key, p, 100, TEAM5)
        hit_phase(1, SPLIT, 1, [11, 12, 13], -10, 90)
        hit_phase(11, FIRST, 2, [1, 12])
        W.EndFightFun(0)
        W.PlayStart()
        self.assertTrue(run_until_end(self.trace) < 5000)
        self.assertEqual(sizes[:3], [[2, 2, 3]] * 3)  # 7 standing soldiers over 3 targets
        hp = [e[2:] for e in self.trace.events if e[1] == "set_team_hp"]
        self.assertEqual(hp, [(-4, 90), (-3, 90), (-2, 90), (4, 699)])  # target 12 of the second phase never reacts

    def test_positions_far_outside_the_rows_still_play(self):
        W.BeginFightFun()
        W.CreateUnitFun(1, 2147483647, 100, TEAM5)
        W.CreateUnitFun(2, -2147483648, 100, TEAM5)
        W.CreateUnitFun(3, 4, 100, TEAM5)
        W.ChangeRoundFun(1)
        for actor, targets in ((1, (2, 3)), (2, (1,)), (3, (1, 2))):
            hit_phase(actor, SPLIT, 1, targets)
        W.EndFightFun(0)
        W.PlayStart()
        self.assertLess(run_until_end(self.trace), 5000)
        self.assertIn(("skill_show", "2147483647|1|0|-2147483648|4"), self.trace.without_frames())

    def test_phases_the_record_leaves_open_still_end(self):
        # (name, phase rows): each row is (actor, play, targets)
        cases = [
            ("moving to no target", [(1, FIRST, [])]),
            ("splitting to no target", [(1, SPLIT, [])]),
            ("a move flag outside the three", [(1, BAD_FLAG, [11])]),
            ("a first target without a team", [(1, FIRST, [999, 11])]),
            ("an actor at 0 hit points", [(3, STAY, [11])]),
            ("an actor without a team", [(998, STAY, [11])]),
        ]
        for name, phases in cases:
            del self.trace.events[:]
            W.BeginFightFun()
            W.CreateUnitFun(1, 4, 100, TEAM5)
            W.CreateUnitFun(3, 3, 100, TEAM5)
            W.CreateUnitFun(11, -4, 100, TEAM5)
            W.ChangeHPFun(3, -100, 0)
            for actor, play, targets in phases:
                hit_phase(actor, play, 7, targets)
            W.EndFightFun(5)
            self.assertFalse(W.IsFightDataError(), name)
            W.PlayStart()
            self.assertLess(run_until_end(self.trace, limit=1000), 1000, name)
            names = self.trace.names()
            self.assertEqual(names[-3:], ["phase_end", "prepare_end", "end"], name)
            if actor in (3, 998):
                self.assertNotIn("skill_show", names, name)  # nothing shown for a missing actor


if __name__ == "__main__":
    unittest.main()
