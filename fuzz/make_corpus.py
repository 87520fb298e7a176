#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/<target>/ from the lists below.

The lists are this script's own: most entries were copied by hand from the
unit tests' tables (and from the examples in the README), a few were added to
reach parser branches those tables do not. Nothing keeps them in step with
the tests; when a test table gains a case worth fuzzing from, add it here too.
Run the script again after changing a list; the files it writes are
committed, so running the fuzzers needs no Python."""

import hashlib
import pathlib
import shutil

LINKS = [
    b"orvex://",
    b"orvex://open?dir=D%3A%5CApps%5CTool",
    b"orvex://open?dir=D:\\Apps\\Tool",
    b"orvex://x?dir=C:\\Tools++",
    b"orvex://x?dir=D:\\Apps#2\\Tool",
    b"orvex://x?dir=D:\\A&B",
    b"orvex://x?dir=&dir=D:\\Tool",
    b"orvex://x?Dir=D:\\Tool",
    b"orvex://x?d%69r=D:\\Tool",
    b"orvex://x?dir=D:\\Tool;old",
    b"orvex://x?dir=D:\\100%&dir=E:\\Tool",
    b"orvex://x?",
    b"orvex://x?dir=a?",
    b"orvex://x?dir=D:\\My Apps",
    b"orvex://x?dir=%5C%5Cserver%5Cshare",
    b"orvex://x?dir=D:%5C%E4%B8%AD%E6%96%87",
    b"orvex://x?dir=D:\\a%00b",
    b"orvex://x/some/path?dir=/opt/tool",
    b"orvex://C:\\Apps?dir=D:\\Tool",
    b"orvex://my app?dir=D:\\Tool",
    b"orvex://x/%zz?dir=D:\\Tool",
    b"orvex://x?dir=D:\\Tool#%zz",
    b"orvex://x?dir=D:\\My\tApps",
    b"orvex://x\t#%zz",
    b"orvex://a%2F/p",
    b"orvex://[::1]:8080",
    b"orvex://[fe80::1%25en0]",
    b"orvex://[::ffff:1.2.3.4]",
    b"orvex://[1.2.3.4]:80",
    b"orvex://[1:2:3:4:5:6:7:8]",
    b"orvex://[::1",
    b"orvex://u:p%41@host:1/p?dir=x#f",
    b"orvex://us\xc3\xa9r@host",
    b"orvex://\xe4\xb8\xad\xe6\x96\x87?dir=\xff",
    b"Orvex://x?dir=D:\\Tool",
    b"orvex://x?dir=\\??\\UNC\\attacker.example\\share",
    b"orvex://x?dir=%5C%3F%3F%5CUNC%5Ca%5Cs",
    b"orvex://x?dir=/??/UNC/a/s",
    b"orvex://x?dir=\\x\\..\\??\\UNC\\a\\s",
    b"orvex://x?dir=..\\..\\Downloads",
    b"orvex://x?dir=C:..\\x",
    b"orvex://x?dir=\\Tool",
    b"orvex://x?dir=D:%5Cgone%0A2026/01/01 00:00:00 x",
    b"orvex://x?dir=D:%5C%E2%80%AE%1B[2J%FF",
    # A lower-case drive letter whose program the arbitrary platform finds on
    # Q: (it once took q: and Q: for two drives of different kinds).
    b"orvex://;\x89r\xff\xff,\xff\xff\xff:\xd5b!://x?dir=q:\\(Apptttts'0\\?dir#0\\?dir=",
]

QUOTES = [
    b"",
    b"dir = D:/Tool ~!",
    b'say "C:\\x"',
    b"orvex://C:\\Apps",
    b"\a\b\f\n\r\t\v",
    b"\x01|\x00|\x1b|\x1f|\x7f",
    b"\xc2\x85",
    b"\xc2\xa0\xe3\x80\x80",
    b"\xe4\xb8!",
    b"\xed\xa0\x80",
    b"\xc0\xaf\xf5\xff\xfe",
    b"\xf4\x90\x80\x80",
    b"\xf0\x9f\x98\x80\xf3\xa0\x80\x81",
    b"\xe2\x80\x8b\xe2\x80\xae\xef\xbb\xbf",
    b"\xcd\x8f\xef\xbf\xbe\xf3\xb0\x80\x80",
    b"D:\\\xe5\xb7\xa5\xe5\x85\xb7\\corvane-desk.exe",
    b"a\xffb\x80",
    b"\xe4\xc3\xa9",
    b"\xef\xbf\xbd",
    b"\xc2\xad\xe2\x80\xa8\xee\x80\x80",
    b"\xcd\xb8",
    b"\xf4\x8f\xbf\xbf",
    b"\xe4\xb8\xad\xe6\x96\x87\xe8\xb7\xaf\xe5\xbe\x84 \xed\x95\x9c\xea\xb8\x80",
    b'"\xc3\xa9\t\xff\xe2\x80\x8b\\',
]

SETTINGS = [
    b'{"dir":"D:\\\\Apps\\\\Tool"}',
    b'{"DIR":"D:\\\\Apps\\\\Tool"}',
    b'{"d\\u0069r":"x"}',
    b'{"d\xc4\xb1r":"x"}',
    b'{"dir":"a","Dir":"b"}',
    b'{"dir":"a","dir":null}',
    b'{"dir":"a","DIR":5}',
    b'{"dir":"a","dir":{"dir":"b"}}',
    b'{"dir":null}',
    b"null",
    b'[{"dir":"D:\\\\Apps"}]',
    b' \t\r\n{ "dir" \t:\r\n"a" , "b" : [ 1 , 2 ] }\n',
    b'{"a":1,"dir":"x","b":[true,false,null,-0.5e+10,{"c":[{}]}]}',
    b'{"n":[0,-0,1.25,1E5,2e-3,-12.5E+07],"dir":"x"}',
    b'{"dir":"x","s":"\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9"}',
    b'{"\xff":"\xfe","dir":"x"}',
    b'{"dir":"\\ud83d\\ude00\\ud800\\udc00x\\udfff"}',
    b'{"dir":"a\\u0000b"}',
    b'\xef\xbb\xbf{"dir":"a"}',
    b'{"dir":"a"} x',
    b'{"dir":"a",}',
    b'{"dir":"D:\\Apps"}',
    b'{"dir":"a\\u00e"}',
    b'{"dir":"a","x":[1 2]}',
    b'{"dir":nul}',
    b"[" * 200 + b"]" * 200,
    b'{"x":' + b"[" * 100 + b"]" * 99,
    # A style byte, then the bytes stored under "dir".
    b"\x00D:\\Apps\\Tool",
    b"\x03D:\\\xe5\xb7\xa5\xe5\x85\xb7\x01\"\\",
    b"\xff\xf0\x9f\x98\x80\xed\xa0\x80\xc3",
    b"\x18  D:\\My Apps\\ ",
]

PATHS = [
    b"D:\\Apps\\Tool",
    b"D:/Apps/Tool/",
    b"D:\\\\Apps//\\Tool\\",
    b"D:\\Apps\\..\\Tool",
    b"D:\\.\\Apps\\.\\Tool\\.",
    b"D:\\..\\..\\Tool",
    b"a\\b\\..\\..\\..\\c",
    b"D:",
    b"D:a\\..\\..",
    b"\\\\server\\share",
    b"//server/share/x",
    b"\\/server/share\\x",
    b"\\\\server\\share\\x\\..\\..",
    b"\\\\\\server\\share",
    b"\\\\?\\UNC\\server\\share",
    b"\\\\.\\C:\\x",
    b"x\\..\\c:y",
    b".\\c:y\\z",
    b"x:y\\..",
    b"..",
    b"D:\\My Apps\\\xe5\xb7\xa5\xe5\x85\xb7",
    b'a\\\\"b c',
    b"a b\\\\",
    b'"a b"c d',
    b"prog a\\\\\\\"b c d",
    b"a\nb\x00c",
]

TARGETS = {
    "fuzz_link": LINKS,
    "fuzz_quote": QUOTES,
    "fuzz_settings": SETTINGS,
    "fuzz_path": PATHS,
}


def main():
    root = pathlib.Path(__file__).resolve().parent / "corpus"
    for target, seeds in TARGETS.items():
        folder = root / target
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        for seed in seeds:
            name = hashlib.sha1(seed).hexdigest()[:16]
            (folder / name).write_bytes(seed)


if __name__ == "__main__":
    main()
