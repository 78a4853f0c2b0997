"""What the desktop tests share: the tool's own decoding of a file (its PNG, read back with
gdk-pixbuf's PNG reader, or its PPM), the accepted read fixtures and samples, and DCX
files made by the tool."""
import json
import os
import subprocess
import threading

DCX_ID = 987654321
# The module's data type codes, by q32pcx's names for them.
DATA_TYPES = {2: "truecolor24", 4: "indexed256", 8: "indexed16", 16: "hicolor16", 32: "gray256", 64: "blackwhite"}


def run(*command, **kwargs):
    done = subprocess.run(list(command), capture_output=True, timeout=120, **kwargs)
    assert done.returncode == 0, (command, done.stderr.decode(errors="replace"))
    return done


def accepted_pcx_files(samples, fixtures):
    """Every sample, and every read fixture the module reads (the manifest says 'ok')."""
    files = [os.path.join(samples, name) for name in sorted(os.listdir(samples)) if name.endswith(".pcx")]
    with open(os.path.join(fixtures, "manifest.txt")) as manifest:
        for line in manifest:
            fields = line.rstrip("\n").split("\t")
            if len(fields) > 1 and not line.startswith("#") and fields[1] == "ok":
                files.append(os.path.join(fixtures, fields[0]))
    return files


def read_ppm(data):
    """(width, height, rgb bytes) of a binary PPM the tool wrote."""
    fields, at = [], 2
    assert data[:2] == b"P6"
    while len(fields) < 3:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(int(data[at:end]))
        at = end
    width, height, _ = fields
    at += 1
    return width, height, data[at:at + 3 * width * height]


def failures_at_once(each, paths, threads=4):
    """each(path) for every path on several threads at once; the paths for which it
    returned false, from all the threads (empty when every one went right)."""
    failures = []

    def work():
        for path in paths:
            if not each(path):
                failures.append(path)

    started = [threading.Thread(target=work) for _ in range(threads)]
    for thread in started:
        thread.start()
    for thread in started:
        thread.join()
    return failures


def tool_rgb(tool, path, workdir):
    """The pixels the tool decodes from a PCX file, as RGB."""
    out = os.path.join(workdir, os.path.basename(path) + ".ppm")
    run(tool, "convert", "--force", path, out)
    with open(out, "rb") as f:
        return read_ppm(f.read())


def tool_info(tool, path):
    """The tool's JSON description of the first (or only) image of a file."""
    return json.loads(run(tool, "info", "--json", path).stdout)[0]


def make_dcx(tool, pages, out):
    run(tool, "convert", "--force", *pages, "--dcx", out)
    return out


def private_mime_database(package, share):
    """The MIME package installed in SHARE/mime and SHARE put first in XDG_DATA_DIRS, so that
    shared-mime-info's users (gdk-pixbuf through GIO) see it over the system's types."""
    packages = os.path.join(share, "mime", "packages")
    os.makedirs(packages, exist_ok=True)
    with open(package, "rb") as f, open(os.path.join(packages, "q32pcx.xml"), "wb") as out:
        out.write(f.read())
    run("update-mime-database", os.path.join(share, "mime"))
    os.environ["XDG_DATA_DIRS"] = share + ":" + os.environ.get("XDG_DATA_DIRS", "/usr/local/share:/usr/share")
