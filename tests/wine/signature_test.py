#!/usr/bin/env python3
"""The platform's Authenticode check under Wine, on files signed here.

    signature_test.py --reader EXE --probe EXE --run-exe run-exe.sh
                      [unittest options]

Makes a throwaway certificate authority and three code-signing certificates
with openssl: the launcher's own signer, a listed signer, and a third with
the listed signer's very subject but a key of its own. Signs copies of the
probe with osslsigncode, changes one byte of one of them, and has the
reader (platform/win32_signature.cpp behind it), itself signed by the own
signer, say what WinVerifyTrust accepts and who signed it. The thumbprints
must be the ones openssl computes. Run it inside tests/wine/with-wine.sh.
Wine accepts a signature whose root this computer does not trust (Windows
would not); that is left to a real Windows.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_signers import TestSigners, changed_one_byte  # noqa: E402
from wine_support import run_tests, win_path  # noqa: E402

PATHS = argparse.Namespace()
NO_SIGNATURE = "800b0100"  # TRUST_E_NOSIGNATURE
BAD_DIGEST = "80096010"    # TRUST_E_BAD_DIGEST


class SignatureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="orvex-signature-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.signers = TestSigners(cls.work)
        cls.reader = cls.signed(PATHS.reader, "own", "reader-own.exe")
        shutil.copyfile(PATHS.reader, cls.path("reader-unsigned.exe"))
        cls.files = {
            "listed": cls.signed(PATHS.probe, "listed", "listed.exe"),
            "same-subject": cls.signed(PATHS.probe, "same-subject", "same-subject.exe"),
            "own": cls.signed(PATHS.probe, "own", "own.exe"),
            "unsigned": cls.path("unsigned.exe"),
            "changed": cls.signed(PATHS.probe, "listed", "changed.exe"),
        }
        shutil.copyfile(PATHS.probe, cls.files["unsigned"])
        changed_one_byte(cls.files["changed"])

    @classmethod
    def path(cls, name):
        return os.path.join(cls.work, name)

    @classmethod
    def signed(cls, program, signer, name):
        return cls.signers.sign(program, signer, cls.path(name))

    def read(self, reader, *arguments):
        """What the reader prints: {what: (verdict, thumbprint)}."""
        printed = subprocess.run([PATHS.run_exe, reader, *arguments],
                                 stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=120)
        self.assertEqual(printed.returncode, 0, printed)
        lines = {}
        for line in printed.stdout.decode("utf-8").splitlines():
            what, verdict, signer = line.rsplit(" ", 2)
            lines[what] = (verdict, signer)
        return lines

    def test_verdict_and_signer_of_each_file(self):
        own, listed, same = (self.signers.thumbprint(name)
                             for name in ("own", "listed", "same-subject"))
        self.assertNotEqual(listed, same)
        cases = [
            ("own", ("0", own)),
            ("listed", ("0", listed)),
            ("same-subject", ("0", same)),
            ("unsigned", (NO_SIGNATURE, "-")),
            ("changed", (BAD_DIGEST, "-")),
        ]
        lines = self.read(self.reader, *(win_path(self.files[name]) for name, _ in cases))
        self.assertEqual(lines["self"], ("0", own))
        for name, expected in cases:
            with self.subTest(name):
                self.assertEqual(lines[win_path(self.files[name])], expected)

    def test_an_unsigned_launcher_has_no_signer(self):
        lines = self.read(self.path("reader-unsigned.exe"))
        self.assertEqual(lines["self"], (NO_SIGNATURE, "-"))

    def test_the_check_reads_the_open_file_not_the_name(self):
        listed = self.signers.thumbprint("listed")
        cases = [
            (("changed", "listed"), (BAD_DIGEST, "-")),
            (("listed", "unsigned"), ("0", listed)),
            (("unsigned", "listed"), (NO_SIGNATURE, "-")),
        ]
        arguments = [win_path(self.files[held]) + "|" + win_path(self.files[named])
                     for (held, named), _ in cases]
        lines = self.read(self.reader, *arguments)
        for argument, ((held, named), expected) in zip(arguments, cases):
            with self.subTest(held=held, named=named):
                self.assertEqual(lines[argument], expected)


def main():
    run_tests(__doc__, PATHS, ("--reader", "--probe", "--run-exe"))


if __name__ == "__main__":
    main()
