# One short session of the sample game against its game server: connect, log in, heartbeats,
# an echo, a message of several frames kept together, batched calls, a saved and reloaded
# byte array file of packed values, an HTTP page and an error page, a warning report, the
# publisher SDK's login, and a clean end. Each step logs one line beginning "Game: "; the
# last line is the summary with the session's counts.
#
# The session is a list of steps run one after the other. A step starts, then is checked on
# every tick (about every 100 ms, from Download.call_per_100ms_by_c) and after every message;
# a step that does not finish within its time limit, or fails, ends the session with a
# "GE_EXC, Game: ..." line, and the summary still follows. The limit is wall-clock time: the
# servers answer in real time even when the client's clock is virtual and runs ahead.
#
# Settings come from the build configuration ("client_update_info" lines "key value"):
#   game_server_host_port   host:port of the game server (required)
#   game_web_host_port      host:port of the web server for the page and warning reports
#                           (default: the update server)
#   game_account            account to log in with (default: sample_player)
#   game_login_token        login token (default: none); never written to the log
# The wire format is the sample game's protocol (the development game server's
# GameProtocol.h): frames of a 2-byte length, a 2-byte type and a body, little-endian.
import json
import os
import struct
import time
import traceback

import gcclient

LOGIN, LOGIN_RESULT, HEARTBEAT, HEARTBEAT_ACK = 1, 2, 3, 4
ECHO, ECHO_REPLY, BIG_REQUEST, BIG_PART, ERROR = 5, 6, 7, 8, 99

HEAD = 4
MAX_FRAME = 65535
BIG_TOTAL = 200000
HEARTBEATS = 3
HEARTBEAT_GAP_MS = 300
STEP_LIMIT_SECONDS = 15
WARN_PATH = "/warn_report"
SEASON_ID = 1

log = gcclient.GCIO.Instance


def big_byte(i):
    return (i * 31 + 7) & 0xff


def setting(key, default=None):
    value = gcclient.GCHiddenRule.Instance.GetStringDefineInResource(key)
    if value == key:  # a missing key comes back as itself
        return default
    value = value.strip()
    # UTF-8 bytes, like everything that goes on the wire
    return value.encode("utf-8") if isinstance(value, unicode) else value


def update_host_port():
    update = getattr(gcclient, "GCUpdate", None)
    return update.Instance.ClientUpdateHostPort if update is not None else ""


def split_host_port(text):
    host, _, port = text.rpartition(":")
    if not host or not port.isdigit() or not 0 < int(port) < 65536:
        raise ValueError("not a host:port: %r" % text)
    return host, int(port)


def string_field(s):
    s = s.encode("utf-8") if isinstance(s, unicode) else s
    return struct.pack("<H", len(s)) + s


def parse_sdk_message(text):
    try:
        value = json.loads(text)
    except ValueError:
        return {}
    return value if isinstance(value, dict) else {}


class WarningTestError(Exception):
    """Raised on purpose: its traceback is what the warning filter reports."""


class StepFailed(Exception):
    pass


class Session(object):
    def __init__(self, on_end=None):
        self.on_end = on_end
        self.net = gcclient.GCNet.Instance
        self.time = gcclient.GCTime.Instance
        self.rbuf = bytearray(MAX_FRAME + 1)
        self.wbuf = bytearray(MAX_FRAME + 1)
        self.steps = [
            ("connect", self.start_connect),
            ("login", self.start_login),
            ("heartbeat", self.start_heartbeat),
            ("echo", self.start_echo),
            ("big message", self.start_big),
            ("batched calls", self.start_batch),
            ("saved values", self.start_saved_values),
            ("web page", self.start_pages),
            ("warning report", self.start_warning),
            ("sdk login", self.start_sdk_login),
        ]
        self.step_index = -1
        self.step_done = None  # the running step's completion check
        self.step_started_wall = 0
        self.running = False
        self.over = False
        self.failure = None
        self.started_ms = 0
        self.counts = dict(sent=0, received=0, bytes_sent=0, bytes_received=0, heartbeats=0,
                           big_frames=0, batched=0, pages=0, warnings=0, sdk_messages=0)
        self.connected = False
        self.role_id = 0
        self.warn_test = False
        self.released = False
        self.sdk_registered = False
        self.warn_ticks = 0
        self.last_second = -1

    # --- running the steps ---

    def start(self):
        self.started_ms = self.now()
        self.running = True
        try:
            hp = setting("game_server_host_port")
            if not hp:
                raise StepFailed("no game_server_host_port in the build configuration")
            self.game_host, self.game_port = split_host_port(hp)
            self.web = setting("game_web_host_port") or update_host_port()
            self.account = setting("game_account", "sample_player")
            self.token = setting("game_login_token", "")
        except Exception as e:
            self.fail("settings", e)
            return
        log.WriteLine("Game: session starts: game server %s:%d, web %s, account %s"
                      % (self.game_host, self.game_port, self.web or "(none)", self.account))
        self.net.BindReadWriteBuffer(self.rbuf, self.wbuf)
        self.net.OnMsgCallback = self.on_msg
        self.net.AfterConnectCallback = self.on_connect
        self.net.AfterDisonnectCallback = self.on_disconnect
        self.next_step()

    def now(self):
        return self.time.ClientUpMillisecond

    def step_name(self):
        return self.steps[self.step_index][0] if 0 <= self.step_index < len(self.steps) else "end"

    def next_step(self):
        while self.running:
            self.step_index += 1
            if self.step_index >= len(self.steps):
                self.end()
                return
            name, begin = self.steps[self.step_index]
            self.step_started_wall = time.time()
            try:
                self.step_done = begin()
            except Exception as e:
                self.fail(name, e)
                return
            if self.step_done is not None:
                return  # it finishes later; check() moves on
            # a step that finished at once: go straight on

    def check(self):
        if not self.running or self.step_done is None:
            return
        name = self.step_name()
        try:
            finished = self.step_done()
        except Exception as e:
            self.fail(name, e)
            return
        if finished:
            self.step_done = None
            self.next_step()
        elif time.time() - self.step_started_wall > STEP_LIMIT_SECONDS:
            self.fail(name, StepFailed("no answer within %d s" % STEP_LIMIT_SECONDS))

    def tick(self):
        """About every 100 ms."""
        if self.warn_test:
            # Wall-clock seconds: a virtual clock may run far ahead of real time.
            second = int(time.time())
            if second != self.last_second:
                self.last_second = second
                self.warn_ticks += 1
                self.report_warning_test("log tool warning test", "tick %d" % self.warn_ticks)
        if self.running:
            self.check()
        elif self.over and not self.released:
            self.release_callbacks()

    def release_callbacks(self):
        # A callback replaced from a script is released by the script; never from inside
        # the callback itself, so this waits for the tick after the end.
        self.released = True
        python = gcclient.GCPython.Instance
        for name in ("OnMsgCallback", "AfterConnectCallback", "AfterDisonnectCallback"):
            python.TryDisposePythonHandle(getattr(self.net, name))
            setattr(self.net, name, None)
        sdk_class = getattr(gcclient, "VelkorAbroadSDK", None)
        if self.sdk_registered and sdk_class is not None:
            sdk_class.Instance.velkorabroad_sdk_impl.RegSDKCallbackHandler(None, "", "", "", "")

    def fail(self, name, e):
        self.failure = "%s: %s" % (name, e)
        log.WriteLine("GE_EXC, Game: step %s failed: %s" % (name, e))
        self.end()

    def end(self, reason=None):
        if self.over:
            return
        self.running = False
        self.over = True
        self.step_done = None
        if self.connected:
            self.net.Disconnect()
        if self.failure is None:
            log.WriteLine("Game: clean end%s" % (" (%s)" % reason if reason else ""))
        c = self.counts
        log.WriteLine(
            "Game: session summary: %s; %d messages sent (%d bytes), %d received (%d bytes); "
            "%d heartbeats; big message %d frames; %d batched calls; %d pages; "
            "%d warnings reported; %d SDK messages; %d ms"
            % ("failed at " + self.failure if self.failure else "all steps done",
               c["sent"], c["bytes_sent"], c["received"], c["bytes_received"], c["heartbeats"],
               c["big_frames"], c["batched"], c["pages"], c["warnings"], c["sdk_messages"],
               self.now() - self.started_ms))
        if self.on_end is not None:
            self.on_end(self)

    # --- the game connection ---

    def send(self, msg_type, body):
        n = HEAD + len(body)
        if n > MAX_FRAME:
            raise StepFailed("message of %d bytes is too long" % n)
        self.wbuf[0:n] = struct.pack("<HH", n, msg_type) + body
        self.net.SendByteArray(n)
        self.counts["sent"] += 1
        self.counts["bytes_sent"] += n

    def on_connect(self):
        self.connected = True

    def on_disconnect(self):
        was = self.connected
        self.connected = False
        if self.running and (was or self.step_name() == "connect"):
            self.fail(self.step_name(), StepFailed(
                "the game server closed the connection" if was else "cannot connect"))

    def on_msg(self):
        if self.over:
            return
        n, msg_type = struct.unpack_from("<HH", self.rbuf, 0)
        body = str(self.rbuf[HEAD:n])
        self.counts["received"] += 1
        self.counts["bytes_received"] += n
        try:
            handler = self.handlers.get(msg_type)
            if msg_type == ERROR:
                code = struct.unpack_from("<i", body, 0)[0]
                raise StepFailed("server error %d: %s" % (code, body[4:]))
            if handler is None:
                raise StepFailed("unexpected message type %d" % msg_type)
            handler(self, body)
        except Exception as e:
            self.fail(self.step_name(), e)
            return
        self.check()

    # --- the steps; each returns its completion check, or None when done at once ---

    def start_connect(self):
        self.net.Connect(self.game_host, self.game_port)

        def done():
            if self.connected:
                log.WriteLine("Game: connected to %s:%d" % (self.game_host, self.game_port))
            return self.connected
        return done

    def start_login(self):
        self.login_result = None
        self.send(LOGIN, string_field(self.account) + string_field(self.token))

        def done():
            if self.login_result is None:
                return False
            result, role_id, server_ms = self.login_result
            if result != 0:
                raise StepFailed("login refused with result %d" % result)
            self.role_id = role_id
            log.WriteLine("Game: logged in as %s, role id %d, server time %d ms"
                          % (self.account, role_id, server_ms))
            return True
        return done

    def on_login_result(self, body):
        self.login_result = struct.unpack_from("<iiq", body, 0)

    def start_heartbeat(self):
        self.heartbeat_sent_ms = []
        self.heartbeat_rtts = []

        def done():
            if (len(self.heartbeat_sent_ms) < HEARTBEATS and
                    (not self.heartbeat_sent_ms or
                     self.now() - self.heartbeat_sent_ms[-1] >= HEARTBEAT_GAP_MS)):
                ms = self.now()
                self.heartbeat_sent_ms.append(ms)
                self.send(HEARTBEAT, struct.pack("<q", ms))
            if len(self.heartbeat_rtts) < HEARTBEATS:
                return False
            log.WriteLine("Game: %d heartbeats answered, round trips %s ms"
                          % (HEARTBEATS, "/".join(str(r) for r in self.heartbeat_rtts)))
            return True
        done()
        return done

    def on_heartbeat_ack(self, body):
        client_ms, server_ms = struct.unpack_from("<qq", body, 0)
        if client_ms not in self.heartbeat_sent_ms:
            raise StepFailed("heartbeat answer for %d, which was never sent" % client_ms)
        self.heartbeat_rtts.append(self.now() - client_ms)
        self.counts["heartbeats"] += 1

    def start_echo(self):
        self.echo_payload = "echo from %s at %d ms \x00\xff" % (self.account, self.now())
        self.echo_reply = None
        self.send(ECHO, self.echo_payload)

        def done():
            if self.echo_reply is None:
                return False
            if self.echo_reply != self.echo_payload:
                raise StepFailed("echo came back changed")
            log.WriteLine("Game: echo of %d bytes came back unchanged" % len(self.echo_payload))
            return True
        return done

    def on_echo_reply(self, body):
        self.echo_reply = body

    def start_big(self):
        self.big = bytearray()
        self.big_total = None
        self.big_complete = False
        self.big_passes = set()
        self.send(BIG_REQUEST, struct.pack("<i", BIG_TOTAL))

        def done():
            if not self.big_complete:
                return False
            for i in xrange(0, BIG_TOTAL, 997):
                if self.big[i] != big_byte(i):
                    raise StepFailed("byte %d of the big message is wrong" % i)
            if any(self.big[i] != big_byte(i) for i in xrange(BIG_TOTAL - 64, BIG_TOTAL)):
                raise StepFailed("the end of the big message is wrong")
            log.WriteLine("Game: big message of %d bytes in %d frames, delivered in %d pass(es), "
                          "verified" % (BIG_TOTAL, self.counts["big_frames"],
                                        len(self.big_passes)))
            return True
        return done

    def on_big_part(self, body):
        total, offset = struct.unpack_from("<ii", body, 0)
        data = body[8:]
        if total != BIG_TOTAL or offset != len(self.big):
            raise StepFailed("big part at %d of %d, expected %d" % (offset, total, len(self.big)))
        self.big += data
        self.counts["big_frames"] += 1
        self.big_passes.add(self.time.UpdateCnt)
        if len(self.big) < total:
            # Keep the parts of one message in one delivery pass.
            self.net.SetWaitBigMsg()
        else:
            self.big_complete = True

    def start_batch(self):
        batch = gcclient.GCBatchCall.Instance
        buf = bytearray(4096)
        words = []
        texts = ["Game: batched line %d of 3" % i for i in (1, 2, 3)]
        for text in texts:
            data = text.encode("utf-8")
            padded = data + "\x00" * (-len(data) % 4)
            words += [-batch.WRITE_LINE, len(data)] + list(struct.unpack("<%di" % (len(padded) // 4),
                                                                         padded))
        ints = [self.role_id, self.counts["sent"], self.counts["received"]]
        words += [-batch.WRITE_INTS, len(ints)] + ints
        struct.pack_into("<%di" % len(words), buf, 0, *words)
        self.batch_buf = buf  # must stay alive while bound
        batch.BindInt32Buffer(buf)
        batch.SetWriteCnt(len(words))
        batch.CallAll()
        batch.SetWriteCnt(0)
        if batch.read_cnt != 0:
            raise StepFailed("the batch did not rewind")
        self.counts["batched"] += len(texts) + 1
        log.WriteLine("Game: %d batched calls ran in one crossing (%d words)"
                      % (len(texts) + 1, len(words)))
        return None

    def start_saved_values(self):
        values = {"account": self.account, "role_id": self.role_id,
                  "counts": dict((k, v) for k, v in self.counts.items()),
                  "heartbeat_rtts": list(self.heartbeat_rtts), "done": True, "nothing": None}
        pack = gcclient.GCPack()
        pack.PackObj(values)
        packed = pack.GetByteArray()
        path = log.GetExistFolderFilePath("game/session_values.bytes")
        packed.SaveToFileEx(path, packed.GetPosition())
        back = gcclient.GCByteArray()
        back.LoadFromFile(path)
        unpack = gcclient.GCPack()
        unpack.Unpack(back.GetBytes())
        again = unpack.UnpackObj()
        if again != values:
            raise StepFailed("values read back differ: %r" % (again,))
        log.WriteLine("Game: %d packed values saved to %s (%d bytes) and read back equal"
                      % (len(values), os.path.basename(path), os.path.getsize(path)))
        return None

    def start_pages(self):
        if not self.web:
            log.WriteLine("Game: no web server configured, pages skipped")
            return None
        group = gcclient.GCHttpGroup.Instance
        self.pages = {}

        def fetch(name, uri):
            request = group.HttpAccess(self.web, uri, "")
            request.ErrorAsResponse = True

            def got(b):
                text = None if b is None else b.ReadString(b.GetSize())
                self.pages[name] = (text, group.LastRequestError)
                self.check()
            request.AfterResponse = got
        fetch("page", "/public_ip")
        fetch("missing", "/no_such_page")

        def done():
            if len(self.pages) < 2:
                return False
            page, page_error = self.pages["page"]
            missing, missing_error = self.pages["missing"]
            if page is None or page_error:
                raise StepFailed("the page failed: %s" % (page_error or "no answer"))
            if not missing_error:
                raise StepFailed("a missing page gave no error")
            self.counts["pages"] += 2
            log.WriteLine("Game: web page gave %d bytes; a missing page gave its error as the "
                          "response: %s" % (len(page), missing_error))
            return True
        return done

    def report_warning_test(self, what, detail):
        # The filter captures a traceback up to its error name and reports it once per run:
        # what is in parentheses does not count, so every repeat gives the same report.
        try:
            raise WarningTestError("%s (%s)" % (what, detail))
        except WarningTestError:
            log.WriteLine(traceback.format_exc().rstrip("\n"))

    def start_warning(self):
        if not self.web:
            log.WriteLine("Game: no web server configured, warning report skipped")
            return None
        log.SetWarnReport(self.role_id, SEASON_ID, self.web, WARN_PATH)
        self.report_warning_test("session warning test", "first")
        self.report_warning_test("session warning test", "second")
        self.counts["warnings"] += 1
        log.WriteLine("Game: warning report sent to %s%s (once, though raised twice)"
                      % (self.web, WARN_PATH))
        return None

    def start_sdk_login(self):
        sdk_class = getattr(gcclient, "VelkorAbroadSDK", None)
        if sdk_class is None:
            log.WriteLine("Game: no publisher SDK bridge in this client, SDK login skipped")
            return None
        impl = sdk_class.Instance.velkorabroad_sdk_impl
        self.sdk_messages = []

        def on_sdk(message):
            self.sdk_messages.append(message)
            self.counts["sdk_messages"] += 1
            self.check()
        impl.RegSDKCallbackHandler(on_sdk, "", "", "", "")
        self.sdk_registered = True
        impl.UserLogin()
        self.sdk_uploaded = False

        def done():
            logins = [m for m in map(parse_sdk_message, self.sdk_messages)
                      if m.get("event") == "login"]
            if not logins:
                return False
            login = logins[0]
            if login.get("code") != 0:
                raise StepFailed("SDK login answered code %r" % login.get("code"))
            if not self.sdk_uploaded:
                # Entering the game is reported to the publisher with the role.
                impl.UploadUserInfo(sdk_class.UPLOAD_WHEN_ENTER_GAME, str(self.role_id),
                                    self.account, "1", "1", "sample", "0", "0", "", "",
                                    "0", "0")
                self.sdk_uploaded = True
            uploads = [m for m in map(parse_sdk_message, self.sdk_messages)
                       if m.get("event") == "upload_user_info"]
            if not uploads:
                return False
            # The login's token is a credential: it stays out of the log.
            log.WriteLine("Game: SDK login as user %s, role reported on entering the game"
                          % login.get("user_id"))
            return True
        return done

    handlers = {
        LOGIN_RESULT: on_login_result,
        HEARTBEAT_ACK: on_heartbeat_ack,
        ECHO_REPLY: on_echo_reply,
        BIG_PART: on_big_part,
    }


current = None


def start(on_end=None):
    """Starts the session (once); the caller drives tick() about every 100 ms."""
    global current
    if current is None:
        current = Session(on_end)
        current.start()
    return current


def tick():
    if current is not None:
        current.tick()
