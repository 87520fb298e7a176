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


def make_ca(folder, name):
    """A self-signed certificate authority in `folder`: (certificate, key)."""
    cert, key = os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
        "-subj", f"/CN={name}", "-keyout", key, "-out", cert,
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return cert, key


def make_code_signer(folder, name, subject, ca):
    """A code-signing certificate for `subject`, made in `folder` and issued
    by `ca`, a (certificate, key) pair: (certificate, key)."""
    key, request, certificate = (os.path.join(folder, f"{name}.{suffix}")
                                 for suffix in ("key", "csr", "pem"))
    extensions = os.path.join(folder, f"{name}-code-signing.cnf")
    with open(extensions, "w") as f:
        f.write(CODE_SIGNING)
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", subject,
        "-keyout", key, "-out", request)
    run("openssl", "x509", "-req", "-in", request, "-CA", ca[0], "-CAkey", ca[1],
        "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", certificate)
    return certificate, key


class TestSigners:
    """The authority and the three signers, made in `folder`."""

    def __init__(self, folder):
        self.folder = folder
        ca = make_ca(folder, "orvex test root")
        self.certificates = {name: make_code_signer(folder, name, subject, ca)
                             for name, subject in SUBJECTS.items()}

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
