"""Administrator policies written into a Wine prefix exactly as the Group
Policy template says, so that the template and the launcher cannot drift
apart: each policy's key, on/off value name, enabled and disabled values and
list element (its key, value prefix, expandable) are read from the .admx,
never written down here.

    template = read_template("packaging/policy/orvex-launcher.admx")
    apply_policies(run_exe, folder, template, "HKLM",
                   {"AllowedFolders": (True, [r"%ProgramFiles%\\vestrolin"]),
                    "LinkFolders": (False, [])})
    read_back(run_exe, folder, "HKLM", template)   # what regedit /E then shows

A policy left out of the settings is not configured: as Group Policy does,
every value the template names for it is removed. Enabled, its list key is
emptied and written anew; disabled, its list key is removed.
"""

import collections
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
from wine_support import regedit_export, win_path  # noqa: E402

NAMESPACE = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}
ROOTS = {"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER"}

# One policy of the template. `list_key` is None for a policy without a
# list; `value_prefix` is the list element's (its values are named prefix1,
# prefix2...).
Policy = collections.namedtuple(
    "Policy", "name key value_name enabled disabled list_key value_prefix expandable")


def decimal_of(policy, element):
    found = policy.find(f"p:{element}/p:decimal", NAMESPACE)
    if found is None:
        raise ValueError(f"{policy.get('name')}: no {element} written as a decimal")
    return int(found.get("value"))


def read_template(admx_path):
    """{policy name: Policy}, as the .admx defines them."""
    root = ElementTree.parse(admx_path).getroot()
    policies = {}
    for policy in root.iterfind("p:policies/p:policy", NAMESPACE):
        lists = policy.findall("p:elements/p:list", NAMESPACE)
        if len(lists) > 1:
            raise ValueError(f"{policy.get('name')}: more than one list")
        listed = lists[0] if lists else None
        if listed is not None:
            # The writes below are those of a list with a key of its own and
            # numbered value names; any other list form writes otherwise.
            if listed.get("key") is None or listed.get("valuePrefix") is None:
                raise ValueError(f"{policy.get('name')}: a list without key or valuePrefix")
            if listed.get("additive") == "true" or listed.get("explicitValue") == "true":
                raise ValueError(f"{policy.get('name')}: an additive or explicit-value list")
        policies[policy.get("name")] = Policy(
            name=policy.get("name"),
            key=policy.get("key"),
            value_name=policy.get("valueName"),
            enabled=decimal_of(policy, "enabledValue"),
            disabled=decimal_of(policy, "disabledValue"),
            list_key=listed.get("key") if listed is not None else None,
            value_prefix=listed.get("valuePrefix") if listed is not None else None,
            expandable=listed is not None and listed.get("expandable") == "true")
    return policies


def reg_text(template, root, settings):
    """The .reg file that leaves exactly `settings` ({name: (on, [entries])})
    in force under `root` ("HKLM" or "HKCU")."""
    hive = ROOTS[root]
    lines = ["Windows Registry Editor Version 5.00", ""]
    for policy in template.values():
        setting = settings.get(policy.name)
        if policy.list_key:
            lines += [f"[-{hive}\\{policy.list_key}]", ""]
        if setting is None:
            lines += [f"[{hive}\\{policy.key}]", f'"{policy.value_name}"=-', ""]
            continue
        on, entries = setting
        number = policy.enabled if on else policy.disabled
        lines += [f"[{hive}\\{policy.key}]", f'"{policy.value_name}"=dword:{number:08x}', ""]
        if on and policy.list_key:
            lines.append(f"[{hive}\\{policy.list_key}]")
            for index, entry in enumerate(entries, 1):
                name = f"{policy.value_prefix}{index}"
                lines.append(f'"{name}"={reg_data(entry, policy.expandable)}')
            lines.append("")
    return "\r\n".join(lines) + "\r\n"


def reg_data(text, expandable):
    """A text as .reg data: REG_EXPAND_SZ as hex(2) of its UTF-16 bytes,
    REG_SZ quoted with its backslashes and quotes escaped."""
    if expandable:
        return "hex(2):" + ",".join(f"{b:02x}" for b in (text + "\0").encode("utf-16-le"))
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def apply_policies(run_exe, folder, template, root, settings):
    """Writes `settings` under `root` through Wine's regedit, as a UTF-16
    .reg file in `folder` (a Unix path)."""
    path = os.path.join(folder, f"policies-{root}.reg")
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + reg_text(template, root, settings).encode("utf-16-le"))
    subprocess.run([run_exe, "regedit", "/S", win_path(path)], check=True,
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


def exported(run_exe, folder, key):
    """{value name: (type, data)} of `key` alone, as `regedit /E` exports it;
    None when there is no such key. Types
    are "dword" (data: the number), "sz" and "expand_sz" (data: the text)
    or the export's own word for any other."""
    text, _ = regedit_export(run_exe, folder, key)
    if text is None:
        return None
    text = text.replace("\\\n  ", "")
    values = {}
    section = None
    for line in text.splitlines():
        if line.startswith("["):
            section = line[1:-1]
            continue
        if section != key or not line.startswith('"'):
            continue
        name, data = parse_reg_line(line)
        values[name] = data
    return values


def parse_reg_line(line):
    """("name", (type, data)) of one line of a .reg export."""
    end = 1
    while line[end] != '"':
        end += 2 if line[end] == "\\" else 1
    name = unescaped(line[1:end])
    data = line[end + 2:]
    if data.startswith("dword:"):
        return name, ("dword", int(data[6:], 16))
    if data.startswith('"'):
        return name, ("sz", unescaped(data[1:-1]))
    if data.startswith("hex(2):"):
        raw = bytes(int(b, 16) for b in data[7:].split(",") if b)
        return name, ("expand_sz", raw.decode("utf-16-le").rstrip("\0"))
    return name, (data.split(":", 1)[0], data)


def unescaped(text):
    return text.replace('\\"', '"').replace("\\\\", "\\")


def read_back(run_exe, folder, root, template):
    """What the registry holds of each policy under `root`, read back with
    `regedit /E`: {name: (on/off value or None, {list value name: (type,
    data)} or None)}."""
    hive = ROOTS[root]
    shown = {}
    for policy in template.values():
        values = exported(run_exe, folder, f"{hive}\\{policy.key}") or {}
        switch = values.get(policy.value_name)
        listed = (exported(run_exe, folder, f"{hive}\\{policy.list_key}")
                  if policy.list_key else None)
        shown[policy.name] = (switch, listed)
    return shown
