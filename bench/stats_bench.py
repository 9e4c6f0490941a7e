#!/usr/bin/env python3
"""Statistics on a large database, timed end to end through the dialogue,
beside sqlite3 and DuckDB computing the same aggregate over the same records
and beside the time to read the database file once.

    bench/stats_bench.py [--build BUILD] [--records N] [--authors N]
                         [--repeat N] [--command TEMPLATE] [--no-duckdb]

Defaults: build, 10,000,000 records, 100,000 authors (10,000 messages a
day, a few authors writing most of them). The program is driven through
its real console over pipes, the reports going to the text file; each
figure runs from the answer that starts a step to the next prompt. The
database is timed twice: held in memory, and read from the file (the
address-space limit is lowered so that the memory check refuses the copy;
every T, M or U then reads the file once more, shown as "initialisation").

Peers, loaded from the same records once (loading not counted), each figure
the best of --repeat runs (default 3):
- sqlite3: the wall time of the command-line tool running one query.
- DuckDB (bench/duckdb, `npm ci` there first; default thread count): the
  query alone inside one process, and the wall time of a fresh `node` that
  opens the database and runs that one query.
The floor is `dd` of FORUM.12 to /dev/null with the page cache warm; beside
it the least any whole process reading the database must do
(bench/read_floor.cc, built here: map the file, read each cache line on all
cores, end).

--command times a whole-process command per report, best of --repeat runs,
in the work folder with the build folder first on PATH, for example
    --command "palimber report FORUM.12 {report} --count {count} -o /dev/null"
{report} is the report name (totals, userids, hours, ...), {count} messages
or userids, {database} the database's full path, {options} the range of
the date-range and hour-range reports (appended at the end when the
template does not place it). A report whose command is missing or fails is
shown as skipped, with the first failure's message.
Needs about 2 GB in the temporary folder and a few minutes.
"""
import argparse
import json
import datetime
import os
import resource
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import time


def make_database(folder, records, authors):
    """FORUM.12, FORUM12.UID and a CSV of the same records for the peers."""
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


# The date range of report 9, as packed dates and for the command line.
FIRST_DATE, LAST_DATE = (1996, 3, 1), (1997, 2, 28)

# The report command's name and range options for each SQL key; the
# one-userid report has no counterpart there.
COMMAND_REPORTS = {
    'init': ('totals', ''),
    '1': ('userids', ''),
    '2': ('hours', ''),
    '3': ('days', ''),
    '4': ('weeks', ''),
    '5': ('months', ''),
    '6': ('years', ''),
    '7': ('weekdays', ''),
    '8': ('hours-by-weekday', ''),
    '9': ('date-range', '--from %04d-%02d-%02d --to %04d-%02d-%02d' % (FIRST_DATE + LAST_DATE)),
    '10': ('hour-range', '--hours 9-17'),
}


def packed(date):
    year, month, day = date
    return (year - 1970) * 512 + month * 32 + day


def queries(userid):
    """SQL text by key ('init', 'M 2', 'U 9', ...), for both peers."""
    return {key if key == 'init' else '%s %s' % key:
            q.format(uid=userid, d1=packed(FIRST_DATE), d2=packed(LAST_DATE))
            for key, q in SQL.items()}


def best_of(repeat, argv, **kw):
    """Least wall time of `repeat` runs of a whole process, and its output."""
    best = float('inf')
    for _ in range(repeat):
        t0 = time.perf_counter()
        done = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, **kw)
        best = min(best, time.perf_counter() - t0)
        if done.returncode != 0:
            return None, done
    return best, done


def sqlite_times(sqlite, folder, sql, repeat):
    """Load seconds; per key the best wall time and the number of rows."""
    db = os.path.join(folder, 'records.sqlite')
    schema = ("CREATE TABLE m(msg INTEGER, date INTEGER, hour INTEGER, weekday INTEGER, "
              "userid INTEGER, week INTEGER, year INTEGER, month INTEGER);\n"
              ".mode csv\n.import %s m\n" % os.path.join(folder, 'records.csv'))
    t0 = time.perf_counter()
    subprocess.run([sqlite, db], input=schema.encode(), check=True)
    load = time.perf_counter() - t0
    times = {}
    for key, q in sql.items():
        secs, done = best_of(repeat, [sqlite, db, q])
        if secs is None:
            raise RuntimeError('sqlite3 failed on %s: %s' % (q, done.stderr.decode()))
        times[key] = (secs, done.stdout.count(b'\n'))
    return load, times


def duckdb_times(node, script, folder, sql, repeat):
    """Load seconds; the best whole-process time of SELECT 1; per key the best
    query-alone time, the best whole-process time of a fresh node, and the
    number of rows."""
    db = os.path.join(folder, 'records.duckdb')
    loaded = subprocess.run([node, script, 'load', os.path.join(folder, 'records.csv'), db],
                            stdout=subprocess.PIPE, check=True)
    load = json.loads(loaded.stdout)['seconds']
    listing = os.path.join(folder, 'queries.json')
    with open(listing, 'w') as f:
        json.dump(sql, f)
    timed = subprocess.run([node, script, 'time', db, listing, str(repeat)],
                           stdout=subprocess.PIPE, check=True)
    alone = json.loads(timed.stdout)
    times = {}
    for key, q in sql.items():
        secs, done = best_of(repeat, [node, script, 'once', db, q])
        if secs is None:
            raise RuntimeError('DuckDB failed on %s: %s' % (q, done.stderr.decode()))
        times[key] = (alone[key]['seconds'], secs, alone[key]['rows'])
    start, _ = best_of(repeat, [node, script, 'once', db, 'SELECT 1'])
    return load, start, times


def read_floor(folder, repeat):
    """Best wall time of dd reading FORUM.12 once, after a run that warms the cache."""
    argv = ['dd', 'if=' + os.path.join(folder, 'FORUM.12'), 'of=/dev/null', 'bs=1M']
    subprocess.run(argv, stderr=subprocess.DEVNULL, check=True)
    secs, _ = best_of(repeat, argv)
    return secs


def process_floor(folder, repeat):
    """Best wall time of bench/read_floor.cc on FORUM.12, or None without a
    C++ compiler."""
    here = os.path.dirname(os.path.abspath(__file__))
    tool = os.path.join(folder, 'read_floor')
    cxx = shutil.which('c++') or shutil.which('g++')
    if cxx is None or subprocess.run([cxx, '-O2', '-pthread', '-o', tool,
                                      os.path.join(here, 'read_floor.cc')]).returncode != 0:
        return None
    argv = [tool, os.path.join(folder, 'FORUM.12')]
    subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
    secs, _ = best_of(repeat, argv)
    return secs


def command_times(template, build, folder, repeat):
    """Per key ('init', 'M 2', ...) the best wall time of the command, or None
    when it is missing or fails; and the first failure's message."""
    env = dict(os.environ, PATH=os.path.abspath(build) + os.pathsep + os.environ.get('PATH', ''))
    if '{options}' not in template:
        template += ' {options}'
    times, failure = {}, None
    for key in ['init'] + ['%s %s' % (mode, c) for mode in 'MU' for _, c, _, _ in REPORTS]:
        mode, choice = ('M', 'init') if key == 'init' else key.split()
        if mode == 'U' and choice == '1':
            continue
        report, options = COMMAND_REPORTS[choice]
        argv = shlex.split(template.format(
            report=report, count={'M': 'messages', 'U': 'userids'}[mode],
            database=os.path.join(folder, 'FORUM.12'), options=options))
        if not argv or shutil.which(argv[0], path=env['PATH']) is None:
            return {}, 'command not found: %s' % (argv[0] if argv else template)
        try:
            secs, done = best_of(repeat, argv, cwd=folder, env=env, timeout=600)
        except subprocess.TimeoutExpired as e:
            secs, done = None, subprocess.CompletedProcess(argv, -1, e.stdout, b'timed out')
        if secs is None and failure is None:
            said = (done.stderr or done.stdout).decode(errors='replace').strip().splitlines()
            failure = '%s: exit %d%s' % (' '.join(argv), done.returncode,
                                         ': ' + said[-1] if said else '')
        times[key] = secs
    return times, failure


def cell(value, width=9, digits=3):
    return '%*s' % (width, '-' if value is None else '%.*f' % (digits, value))


def ratio(a, b):
    return None if a is None or b is None else a / max(b, 1e-6)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default='build')
    ap.add_argument('--records', type=int, default=10_000_000)
    ap.add_argument('--authors', type=int, default=100_000)
    ap.add_argument('--repeat', type=int, default=3, help='best of N for every peer and command')
    ap.add_argument('--command', help='whole-process command template, timed per report')
    ap.add_argument('--keep', action='store_true', help='keep the work folder')
    ap.add_argument('--sqlite', default=shutil.which('sqlite3') or '/usr/bin/sqlite3')
    ap.add_argument('--node', default=shutil.which('node') or '/usr/bin/node')
    ap.add_argument('--no-duckdb', action='store_true', help='leave DuckDB out')
    opt = ap.parse_args()
    program = os.path.abspath(os.path.join(opt.build, 'palimber'))
    duck_script = os.path.join(here, 'duckdb', 'stats_peer.js')
    use_duckdb = not opt.no_duckdb
    if use_duckdb and not os.path.isdir(os.path.join(here, 'duckdb', 'node_modules', '@duckdb')):
        print('DuckDB left out: run `npm ci` in %s first (or tools/install_deps.sh --bench)' %
              os.path.join(here, 'duckdb'))
        use_duckdb = False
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
        floor = read_floor(folder, opt.repeat)
        least = process_floor(folder, opt.repeat)
        command, failure = {}, None
        if opt.command:
            command, failure = command_times(opt.command, opt.build, folder, opt.repeat)
        sql = queries(chosen)
        load, lite = sqlite_times(opt.sqlite, folder, sql, opt.repeat)
        print('sqlite3 load of the same records: %.1f s' % load)
        duck = {}
        if use_duckdb:
            load, start, duck = duckdb_times(opt.node, duck_script, folder, sql, opt.repeat)
            print('DuckDB load of the same records: %.1f s; a fresh node opening the '
                  'database for SELECT 1: %.3f s' % (load, start))
            for key, (_, _, rows) in duck.items():
                if rows != lite[key][1]:
                    print('warning: %s gives %d rows in DuckDB, %d in sqlite3' %
                          (key, rows, lite[key][1]))
        print('floor: dd of FORUM.12 (%.1f MB) to /dev/null, page cache warm: %.3f s' %
              (os.path.getsize(os.path.join(folder, 'FORUM.12')) / 1e6, floor))
        if least is not None:
            print('least whole process reading it (read_floor: map, read on all cores, end): '
                  '%.3f s' % least)
        if opt.command:
            print('command: %s' % opt.command)
            if failure:
                print('  skipped where it failed; first failure: %s' % failure)
        print('best of %d for %s; the dialogue runs once' %
              (opt.repeat, ', '.join(['sqlite3'] + ['DuckDB'] * bool(duck) +
                                     ['the command'] * bool(opt.command))))

        # (name, memory, file, command, sqlite3, duck alone, duck process)
        rows = []
        def add(name, key, m, f):
            d = duck.get(key, (None, None, 0)) if key else (None, None, 0)
            rows.append((name, m, f, command.get(key) if key else None,
                         lite[key][0] if key else None, d[0], d[1]))
        add('initialisation (T)', 'init', memory['init'], filed['init'])
        for mode in 'MU':
            add('initialisation (%s)' % mode, None, memory['init ' + mode], filed['init ' + mode])
            for label, choice, _, _ in REPORTS:
                add('%s %s' % (mode, label), '%s %s' % (mode, choice),
                    memory[(mode, label)], filed[(mode, label)])
        print()
        print('seconds')
        print('%-28s %9s %9s %9s %9s %9s %9s' % ('step', 'memory', 'file', 'command',
                                               'sqlite3', 'duck q', 'duck proc'))
        for name, *values in rows:
            print('%-28s' % name, ' '.join(cell(v) for v in values))
        print()
        print('ratios (above 1: PALIMBER is faster)')
        print('%-28s %10s %10s %10s %10s %10s %10s %10s %10s' % (
            'step', 'sqlite/mem', 'duckq/mem', 'duckp/mem', 'sqlite/cmd', 'duckq/cmd',
            'duckp/cmd', 'cmd/dd', 'cmd/least'))
        for name, m, f, c, s, dq, dp in rows:
            values = [ratio(s, m), ratio(dq, m), ratio(dp, m), ratio(s, c), ratio(dq, c),
                      ratio(dp, c), ratio(c, floor), ratio(c, least)]
            print('%-28s' % name, ' '.join(cell(v, 10, 2 if i >= 4 else 1)
                                           for i, v in enumerate(values)))
    finally:
        if opt.keep:
            print('work folder:', folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
