#!/usr/bin/env python3
"""What a user sees of a failure under Wine, on a virtual display.

A launcher whose standard error nobody can read must show its message in a
dialog and exit with 1 only once the dialog is closed: started with no
console at all (what a windowed program gets on a Windows that honours the
manifest's console policy) or in a console made for it alone (what it gets on
older Windows), which it leaves before showing the dialog. One whose
standard error goes to a file or to NUL, or whose console a shell shares,
writes the line and shows nothing; so does one in a window station nobody
sees (a service's) or on a second desktop of the user's station, which
takes no input, where a dialog would wait for ever; a start shows nothing
either. The dialog is read back by dialog_reader.exe, which also
closes it as a user would; parent.exe starts the launcher with the console,
output, window station and desktop wanted.

    dialog_test.py --launcher EXE --reader EXE --parent EXE --probe EXE
                   --run-exe run-exe.sh [unittest options]

Run it inside with-wine.sh with its own prefix, under xvfb-run.
"""

import argparse
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from wine_support import link_to, run_tests, win_path

PATHS = argparse.Namespace()
TITLE = "orvex-launcher"
COMPANION = "corvane-desk.exe"
TIMEOUT_S = 60
# A launcher that shows no dialog ends within this; one that waits on a dialog
# nobody can answer never does (it waited 120 s until stopped).
NO_DIALOG_EXIT_S = 20
ISOLATE_OPEN, ISOLATE_CLOSE = "\u2068", "\u2069"


class DialogTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvex-dialog-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.out_path = os.path.join(self.dir, "stdout.bin")

    def start_launcher(self, link, console=None, stderr_redirection="",
                       parent_options=()):
        """Starts the launcher with standard output to a file: through
        parent.exe with `console` ("new", "detached" or "shared": in a new
        console that a second parent.exe shares) and `parent_options`, or
        directly from here with standard error as `stderr_redirection` (a
        shell redirection) says."""
        launcher = [win_path(PATHS.launcher), link]
        if console == "shared":
            command = [PATHS.run_exe, PATHS.parent, "--console", "new", "--",
                       win_path(PATHS.parent), "--", *launcher]
        elif console is not None:
            command = [PATHS.run_exe, PATHS.parent, "--console", console,
                       *parent_options, "--", *launcher]
        else:
            command = ["sh", "-c", f'exec "$@" {stderr_redirection}', "sh",
                       PATHS.run_exe, PATHS.launcher, link]
        with open(self.out_path, "wb") as out:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out)
        self.addCleanup(process.kill)
        return process

    def start_reader(self, timeout_ms):
        reader = subprocess.Popen(
            [PATHS.run_exe, PATHS.reader, TITLE, str(timeout_ms)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(reader.stdout.close)
        self.addCleanup(reader.stdin.close)
        self.addCleanup(reader.kill)
        return reader

    def read_dialog(self, reader):
        """The reader's lines up to "end", without it."""
        lines = []
        while (line := reader.stdout.readline().decode()) not in ("end\n", ""):
            lines.append(line)
        return lines

    def close_dialog_left_open(self):
        """Closes a dialog that a failing case left open, so that the next
        case does not read it for its own."""
        reader = self.start_reader(1000)
        if self.read_dialog(reader)[:1] == [f"title={TITLE}\n"]:
            reader.stdin.write(b"close\n")
            reader.stdin.flush()
        reader.wait(TIMEOUT_S)

    def test_failure_nobody_reads_is_shown_until_closed(self):
        """The message's words, the path on a line of its own after the label
        that says the link named it, between isolates, and no console left
        behind the dialog: a console made for the launcher alone is left
        before it shows."""
        missing = os.path.join(self.dir, "gone 目录")
        for console in ("detached", "new"):
            with self.subTest(console=console):
                launcher = self.start_launcher(link_to(missing), console)
                reader = self.start_reader(TIMEOUT_S * 1000)
                self.assertEqual(self.read_dialog(reader), [
                    f"title={TITLE}\n",
                    "text=程序不存在:\n",
                    f"text=链接指向的程序: {ISOLATE_OPEN}{win_path(missing)}"
                    f"\\{COMPANION}{ISOLATE_CLOSE}\n",
                    "console=0\n",
                ])
                self.assertIsNone(launcher.poll(),
                                  "the launcher exited with its dialog open")
                reader.stdin.write(b"close\n")
                reader.stdin.flush()
                self.assertEqual(reader.wait(TIMEOUT_S), 0)
                self.assertEqual(launcher.wait(TIMEOUT_S), 1)

    def test_failure_someone_reads_shows_no_dialog(self):
        """A dialog would hold the launcher until someone closed it (the test
        above shows it does), so exiting on its own means none was shown."""
        missing = os.path.join(self.dir, "gone")
        err_path = os.path.join(self.dir, "stderr.bin")
        with self.subTest("standard error to a file"):
            launcher = self.start_launcher(link_to(missing),
                                           stderr_redirection=f"2>'{err_path}'")
            self.assertEqual(launcher.wait(TIMEOUT_S), 1)
            with open(err_path, "rb") as err:
                self.assertRegex(err.read(), re.compile(
                    rb"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} "
                    + re.escape("程序不存在: ".encode()) + rb"[^\n]+\n\Z"))
        with self.subTest("a console another process shares"):
            launcher = self.start_launcher(link_to(missing), "shared")
            self.assertEqual(launcher.wait(TIMEOUT_S), 1)

    def test_failure_no_person_can_answer_ends_at_once(self):
        """No console and no standard handles, as a service or a scheduled
        task starts it: in a window station of its own (which, unlike
        WinSta0, shows no windows) a dialog would never return, nor on a
        second desktop of WinSta0, which takes no input while the default
        one does. With standard output and error sent to NUL in the user's
        own station, the caller chose to discard the message. Each way:
        status 1 at once."""
        missing = os.path.join(self.dir, "gone")
        cases = [
            ("window station nobody sees", ["--station", "orvex-test-hidden"]),
            ("second desktop of WinSta0", ["--desktop", "orvex-test-second"]),
            ("output sent to NUL", ["--output", "nul"]),
        ]
        for name, options in cases:
            with self.subTest(name):
                launcher = self.start_launcher(link_to(missing), "detached",
                                               parent_options=options)
                try:
                    status = launcher.wait(NO_DIALOG_EXIT_S)
                except subprocess.TimeoutExpired:
                    self.close_dialog_left_open()
                    self.fail(f"still waiting after {NO_DIALOG_EXIT_S} s")
                self.assertEqual(status, 1)

    def test_start_nobody_reads_shows_no_dialog(self):
        """Exiting on its own with no console means no dialog held it."""
        app = os.path.join(self.dir, "app")
        os.makedirs(app)
        shutil.copyfile(PATHS.probe, os.path.join(app, COMPANION))
        launcher = self.start_launcher(link_to(app), "detached")
        self.assertEqual(launcher.wait(TIMEOUT_S), 0)


def main():
    run_tests(__doc__, PATHS,
              ("--launcher", "--reader", "--parent", "--probe", "--run-exe"))


if __name__ == "__main__":
    main()
