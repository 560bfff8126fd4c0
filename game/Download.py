# The update script's entry points: the client hands over to download_call_by_c once, then
# calls call_per_100ms_by_c about every 100 ms for the rest of the run.
import gcclient

handed_over = 0
ticks = 0


def download_call_by_c():
    global handed_over
    handed_over += 1
    gcclient.GCIO.Instance.WriteLine("Download: hand-over %d" % handed_over)


def call_per_100ms_by_c():
    global ticks
    ticks += 1
    return ticks
