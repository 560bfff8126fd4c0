# Property animations and a skeleton, driven by a script in the live client. Run it under
# the virtual clock to get the same numbers every time:
#
#   build/bin/gcclient --data /tmp/try --frames 70 --fps 60 --virtual-clock \
#       --script samples/animation/animate.py
#
# Every ease number in GC_SAMPLE_EASES (default "1,27") is played with every loop type
# (0 restart, 1 yoyo, 2 incremental), two plays of 0.5 s on a script object of our own; each
# frame logs one line per animation: "anim FRAME ease EASE type TYPE VALUE", and each
# completion "anim done ease EASE type TYPE". The clock's per-frame list runs before the
# tweens' step in a frame, so the value logged in frame N is the one after N - 1 steps. With GC_SAMPLE_SKELETON set to a file made by
# "gcpack skeleton" (samples/animation/README.txt), its animation GC_SAMPLE_ANIMATION loops,
# and every finished run logs "skeleton done NAME".
import os

import gcclient

io = gcclient.GCIO.Instance
clock = gcclient.GCTime.Instance
free = gcclient.GCHelp.Instance.GetFreeAnimation()


class Box(object):
    def __init__(self):
        self.value = 0.0


def finished(ease, loop_type):
    return lambda: io.WriteLine("anim done ease %d type %d" % (ease, loop_type))


boxes = []
for ease in [int(e) for e in os.environ.get("GC_SAMPLE_EASES", "1,27").split(",")]:
    for loop_type in (0, 1, 2):
        box = Box()
        i = free.AddAnimation(box, "value", 0.0, 1.0, 0.5, finished(ease, loop_type))
        free.SetEase(i, ease)
        free.SetTypeLoops(i, 2, loop_type)
        boxes.append((ease, loop_type, box))

skeleton_file = os.environ.get("GC_SAMPLE_SKELETON")
if skeleton_file:
    hero = gcclient.GameObject.Create("Hero")
    anim = gcclient.SkeletonAnimation.AddTo(hero)
    if anim.LoadFile(skeleton_file):
        wrapper = gcclient.GCSpineWrapper.AddTo(hero)
        wrapper.add_update_callback(lambda name: io.WriteLine("skeleton done " + name))
        anim.SetAnimation(0, os.environ.get("GC_SAMPLE_ANIMATION", "hop"), True)
    else:
        io.WriteLine("skeleton: cannot load " + skeleton_file)

start = clock.UpdateCnt


def tick():
    frame = clock.UpdateCnt - start
    for ease, loop_type, box in boxes:
        io.WriteLine("anim %d ease %d type %d %.6f" % (frame, ease, loop_type, box.value))


clock.UpdateCallback += tick
