"""What the Python tests that run Windows programs under Wine share: paths
as Wine sees them, links as a page writes them, the probe's report, and the
command line every test script takes.

The scripts in tests/packaging import it from here (they add this folder to
sys.path first).
"""

import argparse
import os
import sys
import unittest
import urllib.parse


def win_path(unix_path):
    """The path under Wine's drive Z:, which is the Unix root."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def percent_encoded(text):
    """Every character but the unreserved ones percent-encoded, as a page's
    encodeURIComponent does."""
    return urllib.parse.quote(text, safe="")


def link_to(unix_folder):
    """The orvex link a page would open for a folder under Wine."""
    return "orvex://open?dir=" + percent_encoded(win_path(unix_folder))


def read_report(path):
    """The probe's report as a dict, or None while it has written none."""
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8")
    except FileNotFoundError:
        return None
    return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)


def run_tests(doc, paths, path_options, **other_options):
    """Parses the script's options into `paths` (each of `path_options` is a
    required file, made absolute; `other_options` maps further required
    options to their argparse settings), then runs the script's unittest
    cases with whatever arguments are left."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    for name in path_options:
        parser.add_argument(name, required=True, type=os.path.abspath)
    for name, settings in other_options.items():
        parser.add_argument("--" + name.replace("_", "-"), required=True, **settings)
    known, rest = parser.parse_known_args()
    for name, value in vars(known).items():
        setattr(paths, name, value)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
