#!/usr/bin/env bash
# Runs build/velestra with a port open on a silent pseudo-terminal for about ten
# seconds, its port-list look running once a second, and reports its CPU share of
# one core and its memory, from /proc; then the same with the port lost, while
# the tool waits for it to come back. Either share at 1 % of a core or more
# fails the run.
# Usage: bench/idle_usage.sh [seconds]   (QT_QPA_PLATFORM decides where it draws;
# offscreen unless set)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec python3 - "$seconds" <<'PY'
import os, pty, subprocess, sys, time

seconds = float(sys.argv[1])
limit = 1.0  # percent of one core
master, slave = pty.openpty()
slave_path = os.ttyname(slave)
os.close(slave)
tool = subprocess.Popen(["build/velestra", "--port", slave_path],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(5)  # let it start, open the port and settle its first looks at the port list

def cpu_ticks():
    fields = open(f"/proc/{tool.pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime

def status(key):
    for line in open(f"/proc/{tool.pid}/status"):
        if line.startswith(key):
            return int(line.split()[1])
    return 0

def measure(what):
    hz = os.sysconf("SC_CLK_TCK")
    start_ticks, start = cpu_ticks(), time.monotonic()
    time.sleep(seconds)
    ticks, elapsed = cpu_ticks() - start_ticks, time.monotonic() - start
    share = 100.0 * ticks / hz / elapsed
    print(f"{what}, {elapsed:.1f} s:")
    print(f"  CPU   {share:.2f} % of one core (limit {limit:.0f} %)")
    print(f"  RSS   {status('VmRSS:') / 1024:.1f} MB (peak {status('VmHWM:') / 1024:.1f} MB)")
    return share < limit

open_ok = measure(f"idle with port {slave_path} open and the port list looked at every second")
os.close(master)  # the adapter goes
time.sleep(1)
lost_ok = measure(f"port {slave_path} lost, the tool waiting for it to come back")
tool.terminate()
tool.wait()
sys.exit(0 if open_ok and lost_ok else 1)
PY
