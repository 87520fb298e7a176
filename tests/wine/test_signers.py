"""Throwaway Authenticode signers for the tests, made with openssl and used
with osslsigncode: a certificate authority of its own and three
code-signing certificates, the launcher's own signer, a listed signer, and
a third with the listed signer's very subject but a key of its own (only
its thumbprint tells it apart).

    signers = TestSigners(folder)
    signers.sign(program, "listed", out)
    signers.thumbprint("own")
    changed_one_byte(path)
"""

import os
import subprocess

CODE_SIGNING = """\
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
"""
SUBJECTS = {
    "own": "/O=vestrolin/CN=orvex-launcher",
    "listed": "/O=vestrolin/CN=corvane-desk",
    "same-subject": "/O=vestrolin/CN=corvane-desk",
}


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


class TestSigners:
    """The authority and the three signers, made in `folder`."""

    def __init__(self, folder):
        self.folder = folder
        ca, ca_key = self.path("ca.pem"), self.path("ca.key")
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-subj", "/CN=orvex test root", "-keyout", ca_key, "-out", ca,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        with open(self.path("code-signing.cnf"), "w") as f:
            f.write(CODE_SIGNING)
        self.certificates = {}
        for name, subject in SUBJECTS.items():
            key, request, certificate = (self.path(f"{name}.{suffix}")
                                         for suffix in ("key", "csr", "pem"))
            run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", subject,
                "-keyout", key, "-out", request)
            run("openssl", "x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key,
                "-CAcreateserial", "-days", "2", "-extfile", self.path("code-signing.cnf"),
                "-out", certificate)
            self.certificates[name] = (certificate, key)

    def path(self, name):
        return os.path.join(self.folder, name)

    def sign(self, program, signer, out):
        """`program` signed by `signer` ("own", "listed", "same-subject"),
        written to `out`; returns `out`."""
        certificate, key = self.certificates[signer]
        run("osslsigncode", "sign", "-certs", certificate, "-key", key,
            "-h", "sha256", "-in", program, "-out", out)
        return out

    def thumbprint(self, signer):
        """The SHA-1 thumbprint openssl computes for `signer`'s certificate,
        as 40 small hex digits."""
        line = run("openssl", "x509", "-noout", "-fingerprint", "-sha1",
                   "-in", self.certificates[signer][0])
        return line.strip().split("=", 1)[1].replace(":", "").lower()


def changed_one_byte(path):
    """Flips one bit of the byte in the middle of the file at `path`, well
    before the signature osslsigncode appended to it."""
    middle = os.path.getsize(path) // 2
    with open(path, "r+b") as f:
        f.seek(middle)
        byte = f.read(1)
        f.seek(middle)
        f.write(bytes([byte[0] ^ 0x01]))
