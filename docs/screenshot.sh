#!/usr/bin/env bash
# Takes docs/screenshot.png: the tool in a real X server (Xvfb), with a port
# open on a pseudo-terminal over which a few lines of a console session arrive.
# Needs xvfb, xauth and imagemagick (apt-get install xvfb xauth imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
exec xvfb-run -a -s "-screen 0 792x529x24 -dpi 96" python3 - <<'PY'
import os, pty, subprocess, time

master, slave = pty.openpty()
slave_path = os.ttyname(slave)
os.close(slave)
env = dict(os.environ, QT_QPA_PLATFORM="xcb")
tool = subprocess.Popen(["build/velestra", "--port", slave_path], env=env)
time.sleep(2)
session = (b"\r\n@177560/000200 \r\n@R1/001000 140000\r\n@R4/000000 157776\r\n"
           b"@173000/012737 \r\n@177776/000340 \r\n@odt \xe1\xe2\xe3\r\n@")
os.write(master, session)
time.sleep(1)
subprocess.run(["import", "-window", "root", "docs/screenshot.png"], check=True)
tool.terminate()
tool.wait()
os.close(master)
PY
