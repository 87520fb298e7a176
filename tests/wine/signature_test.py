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
from wine_support import run_tests, win_path  # noqa: E402

PATHS = argparse.Namespace()
NO_SIGNATURE = "800b0100"  # TRUST_E_NOSIGNATURE
BAD_DIGEST = "80096010"    # TRUST_E_BAD_DIGEST
CODE_SIGNING = """\
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
"""


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


def thumbprint(certificate):
    """The SHA-1 thumbprint openssl computes, as 40 small hex digits."""
    line = run("openssl", "x509", "-noout", "-fingerprint", "-sha1", "-in", certificate)
    return line.strip().split("=", 1)[1].replace(":", "").lower()


class SignatureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="orvex-signature-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        ca, ca_key = cls.path("ca.pem"), cls.path("ca.key")
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-subj", "/CN=orvex test root", "-keyout", ca_key, "-out", ca,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        with open(cls.path("code-signing.cnf"), "w") as f:
            f.write(CODE_SIGNING)
        cls.signers = {}
        for name, subject in (("own", "/O=vestrolin/CN=orvex-launcher"),
                              ("listed", "/O=vestrolin/CN=corvane-desk"),
                              ("same-subject", "/O=vestrolin/CN=corvane-desk")):
            key, request, certificate = (cls.path(f"{name}.{suffix}")
                                         for suffix in ("key", "csr", "pem"))
            run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", subject,
                "-keyout", key, "-out", request)
            run("openssl", "x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key,
                "-CAcreateserial", "-days", "2", "-extfile", cls.path("code-signing.cnf"),
                "-out", certificate)
            cls.signers[name] = (certificate, key)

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
        # One byte in the middle of the program, well before the signature
        # that osslsigncode appended.
        middle = os.path.getsize(PATHS.probe) // 2
        with open(cls.files["changed"], "r+b") as f:
            f.seek(middle)
            byte = f.read(1)
            f.seek(middle)
            f.write(bytes([byte[0] ^ 0x01]))

    @classmethod
    def path(cls, name):
        return os.path.join(cls.work, name)

    @classmethod
    def signed(cls, program, signer, name):
        certificate, key = cls.signers[signer]
        out = cls.path(name)
        run("osslsigncode", "sign", "-certs", certificate, "-key", key,
            "-h", "sha256", "-in", program, "-out", out)
        return out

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
        own, listed, same = (thumbprint(self.signers[name][0])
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
        listed = thumbprint(self.signers["listed"][0])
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
