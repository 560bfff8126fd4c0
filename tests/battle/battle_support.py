# Shared set-up of the battle script tests: the registries over the bundles the test build
# made from fixtures/, a stage object, a recorder of the fourteen callbacks, and the record's
# common steps.
import os

import gcclient
import gctest

W = gcclient.FightWrapper.Instance
BUNDLES = os.environ.get("GC_BATTLE_BUNDLES", "")

PREFABS = {1: "marker", 2: "marker", 3: "marker", 4: "marker", 11: "soldier", 12: "skel_soldier",
           21: "hp_number", 22: "hp_number", 31: "effect"}
FORMATIONS = {1: "formation5", 2: "formation20", 3: "formation7"}
PLAYS = {100: "team5", 101: "team20", 102: "team7", 103: "team_skel", 200: "phase_stay", 201: "phase_first",
         202: "phase_split", 203: "phase_bad_flag", 204: "bad_effect_phase", 300: "buff",
         900: "formation5"}
TEAM5, TEAM20, TEAM7, TEAM_SKEL = 100, 101, 102, 103
STAY, FIRST, SPLIT, BAD_FLAG, BAD_EFFECT = 200, 201, 202, 203, 204
BUFF, WRONG_KIND = 300, 900

CALLBACKS = [
    ("start_delegate", 0), ("add_team_delegate", 2), ("set_team_hp_delegate", 2),
    ("move_end_delegate", 0), ("skill_show_delegate", 1), ("select_grid_end_delegate", 0),
    ("create_buff_delegate", 1), ("remove_buff_delegate", 1), ("round_delegate", 1),
    ("play_sound_delegate", 1), ("get_distance_delegate", 1), ("phase_end_delegate", 1),
    ("prepare_end_delegate", 0), ("end_delegate", 1),
]


def bundle(name):
    return os.path.join(BUNDLES, name + ".ab")


def register():
    for i, name in PREFABS.items():
        W.RegisterPrefab(i, bundle(name))
    for i, name in FORMATIONS.items():
        W.RegisterFormation(i, bundle(name))
    for i, name in PLAYS.items():
        W.RegisterPlay(i, bundle(name))
    W.my_grid_effect, W.enemy_grid_effect = 1, 2
    W.my_grid_effect_select, W.enemy_grid_effect_select = 3, 4
    W.inc_hp_effect, W.dec_hp_effect = 21, 22


def stage():
    """The current stage, made after a first record loaded the markers when there is none (at
    the start, or after a Clear forgot it)."""
    if W.fight_mgr is None:
        register()
        W.BeginFightFun()
        assert gctest.add_component("fight_stage_%d" % gctest.frame_count(), "FightMgr")
        gctest.engine_frames(1)  # the stage's first run builds its markers
    return W.fight_mgr


def log_count(text):
    return gctest.log_text().count(text)


class Trace(object):
    """Every callback with the frame it came in, counted from start()."""

    def __init__(self, distance=1):
        self.events = []
        self.distance = distance
        self.origin = gctest.frame_count()
        self.on = {}

    def start(self):
        self.origin = gctest.frame_count()
        for name, argc in CALLBACKS:
            setattr(W, name, self._recorder(name, argc))
        return self

    def stop(self):
        for name, _ in CALLBACKS:
            gcclient.GCPython.Instance.TryDisposePythonHandle(getattr(W, name))
            setattr(W, name, None)

    def _recorder(self, name, argc):
        short = name[:-len("_delegate")]

        def record(*args):
            self.events.append((gctest.frame_count() - self.origin, short) + tuple(args))
            if short == "get_distance":
                W.cur_fight_distance = self.distance
            hook = self.on.get(short)
            if hook:
                hook(*args)
        return record

    def names(self):
        return [e[1] for e in self.events]

    def without_frames(self):
        return [e[1:] for e in self.events]

    def ended(self):
        return any(e[1] == "end" for e in self.events)

    def lines(self):
        return ["%d %s" % (e[0], " ".join(str(a) for a in e[1:])) for e in self.events]


def hit_phase(actor, play, skill, targets, delta=-1, hp=0):
    """A phase of the record: actor hits each of targets by delta, which leaves it at hp."""
    W.BeginPhaseFun(actor, play, skill)
    for t in targets:
        W.BeginTargetFun(t)
        W.ChangeHPFun(t, delta, hp)
        W.EndTargetFun()
    W.EndPhaseFun()


def play_and_hold():
    """Ends the record with a Wait that never ends and plays it, so the teams stay."""
    op = gcclient.FightOperationWait()
    op.end_time = -1
    W.AddOperation(op)
    W.EndFightFun(0)
    W.PlayStart()


def run_until_end(trace, limit=5000):
    frames = 0
    while not trace.ended() and frames < limit:
        gctest.engine_frames(1)
        frames += 1
    return frames
