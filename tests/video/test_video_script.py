# A script plays a real film through the "VideoPlayer" component: its callbacks run once, on
# the frames the virtual clock gives, and are released back to the interpreter afterwards.
import os
import unittest
import weakref

import gcclient
import gctest

IO = gcclient.GCIO.Instance
FILM = os.environ["GC_TEST_FILM"]  # two frames at one frame a second: 2000 ms
FRAME_STEPS_PER_SECOND = 60


def leak_counts():
    return (IO.python_gil_dispose_error_cnt, IO.python_object_dispose_error_cnt,
            IO.python_exception_dispose_error_cnt, IO.python_delegate_dispose_error_cnt)


class Recorder(object):
    """A callback that notes the engine frame of each call in frames."""

    def __init__(self, frames):
        self.frames = frames

    def __call__(self):
        self.frames.append(gctest.frame_count())


def recorder(frames):
    """A callback for frames and a weak reference to it: only the component holds it."""
    r = Recorder(frames)
    return r, weakref.ref(r)


class Video(unittest.TestCase):
    def setUp(self):
        self.assertEqual(leak_counts(), (0, 0, 0, 0))
        self.assertIsNone(gcclient.GCVideo.Find())
        gctest.make_video_player()
        self.video = gcclient.GCVideo.Find()

    def tearDown(self):
        gctest.engine_shutdown()
        self.video = None

    def assert_released(self, ref):
        # The dispatcher gave its reference back when the component released it; left to the
        # bridge's reclamation it would stay alive and show up in the leak counters.
        self.assertIsNone(ref())
        self.assertEqual(leak_counts(), (0, 0, 0, 0))

    def test_found_on_the_scene_object_with_its_camera_and_player(self):
        self.assertIsInstance(self.video, gcclient.GCVideo)
        self.assertIsInstance(self.video.video_player, gcclient.VideoPlayback)
        self.assertFalse(self.video.video_camera.Enabled())
        self.assertFalse(self.video.play_start_callback)
        gctest.engine_shutdown()
        self.assertIsNone(gcclient.GCVideo.Find())

    def test_film_plays_through_and_each_callback_runs_once(self):
        starts, ends = [], []
        self.video.play_start_callback, start = recorder(starts)
        self.video.play_end_callback, end = recorder(ends)
        self.assertIsNotNone(start())

        player = self.video.PlayVideo(FILM)
        self.assertIsInstance(player, gcclient.VideoPlayback)
        self.assertEqual(player.GetDuration(), 2000)
        begun = gctest.frame_count()
        gctest.engine_frames(1)  # ready, playing, first frame on screen
        self.assertEqual(starts, [begun + 1])
        self.assertTrue(player.IsPlaying())
        self.assertTrue(self.video.video_camera.Enabled())
        self.assertFalse(self.video.play_start_callback)
        self.assert_released(start)
        self.assertIsNotNone(end())

        two_seconds = 2 * FRAME_STEPS_PER_SECOND
        gctest.engine_frames(two_seconds - 1)
        self.assertEqual(ends, [])
        gctest.engine_frames(1)
        self.assertEqual(ends, [begun + 1 + two_seconds])
        self.assertFalse(self.video.play_end_callback)
        self.assert_released(end)

        gctest.engine_frames(FRAME_STEPS_PER_SECOND)
        self.assertEqual((starts, ends), ([begun + 1], [begun + 1 + two_seconds]))

    def test_a_start_callback_set_after_the_first_frame_waits_for_the_next_film(self):
        self.video.PlayVideo(FILM)
        gctest.engine_frames(2)
        frames = []
        self.video.play_start_callback, late = recorder(frames)
        gctest.engine_frames(3 * FRAME_STEPS_PER_SECOND)  # well past the end
        self.assertEqual(frames, [])
        self.assertTrue(self.video.play_start_callback)
        self.video.PlayVideo(FILM)
        gctest.engine_frames(1)
        self.assertEqual(len(frames), 1)
        self.assert_released(late)

    def test_seek_pause_resume_and_unload_without_calling(self):
        starts, ends = [], []
        self.video.play_start_callback, start = recorder(starts)
        player = self.video.PlayVideo(FILM)
        gctest.engine_frames(1)
        self.assertEqual(len(starts), 1)
        self.video.play_end_callback, end = recorder(ends)
        self.video.Seek(50)
        self.assertEqual(player.GetPosition(), 1000)
        self.video.PauseVideo()
        self.assertFalse(player.IsPlaying())
        gctest.engine_frames(2 * FRAME_STEPS_PER_SECOND)
        self.assertEqual(ends, [])  # paused: the film does not end
        self.video.ResumeVideo()
        self.assertTrue(player.IsPlaying())
        self.video.UnloadVideo()
        self.assertFalse(self.video.video_camera.Enabled())
        self.assertFalse(player.IsPlaying())
        self.assertFalse(self.video.play_end_callback)
        gctest.engine_frames(2 * FRAME_STEPS_PER_SECOND)
        self.assertEqual(ends, [])
        self.assert_released(end)
        self.assert_released(start)

    def test_a_missing_film_ends_at_once_and_logs(self):
        ends = []
        self.video.play_end_callback, end = recorder(ends)
        mark = len(gctest.log_text())
        self.video.PlayVideo(FILM + ".missing")
        gctest.engine_frames(2)
        self.assertEqual(len(ends), 1)
        self.assertIn("[GCVideo] nothing to play: no such file:", gctest.log_text()[mark:])
        self.assertNotIn("GE_EXC", gctest.log_text()[mark:])
        self.assert_released(end)


class Auto(unittest.TestCase):
    def test_build_constants(self):
        self.assertEqual(gcclient.GCAuto.package_compile_time, 2018101809)
        self.assertEqual(gcclient.GCAuto.pacakge_release_number, 2018101809)
