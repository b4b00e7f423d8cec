#!/usr/bin/env python3
"""Two computers build one library's catalogue through sshfs at the same time.

Each "computer" is a process tree in namespaces of its own (on-computer.sh) with its own host name,
machine id and boot id, mounting the library through sshfs from OpenSSH's sftp-server: neither can
see the other's processes or flock()s, as on a NAS. Each build records when it begins and ends
replacing the catalogue (SKALVOR_WRITE_TRACE); no two of those spans may overlap, and every
catalogue left behind must be whole and hold what a full build of the same folders holds.

Usage: two-computers.py BUILD_DIR. Needs root and FUSE; exits 77 (skipped) without them.
"""
import os
import random
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ON_COMPUTER = os.path.join(HERE, "on-computer.sh")
SKIPPED = 77
LOCKED = 4  # the tool's status when another build holds the lock


def boottime():
    return time.clock_gettime_ns(time.CLOCK_BOOTTIME)


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


class Share:
    """A folder served by sftp-server behind socat, as a NAS serves its disk."""

    def __init__(self, folder):
        self.folder = folder
        server = next(p for p in ("/usr/lib/openssh/sftp-server", "/usr/lib/sftp-server")
                      if os.access(p, os.X_OK))
        for _ in range(5):
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                self.port = s.getsockname()[1]
            self.socat = subprocess.Popen(
                ["socat", f"TCP-LISTEN:{self.port},bind=127.0.0.1,reuseaddr,fork",
                 f"EXEC:{server} -d {folder},nofork"], stderr=subprocess.DEVNULL)
            for _ in range(200):
                try:
                    socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                    return
                except OSError:
                    if self.socat.poll() is not None:
                        break
                    time.sleep(0.05)
            self.socat.kill()
            self.socat.wait()
        fail("socat did not serve the library")

    def stop(self):
        self.socat.kill()
        self.socat.wait()


class Library:
    def __init__(self, root, artists, albums):
        self.served = os.path.join(root, "nas")  # the NAS's own disk
        self.mp3 = os.path.join(self.served, "lib", "mp3")
        self.catalogue = os.path.join(self.served, "lib", "MP3database", "database.mdb")
        self.lock = self.catalogue + ".lock"
        self.root = root
        for a in range(artists):
            for b in range(albums):
                folder = os.path.join(self.mp3, f"Artist {a:03}", f"Album {b}")
                os.makedirs(folder)
                for t in range(3):
                    open(os.path.join(folder, f"{t:02} Track.mp3"), "w").close()
        self.share = Share(self.served)

    def change_a_little(self, rnd, round_):
        for _ in range(3):
            artist = os.path.join(self.mp3, f"Artist {rnd.randrange(150):03}")
            album = os.path.join(artist, f"New {round_}")
            os.makedirs(album, exist_ok=True)
            open(os.path.join(album, "new.mp3"), "w").close()
        gone = sorted(os.listdir(self.mp3))[rnd.randrange(len(os.listdir(self.mp3)))]
        for album in sorted(os.listdir(os.path.join(self.mp3, gone)))[:1]:
            shutil.rmtree(os.path.join(self.mp3, gone, album))

    def lock_holder(self):
        """The host name the lock file gives, None without a lock, "" when it names nobody."""
        try:
            with open(self.lock, "rb") as f:
                lines = f.read().split(b"\n")
        except FileNotFoundError:
            return None
        return lines[2].decode() if len(lines) > 3 else ""


class Build:
    """skalvor-catalogue run on a computer of its own."""

    def __init__(self, library, tool, computer, args, refresh_ms, trace):
        self.computer = computer
        self.mount = os.path.join(library.root, f"mnt-{computer}")
        env = dict(os.environ, SKALVOR_LOCK_REFRESH_MS=str(refresh_ms),
                   SKALVOR_WRITE_TRACE=trace)
        self.process = subprocess.Popen(
            [ON_COMPUTER, computer, str(library.share.port), library.served, self.mount,
             tool, *args, os.path.join(self.mount, "lib")],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.died_at = None  # when killed

    def tool_pid(self):
        """The tool's process id as this computer's namespaces are seen from outside."""
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    words = f.read().split(b"\0")
            except OSError:
                continue
            if words[0].endswith(b"/skalvor-catalogue") and \
                    words[-2] == os.path.join(self.mount, "lib").encode():
                return int(pid)
        return None

    def signal(self, number):
        pid = self.tool_pid()
        if pid is not None:
            os.kill(pid, number)
        return pid

    def kill(self):
        pid = self.signal(signal.SIGKILL)
        self.finish()
        # Its spans end once it is gone, which the wait for its computer has made sure of.
        self.died_at = boottime()
        return pid

    def finish(self, timeout=600):
        out, err = self.process.communicate(timeout=timeout)
        self.status, self.out, self.err = self.process.returncode, out, err
        return self.status


def spans(trace, killed):
    """[(computer, start, end)] of every replacement of the catalogue in the trace."""
    open_at, found = {}, []
    if not os.path.exists(trace):  # nothing changed, nothing replaced
        return found
    with open(trace) as f:
        for line in f:
            event, when, host, _pid = line.split()
            if event == "enter":
                check(host not in open_at, f"{host} entered twice: {line}")
                open_at[host] = int(when)
            else:
                found.append((host, open_at.pop(host), int(when)))
    for host, start in open_at.items():
        check(host in killed, f"{host} never left its write")
        found.append((host, start, killed[host]))
    return sorted(found, key=lambda s: s[1])


def check_no_overlap(trace, killed, what):
    found = spans(trace, killed)
    for before, after in zip(found, found[1:]):
        check(before[2] <= after[1],
              f"{what}: {before[0]} and {after[0]} replaced the catalogue at once: {found}")


def tables(catalogue):
    db = sqlite3.connect(f"file:{catalogue}?mode=ro", uri=True)
    try:
        integrity = db.execute("PRAGMA integrity_check").fetchall()
        check(integrity == [("ok",)], f"{catalogue}: {integrity}")
        artists = db.execute("SELECT * FROM Artister").fetchall()
        totals = db.execute("SELECT * FROM Total").fetchall()
        files = sorted(row[1:] for row in db.execute("SELECT * FROM Data"))
        return artists, totals, files
    finally:
        db.close()


def full_build_of(library, tool):
    """What a full build of the same folders on a local disk holds."""
    fresh = tempfile.mkdtemp(dir=library.root)
    os.symlink(library.mp3, os.path.join(fresh, "mp3"))
    done = subprocess.run([tool, "--full", fresh], capture_output=True, text=True)
    check(done.returncode == 0, f"the reference build failed: {done.stderr}")
    result = tables(os.path.join(fresh, "MP3database", "database.mdb"))
    shutil.rmtree(fresh)
    return result


def wait_until(condition, what, timeout=120):
    end = time.monotonic() + timeout
    while not condition():
        check(time.monotonic() < end, f"gave up waiting for {what}")
        time.sleep(0.005)


def rounds_of_two_builds(library, tool, rnd, rounds):
    """Two builds at once, one from each computer, one of them killed at a random moment."""
    refresh_ms = 300
    first = Build(library, tool, "alpha", ["--full"], refresh_ms, os.devnull)
    check(first.finish() == 0, f"the first build failed: {first.err}")
    started = time.monotonic()
    lasted = Build(library, tool, "beta", ["--full"], refresh_ms, os.devnull)
    check(lasted.finish() == 0, f"the second build failed: {lasted.err}")
    kill_within = max(0.05, 2 * (time.monotonic() - started))
    took_over = 0
    began = time.monotonic()
    for round_ in range(rounds):
        library.change_a_little(rnd, round_)
        trace = os.path.join(library.root, f"trace-{round_}")
        names = ["alpha", "beta"]
        rnd.shuffle(names)
        args = [["--wait"], ["--wait"]]
        if round_ % 3 == 2:
            args[0] = ["--wait", "--full"]
        builds = [Build(library, tool, name, a, refresh_ms, trace) for name, a in zip(names, args)]
        victim, survivor = builds if rnd.randrange(2) == 0 else builds[::-1]
        time.sleep(rnd.uniform(0, kill_within))
        victim.kill()
        status = survivor.finish()
        check(status == 0, f"round {round_}: {survivor.computer} ended {status}: {survivor.err}")
        if "took over the catalogue's lock" in survivor.err:
            # The lock of this round's victim, or of one killed in an earlier round after the
            # survivor there had finished.
            took_over += 1
            check(re.search(r"took over the catalogue's lock .* on (alpha|beta)", survivor.err),
                  f"round {round_}: the takeover does not name the old holder: {survivor.err}")
        check_no_overlap(trace, {victim.computer: victim.died_at}, f"round {round_}")
        check(tables(library.catalogue) == full_build_of(library, tool),
              f"round {round_}: the catalogue differs from a full build of the same folders")
    print(f"{rounds} rounds in {time.monotonic() - began:.0f} s; the survivor took over a killed "
          f"build's lock in {took_over}", flush=True)


def hold_lock_then(library, tool, refresh_ms, trace):
    """alpha's build, stopped while it holds the lock."""
    alpha = Build(library, tool, "alpha", ["--full"], refresh_ms, trace)
    wait_until(lambda: library.lock_holder() == "alpha" and alpha.tool_pid() is not None,
               "alpha's lock")
    alpha.signal(signal.SIGSTOP)
    return alpha


def a_killed_build_is_taken_over_once_stale(library, tool):
    refresh_ms = 1000  # stale after 12 s
    stale_s = 12 * refresh_ms / 1000
    trace = os.path.join(library.root, "trace-killed")
    alpha = hold_lock_then(library, tool, refresh_ms, trace)
    alpha.kill()
    killed = time.monotonic()
    now = Build(library, tool, "beta", [], refresh_ms, trace)
    now.finish()
    if time.monotonic() - killed < stale_s - 2:
        check(now.status == LOCKED, f"a fresh lock of a killed build was not respected: {now.err}")
        check("on alpha; its lock was last refreshed" in now.err, now.err)
        check(library.lock_holder() == "alpha", "the fresh lock was removed")
    else:
        print("skipped the check before the limit: the machine was too slow to make it in time")
    waiting = Build(library, tool, "beta", ["--wait"], refresh_ms, trace)
    check(waiting.finish() == 0, f"the stale lock was not taken over: {waiting.err}")
    waited = time.monotonic() - killed
    check("took over the catalogue's lock" in waiting.err and "on alpha" in waiting.err,
          f"the takeover does not name the old holder: {waiting.err}")
    check(waited >= stale_s - refresh_ms / 1000,
          f"the lock was taken over {waited:.1f} s after its holder died, before it was stale")
    check(library.lock_holder() is None, "the lock stayed")
    check_no_overlap(trace, {"alpha": alpha.died_at}, "killed build")
    check(tables(library.catalogue) == full_build_of(library, tool),
          "the catalogue differs from a full build")


def a_slow_live_build_is_never_taken_over(library, tool):
    refresh_ms = 1000  # stale after 12 s
    trace = os.path.join(library.root, "trace-slow")
    alpha = hold_lock_then(library, tool, refresh_ms, trace)
    beta = Build(library, tool, "beta", ["--wait"], refresh_ms, trace)
    time.sleep(8)  # a share that stops answering for a while: beyond two refreshes, within the limit
    check(library.lock_holder() == "alpha", "the slow build's lock was taken over")
    alpha.signal(signal.SIGCONT)
    check(alpha.finish() == 0, f"the slow build failed: {alpha.err}")
    check(beta.finish() == 0, f"the waiting build failed: {beta.err}")
    check("took over" not in beta.err, f"the live lock was taken over: {beta.err}")
    check_no_overlap(trace, {}, "slow build")
    check(tables(library.catalogue) == full_build_of(library, tool),
          "the catalogue differs from a full build")


def an_exit_leaves_the_other_builds_lock(library, tool):
    refresh_ms = 300  # stale after 3.6 s
    trace = os.path.join(library.root, "trace-exit")
    for attempt in range(3):
        alpha = hold_lock_then(library, tool, refresh_ms, trace)
        beta = Build(library, tool, "beta", ["--wait", "--full"], refresh_ms, trace)
        wait_until(lambda: library.lock_holder() == "beta", "beta to take the stale lock over")
        with open(library.lock, "rb") as f:
            betas = f.read().split(b"\n")[:6]
        alpha.signal(signal.SIGCONT)
        status = alpha.finish()
        check(status == LOCKED and "Another build took over" in alpha.err,
              f"the build that lost its lock ended {status}: {alpha.err}")
        if beta.process.poll() is None:
            with open(library.lock, "rb") as f:
                check(f.read().split(b"\n")[:6] == betas,
                      "the exit of the build that lost its lock removed the other's lock")
            check(beta.finish() == 0, f"the build that took over failed: {beta.err}")
            check_no_overlap(trace, {}, "exit")
            return
        beta.finish()
        print(f"attempt {attempt}: beta finished before alpha did; again")
    fail("beta always finished first; the check could not be made")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = os.path.join(os.path.abspath(sys.argv[1]), "bin", "skalvor-catalogue")
    if os.geteuid() != 0:
        print("SKIP: needs root for namespaces and mounts")
        return SKIPPED
    missing = [p for p in ("sshfs", "socat", "unshare") if shutil.which(p) is None]
    if missing or not os.path.exists("/dev/fuse"):
        print(f"SKIP: missing {missing or '/dev/fuse'}")
        return SKIPPED
    rnd = random.Random(20261214)
    root = tempfile.mkdtemp(prefix="skalvor-two-computers-")
    library = None
    try:
        library = Library(root, artists=120, albums=3)
        # Fewer rounds only to try the other cases quickly by hand.
        rounds_of_two_builds(library, tool, rnd, int(os.environ.get("TWO_COMPUTERS_ROUNDS", "30")))
        a_killed_build_is_taken_over_once_stale(library, tool)
        a_slow_live_build_is_never_taken_over(library, tool)
        an_exit_leaves_the_other_builds_lock(library, tool)
        print("PASS")
        return 0
    finally:
        if library:
            library.share.stop()
        subprocess.run(["pkill", "-KILL", "-f", f"mnt-(alpha|beta)/lib"], check=False)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
