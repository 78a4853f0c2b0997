#!/usr/bin/env python3
"""Checks the windows lane's binaries as the host sees them.

Q32PCX.FIO: DLL name "Q32PCX.fio", ordinal base 2, exactly the twelve exports by
plain name at their ordinals (4-10, 13 and 15 empty), ordinals 18 and 20 one
routine, every routine a stdcall symbol with its own argument bytes, Q32MISC.DLL
imported by ordinal only, no runtime DLL of the compiler, and the version resource.
Q32MISC.DLL: its operations by plain name at their ordinals.

    check_exports.py --objdump OBJDUMP --windres WINDRES --nm NM \
                     --module Q32PCX.FIO --misc Q32MISC.DLL --def q32pcx.def
"""
import argparse
import re
import subprocess
import sys

# ordinal: (name, stdcall argument bytes). 20 is the routine of 18 under a second name.
MODULE_EXPORTS = {
    2: ("qfDLLGetFileFmtNum", 0),
    3: ("DlgProcPcxInfo", 16),
    11: ("qfPcxGetFormatInfo", 0),
    12: ("qfPcxGetFileData", 16),
    14: ("qfPcxShowDlgFileData", 24),
    16: ("qfPcxFileRead", 24),
    17: ("qfPcxFileWrite", 16),
    18: ("qfPcxShowDlgOpenOption", 20),
    19: ("qfPcxFileReadVector", 28),
    20: ("qfPcxFileWriteVector", 20),
    21: ("qfPcxGetOffsetTable", 8),
    22: ("qfPcxGetPreviewImage", 8),
}
ALIASES = {20: 18}
MISC_EXPORTS = {
    20: "MiscInitDialog",
    22: "MiscFillBytes",
    30: "MiscConvertHiColor",
    44: "MiscReportError",
}
MISC_BY_NAME = {"MiscSetReportSink"}
SYSTEM_DLLS = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "MSVCRT.DLL"}
VERSION = {
    "FileDescription": "PCX File I/O",
    "FileVersion": "3, 0, 0, 0",
    "InternalName": "Q32PCX",
    "OriginalFilename": "Q32PCX.FIO",
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True,
                          errors="replace").stdout


def export_table(dump):
    """(dll name, ordinal base, address-table size, {ordinal: rva}, {name: ordinal})."""
    name = re.search(r"^Name\s+[0-9a-fA-F]+\s+(\S+)", dump, re.M)
    base = re.search(r"^Ordinal Base\s+(\d+)", dump, re.M)
    size = re.search(r"^\s+Export Address Table\s+([0-9a-fA-F]+)", dump, re.M)
    rvas = {}
    table = dump.split("Export Address Table -- Ordinal Base", 1)
    if len(table) == 2:
        for match in re.finditer(r"^\s+\[\s*\d+\] \+base\[\s*(\d+)\]\s+([0-9a-fA-F]+) Export RVA",
                                 table[1], re.M):
            rvas[int(match.group(1))] = int(match.group(2), 16)
    names = {}
    pointers = dump.split("[Ordinal/Name Pointer] Table", 1)
    if len(pointers) == 2 and base:
        for line in pointers[1].splitlines()[1:]:
            match = re.match(r"^\s+\[\s*(\d+)\] (\S+)$", line)
            if not match:
                break
            names[match.group(2)] = int(match.group(1)) + int(base.group(1))
    return (name.group(1) if name else None, int(base.group(1)) if base else None,
            int(size.group(1), 16) if size else None, rvas, names)


def import_table(dump):
    """{DLL name upper-cased: [(ordinal or None, name or None), ...]}."""
    imports = {}
    current = None
    for line in dump.splitlines():
        match = re.match(r"^\s+DLL Name: (\S+)", line)
        if match:
            current = imports.setdefault(match.group(1).upper(), [])
            continue
        if current is None:
            continue
        if line.startswith("There is an export table") or line.startswith("The Export Tables"):
            break
        # "\t8000002c\t   44  <none>": by ordinal; "\t81c8\t  277  GetDC": by name.
        match = re.match(r"^\t([0-9a-fA-F]+)\t\s*(\d+)\s+(\S+)\s*$", line)
        if match:
            by_ordinal = int(match.group(1), 16) & 0x80000000 != 0
            symbol = match.group(3)
            current.append((int(match.group(2)) if by_ordinal else None,
                            None if symbol == "<none>" else symbol))
    return imports


def check_module(objdump, nm, module):
    dump = run(objdump, "-p", module)
    dll, base, size, rvas, names = export_table(dump)
    check(dll == "Q32PCX.fio", f"export table DLL name is {dll!r}, not 'Q32PCX.fio'")
    check(base == 2, f"ordinal base is {base}, not 2")
    check(size == 21, f"export address table has {size} slots, not 21 (2 to 22)")
    check(set(rvas) == set(MODULE_EXPORTS),
          f"ordinals in use {sorted(rvas)}, expected {sorted(MODULE_EXPORTS)}")
    expected_names = {name: ordinal for ordinal, (name, _) in MODULE_EXPORTS.items()}
    check(names == expected_names,
          f"exported names {sorted(names.items())}, expected {sorted(expected_names.items())}")
    for alias, routine in ALIASES.items():
        check(alias in rvas and rvas.get(alias) == rvas.get(routine),
              f"ordinals {alias} and {routine} are not one routine")
    distinct = [rva for ordinal, rva in rvas.items() if ordinal not in ALIASES]
    check(len(distinct) == len(set(distinct)), "two exports other than 18/20 share a routine")

    imports = import_table(dump)
    misc = imports.get("Q32MISC.DLL", [])
    check(misc, "no import from Q32MISC.DLL")
    for ordinal, name in misc:
        check(name is None and ordinal is not None,
              f"Q32MISC.DLL imported by name ({name}), not by ordinal")
        check(ordinal in MISC_EXPORTS, f"Q32MISC.DLL ordinal {ordinal} is none of the four")
    # Each of the four has its caller in the module (reports, RLE runs and header
    # filling, HiColor16 lines, dialog start-up).
    imported = sorted(ordinal for ordinal, _ in misc)
    check(imported == sorted(MISC_EXPORTS),
          f"Q32MISC.DLL ordinals imported {imported}, expected {sorted(MISC_EXPORTS)}")
    for dll_name in imports:
        check(dll_name in SYSTEM_DLLS | {"Q32MISC.DLL"},
              f"the module needs {dll_name} at run time")

    # The routines behind the names: stdcall with exactly their argument bytes.
    symbols = set(re.findall(r"^[0-9a-fA-F]+ T _(\S+)$", run(nm, module), re.M))
    for ordinal, (name, arguments) in MODULE_EXPORTS.items():
        if ordinal in ALIASES:
            continue
        check(f"{name}@{arguments}" in symbols, f"no stdcall routine {name}@{arguments}")
        stray = [s for s in symbols if s.startswith(name + "@") and s != f"{name}@{arguments}"]
        check(not stray, f"{name} also defined as {stray}")


def check_definitions(definitions):
    """The .def maps each plain name to the decorated routine and its ordinal."""
    entries = {}
    for line in open(definitions, encoding="ascii"):
        line = line.split(";", 1)[0].strip()
        match = re.match(r"^(\w+)=(\w+)@(\d+)\s+@(\d+)$", line)
        if match:
            entries[int(match.group(4))] = (match.group(1), match.group(2), int(match.group(3)))
    for ordinal, (name, arguments) in MODULE_EXPORTS.items():
        routine = MODULE_EXPORTS[ALIASES.get(ordinal, ordinal)][0]
        check(entries.get(ordinal) == (name, routine, arguments),
              f".def entry for ordinal {ordinal} is {entries.get(ordinal)}, "
              f"expected {(name, routine, arguments)}")
    check(set(entries) == set(MODULE_EXPORTS), f".def ordinals {sorted(entries)}")


def check_version(windres, module):
    try:
        text = run(windres, "-i", module, "-O", "rc")
    except subprocess.CalledProcessError as error:
        check(False, f"no resources readable from {module}: {error.stderr.strip()}")
        return
    version = text.split("VERSIONINFO", 1)
    check(len(version) == 2, "no version resource")
    if len(version) != 2:
        return
    block = version[1]
    check(re.search(r"FILEVERSION 3, 0, 0, 0\b", block), "FILEVERSION is not 3,0,0,0")
    check(re.search(r"PRODUCTVERSION 3, 0, 0, 0\b", block), "PRODUCTVERSION is not 3,0,0,0")
    check(re.search(r'BLOCK "040904[bB]0"', block), 'no string block "040904B0"')
    check(re.search(r'VALUE "Translation", 0x409, 1200', block),
          "Translation is not 0x409, 1200")
    for key, value in VERSION.items():
        check(f'VALUE "{key}", "{value}"' in block, f'version entry {key} is not "{value}"')
    # The texts are French, in the French string table.
    check('7117, L"Impossible de charger la cha\\356ne."' in text,
          "string 7117 is not stored as Windows-1252 'cha\\356ne'")
    check(re.search(r"LANGUAGE 12, 1\s+104 DIALOG", text), "dialog 104 is not French")


def check_misc(objdump, misc):
    dump = run(objdump, "-p", misc)
    _, _, _, _, names = export_table(dump)
    expected = {name: ordinal for ordinal, name in MISC_EXPORTS.items()}
    for name, ordinal in expected.items():
        check(names.get(name) == ordinal,
              f"Q32MISC.DLL exports {name} at {names.get(name)}, not {ordinal}")
    extra = set(names) - set(expected) - MISC_BY_NAME
    check(not extra, f"Q32MISC.DLL exports more: {sorted(extra)}")
    check(MISC_BY_NAME <= set(names), "Q32MISC.DLL does not export MiscSetReportSink")
    for dll_name in import_table(dump):
        check(dll_name in SYSTEM_DLLS, f"Q32MISC.DLL needs {dll_name} at run time")


def main():
    parser = argparse.ArgumentParser()
    for option in ("objdump", "windres", "nm", "module", "misc", "def"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    check_module(args.objdump, args.nm, args.module)
    check_definitions(getattr(args, "def"))
    check_version(args.windres, args.module)
    check_misc(args.objdump, args.misc)
    for failure in failures:
        print("FAIL:", failure)
    print(f"export table check: {'failed' if failures else 'passed'}"
          f" ({len(failures)} problem{'s' if len(failures) != 1 else ''})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
