#!/usr/bin/python3
"""The Windows Installer packages under Wine: install, open a link, upgrade,
refuse a downgrade, uninstall.

    msi_test.py --scope per-user|per-machine --package-script package.sh
                --launcher EXE --version X.Y.Z
                --next-launcher EXE --next-version X.Y.Z
                --probe EXE --products EXE --run-exe run-exe.sh
                [unittest options]

Builds the release packages of the launcher and of a newer build with
packaging/package.sh (wixl, no network), then installs the package of one
scope silently with Wine's msiexec. Installing changes the Wine prefix, so
run it inside tests/wine/with-wine.sh with a fresh prefix of its own.
"""

import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
from wine_support import link_to, read_report, run_tests, win_path  # noqa: E402

PATHS = argparse.Namespace()

Scope = collections.namedtuple(
    "Scope", "property root other_root folder_variable subfolder")
SCOPES = {
    "per-user": Scope("perUser", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                      "LOCALAPPDATA", r"Programs\orvex-launcher"),
    "per-machine": Scope("perMachine", "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER",
                         "ProgramFiles", "orvex-launcher"),
}
INSTALLED_FILES = {"orvex-launcher.exe", "check-install.cmd", "USAGE.txt"}
COMPANION = "corvane-desk.exe"
TIMESTAMP = r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} "
RUN_TIMEOUT_S = 120
REPORT_TIMEOUT_S = 60


def wine(*args, timeout=RUN_TIMEOUT_S, **options):
    """Runs a Windows program (or one of Wine's own, like msiexec) with the
    project's Wine settings, in the prefix with-wine.sh made."""
    options.setdefault("stderr", subprocess.PIPE)
    return subprocess.run([PATHS.run_exe, *args], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, timeout=timeout, **options)


def windows_variable(name):
    """A variable as Windows programs in the prefix see it (Wine sets these
    itself, whatever the Linux environment says)."""
    value = wine("cmd", "/c", f"echo %{name}%").stdout.decode().strip()
    assert value and "%" not in value, (name, value)
    return value


def unix_path(windows_path):
    return wine("winepath", "-u", windows_path).stdout.decode().strip()


def exe_version(path):
    fixed = pefile.PE(path, fast_load=True)
    fixed.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    info = fixed.VS_FIXEDFILEINFO[0]
    return (f"{info.ProductVersionMS >> 16}.{info.ProductVersionMS & 0xFFFF}."
            f"{info.ProductVersionLS >> 16}")


def msi_property(msi, name):
    table = subprocess.run(["msiinfo", "export", msi, "Property"], check=True,
                           capture_output=True, text=True).stdout
    values = dict(line.split("\t", 1) for line in table.splitlines() if "\t" in line)
    return values[name]


class PackageTest(unittest.TestCase):
    """The packages of the release build and of a newer one, made once."""

    @classmethod
    def setUpClass(cls):
        cls.scope = SCOPES[PATHS.scope]
        cls.work = tempfile.mkdtemp(prefix="orvex-msi-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.old = cls.build_packages(PATHS.launcher, "old")
        cls.new = cls.build_packages(PATHS.next_launcher, "new")

    @classmethod
    def build_packages(cls, launcher, folder):
        out = os.path.join(cls.work, folder)
        env = {name: value for name, value in os.environ.items()
               if not name.startswith("ORVEX_SIGN_")}
        built = subprocess.run([PATHS.package_script, "--exe", launcher, "--out", out],
                               capture_output=True, text=True, env=env)
        if built.returncode != 0:
            raise AssertionError(f"package.sh failed:\n{built.stdout}{built.stderr}")
        cls.unsigned_notice = built.stderr
        return out

    def package(self, out, version, scope=None):
        scope = scope or self.scope
        suffix = {"perUser": "per-user", "perMachine": "per-machine"}[scope.property]
        return os.path.join(out, f"orvex-launcher-{version}-win64-{suffix}.msi")

    # --- the package files, without Wine -------------------------------------

    def test_files_are_named_with_the_exes_version(self):
        for out, version in ((self.old, PATHS.version), (self.new, PATHS.next_version)):
            name = f"orvex-launcher-{version}-win64"
            self.assertCountEqual(
                os.listdir(out),
                [f"{name}.zip", f"{name}-per-user.msi", f"{name}-per-machine.msi"])
            with zipfile.ZipFile(os.path.join(out, f"{name}.zip")) as zip_file:
                self.assertCountEqual(
                    zip_file.namelist(),
                    [f"{name}/", *(f"{name}/{file}" for file in
                                   ("orvex-launcher.exe", "register.cmd", "unregister.cmd",
                                    "check-install.cmd", "USAGE.txt"))])
                usage = zip_file.read(f"{name}/USAGE.txt").decode("utf-8-sig")
                self.assertIn(f"\r\nVersion {version}\r\n", usage)
                self.assertNotIn("@VERSION@", usage)
        self.assertIn("NOT signed", self.unsigned_notice)

    def test_upgrade_code_is_fixed_per_scope(self):
        codes = {}
        for scope in SCOPES.values():
            old = self.package(self.old, PATHS.version, scope)
            new = self.package(self.new, PATHS.next_version, scope)
            self.assertEqual(msi_property(old, "UpgradeCode"), msi_property(new, "UpgradeCode"))
            self.assertNotEqual(msi_property(old, "ProductCode"), msi_property(new, "ProductCode"))
            self.assertEqual(msi_property(new, "ProductVersion"), PATHS.next_version)
            codes[scope.property] = msi_property(old, "UpgradeCode")
        self.assertNotEqual(codes["perUser"], codes["perMachine"])

    # --- installed under Wine -------------------------------------------------

    def test_install_open_upgrade_uninstall(self):
        scope = self.scope
        install_dir = windows_variable(scope.folder_variable) + "\\" + scope.subfolder
        exe = install_dir + "\\orvex-launcher.exe"
        install_unix = unix_path(install_dir)
        parent_unix = os.path.dirname(install_unix)
        parent_existed = os.path.isdir(parent_unix)
        upgrade_code = msi_property(self.package(self.old, PATHS.version), "UpgradeCode")
        app = os.path.join(self.work, "应用 目录")
        os.makedirs(app)
        shutil.copyfile(PATHS.probe, os.path.join(app, COMPANION))
        if scope.property == "perMachine":
            # The first console program the shell opens in a new prefix also
            # brings up Wine's desktop; opening one first keeps that start-up
            # out of the link's road (as tests/shell does).
            wine("start", "/wait", "cmd", "/c", "exit", "0")

        # --- install
        self.msiexec("/i", self.package(self.old, PATHS.version))
        self.assert_registered(exe)
        self.assert_installed(install_unix, PATHS.launcher, PATHS.version)
        self.assertEqual(self.products(upgrade_code), [PATHS.version])
        self.assert_opens_link(exe, app)
        self.assert_check_install(install_dir, exe)
        if scope.property == "perMachine":
            self.assert_shell_opens_link(app)

        # --- upgrade
        self.msiexec("/i", self.package(self.new, PATHS.next_version))
        self.assertEqual(self.products(upgrade_code), [PATHS.next_version])
        self.assert_registered(exe)
        self.assert_installed(install_unix, PATHS.next_launcher, PATHS.next_version)
        self.assert_opens_link(exe, app)
        self.assert_check_install(install_dir, exe)

        # --- downgrade refused
        refused = self.msiexec("/i", self.package(self.old, PATHS.version), status=None)
        self.assertNotEqual(refused.returncode, 0)
        self.assertEqual(self.products(upgrade_code), [PATHS.next_version])
        self.assertEqual(exe_version(os.path.join(install_unix, "orvex-launcher.exe")),
                         PATHS.next_version)

        # --- uninstall
        self.msiexec("/x", self.package(self.new, PATHS.next_version))
        self.assertEqual(self.products(upgrade_code), [])
        self.assert_exported(scope.root, "")
        self.assert_exported(scope.other_root, "")
        self.assertFalse(os.path.exists(install_unix), install_unix)
        self.assertEqual(os.path.isdir(parent_unix), parent_existed, parent_unix)

    # --- steps ------------------------------------------------------------------

    def msiexec(self, action, msi, status=0):
        done = wine("msiexec", action, win_path(msi), "/qn")
        if status is not None:
            self.assertEqual(done.returncode, status, f"msiexec {action} {msi}: {done}")
        return done

    def products(self, upgrade_code):
        """The versions of the installed products with this upgrade code."""
        listed = wine(PATHS.products, upgrade_code)
        self.assertEqual(listed.returncode, 0, listed)
        return [line.split()[1] for line in listed.stdout.decode().splitlines()]

    def exported(self, root):
        """The scheme's keys under ROOT as regedit exports them, or "", and
        what regedit said."""
        export = os.path.join(self.work, "export.reg")
        if os.path.exists(export):
            os.remove(export)
        done = wine("regedit", "/E", win_path(export), root + r"\Software\Classes\orvex")
        said = f"regedit {done.returncode}: {done.stderr!r}"
        if not os.path.exists(export):
            return "", said
        with open(export, "rb") as f:
            return f.read().decode("utf-16").replace("\r\n", "\n"), said

    def assert_exported(self, root, expected):
        """The export under ROOT is `expected`. Once, right after a successful
        install in a fresh prefix, the export came out empty and was not seen
        so again in many runs; the registry is therefore read until it shows
        `expected` or the time is up, and a failure says what regedit said."""
        deadline = time.monotonic() + 20
        while True:
            text, said = self.exported(root)
            if text == expected or time.monotonic() > deadline:
                break
            time.sleep(1)
        self.assertEqual(text, expected, said)

    def assert_registered(self, exe):
        """Exactly what register.cmd writes: the scheme, "URL Protocol", and
        the quoted program with a quoted "%1"; nothing in the other root."""
        key = self.scope.root + r"\Software\Classes\orvex"
        command = '\\"' + exe.replace("\\", "\\\\") + '\\" \\"%1\\"'
        expected = "\n".join([
            "Windows Registry Editor Version 5.00", "",
            f"[{key}]", '@="URL:orvex"', '"URL Protocol"=""', "",
            f"[{key}\\shell]", "", f"[{key}\\shell\\open]", "",
            f"[{key}\\shell\\open\\command]", f'@="{command}"', "", ""])
        self.assert_exported(self.scope.root, expected)
        self.assert_exported(self.scope.other_root, "")

    def assert_installed(self, install_unix, launcher, version):
        self.assertCountEqual(os.listdir(install_unix), INSTALLED_FILES)
        with open(os.path.join(install_unix, "orvex-launcher.exe"), "rb") as installed, \
                open(launcher, "rb") as built:
            self.assertEqual(installed.read(), built.read())
        self.assertEqual(exe_version(os.path.join(install_unix, "orvex-launcher.exe")), version)
        with open(os.path.join(install_unix, "USAGE.txt"), encoding="utf-8-sig") as f:
            self.assertIn(f"Version {version}\n", f.read())

    def wait_for_report(self, app):
        report_path = os.path.join(app, "probe-report.txt")
        deadline = time.monotonic() + REPORT_TIMEOUT_S
        while time.monotonic() < deadline:
            report = read_report(report_path)
            if report is not None and "end" in report:
                os.remove(report_path)
                return report
            time.sleep(0.1)
        self.fail(f"no probe report at {report_path}")

    def assert_opens_link(self, exe, app):
        """The installed launcher, started by its registered path, starts
        the companion in the link's folder."""
        opened = wine(exe, link_to(app))
        report = self.wait_for_report(app)
        program = win_path(app) + "\\" + COMPANION
        self.assertEqual(opened.returncode, 0, opened)
        self.assertIn(f"已启动: {program} (PID: {report['pid']})\n".encode(), opened.stdout)
        self.assertEqual(report["cwd"], win_path(app))

    def assert_shell_opens_link(self, app):
        """A click's road: the shell finds the scheme the package registered."""
        opened = wine("start", "/wait", link_to(app), timeout=90)
        self.assertEqual(opened.returncode, 0, opened)
        self.assertEqual(self.wait_for_report(app)["cwd"], win_path(app))

    def assert_check_install(self, install_dir, exe):
        """check-install.cmd from the install folder shows the registered
        command and the launcher's own answer to a folder that is not there."""
        checked = wine("cmd", "/c", install_dir + "\\check-install.cmd",
                       stderr=subprocess.STDOUT)
        output = checked.stdout.decode("utf-8").replace("\r\n", "\n")
        self.assertEqual(checked.returncode, 0, output)
        lines = output.splitlines()
        self.assertIn(f'  command:  "{exe}" "%1"', lines)
        self.assertIn(f'  program:  "{exe}"', lines)
        self.assertRegex(output, re.compile(
            "^" + TIMESTAMP + re.escape(
                r"程序不存在: C:\orvex-check-install\no-such-folder\corvane-desk.exe") + "$",
            re.MULTILINE))
        self.assertIn("  exit status 1, as expected: the launcher works", lines)
        self.assertIn("Result: orvex:// links reach the launcher, and it answers.", lines)


def main():
    run_tests(__doc__, PATHS,
              ("--package-script", "--launcher", "--next-launcher", "--probe",
               "--products", "--run-exe"),
              scope={"choices": sorted(SCOPES)}, version={}, next_version={})


if __name__ == "__main__":
    main()
