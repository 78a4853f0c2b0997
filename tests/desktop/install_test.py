#!/usr/bin/env python3
"""`make install DESTDIR=...` as a packager runs it (cmake --install of the configured
build, DESTDIR in the environment): the desktop's files land at their places under the
configured prefix, no cache is refreshed and the commands are printed instead; the MIME
package is one update-mime-database takes and that makes GIO see version-4 PCX and DCX
files; the installed front ends load the module by its installed absolute path;
`make uninstall` with the same DESTDIR removes every file again. An install to another
prefix than the configured one says so and prints what a private prefix needs.
Usage: install_test.py --build BUILD --prefix CONFIGURED_PREFIX --loaders REL_DIR
       --python-packages REL_DIR --samples samples --uninstall desktop/uninstall.cmake
"""
import argparse
import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def install(destdir=None, prefix=None):
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir:
        env["DESTDIR"] = destdir
    command = ["cmake", "--install", ARGS.build] + (["--prefix", prefix] if prefix else [])
    return subprocess.run(command, capture_output=True, text=True, env=env, timeout=120)


class StagedInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.destdir = tempfile.mkdtemp(prefix="q32pcx-destdir-")
        cls.done = install(cls.destdir)
        assert cls.done.returncode == 0, cls.done.stderr
        cls.root = cls.destdir + ARGS.prefix

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.destdir, True)

    def staged(self, *parts):
        return os.path.join(self.root, *parts)

    def test_the_files_at_their_places(self):
        package = os.path.join(ARGS.python_packages, "q32pcx")
        for path in (os.path.join(ARGS.loaders, "libpixbufloader-q32pcx.so"), "share/mime/packages/q32pcx.xml",
                     "share/thumbnailers/q32pcx.thumbnailer", os.path.join(package, "__init__.py"),
                     os.path.join(package, "pillow.py"), os.path.join(package, "libq32pcx_pillow.so"),
                     "lib/q32pcx/Q32PCX.FIO", "lib/q32pcx/libq32hostlock.so", "bin/q32pcx"):
            with self.subTest(path):
                self.assertTrue(os.path.isfile(self.staged(path)), path)

    def test_no_cache_refreshed_the_commands_printed(self):
        self.assertIn("Under DESTDIR the caches are not refreshed", self.done.stdout)
        self.assertIn("update-mime-database %s/share/mime" % ARGS.prefix, self.done.stdout)
        self.assertIn("--update-cache", self.done.stdout)
        self.assertFalse(os.path.exists(self.staged("share/mime/mime.cache")))

    def test_the_front_ends_load_the_installed_module(self):
        module = (ARGS.prefix + "/lib/q32pcx/Q32PCX.FIO").encode()
        for path in (os.path.join(ARGS.loaders, "libpixbufloader-q32pcx.so"),
                     os.path.join(ARGS.python_packages, "q32pcx", "libq32pcx_pillow.so")):
            with self.subTest(path):
                with open(self.staged(path), "rb") as f:
                    self.assertIn(module + b"\0", f.read())
                dynamic = subprocess.run(["readelf", "-d", self.staged(path)], capture_output=True, text=True).stdout
                self.assertIn("[%s/lib/q32pcx]" % ARGS.prefix, dynamic)

    def test_the_mime_package_makes_gio_see_pcx_version_4_and_dcx(self):
        share = tempfile.mkdtemp(prefix="q32pcx-mime-")
        try:
            shutil.copytree(self.staged("share/mime"), os.path.join(share, "mime"))
            done = subprocess.run(["update-mime-database", "-V", os.path.join(share, "mime")],
                                  capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(ARGS.samples, "patched-8colors-3planes-v4.pcx"), "rb") as f:
                version4 = f.read()
            self.assertEqual(version4[1], 4)
            dcx = (987654321).to_bytes(4, "little") + (4100).to_bytes(4, "little") + bytes(4092) + version4
            probe = ("import sys, gi; gi.require_version('Gio', '2.0'); from gi.repository import Gio\n"
                     "for name, path in (('a.bin', sys.argv[1]), ('b.bin', sys.argv[2]), ('c.dcx', None)):\n"
                     "    data = open(path, 'rb').read() if path else None\n"
                     "    print(Gio.content_type_guess(name, data)[0])\n")
            files = []
            for name, data in (("v4", version4), ("dcx", dcx)):
                files.append(os.path.join(share, name))
                with open(files[-1], "wb") as f:
                    f.write(data)
            env = dict(os.environ, XDG_DATA_DIRS=share + ":/usr/share", XDG_DATA_HOME=os.path.join(share, "home"))
            guessed = subprocess.run(["/usr/bin/python3", "-c", probe, *files], capture_output=True, text=True,
                                     env=env).stdout.split()
            self.assertEqual(guessed, ["image/vnd.zbrush.pcx", "image/x-dcx", "image/x-dcx"])
        finally:
            shutil.rmtree(share, True)

    def test_the_thumbnailer_entry(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.read(self.staged("share/thumbnailers/q32pcx.thumbnailer"))
        section = entry["Thumbnailer Entry"]
        self.assertEqual(section["Exec"], "gdk-pixbuf-thumbnailer -s %s %i %o")
        self.assertEqual(set(section["MimeType"].strip(";").split(";")),
                         {"image/vnd.zbrush.pcx", "image/x-pcx", "image/x-dcx"})

    def test_uninstall_removes_every_file(self):
        destdir = tempfile.mkdtemp(prefix="q32pcx-uninstall-")
        try:
            self.assertEqual(install(destdir).returncode, 0)
            env = dict(os.environ, DESTDIR=destdir)
            done = subprocess.run(["cmake", "-DQ32_BUILD=" + ARGS.build, "-P", ARGS.uninstall],
                                  capture_output=True, text=True, env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            left = [os.path.join(d, f) for d, _, files in os.walk(destdir) for f in files]
            self.assertEqual(left, [])
            self.assertFalse(os.path.exists(destdir + ARGS.prefix + "/lib/q32pcx"))
        finally:
            shutil.rmtree(destdir, True)


class OtherPrefix(unittest.TestCase):
    def test_an_install_elsewhere_says_where_the_module_is_looked_for(self):
        prefix = tempfile.mkdtemp(prefix="q32pcx-private-")
        try:
            done = install(prefix=prefix)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("built to load %s/lib/q32pcx/Q32PCX.FIO" % ARGS.prefix, done.stderr.replace("\n", " "))
            self.assertIn("GDK_PIXBUF_MODULE_FILE=%s/lib/q32pcx/loaders.cache" % prefix, done.stdout)
            self.assertIn("PYTHONPATH=%s/%s" % (prefix, ARGS.python_packages), done.stdout)
        finally:
            shutil.rmtree(prefix, True)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--build", "--prefix", "--loaders", "--python-packages", "--samples", "--uninstall"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
