#!/usr/bin/env python3
"""The tool's rooms: every folder of tools/q32pcx/ opens with a README that says what it
owns and which rooms it may use, and no include runs to a room it may not use."""
import os, re, sys, unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
TOOL = os.path.join(ROOT, 'tools', 'q32pcx')
INCLUDE = re.compile(r'^\s*#\s*include\s+"tools/q32pcx/([^"]+)"', re.M)


def room_of(relative):
    """The room of a path below tools/q32pcx: 'cli', 'formats/png', 'formats'."""
    parts = relative.split('/')[:-1]
    if parts[:1] == ['formats'] and len(parts) > 1:
        return 'formats/' + parts[1]
    return '/'.join(parts)


def allowed(room):
    """The rooms a room may use, from its README's "May use:" line; a format's room
    (formats/X) may use its own room, files/ and image/, as its parent says."""
    if room.startswith('formats/'):
        return {room, 'files', 'image'}
    with open(os.path.join(TOOL, room, 'README'), encoding='utf-8') as readme:
        lines = readme.read().splitlines()
    may = [line for line in lines if line.startswith('May use:')]
    if not may:
        raise AssertionError(f'{room}/README has no "May use:" line')
    names = re.findall(r'\b([a-z]+)/', may[0].split('(')[0])
    rooms = {room} | set(names)
    # formats/ stands for its rooms too.
    if 'formats' in rooms:
        rooms |= {r for r in all_rooms() if r.startswith('formats/')}
    return rooms


def all_rooms():
    rooms = set()
    for dirpath, _, filenames in os.walk(TOOL):
        relative = os.path.relpath(dirpath, TOOL)
        if relative != '.' and any(f.endswith(('.cpp', '.h')) for f in filenames):
            rooms.add(room_of(relative + '/x'))
    return rooms


def sources():
    for dirpath, _, filenames in os.walk(TOOL):
        for name in filenames:
            if name.endswith(('.cpp', '.h')):
                path = os.path.join(dirpath, name)
                yield os.path.relpath(path, TOOL), path


class Rooms(unittest.TestCase):
    def test_no_source_outside_a_room(self):
        loose = [r for r, _ in sources() if '/' not in r]
        self.assertEqual(loose, [], 'files of tools/q32pcx/ outside a room')

    def test_every_room_says_what_it_owns_and_may_use(self):
        for room in sorted(all_rooms()):
            if room.startswith('formats/'):
                continue
            with self.subTest(room=room):
                path = os.path.join(TOOL, room, 'README')
                self.assertTrue(os.path.isfile(path), f'{room}/ has no README')
                lines = open(path, encoding='utf-8').read().splitlines()
                self.assertEqual(len(lines), 2, f'{room}/README: two lines, what it owns and may use')
                self.assertTrue(lines[0].startswith(room + '/:'), lines[0])
                allowed(room)

    def test_no_include_runs_up(self):
        upward = []
        for relative, path in sources():
            room = room_of(relative)
            may = allowed(room)
            text = open(path, encoding='utf-8', errors='replace').read()
            for target in INCLUDE.findall(text):
                if room_of(target) not in may:
                    upward.append(f'{relative} includes {target}')
        self.maxDiff = None
        self.assertEqual(upward, [], 'includes to rooms their README does not allow')


if __name__ == '__main__':
    sys.exit(unittest.main())
