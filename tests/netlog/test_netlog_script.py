# What a script sees of the remote log channel and the warning reports.
import unittest

import gcclient

IO = gcclient.GCIO.Instance


class Channel(unittest.TestCase):
    def test_set_host_counts_versions(self):
        before = IO.sethost_version
        IO.SetHost("127.0.0.1")
        self.assertEqual(IO.host, "127.0.0.1")
        self.assertEqual(IO.sethost_version, before + 1)
        IO.SetHost("127.0.0.2")
        self.assertEqual(IO.sethost_version, before + 2)

    def test_ping_without_a_connection_is_harmless(self):
        IO.Ping()
        self.assertEqual(IO.ping_time, 0)


class WarnReports(unittest.TestCase):
    def test_set_warn_report_configures_the_fields(self):
        IO.SetWarnReport(7, 3, "127.0.0.1:9", "/warn")
        self.assertEqual((IO.warn_role_id, IO.warn_season_id), (7, 3))
        self.assertEqual((IO.warn_report_host, IO.warn_report_url), ("127.0.0.1:9", "/warn"))
        self.assertEqual(IO.warn_end_flag, "Error")

    def test_warn_key_is_stable_and_tells_texts_apart(self):
        a = gcclient.GCIO.WarnKey("GE_EXC one")
        self.assertEqual(a, gcclient.GCIO.WarnKey("GE_EXC one"))
        self.assertNotEqual(a, gcclient.GCIO.WarnKey("GE_EXC two"))


if __name__ == "__main__":
    unittest.main()
