// Tests of the page module web/orvex-link.js, with Node's own test runner:
//
//   ORVEX_HOST_LAUNCHER=build/host/orvex-launcher node --test tests/web/orvex_link_test.mjs
//
// The round trips run the host build of the launcher (the CTest test
// web_module_test sets ORVEX_HOST_LAUNCHER); without it they are skipped.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import {
  MAX_LINK_LENGTH,
  OrvexLinkError,
  openOrvex,
  orvexLink,
} from "../../web/orvex-link.js";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const launcher = process.env.ORVEX_HOST_LAUNCHER;
const noLauncher = launcher ? false : "ORVEX_HOST_LAUNCHER is not set";

const PREFIX = "orvex://open?dir=";

// Folders whose link a hand-written page gets wrong: form syntax, fragment,
// escapes, quotes, non-ASCII text and emoji, spaces and separators.
const HARD_NAMES = [
  ["plus", "A+B"],
  ["fragment", "x#y"],
  ["bare percent", "100%"],
  ["escape written out", "%41%2B%zz"],
  ["a second parameter", "a&dir=C:evil"],
  ["form syntax", "k=v;w"],
  ["quotes", `it's "quoted"`],
  ["spaces and Chinese", "Tool 工具"],
  ["emoji", "📁 😀"],
  ["query and brackets", "?a=[1](2){3}!*,@$^`~"],
];

test("links for ordinary and hard folders, exactly", () => {
  const cases = [
    [undefined, "orvex://open"],
    ["D:\\Apps\\Tool", PREFIX + "D%3A%5CApps%5CTool"],
    ["D:\\A+B", PREFIX + "D%3A%5CA%2BB"],
    ["D:\\x#y", PREFIX + "D%3A%5Cx%23y"],
    ["D:\\100%", PREFIX + "D%3A%5C100%25"],
    ["d:/a b/", PREFIX + "d%3A%2Fa%20b%2F"],
    ["D:\\工具", PREFIX + "D%3A%5C%E5%B7%A5%E5%85%B7"],
    ["D:\\📁", PREFIX + "D%3A%5C%F0%9F%93%81"],
    ["D:\\it's (1)!*", PREFIX + "D%3A%5Cit%27s%20%281%29%21%2A"],
    ["D:\\-._~", PREFIX + "D%3A%5C-._~"],
    ["Z:\\", PREFIX + "Z%3A%5C"],
  ];
  for (const [folder, link] of cases) {
    assert.equal(orvexLink(folder), link, `folder ${JSON.stringify(folder)}`);
  }
});

test("every link holds only unreserved characters and escapes", () => {
  // What no browser rewrites on the way to the launcher.
  const shape = /^orvex:\/\/open\?dir=(?:%[0-9A-F]{2}|[A-Za-z0-9\-._~])+$/;
  for (const [name, hard] of HARD_NAMES) {
    assert.match(orvexLink(`C:\\${hard}\\`), shape, name);
  }
});

test("refused folders: each with its code, folder and message", () => {
  const longest = "a".repeat(MAX_LINK_LENGTH - (PREFIX + "D%3A%5C").length);
  const cases = [
    ["NOT_A_STRING", null],
    ["NOT_A_STRING", 42],
    ["NOT_A_STRING", { toString: () => "D:\\x" }],
    ["NOT_DRIVE_ABSOLUTE", ""],
    ["NOT_DRIVE_ABSOLUTE", "Apps\\Tool"],
    ["NOT_DRIVE_ABSOLUTE", ".\\app"],
    ["NOT_DRIVE_ABSOLUTE", "D:"],
    ["NOT_DRIVE_ABSOLUTE", "D:Apps"],
    ["NOT_DRIVE_ABSOLUTE", "\\Apps"],
    ["NOT_DRIVE_ABSOLUTE", "/Apps"],
    ["NOT_DRIVE_ABSOLUTE", "1:\\Apps"],
    ["NOT_DRIVE_ABSOLUTE", "file:///C:/Apps"],
    ["NETWORK_OR_DEVICE", "\\\\server\\share"],
    ["NETWORK_OR_DEVICE", "//server/share"],
    ["NETWORK_OR_DEVICE", "\\/server\\share"],
    ["NETWORK_OR_DEVICE", "\\\\?\\D:\\Apps"],
    ["NETWORK_OR_DEVICE", "\\\\.\\pipe\\x"],
    ["NETWORK_OR_DEVICE", "\\??\\D:\\Apps"],
    ["NETWORK_OR_DEVICE", "/??/D:/Apps"],
    ["NETWORK_OR_DEVICE", "\\??\\UNC\\server\\share"],
    ["CONTROL_CHARACTER", "D:\\a\u0000b"],
    ["CONTROL_CHARACTER", "D:\\a\nb"],
    ["CONTROL_CHARACTER", "D:\\a\u001bb"],
    ["CONTROL_CHARACTER", "D:\\a\u007fb"],
    ["CONTROL_CHARACTER", "D:\\a\u0085b"],
    ["CONTROL_CHARACTER", "\u0000\\\\server\\share"],
    ["UNPAIRED_SURROGATE", "D:\\a\uD83D"],
    ["UNPAIRED_SURROGATE", "D:\\\uDE00a"],
    ["TOO_LONG", "D:\\" + longest + "a"],
    ["TOO_LONG", "D:\\" + "工".repeat(225)],
  ];
  for (const [code, folder] of cases) {
    const label = `${code} for ${JSON.stringify(folder)?.slice(0, 40)}`;
    assert.throws(
      () => orvexLink(folder),
      (error) => {
        assert.ok(error instanceof OrvexLinkError, label);
        assert.ok(error instanceof Error, label);
        assert.equal(error.name, "OrvexLinkError", label);
        assert.equal(error.code, code, label);
        assert.equal(error.folder, folder, label);
        assert.match(error.message, /^orvexLink/, label);
        return true;
      },
      label,
    );
  }
  // The longest link is still made.
  assert.equal(orvexLink("D:\\" + longest).length, MAX_LINK_LENGTH);
});

test("messages say why in words a developer can act on", () => {
  const cases = [
    ["Apps", /drive letter.*"D:\\Apps\\Tool"/],
    ["\\\\server\\share", /network shares and device paths/],
    ["D:\\a\u0000b", /control character U\+0000 at index 4/],
    ["D:\\" + "x".repeat(2100), /is 2124 characters long.*longer than 2046/],
  ];
  for (const [folder, why] of cases) {
    assert.throws(() => orvexLink(folder), { message: why });
  }
});

// The host launcher's "chdir" failure names the folder exactly as it decoded
// it. A folder "<base>\<hard name>\..\real" makes it: the program path is
// cleaned to "<base>\real\corvane-desk.exe", which exists, while the folder
// itself cannot be entered because "<hard name>" does not exist.
test("the launcher decodes exactly the folder of each link", { skip: noLauncher }, () => {
  const base = mkdtempSync(path.join(tmpdir(), "orvex-link-"));
  try {
    mkdirSync(path.join(base, "real"));
    writeFileSync(path.join(base, "real", "corvane-desk.exe"), "");
    const winBase = "Z:" + base.replaceAll("/", "\\");
    const folders = HARD_NAMES.flatMap(([, hard]) => [
      `${winBase}\\${hard}\\..\\real`,
      `${winBase.replaceAll("\\", "/")}/${hard}/../real/`,
    ]);
    for (const folder of folders) {
      const run = spawnSync(launcher, [orvexLink(folder)], { encoding: "utf8" });
      assert.equal(run.status, 1, folder);
      assert.equal(run.stdout, "", folder);
      assert.match(run.stderr, /^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} /, folder);
      const report = run.stderr.slice(20);
      assert.ok(
        report.startsWith(`启动失败: chdir ${folder}: `),
        `${folder}: ${run.stderr}`,
      );
    }
  } finally {
    rmSync(base, { recursive: true, force: true });
  }
});

// The module refuses what the launcher refuses: the same folders, escaped as
// the module escapes them but without its checks, are refused by the launcher.
test("the launcher refuses what the module refuses", { skip: noLauncher }, () => {
  const cases = [
    ["Apps\\Tool", "拒绝从相对路径启动"],
    ["D:Apps", "拒绝从相对路径启动"],
    ["\\Apps", "拒绝从相对路径启动"],
    ["/Apps", "拒绝从相对路径启动"],
    ["\\\\server\\share", "拒绝从网络路径启动"],
    ["//server/share", "拒绝从网络路径启动"],
    ["\\\\?\\Z:\\tmp", "拒绝从网络路径启动"],
    ["\\??\\Z:\\tmp", "拒绝从网络路径启动"],
    ["/??/Z:/tmp", "拒绝从网络路径启动"],
  ];
  for (const [folder, message] of cases) {
    assert.throws(() => orvexLink(folder), OrvexLinkError, folder);
    const link = PREFIX + encodeURIComponent(folder);
    const run = spawnSync(launcher, [link], { encoding: "utf8" });
    assert.equal(run.status, 1, folder);
    assert.ok(run.stderr.includes(`${message}: ${folder}\n`), `${folder}: ${run.stderr}`);
  }
});

test("the link without a folder makes the launcher read its settings", { skip: noLauncher }, () => {
  const run = spawnSync(launcher, [orvexLink()], {
    encoding: "utf8",
    env: { PATH: process.env.PATH },
  });
  assert.equal(run.status, 1);
  assert.match(run.stderr, / 未找到程序所在路径，请先在前端页面配置\n$/);
});

test("package.json's version is the CMake project's", () => {
  const cmake = readFileSync(path.join(root, "CMakeLists.txt"), "utf8");
  const projectVersion = /project\(orvex_launcher VERSION (\d+\.\d+\.\d+)/.exec(cmake)?.[1];
  assert.ok(projectVersion, "no version in CMakeLists.txt's project()");
  const pkg = JSON.parse(readFileSync(path.join(root, "web", "package.json"), "utf8"));
  assert.equal(pkg.version, projectVersion);
  assert.equal(pkg.name, "orvex-link");
  assert.equal(pkg.type, "module");
});

// A stand-in for the page's window: its listeners, its visibility, and the
// links assigned to its location.
function fakePage() {
  const listeners = { window: new Map(), document: new Map() };
  const on = (map) => ({
    addEventListener: (type, f) => map.set(type, f),
    removeEventListener: (type, f) => {
      if (map.get(type) === f) map.delete(type);
    },
  });
  const page = {
    opened: [],
    listeners,
    ...on(listeners.window),
    document: { visibilityState: "visible", ...on(listeners.document) },
  };
  page.location = {
    set href(link) {
      page.opened.push(link);
    },
  };
  return page;
}

async function withPage(run) {
  const saved = {};
  const page = fakePage();
  for (const name of ["addEventListener", "removeEventListener", "document", "location"]) {
    saved[name] = Object.getOwnPropertyDescriptor(globalThis, name);
    Object.defineProperty(globalThis, name, { value: page[name], configurable: true, writable: true });
  }
  try {
    await run(page);
  } finally {
    for (const [name, descriptor] of Object.entries(saved)) {
      if (descriptor) Object.defineProperty(globalThis, name, descriptor);
      else delete globalThis[name];
    }
  }
}

test("openOrvex: a refused folder rejects and opens nothing", async () => {
  await withPage(async (page) => {
    await assert.rejects(openOrvex("\\\\server\\share"), { code: "NETWORK_OR_DEVICE" });
    assert.deepEqual(page.opened, []);
    assert.equal(page.listeners.window.size, 0);
  });
});

test("openOrvex: the hint for blur, hiding and neither", async () => {
  const cases = [
    ["blur", (page) => page.listeners.window.get("blur")(), true],
    [
      "visibilitychange",
      (page) => {
        page.document.visibilityState = "hidden";
        page.listeners.document.get("visibilitychange")();
      },
      true,
    ],
    [null, () => {}, false],
  ];
  for (const [event, happen, answered] of cases) {
    await withPage(async (page) => {
      const hint = openOrvex("D:\\A+B", { timeoutMs: 50 });
      assert.deepEqual(page.opened, [PREFIX + "D%3A%5CA%2BB"]);
      happen(page);
      assert.deepEqual(await hint, { link: PREFIX + "D%3A%5CA%2BB", answered, event });
      // Nothing is left listening once the hint is given.
      assert.equal(page.listeners.window.size + page.listeners.document.size, 0, event);
    });
  }
});
