# The update script. The client hands over to download_call_by_c once, when it has the
# release's update table, then calls call_per_100ms_by_c about every 100 ms for the rest of
# the run.
#
# It brings the script package folder ("pycode") to the release the table names, then starts
# the game session:
#   1. Every body row of the table is a file of the release: "PATH" SIZE SHA256. A file whose
#      copy in pycode already has that size and hash is current; one whose copy in the
#      staging folder does is ready; every other file is downloaded into the staging folder
#      from the update server's file_root (head row), written on the background worker.
#   2. Each downloaded file is checked against its size and hash; one that fails is deleted
#      and fetched again, up to MAX_ATTEMPTS times in all.
#   3. Only when every file is current or ready are the ready ones moved into pycode, one
#      rename each. Until then pycode keeps the previous release whole, so an interrupted or
#      failed update changes nothing there; the next start finds what was already verified in
#      the staging folder and fetches only the rest.
#   4. "last_release_number" records the release, and the game session starts.
# Progress goes to the log as "Download: NN% ..." lines.
import hashlib
import os
import sys
import time
import urllib

import gcclient

log = gcclient.GCIO.Instance

STAGING_FOLDER = "pycode_staging"
LAST_RELEASE_FILE = "last_release_number"
MAX_ATTEMPTS = 3
HASH_CHUNK = 1 << 16

handed_over = 0
ticks = 0
updater = None


class UpdateFailed(Exception):
    pass


def file_sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            chunk = f.read(HASH_CHUNK)
            if not chunk:
                break
            h.update(chunk)
    return h.hexdigest()


def matches(path, size, sha):
    try:
        return os.path.getsize(path) == size and file_sha256(path) == sha
    except (IOError, OSError):
        return False


def safe_relative_path(path):
    # The table names files below pycode: nothing absolute, no way up, no hidden names.
    if not path or path.startswith("/") or "\\" in path or "\x00" in path:
        return False
    return all(part and part not in (".", "..") and not part.startswith(".")
               for part in path.split("/"))


def remove_quietly(path):
    try:
        os.remove(path)
    except OSError:
        pass


def remove_empty_folders(root):
    for folder, _, _ in sorted(os.walk(root), reverse=True):
        if folder != root:
            try:
                os.rmdir(folder)  # only succeeds when empty
            except OSError:
                pass


def write_replacing(path, text):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(text)
    os.rename(tmp, path)


def read_release_number(path):
    try:
        with open(path, "rb") as f:
            return int(f.read().strip())
    except (IOError, OSError, ValueError):
        return None


def record_release(release):
    # The number only goes up: a device that was given an older release (a development
    # build following the server back) must not lower what a player build holds to.
    path = log.GetExistFolderFilePath(LAST_RELEASE_FILE)
    try:
        release = int(release)
    except ValueError:
        raise UpdateFailed("release number %r is not a number" % release)
    last = read_release_number(path)
    if last is not None and last >= release:
        return
    write_replacing(path, str(release))


class ReleaseFile(object):
    def __init__(self, path, size, sha):
        self.path = path
        self.size = size
        self.sha = sha
        self.attempts = 0
        self.request = None
        self.state = "wanted"  # wanted, fetching, ready (in staging), current (in pycode)


class Updater(object):
    def __init__(self):
        self.update = gcclient.GCUpdate.Instance
        self.group = gcclient.GCHttpGroup.Instance
        self.started = False
        self.finished = False
        self.failed = None
        self.files = []
        self.downloaded_files = 0
        self.downloaded_bytes = 0
        self.refetches = 0
        self.last_percent = -1
        self.shown_bytes = 0
        self.started_wall = 0

    # --- the table ---

    def read_table(self):
        table = self.update.client_update_table
        if table is None:
            raise UpdateFailed("the client has no update table")
        self.release = table.GetHeadString("release_number", 1) or str(self.update.ReleaseNumber)
        self.build_id = table.GetHeadString("build_id", 1)
        self.file_root = table.GetHeadString("file_root", 1)
        self.host_port = self.update.ClientUpdateHostPort
        if not self.file_root.startswith("/") or not self.file_root.endswith("/"):
            raise UpdateFailed("the table has no file_root")
        files = []
        for key, row in sorted(table.body.items()):
            if len(row) < 3:
                raise UpdateFailed("table row %r has %d fields, not 3" % (key, len(row)))
            path, size, sha = row[0], row[1], row[2].lower()
            if not safe_relative_path(path):
                raise UpdateFailed("table row names an unsafe path %r" % path)
            if not size.isdigit() or len(sha) != 64 or sha.strip("0123456789abcdef"):
                raise UpdateFailed("table row %r has a bad size or hash" % path)
            files.append(ReleaseFile(path.encode("utf-8") if isinstance(path, unicode) else path,
                                     int(size), sha))
        return files

    # --- folders ---

    def installed_path(self, f):
        return os.path.join(self.pycode, f.path)

    def staged_path(self, f):
        return os.path.join(self.staging, f.path)

    def prepare_folders(self):
        self.pycode = os.path.dirname(
            gcclient.GCPython.Instance.GetExistPythonPackageFilePath("Download.pyc"))
        self.staging = log.GetPresistenceFolderPath(STAGING_FOLDER)
        wanted = set(self.staged_path(f) for f in self.files)
        # Leftovers of another release in the staging folder go.
        for folder, _, names in os.walk(self.staging):
            for name in names:
                full = os.path.join(folder, name)
                if full not in wanted:
                    remove_quietly(full)

    # --- running ---

    def start(self):
        self.started = True
        self.started_wall = time.time()
        try:
            self.files = self.read_table()
            self.prepare_folders()
        except Exception as e:
            self.fail(e)
            return
        current = ready = 0
        for f in self.files:
            if matches(self.installed_path(f), f.size, f.sha):
                f.state = "current"
                current += 1
            elif matches(self.staged_path(f), f.size, f.sha):
                f.state = "ready"
                ready += 1
        wanted = [f for f in self.files if f.state == "wanted"]
        self.total_bytes = sum(f.size for f in wanted)
        log.WriteLine("Download: release %s, build %s: %d files, %d current, %d already "
                      "staged, %d to download (%d bytes) from %s%s"
                      % (self.release, self.build_id, len(self.files), current, ready,
                         len(wanted), self.total_bytes, self.host_port, self.file_root))
        for f in wanted:
            self.fetch(f)
        self.check()

    def fetch(self, f):
        f.attempts += 1
        f.state = "fetching"
        target = self.staged_path(f)
        folder = os.path.dirname(target)
        if not os.path.isdir(folder):
            os.makedirs(folder)
        remove_quietly(target)
        uri = self.file_root + urllib.quote(f.path)
        # (host, uri, file, package name, trailer, gzip, background write, soft download)
        request = self.group.HttpDownload(self.host_port, uri, target, "", False, False, True,
                                          False)
        request.NeedDownloadSize = f.size
        request.AfterResponse = lambda b, f=f: self.on_file(f, b)
        f.request = request

    def on_file(self, f, b):
        f.request = None
        if self.finished:
            return
        target = self.staged_path(f)
        if b is not None and matches(target, f.size, f.sha):
            f.state = "ready"
            self.downloaded_files += 1
            self.downloaded_bytes += f.size
            self.progress(force=True)
            self.check()
            return
        remove_quietly(target)
        why = "the download failed" if b is None else "it failed its size or hash check"
        if f.attempts >= MAX_ATTEMPTS:
            self.fail(UpdateFailed("%s: %s %d times" % (f.path, why, f.attempts)))
            return
        self.refetches += 1
        log.WriteLine("Download: %s: %s, fetching it again" % (f.path, why))
        self.fetch(f)

    def progress(self, force=False):
        if not self.total_bytes:
            return
        # Verified bytes, and on ticks also what is arriving of the files still in flight.
        in_flight = 0 if force else sum(f.request.GetWWWDownloadSize() for f in self.files
                                        if f.state == "fetching" and f.request is not None)
        have = min(self.total_bytes, self.downloaded_bytes + in_flight)
        # What was shown stays shown: a retried file or a verified one whose in-flight bytes
        # are no longer counted does not take the figure back.
        have = max(have, self.shown_bytes)
        self.shown_bytes = have
        percent = have * 100 // self.total_bytes
        if percent == self.last_percent or (not force and percent - self.last_percent < 10):
            return
        self.last_percent = percent
        left = sum(1 for f in self.files if f.state in ("wanted", "fetching"))
        log.WriteLine("Download: %3d%% (%d of %d bytes, %d files left)"
                      % (percent, have, self.total_bytes, left))

    def tick(self):
        if not self.started:
            self.start()
        elif not self.finished:
            self.progress()

    def check(self):
        if self.finished or any(f.state in ("wanted", "fetching") for f in self.files):
            return
        try:
            moved = self.install()
            record_release(self.release)
        except Exception as e:
            self.fail(e)
            return
        self.finished = True
        log.WriteLine("Download: release %s in place: %d files moved into pycode, %d downloaded "
                      "(%d bytes), %d fetched again, %d ms"
                      % (self.release, moved, self.downloaded_files, self.downloaded_bytes,
                         self.refetches, (time.time() - self.started_wall) * 1000))
        start_game()

    def install(self):
        ready = [f for f in self.files if f.state == "ready"]
        # Check the staged copies once more: nothing unverified goes into pycode.
        for f in ready:
            if not matches(self.staged_path(f), f.size, f.sha):
                raise UpdateFailed("%s changed in the staging folder" % f.path)
        for f in ready:
            target = self.installed_path(f)
            folder = os.path.dirname(target)
            if not os.path.isdir(folder):
                os.makedirs(folder)
            os.rename(self.staged_path(f), target)
            f.state = "current"
        remove_empty_folders(self.staging)
        return len(ready)

    def fail(self, e):
        self.finished = True
        self.failed = str(e)
        log.WriteLine("GE_EXC, Download: update failed: %s; the previous release stays in "
                      "place and the game does not start" % e)


session_module = None


def start_game():
    global session_module
    # The session comes from the release just put in place.
    sys.modules.pop("Session", None)
    import Session
    session_module = Session
    Session.start()


def download_call_by_c():
    global handed_over, updater
    handed_over += 1
    log.WriteLine("Download: hand-over %d" % handed_over)
    if updater is None and hasattr(gcclient, "GCUpdate"):
        updater = Updater()  # starts on the first tick


def call_per_100ms_by_c():
    global ticks
    ticks += 1
    if updater is not None:
        updater.tick()
    if session_module is not None:
        session_module.tick()
    return ticks
