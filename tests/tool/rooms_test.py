#!/usr/bin/env python3
"""The tool's rooms: every folder of tools/q32pcx/ opens with a README that says what it
owns and which rooms it may use, and no include runs to a room it may not use. The
platform seam: code of one platform only lives in *_posix.cpp and *_win32.cpp files,
each built in its own lane."""
import glob, os, re, sys, unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
TOOL = os.path.join(ROOT, 'tools', 'q32pcx')
INCLUDE = re.compile(r'^\s*#\s*include\s+"tools/q32pcx/([^"]+)"', re.M)
PLATFORM_TEST = re.compile(r'^[ \t]*#[ \t]*(?:if|ifdef|ifndef|elif)\b[^\n]*\b_WIN32\b', re.M)
# The CMake files that build the tool's sources, the tool's own and its tests'.
CMAKE_FILES = [os.path.join(TOOL, 'CMakeLists.txt')] + sorted(
    glob.glob(os.path.join(ROOT, 'tests', 'tool', '*.cmake')))
CMAKE_TOKEN = re.compile(
    r'\b(?P<command>if|elseif|else|endif)\s*\((?P<condition>(?:[^()]|\([^()]*\))*)\)'
    r'|(?P<source>[\w${}/.-]+\.cpp)\b', re.I)


def room_of(relative):
    """The room of a path below tools/q32pcx: 'cli', 'formats/png', 'formats'."""
    parts = relative.split('/')[:-1]
    if parts[:1] == ['formats'] and len(parts) > 1:
        return 'formats/' + parts[1]
    return '/'.join(parts)


def allowed(room):
    """The rooms a room may use, from its README's "May use:" line; a format's room
    (formats/X) may use its own room, files/, image/ and failure/, as its parent says."""
    if room.startswith('formats/'):
        return {room, 'files', 'image', 'failure'}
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


def read_text(path):
    with open(path, encoding='utf-8', errors='replace') as source:
        return source.read()


def lane_of(condition):
    """The lane an if() condition stands for: 'windows', 'native', or None when it is
    not about the platform."""
    words = condition.split()
    if 'OR' in words or 'WIN32' not in words:
        return None
    at = words.index('WIN32')
    return 'native' if at > 0 and words[at - 1] == 'NOT' else 'windows'


def sources_by_lane(text):
    """Each .cpp named in a CMake text, with the lane of the if() branch it is named in
    ('windows', 'native', or 'both' outside any branch about the platform)."""
    text = re.sub(r'#[^\n]*', '', text)
    other = {'windows': 'native', 'native': 'windows'}
    stack = []  # per open if(): the lane of its current branch, None if not about the platform
    named = []
    for token in CMAKE_TOKEN.finditer(text):
        command = (token.group('command') or '').lower()
        if command == 'if':
            stack.append([lane_of(token.group('condition')), lane_of(token.group('condition'))])
        elif command == 'elseif':
            stack[-1][1] = None
        elif command == 'else':
            stack[-1][1] = other.get(stack[-1][0])
        elif command == 'endif':
            stack.pop()
        elif token.group('source'):
            lanes = [branch for _, branch in stack if branch]
            named.append((os.path.basename(token.group('source')), lanes[-1] if lanes else 'both'))
    return named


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


    def test_code_of_one_platform_only_in_its_own_files(self):
        mixed = sorted(relative for relative, path in sources() if relative.endswith('.cpp')
                       and PLATFORM_TEST.search(read_text(path)))
        self.assertEqual(mixed, [],
                         'sources testing _WIN32: split them into *_posix.cpp and *_win32.cpp')

    def test_each_platform_half_built_in_its_lane_only(self):
        wanted = {'_posix.cpp': 'native', '_win32.cpp': 'windows'}
        wrong = []
        for cmake in CMAKE_FILES:
            for name, lane in sources_by_lane(read_text(cmake)):
                for suffix, own in wanted.items():
                    if name.endswith(suffix) and lane != own:
                        wrong.append(f'{os.path.relpath(cmake, ROOT)}: {name} built in {lane}')
        self.assertEqual(wrong, [])
        tool = dict(sources_by_lane(read_text(CMAKE_FILES[0])))
        halves = [os.path.basename(r) for r, _ in sources() if r.endswith(tuple(wanted))]
        self.assertTrue(halves)
        self.assertEqual([h for h in halves if h not in tool], [],
                         'platform halves tools/q32pcx/CMakeLists.txt does not build')

    def test_lanes_read_from_cmake(self):
        text = """
            add_executable(t a.cpp)
            if(WIN32)
                target_sources(t PRIVATE x_win32.cpp)
                if(Q32_EXTRA)
                    target_sources(t PRIVATE y_win32.cpp)
                endif()
            else() # not windows
                target_sources(t PRIVATE x_posix.cpp)
            endif()
            if(TARGET t AND NOT WIN32)
                add_executable(u z_posix.cpp)
            else()
                add_executable(v w_win32.cpp)
            endif()
            if((NOT TARGET q AND WIN32) OR NOT Q)
                add_executable(w q.cpp)
            endif()
        """
        self.assertEqual(sources_by_lane(text), [
            ('a.cpp', 'both'), ('x_win32.cpp', 'windows'), ('y_win32.cpp', 'windows'),
            ('x_posix.cpp', 'native'), ('z_posix.cpp', 'native'), ('w_win32.cpp', 'windows'),
            ('q.cpp', 'both')])


if __name__ == '__main__':
    sys.exit(unittest.main())
