# A first script to try against the live client:
#   build/bin/gcclient --data /tmp/try --seconds 3 --script game/samples/hello_client.py
# It runs once the client's services have started; what it writes is in the log,
# /tmp/try/gc_output.txt.
import sys

import gcclient

log = gcclient.GCIO.Instance
clock = gcclient.GCTime.Instance

log.WriteLine("hello from Python %s, client up %d s" % (sys.version.split()[0], clock.ClientUpSecond))


def every_second():
    log.WriteLine("second %d, frame %d, server time %d"
                  % (clock.ClientUpSecond, clock.UpdateCnt, clock.ServerUnixTime))


def on_focus(focused):
    log.WriteLine("focus %s" % ("gained" if focused else "lost"))


# Combine rather than assign: the client's own services subscribe to these lists too, and
# assigning a callable would replace the whole list.
clock.SecondCallback += every_second
clock.ApplicationFocusCallback += on_focus
