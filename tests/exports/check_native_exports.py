#!/usr/bin/env python3
"""Checks the native lane's shared objects as a host sees them.

Q32PCX.FIO exports exactly the twelve entry points by name, qfPcxShowDlgOpenOption
and qfPcxFileWriteVector at one address, and of the platform layer's own hooks
uses only the resource registration; libq32misc.so exports its five calls.

    check_native_exports.py --nm NM --module Q32PCX.FIO --misc libq32misc.so
"""
import argparse
import re
import subprocess
import sys

MODULE_EXPORTS = {
    "qfDLLGetFileFmtNum", "DlgProcPcxInfo", "qfPcxGetFormatInfo", "qfPcxGetFileData",
    "qfPcxShowDlgFileData", "qfPcxFileRead", "qfPcxFileWrite", "qfPcxShowDlgOpenOption",
    "qfPcxFileReadVector", "qfPcxFileWriteVector", "qfPcxGetOffsetTable",
    "qfPcxGetPreviewImage",
}
MISC_EXPORTS = {"MiscReportError", "MiscFillBytes", "MiscConvertHiColor", "MiscInitDialog",
                "MiscSetReportSink"}
# The only calls of the platform layer beyond Win32 that the module may make.
MODULE_PLATFORM_HOOKS = {"PlatformRegisterModule", "PlatformUnregisterModule"}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def symbols(nm, path, *options):
    """{name: (type, address)} of the dynamic symbol table."""
    out = subprocess.run([nm, "-D", *options, path], check=True, capture_output=True,
                         text=True).stdout
    table = {}
    for line in out.splitlines():
        # "000000000000336b T qfPcxGetFormatInfo" or "                 U GlobalAlloc"
        match = re.match(r"^([0-9a-fA-F]+)?\s+(\w)\s+(\S+)$", line)
        if match:
            table[match.group(3).split("@")[0]] = (match.group(2), match.group(1) or "")
    return table


def main():
    parser = argparse.ArgumentParser()
    for option in ("nm", "module", "misc"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()

    defined = symbols(args.nm, args.module, "--defined-only")
    code = {name for name, (kind, _) in defined.items() if kind in "TtWi"}
    check(code == MODULE_EXPORTS, f"module exports {sorted(code ^ MODULE_EXPORTS)} "
          "beyond or short of its twelve entry points")
    other = {name for name, (kind, _) in defined.items()
             if kind not in "TtWi" and not name.startswith("_")}
    check(not other, f"module exports data or other symbols: {sorted(other)}")
    check(defined.get("qfPcxShowDlgOpenOption", (0, 1))[1] ==
          defined.get("qfPcxFileWriteVector", (0, 2))[1],
          "qfPcxShowDlgOpenOption and qfPcxFileWriteVector are not one routine")

    undefined = symbols(args.nm, args.module, "--undefined-only")
    hooks = {name for name in undefined if name.startswith("Platform")}
    check(hooks <= MODULE_PLATFORM_HOOKS,
          f"the module calls platform hooks meant for hosts and tests: "
          f"{sorted(hooks - MODULE_PLATFORM_HOOKS)}")

    misc = symbols(args.nm, args.misc, "--defined-only")
    misc_code = {name for name, (kind, _) in misc.items() if kind in "TtWi"}
    check(misc_code == MISC_EXPORTS,
          f"libq32misc.so exports differ: {sorted(misc_code ^ MISC_EXPORTS)}")

    for failure in failures:
        print("FAIL:", failure)
    print(f"native export check: {'failed' if failures else 'passed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
