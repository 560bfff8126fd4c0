# A whole battle replayed: 2 teams against 3 over 3 rounds, every move flag, buffs made and
# removed, a death whose gap a Move closes, a Wait. The callbacks and their frames must match
# the recorded trace in traces/, on every run and at double speed in about half the frames.
#
# To record the trace again after a deliberate change: GC_BATTLE_WRITE_TRACE=1 ctest -R replay
import os
import random
import unittest

import gcclient
import gctest
from battle_support import W, BUFF, FIRST, SPLIT, STAY, TEAM5, TEAM7, TEAM20, Trace, run_until_end, stage

TRACE_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "traces", "replay_2v3.txt")


def record_2v3(seed=1234):
    rng = random.Random(seed)
    hit = lambda: -rng.randint(40, 90)
    W.BeginFightFun()
    W.CreateUnitFun(1, 4, 500, TEAM5)      # own side, slot 1
    W.CreateUnitFun(2, 3, 700, TEAM7)      # slot 2
    W.CreateUnitFun(11, -4, 300, TEAM5)    # enemy side, slot -1
    W.CreateUnitFun(12, -3, 400, TEAM5)    # slot -2
    W.CreateUnitFun(13, -2, 1000, TEAM20)  # slot -3
    W.ChangeRoundFun(1)
    W.BeginPhaseFun(1, STAY, 11)
    W.BeginTargetFun(11)
    first = hit()
    W.ChangeHPFun(11, first, 300 + first)
    W.CreateBuffFun(501, 11, BUFF)
    W.EndTargetFun()
    W.EndPhaseFun()
    W.BeginPhaseFun(11, FIRST, 12)
    for unit in (1, 2):                    # only the first target reacts and takes its change
        W.BeginTargetFun(unit)
        W.ChangeHPFun(unit, hit(), 0)
        W.EndTargetFun()
    W.EndPhaseFun()
    W.ChangeRoundFun(2)
    W.BeginPhaseFun(2, SPLIT, 13)
    W.BeginTargetFun(11)
    W.ChangeHPFun(11, -(300 + first), 0)   # the front enemy dies
    W.RemoveBuffFun(501)
    W.EndTargetFun()
    for unit in (12, 13):
        W.BeginTargetFun(unit)
        W.ChangeHPFun(unit, hit(), 0)
        W.EndTargetFun()
    W.EndPhaseFun()
    W.RemoveUnitFun(11)
    W.ChangeRoundFun(3)
    W.BeginPhaseFun(12, STAY, 14)          # its Move first closes the gap at slot -1
    W.BeginTargetFun(1)
    W.ChangeHPFun(1, hit(), 0)
    W.EndTargetFun()
    W.EndPhaseFun()
    waited = gcclient.FightOperationWait()
    waited.end_time = 0.5
    waited.execute_eh = lambda: W.OPPlaySound(99)
    W.AddOperation(waited)
    W.BeginPhaseFun(13, 0, 15)             # an ignored phase: nothing of it plays
    W.BeginTargetFun(1)
    W.ChangeHPFun(1, -500, 0)
    W.EndTargetFun()
    W.EndPhaseFun()
    W.EndFightFun(1)
    assert not W.IsFightDataError()


def replay(speed=1.0, pause_at=None, pause_frames=0):
    mgr = stage()
    record_2v3()
    trace = Trace(distance=1)

    def blink_on_split(text):
        if text.startswith("3|13|"):
            mgr.GetCurOP().ShowSelectTarget(0.05, 2)
    trace.on["skill_show"] = blink_on_split
    trace.slots_after_move = []
    trace.on["move_end"] = lambda: trace.slots_after_move.append(
        [mgr.GetTeam(u).cur_pos for u in (11, 12, 13)])
    if pause_at:
        def hold(*args):
            W.Pause = True
            held = len(trace.events)
            gctest.engine_frames(0)
            trace.held = (held, gctest.frame_count())
        trace.on[pause_at] = hold
    mgr.SpeedUp(speed)
    trace.start()
    W.PlayStart()
    frames = 0
    while not trace.ended() and frames < 5000:
        gctest.engine_frames(1)
        frames += 1
        if pause_at and W.Pause and gctest.frame_count() - trace.held[1] >= pause_frames:
            trace.events_while_held = len(trace.events) - trace.held[0]
            W.Pause = False
    trace.stop()
    mgr.SpeedUp(1)
    return trace, frames


class Replay(unittest.TestCase):
    def test_the_trace_matches_the_recorded_one_on_every_run(self):
        trace, _ = replay()
        lines = trace.lines()
        if os.environ.get("GC_BATTLE_WRITE_TRACE"):
            with open(TRACE_FILE, "w") as f:
                f.write("\n".join(lines) + "\n")
        with open(TRACE_FILE) as f:
            self.assertEqual(lines, f.read().splitlines())
        again, _ = replay()
        self.assertEqual(again.lines(), lines)
        self.assertEqual(len(set(n for n in trace.names())), 14)  # every callback kind came
        # The dead front team keeps its slot; the two behind it close up by one slot each.
        self.assertEqual(trace.slots_after_move, [[-1, -1, -2]])

    def test_double_speed_gives_the_same_callbacks_in_about_half_the_frames(self):
        normal, normal_frames = replay()
        fast, fast_frames = replay(speed=2.0)
        self.assertEqual(fast.without_frames(), normal.without_frames())
        self.assertGreater(fast_frames, normal_frames * 0.4)
        self.assertLess(fast_frames, normal_frames * 0.6)

    def test_pause_holds_the_replay(self):
        normal, normal_frames = replay()
        held, held_frames = replay(pause_at="round", pause_frames=100)
        self.assertEqual(held.events_while_held, 0)
        self.assertEqual(held.without_frames(), normal.without_frames())
        self.assertGreaterEqual(held_frames, normal_frames + 100)


if __name__ == "__main__":
    unittest.main()
