# Decoding a battle record: the calls the scripts make become one checked list of operations.
import os
import shutil
import tempfile
import unittest

import gcclient
import gctest
from battle_support import (W, BAD_EFFECT, BUFF, FIRST, STAY, TEAM5, WRONG_KIND, Trace, bundle,
                            log_count, register, stage)


def kinds():
    return [op.GetType()[len("FightOperation"):] for op in W.operations]


class Decoding(unittest.TestCase):
    def setUp(self):
        register()

    def test_phases_targets_and_rounds_make_one_flat_list(self):
        W.BeginFightFun()
        W.CreateUnitFun(7, 4, 500, TEAM5)
        W.CreateUnitFun(8, -4, 300, TEAM5)
        W.BeginPhaseFun(7, STAY, 15)           # before any round: no Move
        W.BeginTargetFun(8)
        W.ChangeHPFun(8, -40, 260)
        W.CreateBuffFun(55, 8, BUFF)
        W.RemoveBuffFun(55)
        W.EndTargetFun()
        W.EndPhaseFun()
        W.ChangeHPFun(7, 10, 510)              # outside any target: appended in call order
        W.ChangeRoundFun(1)
        W.BeginPhaseFun(8, FIRST, 16)
        W.EndPhaseFun()
        W.RemoveUnitFun(8)
        W.EndFightFun(1)
        self.assertFalse(W.IsFightDataError())
        self.assertEqual(kinds(), ["CreateTeam", "CreateTeam", "SkillShow", "BeginPhase", "EndTarget",
                                   "EndPhase", "UpdateHP", "ChangeRound", "Move", "SkillShow", "BeginPhase",
                                   "EndPhase", "RemoveTeam", "PrepareEnd", "End"])
        ops = W.operations
        self.assertEqual((ops[0].team_id, ops[0].pos, ops[0].max_hp), (7, 4, 500))
        first, second = ops[3], ops[10]
        self.assertEqual((first.phase_index, first.unit_key, first.skill_phase_id), (0, 7, 15))
        self.assertEqual(second.phase_index, 1)
        self.assertIs(first.skill_show_op.op_phase, first)
        self.assertIs(ops[5].op_phase, first)
        target, = first.targets
        self.assertEqual(target.unit_key, 8)
        self.assertIs(target.op_phase, first)
        hp, = target.update_hp_phases
        buff, = target.create_buff_phases
        removed, = target.remove_buff_phases
        self.assertEqual((hp.team_id, hp.delta), (8, -40))
        self.assertEqual((buff.buff_key, buff.unit_key, buff.effect_id, buff.sound_id), (55, 8, 31, 7))
        self.assertEqual((removed.buff_key, removed.unit_key), (55, 8))
        self.assertIs(buff.op_target, target)
        self.assertEqual(ops[6].delta, 10)
        self.assertIsNone(ops[6].op_target)
        self.assertEqual(ops[14].result, 1)

    def test_an_ignored_phase_drops_its_contents(self):
        W.BeginFightFun()
        W.CreateUnitFun(7, 4, 500, TEAM5)
        W.ChangeRoundFun(1)
        W.BeginPhaseFun(7, 0, 15)
        W.BeginTargetFun(7)
        W.ChangeHPFun(7, -1, 0)
        W.CreateBuffFun(9, 7, BUFF)
        W.EndTargetFun()
        W.ChangeRoundFun(2)                     # rounds and removals pass in ignore mode too
        W.EndPhaseFun()
        W.CreateBuffFun(10, 7, 0)               # play 0: dropped, so its unit stays unknown
        W.RemoveBuffFun(10)
        W.BeginPhaseFun(7, STAY, 16)
        W.EndPhaseFun()
        W.EndFightFun(0)
        self.assertEqual(kinds(), ["CreateTeam", "ChangeRound", "ChangeRound", "EndPhase", "RemoveBuff",
                                   "Move", "SkillShow", "BeginPhase", "EndPhase", "PrepareEnd", "End"])
        self.assertIsNone(W.operations[3].op_phase)
        self.assertEqual(W.operations[4].unit_key, 0)
        self.assertEqual(W.operations[7].phase_index, 0)  # the ignored phase took no number
        self.assertFalse(W.IsFightDataError())

    def test_clones_of_one_template_are_independent(self):
        a = W.LoadOperation(FIRST)
        b = W.LoadOperation(FIRST)
        self.assertIsNot(a, b)
        a.end_delay = 9.0
        a.AddTarget(gcclient.FightOperationBeginTarget())
        self.assertEqual(b.end_delay, 0.25)
        self.assertEqual(len(b.targets), 0)
        self.assertEqual(W.LoadOperation(FIRST).end_delay, 0.25)
        self.assertIsNone(W.LoadOperation(424242))
        self.assertEqual(W.LoadFormation(1).GetCount(), 5)
        self.assertIs(W.LoadFormation(1), W.LoadFormation(1))

    def test_each_template_is_read_from_storage_once(self):
        folder = tempfile.mkdtemp()
        try:
            for name, register_as in (("phase_first", W.RegisterPlay), ("formation7", W.RegisterFormation)):
                path = os.path.join(folder, name + ".ab")
                shutil.copy(bundle(name), path)
                register_as(700, path)
            self.assertEqual(W.LoadOperation(700).end_delay, 0.25)
            self.assertEqual(W.LoadFormation(700).GetCount(), 7)
        finally:
            shutil.rmtree(folder)
        self.assertEqual(W.LoadOperation(700).end_delay, 0.25)  # from the cache: the file is gone
        self.assertEqual(W.LoadFormation(700).GetCount(), 7)
        # Clear empties the caches (the registries stay) and forgets the stage.
        stage()
        W.Clear()
        self.assertIsNone(W.fight_mgr)
        self.assertIsNone(W.LoadOperation(700))
        self.assertIn("UnknownOperation[%s]" % os.path.join(folder, "phase_first.ab"), gctest.log_text())
        self.assertEqual(W.LoadOperation(FIRST).end_delay, 0.25)
        trace = Trace().start()
        W.PlayStart()                 # no stage: nothing, not even the start callback
        trace.stop()
        self.assertEqual(trace.events, [])


class FaultyRecords(unittest.TestCase):
    """Each row: how the record goes wrong, the error index, and the lines it must write."""

    def setUp(self):
        register()

    def record(self, fault):
        W.BeginFightFun()
        W.CreateUnitFun(7, 4, 500, TEAM5)
        fault()
        W.CreateUnitFun(8, -4, 300, TEAM5)
        W.EndFightFun(0)

    def test_faults_give_the_index_and_lines_and_the_replay_refuses(self):
        def bad_hp_effect():
            W.dec_hp_effect = 77                # unregistered template id for losses
            W.ChangeHPFun(7, -5, 0)

        cases = [
            ("unregistered play", lambda: W.CreateUnitFun(9, 3, 1, 4242), 1,
             ["GE_EXC [FightWrapper::FightCheck] ErrorIndex[1]", "GE_EXC [FightWrapper::CreateUnitFun] UnknownId[4242]"]),
            ("play of the wrong kind", lambda: W.BeginPhaseFun(7, WRONG_KIND, 1), 1,
             ["GE_EXC [FightWrapper::BeginPhaseFun] UnknownId[900]"]),
            ("buff play of the wrong kind", lambda: W.CreateBuffFun(3, 7, TEAM5), 1,
             ["GE_EXC [FightWrapper::CreateBuffFun] UnknownId[100]"]),
            ("effect that does not load", lambda: (W.BeginPhaseFun(7, BAD_EFFECT, 1), W.EndPhaseFun()), 2,
             ["GE_EXC ToEffectError [99]", "GE_EXC [FightWrapper::FightCheck] ErrorIndex[2]"]),
            ("HP number template missing", bad_hp_effect, 1,
             ["GE_EXC DecHpEffectError[77]", "GE_EXC [FightWrapper::FightCheck] ErrorIndex[1]"]),
        ]
        mgr = stage()
        for name, fault, index, lines in cases:
            before = dict((l, log_count(l)) for l in lines + ["GE_EXC [FightMgr] FightDataError"])
            self.record(fault)
            register()
            self.assertTrue(W.IsFightDataError(), name)
            for l in lines:
                self.assertEqual(log_count(l), before[l] + 1, "%s: %s" % (name, l))
            self.assertEqual(W.operations[-1].GetType(), "FightOperationEnd", name)
            trace = Trace().start()
            W.PlayStart()
            trace.stop()
            self.assertEqual(trace.names(), ["start"], name)  # the start callback still comes
            self.assertEqual(log_count("GE_EXC [FightMgr] FightDataError"),
                             before["GE_EXC [FightMgr] FightDataError"] + 1, name)
            self.assertEqual(mgr.TeamCount(), 0, name)

    def test_unknown_play_appends_nothing_and_later_errors_overwrite(self):
        W.BeginFightFun()
        W.CreateUnitFun(1, 4, 1, 4242)
        self.assertEqual(len(W.operations), 0)
        W.CreateUnitFun(2, 3, 1, TEAM5)
        W.CreateUnitFun(3, 2, 1, 4343)
        errors = [l for l in gctest.log_text().splitlines() if "ErrorIndex[" in l]
        self.assertTrue(errors[-1].endswith("ErrorIndex[1]"), errors[-1])
        # A record already faulty is not checked again: the bad HP template goes unnoticed.
        W.dec_hp_effect = 77
        lines = log_count("DecHpEffectError")
        W.ChangeHPFun(2, -1, 0)
        W.EndFightFun(0)
        self.assertEqual(log_count("DecHpEffectError"), lines)
        self.assertEqual(kinds()[-2:], ["PrepareEnd", "End"])

    def test_missing_marker_template_and_unloadable_paths(self):
        W.RegisterPrefab(5, "/no/such/marker.ab")
        W.my_grid_effect_select = 5
        before = log_count("UnknownPrefab[/no/such/marker.ab]")
        W.BeginFightFun()
        self.assertTrue(W.IsFightDataError())
        self.assertEqual(log_count("UnknownPrefab[/no/such/marker.ab]"), before + 1)
        self.assertIn("GE_EXC [FightWrapper::FightCheck] ErrorIndex[0]", gctest.log_text())
        W.my_grid_effect_select = 3
        W.BeginFightFun()
        self.assertFalse(W.IsFightDataError())   # the error index lasts only until the next record
        W.RegisterPlay(600, "/no/such/play.ab")
        W.RegisterFormation(600, "/no/such/formation.ab")
        self.assertIsNone(W.LoadOperation(600))
        self.assertIsNone(W.LoadFormation(600))
        self.assertIn("GE_EXC [FightWrapper] UnknownOperation[/no/such/play.ab]", gctest.log_text())
        self.assertIn("GE_EXC [FightWrapper] UnknownFormation[/no/such/formation.ab]", gctest.log_text())


if __name__ == "__main__":
    unittest.main()
