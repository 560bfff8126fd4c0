# Commands typed into the log tool arrive here, one text per call, on the main thread:
#   echo TEXT   writes TEXT back to the log
#   stats       one line about the client: up-time, frames, release, game connection, HTTP
#   warn        toggles the warning test: once a second a traceback the warning filter reports
#               (once per run: the repeats differ only inside parentheses)
#   quit        ends the game session cleanly, then asks the host to stop
# Every command is logged as "GM command: TEXT", then what it did on a line beginning "GM ".
import os
import signal
import sys

import gcclient

log = gcclient.GCIO.Instance

commands = []


def session():
    # Only a session the update script started: importing here could pick up a module
    # the update is about to replace.
    module = sys.modules.get("Session")
    return getattr(module, "current", None)


def cmd_echo(rest):
    log.WriteLine("GM echo: " + rest)


def cmd_stats(rest):
    t = gcclient.GCTime.Instance
    http = gcclient.GCHttpGroup.Instance
    parts = ["up %d ms" % t.ClientUpMillisecond, "frame %d" % t.UpdateCnt]
    update = getattr(gcclient, "GCUpdate", None)
    if update is not None:
        u = update.Instance
        parts.append("release %d" % u.ReleaseNumber)
        parts.append("build %s" % (u.GetClientUpdateHeadString("build_id", 1) or "none"))
    s = session()
    if s is not None:
        c = s.counts
        parts.append("session %s" % ("over" if s.over else "at " + s.step_name()))
        parts.append("%d sent / %d received messages" % (c["sent"], c["received"]))
    parts.append("http requests %d, errors %d, %d bytes"
                 % (http.GetMaxRequestCnt(), http.http_error_cnt,
                    gcclient.GCHttpRequest.GetDownloadFromHttpSize()))
    parts.append("commands %d" % len(commands))
    # Each distinct warning of the run is reported once: the reports sent so far.
    parts.append("warnings reported %d" % len(gcclient.GCIO.Instance.warn_md_set))
    log.WriteLine("GM stats: " + ", ".join(parts))


def cmd_warn(rest):
    s = session()
    if s is None:
        log.WriteLine("GM warn: no game session")
        return
    s.warn_test = not s.warn_test
    log.WriteLine("GM warn: warning test %s" % ("on" if s.warn_test else "off"))


def cmd_quit(rest):
    s = session()
    if s is not None and not s.over:
        s.end("quit command")
    log.WriteLine("GM quit: stopping the client")
    # The host stops cleanly on SIGTERM: it ends the frame loop and runs the client's shutdown.
    os.kill(os.getpid(), signal.SIGTERM)


COMMANDS = {"echo": cmd_echo, "stats": cmd_stats, "warn": cmd_warn, "quit": cmd_quit}


def gm_command_call_by_c(text):
    commands.append(text)
    log.WriteLine("GM command: " + text)
    name, _, rest = text.strip().partition(" ")
    run = COMMANDS.get(name)
    if run is None:
        log.WriteLine("GM unknown command %r (commands: %s)" % (text, ", ".join(sorted(COMMANDS))))
        return
    run(rest.strip())
