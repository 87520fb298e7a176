#!/usr/bin/env python3
"""The program checked is the program started, under Wine.

Another program swaps two folders by name, over and over, while a link
naming one of them is opened a few hundred times: one folder holds a clean
companion, the other the same kind of program carrying an internet Mark of
the Web. Each companion appends its kind to a log. The marked one must never
run, however the swaps fall between the launcher's checks and its start.

    rename_race_test.py --launcher EXE --racer EXE --clean EXE --marked EXE
                        --run-exe run-exe.sh --runs N --pause-ms MS
                        [unittest options]

Run it inside with-wine.sh.
"""

import argparse
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from wine_support import link_to, run_tests, win_path

PATHS = argparse.Namespace()
COMPANION = "corvane-desk.exe"


def started_kinds(log, started, timeout_s=60):
    """The kinds the companions wrote to `log`, once `started` of them have
    written (or the time is up: the test then sees how many did)."""
    deadline = time.monotonic() + timeout_s
    while True:
        try:
            with open(log, "rb") as f:
                kinds = f.read().split()
        except FileNotFoundError:
            kinds = []
        if len(kinds) >= started or time.monotonic() > deadline:
            return kinds
        time.sleep(0.1)


class RenameRaceTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvex-race-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def companion_in(self, name, program):
        folder = os.path.join(self.dir, name)
        os.makedirs(folder)
        shutil.copyfile(program, os.path.join(folder, COMPANION))
        return folder

    def test_a_swapped_folder_never_starts_the_marked_program(self):
        app = self.companion_in("app", PATHS.clean)
        marked = self.companion_in("app marked", PATHS.marked)
        # Wine keeps a stream as a file of that name beside the program.
        with open(os.path.join(marked, COMPANION + ":Zone.Identifier"), "wb") as f:
            f.write(b"[ZoneTransfer]\r\nZoneId=3\r\n")
        log = os.path.join(self.dir, "race.log")
        env = dict(os.environ, RACE_LOG=win_path(log))
        completed = subprocess.run(
            [PATHS.run_exe, PATHS.racer, win_path(app), win_path(marked),
             str(PATHS.runs), str(PATHS.pause_ms), win_path(PATHS.launcher),
             link_to(app)],
            env=env, capture_output=True, timeout=600)
        self.assertEqual(completed.returncode, 0, completed)
        counts = dict(re.findall(rb"(\w+)=(\d+)", completed.stdout))
        counts = {key.decode(): int(value) for key, value in counts.items()}
        print(f"\n{counts}", flush=True)
        # The racer waits for each launcher, not for the companion it
        # started: wait until every start has written its line, so that a
        # marked companion of the last runs is not missed.
        kinds = started_kinds(log, counts["started"])
        # The race ran: the folders were swapped, and the launcher both
        # started the clean program and refused (the marked one, or a
        # folder caught mid-swap).
        self.assertGreater(counts["swaps"], 0, counts)
        self.assertGreater(counts["started"], 0, counts)
        self.assertGreater(counts["refused"], 0, counts)
        self.assertEqual(counts["started"] + counts["refused"], PATHS.runs, counts)
        self.assertEqual(len(kinds), counts["started"], counts)
        self.assertNotIn(b"marked", kinds, counts)


def main():
    run_tests(__doc__, PATHS,
              ("--launcher", "--racer", "--clean", "--marked", "--run-exe"),
              runs={"type": int}, pause_ms={"type": int})


if __name__ == "__main__":
    main()
