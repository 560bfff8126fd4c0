# The request group as the scripts use it: AfterResponse with the page, the error text with
# ErrorAsResponse, nothing after the last failed attempt, one-shot release of the callback.
# A loopback server runs in a thread of this interpreter; it gets its turns while the test
# sleeps between client frames.
import BaseHTTPServer
import SocketServer
import threading
import time
import unittest

import gcclient
import gctest

G = gcclient.GCHttpGroup.Instance

hits = {}


class Handler(BaseHTTPServer.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        path = self.path.split("?")[0]
        hits[path] = hits.get(path, 0) + 1
        code, body = {
            "/page": (200, "hello from the server " + self.path.split("?")[1]),
            "/missing": (404, ""),
            "/missing-page": (404, "custom error page"),
        }.get(path, (500, ""))
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(SocketServer.ThreadingMixIn, BaseHTTPServer.HTTPServer):
    # The client keeps connections open and runs requests side by side: one thread each.
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
thread = threading.Thread(target=server.serve_forever)
thread.daemon = True
thread.start()
HOST = "127.0.0.1:%d" % server.server_address[1]


def run_until(pred, seconds=20):
    end = time.time() + seconds
    while not pred() and time.time() < end:
        gctest.frame()
        time.sleep(0.001)
    return pred()


# Results reach AfterResponse as byte arrays; until the byte array type is bound for the
# scripts, the cases that need one are skipped (and say so in the run's output).
needs_byte_array = unittest.skipUnless(hasattr(gcclient, "GCByteArray"),
                                       "GCByteArray is not bound for scripts")


def text(b):
    return None if b is None else b.ReadString(b.GetSize())


class HttpFromScripts(unittest.TestCase):
    def setUp(self):
        hits.clear()
        self.got = []

    def record(self, b):
        self.got.append((text(b), G.LastRequestError, G.NowRequestID))

    @needs_byte_array
    def test_after_response_gets_the_page(self):
        r = G.HttpAccess(HOST, "/page", "a=1")
        self.assertTrue(r.url.endswith("/page?a=1"))
        r.AfterResponse = self.record
        self.assertTrue(run_until(lambda: self.got))
        self.assertEqual(self.got, [("hello from the server a=1", "", r.RequestID)])
        # One use only: the group let go of the callable.
        self.assertEqual(len(r.AfterResponse), 0)
        self.assertEqual(G.GetWaitRequestCnt(), 0)

    @needs_byte_array
    def test_error_as_response_gives_the_error_text(self):
        empty = G.HttpAccess(HOST, "/missing", "")
        empty.ErrorAsResponse = True
        empty.AfterResponse = self.record
        page = G.HttpAccess(HOST, "/missing-page", "")
        page.ErrorAsResponse = True
        page.AfterResponse = self.record
        self.assertTrue(run_until(lambda: len(self.got) == 2))
        by_id = dict((g[2], g[:2]) for g in self.got)
        self.assertEqual(by_id[empty.RequestID], ("404 Not Found", "404 Not Found"))
        self.assertEqual(by_id[page.RequestID], ("custom error page", "404 Not Found"))
        self.assertEqual(hits["/missing"], 1)

    @needs_byte_array
    def test_last_failed_attempt_gives_nothing(self):
        done = []
        G.AllDoneCallback = lambda n: done.append(n)
        errors = G.http_error_cnt
        r = G.HttpAccess(HOST, "/broken", "")
        r.AfterResponse = self.record
        self.assertTrue(run_until(lambda: done))
        self.assertEqual(self.got, [(None, "", r.RequestID)])
        self.assertEqual(hits["/broken"], 4)
        self.assertEqual(done, [errors + 1])
        self.assertEqual(len(G.AllDoneCallback), 0)

    @needs_byte_array
    def test_a_failing_callback_is_logged_and_the_next_request_goes_on(self):
        def broken(b):
            raise ValueError("script callback broke")
        G.HttpAccess(HOST, "/page", "n=1").AfterResponse = broken
        G.HttpAccess(HOST, "/page", "n=2").AfterResponse = self.record
        # The two requests run side by side: either may finish first.
        self.assertTrue(run_until(
            lambda: self.got and "script callback broke" in gctest.log_text()))
        self.assertEqual(self.got[0][0], "hello from the server n=2")

    def test_requests_are_configured_from_scripts(self):
        d = G.HttpDownload(HOST, "/file", "/tmp/never", "pkg", True, True, True, False)
        self.assertRegexpMatches(d.url, r"^http://127\.0\.0\.1:\d+/file\?_v=\(\d+\)$")
        self.assertEqual((d.need_remove_metadata, d.need_gzip_decompress,
                          d.need_async_download, d.need_soft_download), (True, True, True, False))
        self.assertEqual(d.resources_name, "pkg")
        s = G.HttpsAccess("example.invalid", "/x", "q=1")
        self.assertEqual(s.url, "https://example.invalid/x?q=1")
        s.NeedDownloadSize = 123
        s.TryForever()
        s.DownloadFilePath = "/tmp/f"
        self.assertEqual((s.NeedDownloadSize, s.try_cnt, s.download_file_path),
                         (123, 99999999, "/tmp/f"))
        self.assertEqual(s.RequestID, d.RequestID + 1)
        self.assertEqual(gcclient.GCHttpRequest.WAIT_CALLBACK, 5)
        # Nothing has been fetched yet: the group starts requests on its pass.
        self.assertEqual(s.wait_state, gcclient.GCHttpRequest.WAIT_INIT)
        G.StopOnAll = True
        gctest.frame(3)
        self.assertEqual(G.GetWaitRequestCnt() >= 2, True)
        self.assertEqual(s.wait_state, gcclient.GCHttpRequest.WAIT_INIT)
        G.StopOnAll = False

    def test_all_done_gets_the_error_count_once(self):
        done = []
        G.AllDoneCallback = lambda n: done.append(n)
        errors = G.http_error_cnt
        G.HttpAccess(HOST, "/broken", "")
        self.assertTrue(run_until(lambda: done))
        self.assertEqual(hits["/broken"], 4)
        self.assertEqual(done, [errors + 1])
        self.assertEqual(len(G.AllDoneCallback), 0)
        gctest.frame(3)
        self.assertEqual(done, [errors + 1])

    @needs_byte_array
    def test_a_script_made_group_advances_on_the_frame_clock_on_its_own(self):
        g = gcclient.GCHttpGroup()
        self.assertNotEqual(g, G)
        got, done = [], []
        g.AllDoneCallback = lambda n: done.append(n)
        shared = (G.http_error_cnt, G.GetMaxRequestCnt())
        g.HttpAccess(HOST, "/broken", "").AfterResponse = lambda b: got.append(("broken", text(b)))
        g.HttpAccess(HOST, "/page", "n=3").AfterResponse = lambda b: got.append(("page", text(b)))
        self.assertEqual((g.GetMaxRequestCnt(), g.GetWaitRequestCnt()), (2, 2))
        del g  # the script's last reference: the pending requests keep the group going
        self.assertTrue(run_until(lambda: done))
        self.assertEqual(sorted(got), [("broken", None), ("page", "hello from the server n=3")])
        self.assertEqual(done, [1])
        self.assertEqual(hits["/broken"], 4)
        self.assertEqual((G.http_error_cnt, G.GetMaxRequestCnt()), shared)


if __name__ == "__main__":
    unittest.main()
