#!/usr/bin/python3
"""kestrome-cli fetch against a tile server of the test's own on the
loopback (server.py), which misbehaves on purpose: the bytes kept are the
bytes served, nothing foreign or partial ever sits under a tile's name, a
second run asks only for what it lacks, and every failure is said.

Usage: fetch_cli.py KESTROME_CLI
"""
import gzip
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'gdal'))
CLI = None


def terrain_bytes(name, size=1201):
    """A gzipped tile of `size` x `size` samples, a pattern of its name."""
    import numpy as np
    seed = sum(ord(c) for c in name)
    i, j = np.mgrid[0:size, 0:size]
    samples = ((i * 5 + j * 11 + seed) % 2500 - 50).astype('>i2')
    return gzip.compress(samples.tobytes(), compresslevel=1, mtime=0)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


class Server:
    def __init__(self, root):
        self.root = root
        self.log = os.path.join(root, '..', 'requests.log')
        self.rules = os.path.join(root, '..', 'rules.json')
        port_file = os.path.join(root, '..', 'port')
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, 'server.py'), '--root', root,
                                         '--port-file', port_file, '--log', self.log, '--rules', self.rules])
        for _ in range(200):
            if os.path.exists(port_file):
                break
            time.sleep(0.05)
        with open(port_file) as f:
            self.url = 'http://127.0.0.1:%s/' % f.read().strip()

    def set_rules(self, rules):
        with open(self.rules + '.new', 'w') as f:
            json.dump(rules, f)
        os.rename(self.rules + '.new', self.rules)

    def requests(self):
        """The requests since the last call: (path, range) pairs."""
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            lines = [l.split() for l in f.read().splitlines()]
        os.remove(self.log)
        return [(l[0], l[1]) for l in lines]

    def stop(self):
        self.process.terminate()
        self.process.wait()


class FetchTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix='kestrome-fetch-')
        cls.root = os.path.join(cls.top, 'root')
        os.makedirs(cls.root)
        cls.server = Server(cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.top, ignore_errors=True)

    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=self.top, prefix='tiles-')
        self.server.set_rules({})
        self.server.requests()

    def serve_terrain(self, name, data=None):
        path = os.path.join(self.root, 'skadi', name[:3], name + '.hgt.gz')
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = terrain_bytes(name) if data is None else data
        with open(path, 'wb') as f:
            f.write(data)
        return data

    def fetch(self, *args, source='terrain-tiles', box=('45.5', '-72.5', '44.5', '-71.5'), env=None, mirror=True):
        command = [CLI, 'fetch', self.folder, '--top=' + box[0], '--left=' + box[1], '--bottom=' + box[2],
                   '--right=' + box[3], '--source=' + source] + list(args)
        if mirror:
            command.append('--mirror=' + self.server.url)
        environment = dict(os.environ)
        environment.pop('KESTROME_MIRROR', None)
        # The server is on the loopback: no proxy of the machine's may stand between.
        for name in ('http_proxy', 'https_proxy', 'all_proxy', 'HTTP_PROXY', 'HTTPS_PROXY', 'ALL_PROXY'):
            environment.pop(name, None)
        environment.update(env or {})
        return subprocess.run(command, capture_output=True, text=True, env=environment, timeout=120)

    def listing(self):
        return sorted(os.listdir(self.folder))

    def assert_only_tiles(self, names):
        """Exactly `names` hold a tile's name; anything else is hidden."""
        shown = [n for n in self.listing() if not n.startswith('.')]
        self.assertEqual(shown, sorted(names))

    def test_misbehaving_server(self):
        # The 2 x 2 block N44-N45 W073-W072 and a third row of two: every
        # tile meets one of the server's faults.
        good = self.serve_terrain('N44W073')
        cut = self.serve_terrain('N44W072')
        busy = self.serve_terrain('N45W073')
        self.serve_terrain('N46W073', terrain_bytes('N46W073')[:-40])          # a corrupt gzip
        self.serve_terrain('N46W072', gzip.compress(b'\0' * 1000, mtime=0))   # no tile's size
        self.serve_terrain('N47W072')
        self.serve_terrain('N47W073')
        self.server.set_rules({
            'skadi/N44/N44W072.hgt.gz': 'cut-once',
            'skadi/N45/N45W073.hgt.gz': '503-once',
            'skadi/N45/N45W072.hgt.gz': '404',
            'skadi/N47/N47W073.hgt.gz': 'redirect-file',
            'skadi/N47/N47W072.hgt.gz': 'html',
            'skadi/N48/N48W073.hgt.gz': '403',
        })
        run = self.fetch(box=('48.5', '-72.5', '44.5', '-71.5'))
        self.assertEqual(run.returncode, 1, run.stderr)
        # The good, the cut-off and the busy tile are kept, byte for byte.
        for name, data in (('N44W073', good), ('N44W072', cut), ('N45W073', busy)):
            with open(os.path.join(self.folder, name + '.hgt.gz'), 'rb') as f:
                self.assertEqual(f.read(), data, name)
        self.assert_only_tiles(['N44W073.hgt.gz', 'N44W072.hgt.gz', 'N45W073.hgt.gz'])
        # Nothing of the file the redirect pointed at is anywhere in the folder.
        for n in self.listing():
            self.assertNotIn(b'root:', read(os.path.join(self.folder, n)), n)
        err = run.stderr
        self.assertIn('Fetched 3 tiles', err)
        self.assertIn('Not at this source: N45W072.hgt.gz (404 Not Found', err)
        self.assertRegex(err, r'Failed: N46W073.hgt.gz: its gzip data is corrupt')
        self.assertRegex(err, r'Failed: N46W072.hgt.gz: it holds 1000 bytes, which is no tile')
        self.assertRegex(err, r'Failed: N47W073.hgt.gz: the server sent it elsewhere than an http or https address')
        self.assertRegex(err, r'Failed: N47W072.hgt.gz: the server sent a web page, not a tile')
        # From a mirror, a 403 is an error, not an absent tile.
        self.assertRegex(err, r'Failed: N48W073.hgt.gz: the server answered 403')
        asked = self.server.requests()
        # The cut-off body was resumed where it stopped.
        resumed = [r for p, r in asked if p == 'skadi/N44/N44W072.hgt.gz']
        self.assertEqual(len(resumed), 2)
        self.assertEqual(resumed[0], '-')
        self.assertRegex(resumed[1], r'^bytes=\d+-$')
        self.assertGreater(int(resumed[1][6:-1]), 0)
        self.assertEqual(len([p for p, _ in asked if p == 'skadi/N45/N45W073.hgt.gz']), 2)

        # A second run asks only for the tiles that failed: not for those
        # it has, nor for the one the source has not got.
        self.server.set_rules({'skadi/N45/N45W072.hgt.gz': '404', 'skadi/N48/N48W073.hgt.gz': '403'})
        again = self.fetch(box=('48.5', '-72.5', '44.5', '-71.5'))
        asked = sorted(p for p, _ in self.server.requests())
        self.assertNotIn('skadi/N44/N44W073.hgt.gz', asked)
        self.assertNotIn('skadi/N45/N45W072.hgt.gz', asked)
        self.assertIn('skadi/N47/N47W073.hgt.gz', asked)
        # N45W072 answered 404, and so did N48W072, which the server has not got.
        self.assertIn('2 tiles known to be absent at this source were not asked for again', again.stderr)
        # The source answers now for the redirected and the web-page tile.
        self.assertIn('N47W073.hgt.gz', self.listing())
        self.assertIn('N47W072.hgt.gz', self.listing())
        # --recheck asks again.
        self.fetch('--recheck', box=('48.5', '-72.5', '44.5', '-71.5'))
        self.assertIn('skadi/N45/N45W072.hgt.gz', [p for p, _ in self.server.requests()])

    def test_a_hostile_server_neither_fills_the_disk_nor_holds_the_run(self):
        # Bodies without end, a length of 200 MB, an error page without end,
        # a header of a megabyte, an answer in HTTP/0.9: each tile fails at
        # once with what the server did, and no part of any body is kept.
        rules = {'skadi/N44/N44W073.hgt.gz': 'endless', 'skadi/N44/N44W072.hgt.gz': 'huge-length',
                 'skadi/N45/N45W073.hgt.gz': '404-endless', 'skadi/N45/N45W072.hgt.gz': 'header-1mb',
                 'skadi/N46/N46W073.hgt.gz': 'http09'}
        self.server.set_rules(rules)
        started = time.time()
        run = self.fetch(box=('46.5', '-72.5', '44.5', '-71.5'))
        took = time.time() - started
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertLess(took, 15, run.stderr)
        err = run.stderr
        for name in ('N44W073', 'N44W072'):
            self.assertRegex(err, r'Failed: %s.hgt.gz: the server sent more than any tile of this source holds '
                                  r'\(30.0 MB\); nothing of it was kept' % name)
        self.assertIn('Not at this source: N45W073.hgt.gz (404 Not Found', err)
        self.assertRegex(err, r"Failed: N45W072.hgt.gz: the server's response header could not be read: it is "
                              r"larger than libcurl takes")
        self.assertRegex(err, r'Failed: N46W073.hgt.gz: the server answered in HTTP/0.9')
        self.assertNotIn('Out of memory', err)
        self.assertEqual([n for n in self.listing() if n.startswith('.') and n.endswith('.part-fetch')], [], err)

    def test_a_mirror_whose_path_is_wrong_is_not_taken_for_the_sea(self):
        # The tiles are at the server's root; the mirror named has a path
        # too many: every tile answers 404.
        self.serve_terrain('N44W072')
        self.serve_terrain('N44W073')
        box = ('44.5', '-72.5', '44.2', '-71.5')
        wrong = self.server.url + 'cop30/'
        for attempt in range(2):
            run = self.fetch('--mirror=' + wrong, box=box, mirror=False)
            self.assertEqual(run.returncode, 1, run.stderr)
            self.assertIn('Every tile asked of the mirror %s answered 404 Not Found, and it has never given a tile '
                          'of the terrain tiles: its path may be wrong (the first was asked at %s' % (wrong, wrong),
                          run.stderr)
            self.assertIn('Nothing was remembered as absent.', run.stderr)
            self.assertNotIn('Not at this source', run.stderr)
            self.assertNotIn('Nothing to fetch', run.stderr)
            # Asked again the second time: nothing was remembered.
            self.assertEqual(len(self.server.requests()), 2, attempt)
        # The right path gives the tiles; from then on its 404s are tiles it has not got.
        self.assertEqual(self.fetch(box=box).returncode, 0)
        run = self.fetch(box=('45.5', '-72.5', '45.2', '-71.5'))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn('Not at this source: N45W072.hgt.gz (404 Not Found', run.stderr)
        # Never "has every tile" when some are only known absent.
        again = self.fetch(box=('45.5', '-72.5', '45.2', '-71.5'))
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn('Nothing to fetch: the folder has every tile of the terrain tiles that the grid needs but 2 '
                      'known to be absent at this source.', again.stderr)
        self.assertIn('--recheck', again.stderr)

    def test_everything_present_or_absent_is_success(self):
        self.serve_terrain('N44W072')
        self.server.set_rules({'skadi/N44/N44W073.hgt.gz': '404'})
        run = self.fetch(box=('44.5', '-72.5', '44.2', '-71.5'))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assert_only_tiles(['N44W072.hgt.gz'])
        # The tile set reads what was fetched.
        out = os.path.join(self.top, 'grid.csv')
        grid = subprocess.run([CLI, 'grid', self.folder, out, '--top=44.5', '--left=-71.9', '--bottom=44.4',
                               '--right=-71.8', '--resolution=0.1'], capture_output=True, text=True)
        self.assertEqual(grid.returncode, 0, grid.stderr)
        self.server.requests()
        again = self.fetch(box=('44.5', '-72.5', '44.2', '-71.5'))
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(self.server.requests(), [])
        self.assertIn('Nothing to fetch', again.stderr)

    def test_signal_keeps_the_partial_body_hidden_and_the_next_run_resumes_it(self):
        data = self.serve_terrain('N44W072', terrain_bytes('N44W072', 3601))
        self.server.set_rules({'skadi/N44/N44W072.hgt.gz': 'slow'})
        command = [CLI, 'fetch', self.folder, '--top=44.5', '--left=-71.9', '--bottom=44.2', '--right=-71.5',
                   '--source=terrain-tiles', '--mirror=' + self.server.url]
        process = subprocess.Popen(command, stderr=subprocess.PIPE, text=True)
        partial = os.path.join(self.folder, '.N44W072.hgt.gz.part-fetch')
        for _ in range(100):
            if os.path.exists(partial) and os.path.getsize(partial) > 4096:
                break
            time.sleep(0.05)
        process.send_signal(signal.SIGTERM)
        _, err = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 143, err)
        self.assert_only_tiles([])
        kept = os.path.getsize(partial)
        self.assertGreater(kept, 0)
        self.assertEqual(read(partial), data[:kept])
        self.server.set_rules({})
        self.server.requests()
        run = self.fetch(box=('44.5', '-71.9', '44.2', '-71.5'))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.server.requests(), [('skadi/N44/N44W072.hgt.gz', 'bytes=%d-' % kept)])
        self.assertEqual(read(os.path.join(self.folder, 'N44W072.hgt.gz')), data)
        # No hidden part is left; the folder remembers that this mirror gives tiles.
        self.assertEqual(self.listing(), ['.absent-tiles.kestrome', 'N44W072.hgt.gz'])

    def test_no_network_gives_one_message(self):
        import socket
        s = socket.socket()
        s.bind(('127.0.0.1', 0))
        closed = 'http://127.0.0.1:%d/' % s.getsockname()[1]
        s.close()   # nobody listens there now
        start = time.time()
        run = self.fetch(box=('46.5', '-74.5', '44.5', '-71.5'), mirror=False, env={'KESTROME_MIRROR': closed})
        self.assertEqual(run.returncode, 1)
        self.assertLess(time.time() - start, 10)
        self.assertEqual(run.stderr.count('Cannot reach 127.0.0.1'), 1, run.stderr)
        self.assertNotIn('Failed:', run.stderr)
        self.assert_only_tiles([])

    def test_dry_run_prints_the_addresses_through_the_mirror_variable(self):
        run = self.fetch('--dry-run', mirror=False, env={'KESTROME_MIRROR': 'http://127.0.0.1:8000/'})
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.split(), [
            'http://127.0.0.1:8000/skadi/N44/N44W073.hgt.gz', 'http://127.0.0.1:8000/skadi/N44/N44W072.hgt.gz',
            'http://127.0.0.1:8000/skadi/N45/N45W073.hgt.gz', 'http://127.0.0.1:8000/skadi/N45/N45W072.hgt.gz'])
        run = self.fetch('--dry-run', source='copernicus-90', mirror=False,
                         env={'KESTROME_MIRROR': 'http://127.0.0.1:8000/dem'}, box=('44.5', '-71.5', '44.2', '-71.2'))
        self.assertEqual(run.stdout.split(), [
            'http://127.0.0.1:8000/dem/Copernicus_DSM_COG_30_N44_00_W072_00_DEM/'
            'Copernicus_DSM_COG_30_N44_00_W072_00_DEM.tif'])
        self.assertEqual(self.server.requests(), [])

    def test_usage_errors(self):
        cases = [
            ('srtm', [], 'srtm'),
            ('terrain-tiles', ['--mirror=file:///etc/'], 'http:// or https://'),
            ('terrain-tiles', ['--mirror=ftp://example.org/'], 'http:// or https://'),
            ('terrain-tiles', ['--mirror=http:///tiles'], 'names no host'),
            ('terrain-tiles', ['--jobs=0'], '--jobs'),
        ]
        for source, extra, said in cases:
            with self.subTest(extra=extra):
                run = self.fetch(*extra, source=source, mirror=False)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn(said, run.stderr)
        run = subprocess.run([CLI, 'fetch', self.folder, '--top=44', '--left=-72', '--bottom=45', '--right=-71'],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 2, run.stderr)
        self.assertEqual(self.server.requests(), [])

    def test_copernicus_tiles_are_checked_as_the_tile_of_their_cell(self):
        import make_products
        made = os.path.join(self.top, 'made')
        make_products.full_size(made, 44, [-72, -71])
        for west in (-72, -71):
            name = 'Copernicus_DSM_COG_10_N44_00_W%03d_00_DEM' % -west
            os.makedirs(os.path.join(self.root, name), exist_ok=True)
            shutil.copy(os.path.join(made, name + '.tif'), os.path.join(self.root, name, name + '.tif'))
        # The W071 tile is asked for as W070's: the wrong tile under its name.
        wrong = 'Copernicus_DSM_COG_10_N44_00_W070_00_DEM'
        os.makedirs(os.path.join(self.root, wrong), exist_ok=True)
        shutil.copy(os.path.join(self.root, 'Copernicus_DSM_COG_10_N44_00_W071_00_DEM',
                                 'Copernicus_DSM_COG_10_N44_00_W071_00_DEM.tif'),
                    os.path.join(self.root, wrong, wrong + '.tif'))
        run = self.fetch(source='copernicus-30', box=('44.5', '-71.9', '44.2', '-69.5'))
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertIn('Failed: ' + wrong + '.tif: it is not the tile of this cell', run.stderr)
        kept = 'Copernicus_DSM_COG_10_N44_00_W072_00_DEM.tif'
        self.assertEqual(read(os.path.join(self.folder, kept)),
                         read(os.path.join(made, kept)))
        self.assert_only_tiles([kept, 'Copernicus_DSM_COG_10_N44_00_W071_00_DEM.tif'])
        # The Copernicus edge rule: the grid's bottom row at 44.0 lies in
        # the N43 tile, which a grid from 44.5 down to 44.2 does not need.
        self.assertNotIn('N43', ' '.join(p for p, _ in self.server.requests()))

    def test_free_space_is_checked_first(self):
        small = os.path.join(self.top, 'small')
        os.makedirs(small, exist_ok=True)
        mounted = subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', small], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest('cannot mount a small file system here to fill: ' + mounted.stderr.decode().strip())
        try:
            self.folder = small
            run = self.fetch(source='copernicus-30')
            self.assertEqual(run.returncode, 1, run.stderr)
            self.assertRegex(run.stderr, r'Not enough space in .*: the tiles need about 100.0 MB and the disk has')
            self.assertEqual(self.server.requests(), [])
        finally:
            subprocess.run(['umount', small])


if __name__ == '__main__':
    CLI = sys.argv.pop(1)
    unittest.main(verbosity=2)
