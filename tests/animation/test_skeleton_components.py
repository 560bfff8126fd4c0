# The skeletal animation components as a script drives them: a skeleton made by gcpack from
# JSON, its skins picked by GCSprite, every finished run reported by GCSpineWrapper to a
# script callable, time scale; engine frames at 60 per second.
import os
import shutil
import subprocess
import tempfile
import unittest

import gcclient
import gctest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "skeleton", "support", "hero.skel.json")


class SkeletonComponents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.file = os.path.join(cls.folder, "hero.skel")
        gcpack = os.path.join(gctest.binary_dir, "bin", "gcpack")
        with open(os.devnull, "w") as quiet:
            code = subprocess.call([gcpack, "skeleton", SOURCE, cls.file], stdout=quiet)
        assert code == 0, "gcpack skeleton failed"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.obj = gcclient.GameObject.Create("Hero")
        self.anim = gcclient.SkeletonAnimation.AddTo(self.obj)
        self.assertTrue(self.anim.LoadFile(self.file))

    def tearDown(self):
        gctest.engine_shutdown()

    def test_wrapper_reports_every_run_by_name_and_time_scale_speeds_it_up(self):
        names = []
        wrapper = gcclient.GCSpineWrapper.AddTo(self.obj)
        wrapper.add_update_callback(names.append)
        self.assertTrue(self.anim.SetAnimation(0, "hop", True))
        self.assertFalse(self.anim.SetAnimation(0, "nothing", True))
        gctest.engine_frames(62)  # the first frame has no step: 61 steps, just over 1 s
        self.assertEqual(names, ["hop", "hop"])
        self.anim.timeScale = 2.0
        gctest.engine_frames(60)
        self.assertEqual(names, ["hop"] * 6)
        later = []
        wrapper.add_update_callback(later.append)  # replaces the first
        self.anim.SetAnimation(1, "wave", False)
        gctest.engine_frames(30)
        self.assertEqual(len(names), 6)
        self.assertEqual(later, ["hop", "hop", "wave"])

    def test_sprite_picks_skins_by_prefix_action_and_direction(self):
        sprite = gcclient.GCSprite.AddTo(self.obj)
        sprite.SetDirection(0)
        self.assertEqual(self.anim.GetSkin(), "default")  # default__0 does not exist
        sprite.SetAction("run")
        sprite.SetDirection(3)
        self.assertEqual(self.anim.GetSkin(), "default_run_3")

    def test_a_corrupt_file_is_refused(self):
        bad = os.path.join(self.folder, "bad.skel")
        with open(bad, "wb") as f:
            f.write("GCSK\x01\x00\xff\xff")
        other = gcclient.SkeletonAnimation.AddTo(gcclient.GameObject.Create("Other"))
        self.assertFalse(other.LoadFile(bad))
        self.assertFalse(other.HasData())


if __name__ == "__main__":
    unittest.main()
