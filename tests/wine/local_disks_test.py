#!/usr/bin/env python3
"""Links reach only this computer's own disks, under Wine.

Wine stands in for the machine setups a page could use: a drive letter
mapped to a network share, a disc (or a disc image the user opened), and a
share on a server named by a broken APPDATA. Each setup names a folder that
holds the probe, so a start would leave a report. Setting drives up changes
the prefix (registry, dosdevices, a wineserver restart), so this suite runs
in a prefix of its own.

    local_disks_test.py --launcher EXE --probe EXE --parent EXE
                        --run-exe run-exe.sh [unittest options]

Run it inside with-wine.sh --fresh-prefix.
"""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from e2e_test import COMPANION, NO_START_GRACE_S, PATHS, WineCase
from wine_support import percent_encoded, read_report, run_tests, win_path

HERE = os.path.dirname(os.path.abspath(__file__))


def restart_wineserver():
    """Ends the prefix's server and starts a lasting one again, so that the
    drive types just written to the registry are read."""
    script = ('. "$1/wine-env.sh" && orvex_find_wine && "$ORVEX_WINESERVER" -k; '
              '"$ORVEX_WINESERVER" -w; "$ORVEX_WINESERVER" -p')
    subprocess.run(["sh", "-c", script, "sh", HERE], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)


def dosdevices():
    return os.path.join(os.environ["WINEPREFIX"], "dosdevices")


class LocalDisksTest(WineCase):
    # Letters and the kinds Wine gives them: N: a network drive, O: a disc.
    # Each shows a folder of its own, whose "app" holds the probe.
    DRIVES = {"n:": "network", "o:": "cdrom"}

    @classmethod
    def setUpClass(cls):
        # The server reads a drive's kind when it starts, for the drives that
        # exist then.
        cls.drive_folder = tempfile.mkdtemp(prefix="orvex-drive-")
        for letter, kind in cls.DRIVES.items():
            root = os.path.join(cls.drive_folder, letter[0])
            app = os.path.join(root, "app")
            os.makedirs(app)
            shutil.copyfile(PATHS.probe, os.path.join(app, COMPANION))
            link = os.path.join(dosdevices(), letter)
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(root, link)
            subprocess.run([PATHS.run_exe, "reg", "add", r"HKLM\Software\Wine\Drives",
                            "/v", letter, "/d", kind, "/f"], check=True,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=120)
        restart_wineserver()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.drive_folder, ignore_errors=True)

    def assert_nothing_started(self):
        time.sleep(NO_START_GRACE_S)
        self.assertIsNone(read_report(self.report_path), "a companion was started")

    def test_link_folders_on_network_and_disc_drives_are_refused(self):
        cases = [
            ("n:", "N:\\app", "拒绝从网络路径启动: N:\\app"),
            ("o:", "O:\\app", "拒绝从可移动磁盘启动: O:\\app"),
        ]
        for letter, dir_text, message in cases:
            with self.subTest(letter):
                result = self.launch("orvex://x?dir=" + percent_encoded(dir_text))
                self.assert_fatal(result, message.encode())
        self.assert_nothing_started()

    def test_links_on_a_fixed_drive_into_network_and_disc_drives_are_refused(self):
        """A link (a reparse point under Wine) on Z:, a fixed disk, leads to
        the folder the network and disc drives show: the letter the link
        names is a fixed disk's, the volume the open program lies on is
        not."""
        cases = [("n:", "拒绝从网络路径启动: "), ("o:", "拒绝从可移动磁盘启动: ")]
        for letter, refusal in cases:
            with self.subTest(letter):
                link = os.path.join(self.dir, "through " + letter[0])
                os.symlink(os.path.join(self.drive_folder, letter[0], "app"), link)
                dir_text = win_path(link)
                result = self.launch("orvex://x?dir=" + percent_encoded(dir_text))
                self.assert_fatal(result, (refusal + dir_text).encode())
        self.assert_nothing_started()

    def test_a_drive_letter_with_no_drive_is_program_missing(self):
        result = self.launch("orvex://x?dir=" + percent_encoded("Q:\\app"))
        self.assert_fatal(result, "程序不存在: Q:\\app\\corvane-desk.exe".encode())

    def test_the_same_folder_on_a_fixed_drive_starts(self):
        """The control case: Z: is a fixed disk under Wine."""
        app = self.install_probe("app")
        result = self.launch("orvex://x?dir=" + percent_encoded(win_path(app)))
        program = win_path(app) + "\\" + COMPANION
        self.assert_started(result, program, self.wait_for_report())

    def test_appdata_that_is_only_a_root_reads_no_server(self):
        """Joined as written, APPDATA "\\" would name the file
        \\\\vestrolin\\launcher_config.json: a share on a host of that name,
        which Wine maps to dosdevices/unc/vestrolin."""
        app = self.install_probe("app")
        server = os.path.join(dosdevices(), "unc", "vestrolin")
        os.makedirs(server, exist_ok=True)
        with open(os.path.join(server, "launcher_config.json"), "w", encoding="utf-8") as f:
            f.write(json.dumps({"dir": win_path(app)}))
        for appdata in ("\\", "/"):
            with self.subTest(appdata=appdata):
                result = self.launch("orvex://open",
                                     parent_options=["--env", "APPDATA=" + appdata])
                self.assert_fatal(result, "未找到程序所在路径，请先在前端页面配置".encode())
        self.assert_nothing_started()


def main():
    run_tests(__doc__, PATHS, ("--launcher", "--probe", "--parent", "--run-exe"))


if __name__ == "__main__":
    main()
