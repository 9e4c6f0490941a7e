#!/usr/bin/env python3
"""The records report beside the dialogue's Dump of the same database, as
whole processes on a large generated database (the records of
bench/stats_bench.py): `palimber report FORUM.12 records --format csv -o
FILE` and `--format jsonl`, to standard output into a file and to
/dev/null, and the Dump (`12`, `D`, `Q` into the dialogue, which writes
DUMP.12). Best of --repeat runs each, page cache warm, every output a new
file; the ratio is the wall time over the Dump's. -o FILE syncs the new
file before it takes the name, which the Dump does not: beside it the
floor of that, dd writing as many bytes into a new file with conv=fsync.
Peak resident memory (one more run, through GNU time) shows whether it
grows with the database: a database a tenth the size is timed too.

    bench/records_bench.py [--build BUILD] [--records N] [--authors N] [--repeat N]

Needs about 3 GB in the temporary folder for 10,000,000 records.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stats_bench  # noqa: E402  (the same generated records)


def best(argv, cwd, stdin=None, repeat=3, output=None, stdout_file=None):
    """Least wall time of `repeat` runs, each writing `output` anew."""
    least = float('inf')
    for _ in range(repeat):
        if output:
            if os.path.exists(os.path.join(cwd, output)):
                os.remove(os.path.join(cwd, output))
            # What an earlier run left dirty is not this run's to write.
            subprocess.run(['sync'], check=True)
        sink = open(os.path.join(cwd, stdout_file), 'wb') if stdout_file else subprocess.DEVNULL
        t0 = time.perf_counter()
        done = subprocess.run(argv, cwd=cwd, input=stdin, stdout=sink, stderr=subprocess.PIPE)
        least = min(least, time.perf_counter() - t0)
        if stdout_file:
            sink.close()
        if done.returncode != 0:
            raise RuntimeError('%s: exit %d: %s' % (' '.join(argv), done.returncode,
                                                    done.stderr.decode()))
    return least


def peak_mb(argv, cwd, stdin=None):
    """Peak resident MB of one run, through GNU time when it is there."""
    gnu_time = '/usr/bin/time'
    if not os.access(gnu_time, os.X_OK):
        return None
    out = os.path.join(cwd, 'time.txt')
    subprocess.run([gnu_time, '-f', '%M', '-o', out] + argv, cwd=cwd, input=stdin,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(out) as f:
        return int(f.read().split()[-1]) / 1024


def measure(program, folder, repeat):
    """Per run its seconds, MB written and peak MB; the Dump first."""
    records = [program, 'report', 'FORUM.12', 'records', '--format']
    runs = [
        ('dump', [program], b'12\nD\nQ\n', 'DUMP.12', None),
        ('csv -o FILE', records + ['csv', '-o', 'records.csv'], None, 'records.csv', None),
        ('jsonl -o FILE', records + ['jsonl', '-o', 'records.jsonl'], None, 'records.jsonl', None),
        ('csv > FILE', records + ['csv'], None, 'stdout.csv', 'stdout.csv'),
        ('csv -o /dev/null', records + ['csv', '-o', '/dev/null'], None, None, None),
    ]
    results = {}
    for name, argv, stdin, output, stdout_file in runs:
        secs = best(argv, folder, stdin, repeat, output, stdout_file)
        size = os.path.getsize(os.path.join(folder, output)) / 1e6 if output else None
        peak = None if stdout_file else peak_mb(argv, folder, stdin)
        results[name] = (secs, size, peak)
        if output:
            os.remove(os.path.join(folder, output))
    # -o FILE syncs the new file before it takes the name: as many bytes
    # written to a new file and synced are the least it can take.
    mb = int(results['csv -o FILE'][1]) + 1
    floor = ['dd', 'if=/dev/zero', 'of=floor', 'bs=1M', 'count=%d' % mb, 'conv=fsync']
    results['dd conv=fsync'] = (best(floor, folder, None, repeat, 'floor'), float(mb), None)
    os.remove(os.path.join(folder, 'floor'))
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default='build')
    ap.add_argument('--records', type=int, default=10_000_000)
    ap.add_argument('--authors', type=int, default=100_000)
    ap.add_argument('--repeat', type=int, default=3)
    opt = ap.parse_args()
    program = os.path.abspath(os.path.join(opt.build, 'palimber'))
    for records in (opt.records, max(opt.records // 10, 1)):
        folder = tempfile.mkdtemp(prefix='palimber-records-bench-')
        try:
            stats_bench.make_database(folder, records, opt.authors)
            os.remove(os.path.join(folder, 'records.csv'))
            results = measure(program, folder, opt.repeat)
            dump = results['dump'][0]
            print('%d records, %d authors; best of %d' % (records, opt.authors, opt.repeat))
            print('%-18s %9s %9s %9s %9s' % ('run', 'seconds', 'MB out', 'peak MB', 'vs dump'))
            for name, (secs, size, peak) in results.items():
                print('%-18s %9.3f %9s %9s %9.2f' % (
                    name, secs, '-' if size is None else '%.0f' % size,
                    '-' if peak is None else '%.0f' % peak, secs / dump))
            print('csv -o FILE over the floor of its synced bytes (dd conv=fsync): %.2f' %
                  (results['csv -o FILE'][0] / results['dd conv=fsync'][0]))
            print()
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
