#!/usr/bin/env bash
# Runs build/velestra with a port open on a silent pseudo-terminal for about
# ten seconds and reports its CPU share of one core and its memory, from /proc.
# Usage: bench/idle_usage.sh [seconds]   (QT_QPA_PLATFORM decides where it draws;
# offscreen unless set)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec python3 - "$seconds" <<'PY'
import os, pty, subprocess, sys, time

seconds = float(sys.argv[1])
master, slave = pty.openpty()
slave_path = os.ttyname(slave)
os.close(slave)
tool = subprocess.Popen(["build/velestra", "--port", slave_path],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(2)  # let it start and open the port

def cpu_ticks():
    fields = open(f"/proc/{tool.pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime

def status(key):
    for line in open(f"/proc/{tool.pid}/status"):
        if line.startswith(key):
            return int(line.split()[1])
    return 0

hz = os.sysconf("SC_CLK_TCK")
start_ticks, start = cpu_ticks(), time.monotonic()
time.sleep(seconds)
ticks, elapsed = cpu_ticks() - start_ticks, time.monotonic() - start
rss, peak = status("VmRSS:"), status("VmHWM:")
tool.terminate()
tool.wait()
os.close(master)
print(f"idle with port {slave_path} open, {elapsed:.1f} s:")
print(f"  CPU   {100.0 * ticks / hz / elapsed:.2f} % of one core")
print(f"  RSS   {rss / 1024:.1f} MB (peak {peak / 1024:.1f} MB)")
PY
