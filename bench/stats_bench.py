#!/usr/bin/env python3
"""Statistics on a large database, timed end to end through the dialogue,
beside sqlite3 computing the same aggregate over the same records.

    bench/stats_bench.py [--build BUILD] [--records N] [--authors N]

Defaults: build, 10,000,000 records, 100,000 authors (10,000 messages a
day, a few authors writing most of them). The program is driven through
its real console over pipes, the reports going to the text file; each
figure runs from the answer that starts a step to the next prompt. The
database is timed twice: held in memory, and read from the file (the
address-space limit is lowered so that the memory check refuses the copy;
every T, M or U then reads the file once more, shown as "initialisation").
The sqlite3 figures are the wall time of the command-line tool running one
query on a table loaded from the same records (loading not counted).
Needs about 1.5 GB in the temporary folder and a few minutes.
"""
import argparse
import datetime
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time


def make_database(folder, records, authors):
    """FORUM.12, FORUM12.UID and a CSV of the same records for sqlite3."""
    day0 = datetime.date(1996, 1, 1)
    per_day = max(records // 1000, 1)
    # Author popularity: author k gets a share about 1/(k+1), spread over a
    # table that a record picks from by a multiplicative hash of its index.
    table = []
    weights = [1.0 / (k + 10) for k in range(authors)]
    scale = (1 << 20) / sum(weights)
    for k, w in enumerate(weights):
        table.extend([k] * max(1, int(w * scale)))
    tsize = len(table)
    hours = [h for h in range(24) for _ in range(1 + (h >= 8) * 2 + (18 <= h <= 22) * 2)]
    userid_of = [(1000 + k // 8000) * 8192 + k % 8000 + 1 for k in range(authors)]
    rec = struct.Struct('<ihBi')
    buf = bytearray(records * 11)
    used = set()
    with open(os.path.join(folder, 'records.csv'), 'w') as csv:
        lines = []
        for d in range((records + per_day - 1) // per_day):
            t = day0 + datetime.timedelta(days=d)
            packed = (t.year - 1970) * 512 + t.month * 32 + t.day
            wd = (t.weekday() + 1) % 7
            dn = t.toordinal()
            week = (dn - wd)  # the Sunday that starts the week
            for i in range(d * per_day, min(records, (d + 1) * per_day)):
                a = table[(i * 2654435761) % tsize]
                used.add(a)
                h = hours[(i * 40503) % len(hours)]
                u = userid_of[a]
                rec.pack_into(buf, i * 11, i + 1, packed, h * 8 + wd, u)
                lines.append('%d,%d,%d,%d,%d,%d,%d,%d\n' %
                             (i + 1, packed, h, wd, u, week, t.year, t.month))
            if len(lines) > 200000:
                csv.write(''.join(lines))
                lines = []
        csv.write(''.join(lines))
    with open(os.path.join(folder, 'FORUM.12'), 'wb') as f:
        f.write(buf)
    with open(os.path.join(folder, 'FORUM12.UID'), 'wb') as f:
        f.write(b''.join(struct.pack('<i', userid_of[a]) for a in sorted(used)))
    return userid_of[authors // 2], len(used)


class Dialogue:
    """The program over pipes: answer, then wait for a prompt."""

    def __init__(self, program, folder, room=None):
        self.p = subprocess.Popen([program], cwd=folder, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        self.seen = b''
        self.room = room

    def limit(self):
        """Lets the running program grow by `room` bytes of address space."""
        if self.room is None:
            return
        with open('/proc/%d/statm' % self.p.pid) as f:
            size = int(f.read().split()[0]) * os.sysconf('SC_PAGE_SIZE')
        resource.prlimit(self.p.pid, resource.RLIMIT_AS, (size + self.room, size + self.room))

    def wait(self, prompt):
        prompt = prompt.encode()
        while prompt not in self.seen:
            chunk = os.read(self.p.stdout.fileno(), 1 << 16)
            if not chunk:
                raise RuntimeError('program ended waiting for %r: %r' % (prompt, self.seen[-500:]))
            self.seen += chunk
        self.seen = self.seen[self.seen.index(prompt) + len(prompt):]

    def answer(self, text):
        self.p.stdin.write(text.encode() + b'\n')
        self.p.stdin.flush()

    def timed(self, text, prompt):
        t0 = time.perf_counter()
        self.answer(text)
        self.wait(prompt)
        return time.perf_counter() - t0

    def finish(self):
        self.p.stdin.close()
        self.p.wait()


CHOICE = 'Please enter choice (0-10): '
TMUQ = 'TMUQ: '

# (label, menu choice, answers before the timed one, timed answer)
REPORTS = [
    ('1 per userid / one userid', '1', [], None),
    ('2 per hour', '2', [], None),
    ('3 per day', '3', [], None),
    ('4 per week', '4', [], None),
    ('5 per month', '5', [], None),
    ('6 per year', '6', [], None),
    ('7 per weekday', '7', [], None),
    ('8 per hour and weekday', '8', [], None),
    ('9 date range (a year)', '9', [('960301', 'Enter ending date  yymmdd: ')], '970228'),
    ('10 time range 9-17', '10', [('9', 'Enter ending hour (0-23): ')], '17'),
]


def run_program(program, folder, userid, room):
    """Seconds per step: initialisation, then each report in both modes."""
    d = Dialogue(program, folder, room)
    d.wait('Enter section number: ')
    d.limit()
    d.answer('12')
    d.wait('ACDMRSHQ: ')
    d.answer('S')
    d.wait('SPF: ')
    d.answer('F')
    d.wait(TMUQ)
    times = {'init': d.timed('T', TMUQ)}
    for mode in 'MU':
        times['init ' + mode] = d.timed(mode, CHOICE)
        for label, choice, before, last in REPORTS:
            if choice == '1' and mode == 'U':
                d.answer(choice)
                d.wait('Enter userid  nnnnnn,nnnn: ')
                secs = d.timed(userid, CHOICE)
            elif before:
                d.answer(choice)
                d.wait({'9': 'Enter beginning date  yymmdd: ',
                        '10': 'Enter beginning hour (0-23): '}[choice])
                for text, prompt in before:
                    d.answer(text)
                    d.wait(prompt)
                secs = d.timed(last, CHOICE)
            else:
                secs = d.timed(choice, CHOICE)
            times[(mode, label)] = secs
        d.answer('0')
        d.wait(TMUQ)
    d.answer('Q')
    d.wait('ACDMRSHQ: ')
    d.answer('Q')
    d.finish()
    return times


SQL = {
    'init': "SELECT COUNT(*), MIN(date), MAX(date), COUNT(DISTINCT date) FROM m;",
    ('M', '1'): "SELECT userid, COUNT(*) AS c FROM m GROUP BY userid ORDER BY c, userid;",
    ('U', '1'): "SELECT date, COUNT(*) FROM m WHERE userid = {uid} GROUP BY date;",
    ('M', '2'): "SELECT hour, COUNT(*) FROM m GROUP BY hour;",
    ('U', '2'): "SELECT hour, COUNT(DISTINCT userid) FROM m GROUP BY hour;",
    ('M', '3'): "SELECT date, COUNT(*) FROM m GROUP BY date;",
    ('U', '3'): "SELECT date, COUNT(DISTINCT userid) FROM m GROUP BY date;",
    ('M', '4'): "SELECT week, COUNT(*) FROM m GROUP BY week;",
    ('U', '4'): "SELECT week, COUNT(DISTINCT userid) FROM m GROUP BY week;",
    ('M', '5'): "SELECT year, month, COUNT(*) FROM m GROUP BY year, month;",
    ('U', '5'): "SELECT year, month, COUNT(DISTINCT userid) FROM m GROUP BY year, month;",
    ('M', '6'): "SELECT year, COUNT(*) FROM m GROUP BY year;",
    ('U', '6'): "SELECT year, COUNT(DISTINCT userid) FROM m GROUP BY year;",
    ('M', '7'): "SELECT weekday, COUNT(*) FROM m GROUP BY weekday;",
    ('U', '7'): "SELECT weekday, COUNT(DISTINCT userid) FROM m GROUP BY weekday;",
    ('M', '8'): "SELECT hour, weekday, COUNT(*) FROM m GROUP BY hour, weekday;",
    ('U', '8'): "SELECT hour, weekday, COUNT(DISTINCT userid) FROM m GROUP BY hour, weekday;",
    ('M', '9'): "SELECT COUNT(*) FROM m WHERE date BETWEEN {d1} AND {d2};",
    ('U', '9'): "SELECT COUNT(DISTINCT userid) FROM m WHERE date BETWEEN {d1} AND {d2};",
    ('M', '10'): "SELECT COUNT(*) FROM m WHERE hour BETWEEN 9 AND 17;",
    ('U', '10'): "SELECT COUNT(DISTINCT userid) FROM m WHERE hour BETWEEN 9 AND 17;",
}


def sqlite_times(sqlite, folder, userid):
    db = os.path.join(folder, 'records.sqlite')
    schema = ("CREATE TABLE m(msg INTEGER, date INTEGER, hour INTEGER, weekday INTEGER, "
              "userid INTEGER, week INTEGER, year INTEGER, month INTEGER);\n"
              ".mode csv\n.import %s m\n" % os.path.join(folder, 'records.csv'))
    t0 = time.perf_counter()
    subprocess.run([sqlite, db], input=schema.encode(), check=True)
    load = time.perf_counter() - t0
    d1 = (1996 - 1970) * 512 + 3 * 32 + 1
    d2 = (1997 - 1970) * 512 + 2 * 32 + 28
    times = {}
    for key, q in SQL.items():
        q = q.format(uid=userid, d1=d1, d2=d2)
        t0 = time.perf_counter()
        subprocess.run([sqlite, db, q], stdout=subprocess.DEVNULL, check=True)
        times[key] = time.perf_counter() - t0
    return load, times


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default='build')
    ap.add_argument('--records', type=int, default=10_000_000)
    ap.add_argument('--authors', type=int, default=100_000)
    ap.add_argument('--keep', action='store_true', help='keep the work folder')
    ap.add_argument('--sqlite', default=shutil.which('sqlite3') or '/usr/bin/sqlite3')
    opt = ap.parse_args()
    program = os.path.abspath(os.path.join(opt.build, 'palimber'))
    folder = tempfile.mkdtemp(prefix='stats-bench-')
    try:
        t0 = time.perf_counter()
        chosen, authors = make_database(folder, opt.records, opt.authors)
        uid = '%d,%d' % (chosen // 8192, chosen % 8192)
        print('%d records, %d authors written in %.1f s' %
              (opt.records, authors, time.perf_counter() - t0), flush=True)
        memory = run_program(program, folder, uid, None)
        # Room for the report tables, not for the records in memory.
        filed = run_program(program, folder, uid, opt.records * 11 // 2)
        load, sql = sqlite_times(opt.sqlite, folder, chosen)
        print('sqlite3 load of the same records: %.1f s' % load)
        print()
        print('%-28s %10s %10s %10s %10s' % ('step', 'memory s', 'file s', 'sqlite3 s',
                                             'sqlite/mem'))
        rows = [('initialisation (T)', memory['init'], filed['init'], sql['init'])]
        for mode in 'MU':
            rows.append(('initialisation (%s)' % mode, memory['init ' + mode],
                         filed['init ' + mode], None))
            for label, choice, _, _ in REPORTS:
                rows.append(('%s %s' % (mode, label), memory[(mode, label)],
                             filed[(mode, label)], sql[(mode, choice)]))
        for name, m, f, s in rows:
            if s is None:
                print('%-28s %10.3f %10.3f %10s %10s' % (name, m, f, '', ''))
            else:
                print('%-28s %10.3f %10.3f %10.3f %10.1f' % (name, m, f, s, s / max(m, 1e-6)))
    finally:
        if opt.keep:
            print('work folder:', folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
