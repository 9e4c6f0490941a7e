#!/usr/bin/env python3
"""The authors report and --mailmap on a large imported-looking database,
timed as whole `palimber report` processes.

    bench/authors_bench.py [--build BUILD] [--records N] [--authors N]
                           [--mailmap-lines N] [--repeat N] [--keep]

Defaults: build, 10,000,000 records, 100,000 authors (10,000 messages a
day, a few authors writing most of them), a mailmap of 10,000 lines. The
database is LIST.1 with its userid list and a names file written here (an
ids file is not needed for reports). The mailmap joins 10,000 of the
authors with others in its four line forms, as one person's old addresses.

Printed, each the best of --repeat runs (default 3) with `--format csv -o
FILE`:
- the authors report beside the userids report (goal: within 3 times);
- userids, authors, months --count userids and hours --count userids with
  the mailmap beside the same without it (goal: at most 1.5 times).
Needs about 200 MB in the temporary folder and a minute or two.
"""
import argparse
import datetime
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time


def userid_text(u):
    return '%d,%d' % (u // 8192, u % 8192)


def address_of(k):
    return 'author%d@list%d.example.org' % (k, k % 7)


def make_database(folder, records, authors):
    """LIST.1, LIST1.UID and LIST1.NAM: records in time order, author k
    as userid k + 1."""
    per_day = max(records // 1000, 1)
    # Author popularity about 1/(k+10), picked by a multiplicative hash.
    weights = [1.0 / (k + 10) for k in range(authors)]
    scale = (1 << 20) / sum(weights)
    table = []
    for k, w in enumerate(weights):
        table.extend([k] * max(1, int(w * scale)))
    tsize = len(table)
    hours = [h for h in range(24) for _ in range(1 + (h >= 8) * 2 + (18 <= h <= 22) * 2)]
    rec = struct.Struct('<ihBi')
    buf = bytearray(records * 11)
    day0 = datetime.date(2001, 1, 1)
    # Message numbers ascending from the first day's midnight, as seconds
    # of an import would be, only denser.
    first = int((datetime.datetime(2001, 1, 1) - datetime.datetime(1970, 1, 1)).total_seconds())
    latest = [0] * authors
    used = [False] * authors
    for d in range((records + per_day - 1) // per_day):
        t = day0 + datetime.timedelta(days=d)
        packed = (t.year - 1970) * 512 + t.month * 32 + t.day
        wd = (t.weekday() + 1) % 7
        for i in range(d * per_day, min(records, (d + 1) * per_day)):
            a = table[(i * 2654435761) % tsize]
            h = hours[(i * 40507) % len(hours)]
            rec.pack_into(buf, i * 11, first + i, packed, h * 8 + wd, a + 1)
            used[a] = True
            latest[a] = first + i
    with open(os.path.join(folder, 'LIST.1'), 'wb') as f:
        f.write(buf)
    listed = [k for k in range(authors) if used[k]]
    with open(os.path.join(folder, 'LIST1.UID'), 'wb') as f:
        f.write(b''.join(struct.pack('<i', k + 1) for k in listed))
    with open(os.path.join(folder, 'LIST1.NAM'), 'w', encoding='utf-8') as f:
        f.write('PALIMBER NAMES 2 local\n')
        for k in listed:
            name = '' if k % 11 == 0 else 'Author Number %d' % k
            f.write('%d\t%d\t%s\t%s\n' % (k + 1, latest[k], address_of(k), name))
    return listed


def write_mailmap(path, listed, lines):
    """`lines` lines joining the authors of the second half of the list
    with those of the first, in each of the four forms by turns."""
    half = len(listed) // 2
    with open(path, 'w', encoding='utf-8') as f:
        f.write('# old addresses of the list\n')
        for n in range(lines):
            old = listed[half + n % (len(listed) - half)]
            new = listed[n % half]
            form = n % 4
            if form == 0:
                f.write('Proper Name %d <%s> <%s>\n' % (new, address_of(new), address_of(old).upper()))
            elif form == 1:
                f.write('<%s> <%s>\n' % (address_of(new), address_of(old)))
            elif form == 2:
                f.write('Proper Name %d <%s> Author Number %d <%s>\n' % (new, address_of(new), old, address_of(old)))
            else:
                f.write('Renamed %d <%s>\n' % (old, address_of(old)))


def best_of(repeat, argv, cwd):
    best = float('inf')
    for _ in range(repeat):
        t0 = time.perf_counter()
        done = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        best = min(best, time.perf_counter() - t0)
        if done.returncode != 0:
            raise RuntimeError('%s: exit %d: %s' % (' '.join(argv), done.returncode, done.stderr.decode()))
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default='build')
    ap.add_argument('--records', type=int, default=10_000_000)
    ap.add_argument('--authors', type=int, default=100_000)
    ap.add_argument('--mailmap-lines', type=int, default=10_000)
    ap.add_argument('--repeat', type=int, default=3)
    ap.add_argument('--keep', action='store_true', help='keep the work folder')
    opt = ap.parse_args()
    program = os.path.abspath(os.path.join(opt.build, 'palimber'))
    folder = tempfile.mkdtemp(prefix='authors-bench-')
    try:
        t0 = time.perf_counter()
        listed = make_database(folder, opt.records, opt.authors)
        write_mailmap(os.path.join(folder, 'people.map'), listed, opt.mailmap_lines)
        print('%d records, %d authors, a mailmap of %d lines, written in %.1f s' %
              (opt.records, len(listed), opt.mailmap_lines, time.perf_counter() - t0), flush=True)
        reports = [('userids', []), ('authors', []), ('months', ['--count', 'userids']),
                   ('hours', ['--count', 'userids'])]
        times = {}
        for rep, extra in reports:
            for mapped in (False, True):
                argv = [program, 'report', 'LIST.1', rep] + extra + ['--format', 'csv', '-o', 'out.csv']
                if mapped:
                    argv += ['--mailmap', 'people.map']
                times[(rep, mapped)] = best_of(opt.repeat, argv, folder)
        print('best of %d, seconds' % opt.repeat)
        print('%-24s %9s %9s %9s' % ('report', 'plain', 'mailmap', 'ratio'))
        for rep, extra in reports:
            name = ' '.join([rep] + extra)
            plain, mapped = times[(rep, False)], times[(rep, True)]
            print('%-24s %9.3f %9.3f %9.2f%s' % (name, plain, mapped, mapped / plain,
                                                 '' if mapped <= 1.5 * plain else '  (goal 1.50 missed)'))
        ratio = times[('authors', False)] / times[('userids', False)]
        print('authors / userids: %.2f%s' % (ratio, '' if ratio <= 3 else '  (goal 3 missed)'))
    finally:
        if opt.keep:
            print('work folder:', folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
