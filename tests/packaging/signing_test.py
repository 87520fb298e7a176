#!/usr/bin/python3
"""Authenticode signing of the launcher and the packages (packaging/sign.sh
through package.sh).

    signing_test.py --package-script package.sh --launcher EXE --probe EXE
                    --run-exe run-exe.sh [unittest options]

Makes a throwaway certificate authority and a code-signing certificate with
openssl, packs the launcher with package.sh given that certificate, and
checks with osslsigncode that the .exe and both packages verify against that
CA (and not against another), that one changed byte fails verification, and
that the signed .exe still runs under Wine. Nothing is kept: the keys live in
a temporary folder. Run it inside tests/wine/with-wine.sh.
"""

import argparse
import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
from test_signers import make_ca, make_code_signer  # noqa: E402
from wine_support import link_to, run_tests, win_path  # noqa: E402

PATHS = argparse.Namespace()

RUN_TIMEOUT_S = 60


def run(*args, **options):
    return subprocess.run(args, capture_output=True, text=True, check=True, **options)


def verifies(path, ca):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", path],
                          capture_output=True).returncode == 0


class SigningTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="orvex-sign-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        keys = os.path.join(cls.work, "keys")
        os.mkdir(keys)
        ca = make_ca(keys, "orvex test CA")
        cls.ca = ca[0]
        cls.other_ca, _ = make_ca(keys, "unrelated CA")
        signer, signer_key = make_code_signer(keys, "signer", "/CN=orvex test signer", ca)

        cls.password = secrets.token_hex(16)
        cls.password_file = os.path.join(keys, "password.txt")
        with open(cls.password_file, "w") as f:
            f.write(cls.password + "\n")
        cls.pkcs12 = os.path.join(keys, "signer.p12")
        run("openssl", "pkcs12", "-export", "-inkey", signer_key, "-in", signer,
            "-certfile", cls.ca, "-out", cls.pkcs12, "-passout", "file:" + cls.password_file)

        cls.out = os.path.join(cls.work, "dist")
        cls.packed = cls.package(cls.out, "--sign-pkcs12", cls.pkcs12,
                                 "--sign-password-file", cls.password_file)
        if cls.packed.returncode != 0:
            raise AssertionError(f"package.sh failed:\n{cls.packed.stdout}{cls.packed.stderr}")
        cls.msis = sorted(os.path.join(cls.out, name) for name in os.listdir(cls.out)
                          if name.endswith(".msi"))
        zip_path, = (os.path.join(cls.out, name) for name in os.listdir(cls.out)
                     if name.endswith("-win64.zip"))
        with zipfile.ZipFile(zip_path) as zip_file:
            exe_name, = (name for name in zip_file.namelist()
                         if name.endswith("/orvex-launcher.exe"))
            zip_file.extract(exe_name, cls.work)
        cls.exe = os.path.join(cls.work, exe_name)

    @classmethod
    def package(cls, out, *signing):
        return subprocess.run(
            [PATHS.package_script, "--exe", PATHS.launcher, "--out", out, *signing],
            capture_output=True, text=True)

    def copy(self, path, name):
        copied = os.path.join(self.work, name)
        shutil.copyfile(path, copied)
        return copied

    def test_exe_and_packages_verify_against_the_ca_only(self):
        self.assertEqual(len(self.msis), 2, self.msis)
        for path in [self.exe, *self.msis]:
            with self.subTest(os.path.basename(path)):
                self.assertTrue(verifies(path, self.ca))
                self.assertFalse(verifies(path, self.other_ca))

    def test_packages_carry_the_signed_exe(self):
        for msi in self.msis:
            with self.subTest(os.path.basename(msi)):
                extracted = os.path.join(self.work, "extracted", os.path.basename(msi))
                os.makedirs(extracted)
                run("msiextract", "-C", extracted, msi)
                found = [os.path.join(folder, name) for folder, _, names in os.walk(extracted)
                         for name in names if name == "orvex-launcher.exe"]
                self.assertEqual(len(found), 1, found)
                with open(found[0], "rb") as packed, open(self.exe, "rb") as signed:
                    self.assertEqual(packed.read(), signed.read())

    def test_one_changed_byte_fails_verification(self):
        exe = self.copy(self.exe, "changed.exe")
        code = pefile.PE(exe, fast_load=True).sections[0].PointerToRawData + 0x100
        msi = self.copy(self.msis[0], "changed.msi")
        with open(msi, "rb") as f:
            content = f.read()
        # The package's comment, in its summary stream, which the signature covers.
        comment = content.index(b"Opens orvex:// links")
        self.assertEqual(content.count(b"Opens orvex:// links"), 1)
        for path, offset in ((exe, code), (msi, comment)):
            with self.subTest(os.path.basename(path)):
                self.assertTrue(verifies(path, self.ca))
                with open(path, "r+b") as f:
                    f.seek(offset)
                    byte = f.read(1)
                    f.seek(offset)
                    f.write(bytes([byte[0] ^ 0x20]))
                self.assertFalse(verifies(path, self.ca))

    def test_signed_exe_still_starts_the_companion_under_wine(self):
        app = os.path.join(self.work, "签名 应用")
        os.makedirs(app)
        shutil.copyfile(PATHS.probe, os.path.join(app, "corvane-desk.exe"))
        report = os.path.join(app, "probe-report.txt")
        link = link_to(app)
        env = {name: value for name, value in os.environ.items()
               if not name.startswith("PROBE_")}
        started = subprocess.run([PATHS.run_exe, self.exe, link], stdin=subprocess.DEVNULL,
                                 capture_output=True, env=env, timeout=RUN_TIMEOUT_S)
        self.assertEqual(started.returncode, 0, started)
        deadline = time.monotonic() + RUN_TIMEOUT_S
        while not os.path.exists(report) and time.monotonic() < deadline:
            time.sleep(0.1)
        with open(report, encoding="utf-8") as f:
            fields = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        program = win_path(app) + "\\corvane-desk.exe"
        self.assertIn(f"已启动: {program} (PID: {fields['pid']})\n".encode(), started.stdout)

    def test_password_is_not_shown_and_nothing_is_left_over(self):
        self.assertNotIn(self.password, self.packed.stdout + self.packed.stderr)
        self.assertNotIn("NOT signed", self.packed.stderr)
        # The zip, the two packages, the page module's npm tarball and the
        # policy templates' zip.
        self.assertEqual(len(os.listdir(self.out)), 5, os.listdir(self.out))

    def test_incomplete_or_wrong_signing_settings_stop_the_packaging(self):
        wrong_password = os.path.join(self.work, "wrong-password.txt")
        with open(wrong_password, "w") as f:
            f.write("not the password\n")
        cases = [
            ("no password file", ["--sign-pkcs12", self.pkcs12],
             "--password-file is missing"),
            ("no certificate", ["--sign-password-file", self.password_file],
             "--pkcs12 is missing"),
            ("missing certificate file", ["--sign-pkcs12", self.pkcs12 + ".gone",
                                          "--sign-password-file", self.password_file],
             "--pkcs12 names no readable file"),
            ("wrong password", ["--sign-pkcs12", self.pkcs12,
                                "--sign-password-file", wrong_password],
             "could not sign"),
        ]
        for name, signing, message in cases:
            with self.subTest(name):
                out = os.path.join(self.work, "refused", name)
                packed = self.package(out, *signing)
                self.assertNotEqual(packed.returncode, 0)
                self.assertIn(message, packed.stderr)
                self.assertNotIn(self.password, packed.stdout + packed.stderr)
                self.assertEqual(os.listdir(out) if os.path.isdir(out) else [], [])


def main():
    run_tests(__doc__, PATHS, ("--package-script", "--launcher", "--probe", "--run-exe"))


if __name__ == "__main__":
    main()
