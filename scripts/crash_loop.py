#!/usr/bin/env python3
"""Crashes the game build many times and checks every crash's leavings (not
run by CI: it takes about an hour at its full counts).

    scripts/crash_loop.py [--signals=500] [--alloc-crashes=100] [--jobs=2]
                          [--build=build] [--limit=2.0] [--seed=N]

Each run starts orvane_game_no_identity headless on lorom_nmicount.sfc in a
fresh temporary folder and waits for "first frame simulated". Then either a
signal is sent (SIGABRT and SIGSEGV, alternating) at a random moment of the
first 200 frames, or, through the test preload library orvane_alloc_lock, a
thread takes the allocation lock every allocation passes and crashes holding
it (SIGABRT and a write to address 8, alternating), so the crash path runs
while no allocation can succeed. Every run must end within --limit seconds
of the crash with status 128 + signal, a minidump, a whole report (valid
JSON, every section, the crashing thread's frames with symbol names) and
the report's time-stamped copy. Failures are listed with their folders
(kept); the exit status is 0 only when every run passed.

Build first: cmake --build build --target orvane_game_no_identity
orvane_alloc_lock orvane_test_roms
"""

import argparse
import concurrent.futures
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SECTIONS = ['reason', 'timestamp', 'build', 'os', 'sdl', 'modules', 'breadcrumbs', 'seh', 'status', 'cpu', 'wram',
            'recomp_stack', 'stack_balance', 'unresolved_abandons', 'dispatch_log', 'ppu_frames', 'wram_probes',
            'dma_events', 'execution_share', 'trace_recent', 'dbpb_recent', 'scoped_tripwire', 'px_tripwire',
            'threads']
FRAME_SECONDS = 1 / 60.0988
HANG_SECONDS = 60
# A copy still open in this process when another thread starts a game would
# be inherited by it and could not be run ("text file busy").
START_LOCK = threading.Lock()


def check_leavings(folder, sig, reason):
    """The reason a run's files are not right, or None."""
    names = os.listdir(folder)
    dumps = [n for n in names if n.startswith('crash_minidump_')]
    copies = [n for n in names if n.startswith('crash_report_')]
    if len(dumps) != 1:
        return 'minidumps: %r' % dumps
    with open(os.path.join(folder, dumps[0]), 'rb') as f:
        if f.read(4) != b'MDMP':
            return 'minidump without its signature'
    if len(copies) != 1:
        return 'report copies: %r' % copies
    try:
        with open(os.path.join(folder, 'last_run_report.json')) as f:
            text = f.read()
        d = json.loads(text)
    except (OSError, ValueError) as e:
        return 'report: %s' % e
    with open(os.path.join(folder, copies[0])) as f:
        if f.read() != text:
            return 'the copy differs from the report'
    if d.get('reason') != reason:
        return 'reason %r, not %r' % (d.get('reason'), reason)
    keys = list(d.keys())
    missing = [k for k in SECTIONS if k not in keys]
    if missing:
        return 'sections missing: %r' % missing
    at = [keys.index(k) for k in SECTIONS]
    if at != sorted(at):
        return 'sections out of order: %r' % keys
    if reason == 'signal' and (d.get('signal') or {}).get('number') != sig:
        return 'signal section %r' % d.get('signal')
    frames = d['threads'][0]['frames'] if d['threads'] else []
    if not frames or all(f['name'] == '?' for f in frames):
        return 'no symbol names in the crashing thread'
    return None


def preload_path(args):
    return os.path.abspath(os.path.join(args.build, 'tests', 'liborvane_alloc_lock.so'))


def poke(fifo, proc):
    """Writes a byte to the FIFO once its reader has it open."""
    started = time.monotonic()
    while time.monotonic() - started < HANG_SECONDS and proc.poll() is None:
        try:
            fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            time.sleep(0.005)
            continue
        os.write(fd, b'!')
        os.close(fd)
        return True
    return False


def one_run(args, index, kind, rng_seed):
    rng = random.Random(rng_seed)
    folder = tempfile.mkdtemp(prefix='crash_loop_')
    game = os.path.join(folder, 'orvane_game_no_identity')
    env = dict(os.environ)
    env.update({'SDL_VIDEODRIVER': 'offscreen', 'SDL_AUDIO_DRIVER': 'dummy', 'DISPLAY': '', 'WAYLAND_DISPLAY': ''})
    for name in ('ORVANE_CRASH_TEST', 'ORVANE_RUN_FRAMES', 'ORVANE_RUNAHEAD'):
        env.pop(name, None)
    if kind == 'signal':
        sig = signal.SIGABRT if index % 2 == 0 else signal.SIGSEGV
        reason = 'signal'
    else:
        fault = index % 2 == 1
        sig = signal.SIGSEGV if fault else signal.SIGABRT
        reason = 'seh' if fault else 'signal'
        fifo = os.path.join(folder, 'go')
        os.mkfifo(fifo)
        env.update({'LD_PRELOAD': preload_path(args),
                    'ALLOC_LOCK_FIFO': fifo, 'ALLOC_LOCK_MODE': 'fault' if fault else 'abort'})
    rom = os.path.abspath(os.path.join(args.build, 'roms', 'lorom_nmicount.sfc'))
    log_path = os.path.join(folder, 'err.txt')
    with START_LOCK, open(log_path, 'wb') as log:
        shutil.copy2(os.path.join(args.build, 'orvane_game_no_identity'), game)
        proc = subprocess.Popen([game, '--no-launcher', rom], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=log)
    started = time.monotonic()
    while time.monotonic() - started < HANG_SECONDS:
        with open(log_path, 'rb') as f:
            if b'first frame simulated' in f.read():
                break
        if proc.poll() is not None:
            break
        time.sleep(0.005)
    time.sleep(rng.uniform(0, 200 * FRAME_SECONDS))
    crash_at = time.monotonic()
    if kind == 'signal':
        proc.send_signal(sig)
    elif not poke(fifo, proc):
        proc.kill()
        proc.wait()
        return (kind, index, folder, 'the preload library never listened')
    try:
        status = proc.wait(HANG_SECONDS)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return (kind, index, folder, 'hung')
    took = time.monotonic() - crash_at
    code = status if status >= 0 else 128 - status
    why = None
    if code != 128 + sig:
        why = 'status %d, not %d' % (code, 128 + sig)
    elif took > args.limit:
        why = 'took %.2f s' % took
    else:
        why = check_leavings(folder, sig, reason)
    if why:
        return (kind, index, folder, why)
    shutil.rmtree(folder, ignore_errors=True)
    return (kind, index, None, took)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--signals', type=int, default=500)
    ap.add_argument('--alloc-crashes', type=int, default=100)
    ap.add_argument('--jobs', type=int, default=2)
    ap.add_argument('--build', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'build'))
    ap.add_argument('--limit', type=float, default=2.0, help='seconds from the crash to the end of the process')
    ap.add_argument('--seed', type=int, default=None)
    args = ap.parse_args()
    for need in (os.path.join(args.build, 'orvane_game_no_identity'), preload_path(args),
                 os.path.join(args.build, 'roms', 'lorom_nmicount.sfc')):
        if args.alloc_crashes or 'alloc_lock' not in need:
            if not os.path.exists(need):
                sys.exit('missing %s: build it first' % need)
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    print('seed %d' % seed, flush=True)
    runs = [('signal', i) for i in range(args.signals)] + [('alloc', i) for i in range(args.alloc_crashes)]
    failures, times = [], []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(one_run, args, i, kind, seed * 1000003 + n) for n, (kind, i) in enumerate(runs)]
        for n, fut in enumerate(concurrent.futures.as_completed(futures), 1):
            kind, index, folder, result = fut.result()
            if folder:
                failures.append((kind, index, folder, result))
                print('FAIL %s #%d: %s (%s)' % (kind, index, result, folder), flush=True)
            else:
                times.append(result)
            if n % 20 == 0:
                print('%d/%d runs, %d failed' % (n, len(runs), len(failures)), flush=True)
    times.sort()
    if times:
        print('passed %d of %d; crash to exit: median %.2f s, slowest %.2f s' %
              (len(times), len(runs), times[len(times) // 2], times[-1]))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
