#!/usr/bin/env bash
# Takes the README's pictures of the tool in a real X server (Xvfb), with its
# port open on a pseudo-terminal whose other end plays the board's console ODT:
#   docs/screenshot.png       configuration "1" after a short console session;
#   docs/screenshot-read.png  after "Считать матобеспечение" has read all six chips.
# Needs xvfb, xauth, xdotool and imagemagick, and the tool built in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
exec xvfb-run -a -s "-screen 0 792x529x24 -dpi 96" python3 - <<'PY'
import os, pty, random, select, subprocess, time

master, slave = pty.openpty()
slave_path = os.ttyname(slave)
os.close(slave)
os.set_blocking(master, False)
env = dict(os.environ, QT_QPA_PLATFORM="xcb")
tool = subprocess.Popen(["build/velestra", "--port", slave_path], env=env)

def shoot(name):
    subprocess.run(["import", "-window", "root", name], check=True)

def rom(bank, page):
    # Some varied bytes per bank window and page, the same on every run.
    rnd = random.Random(bank * 8 + page)
    return bytes(rnd.randrange(256) for _ in range(8192))

class Console:
    """Echoes with bit 7 cleared, keeps R1, R4 and the page registers, and on
    "P" runs the dump: the bytes of the window, then the halt message."""
    def __init__(self):
        self.out = bytearray()
        self.line = b""
        self.regs = {}
        self.dumps = 0

    def typed(self, byte):
        c = byte & 0x7F
        if c == 0x0D:
            self.out += b"\r\n@"
            self.take_line()
        elif c == 0x0A:
            self.out += b"\n\r"
            self.take_line()
        elif c == ord("P"):
            self.line = b""
            self.run()
        else:
            self.out.append(c)
            self.line += bytes([c])

    def take_line(self):
        where, _, digits = self.line.partition(b"/")
        if digits:
            self.regs[where] = int(digits, 8)
        self.line = b""

    def run(self):
        r1, r4 = self.regs.get(b"R1", 0), self.regs.get(b"R4", 0)
        bank = r1 // 8192
        page = self.regs.get(b"177772" if bank <= 4 else b"177770", 0)
        data = rom(bank, page)[: (r4 - r1) & 0xFFFF] if r4 != r1 else b""
        if b"200" in self.regs:
            # The verified dump program (deposited at "200/"): the sum of the
            # words, end-around carry, follows the data; it halts at 000200.
            total = 0
            for i in range(0, len(data), 2):
                total += data[i] | data[i + 1] << 8
                total = (total & 0xFFFF) + (total >> 16)
            self.out += b"P" + data + bytes([total & 0xFF, total >> 8]) + b" 000202\r\n@"
        else:
            self.out += b"P" + data + b" 000230\r\n@"
        self.dumps += 1

board = Console()

def serve(seconds):
    end = time.time() + seconds
    while time.time() < end:
        readable, writable, _ = select.select([master], [master] if board.out else [], [], 0.02)
        if readable:
            try:
                for b in os.read(master, 256):
                    board.typed(b)
            except OSError:
                # EIO until the tool has opened the slave side.
                time.sleep(0.02)
        if writable and board.out:
            try:
                n = os.write(master, board.out[:1024])
                del board.out[:n]
            except OSError:
                pass

serve(2)
board.out += (b"\r\n@177560/000200 \r\n@R1/001000 140000\r\n@R4/000000 157776\r\n"
              b"@173000/012737 \r\n@177776/000340 \r\n@odt \xe1\xe2\xe3\r\n@")
serve(1)
shoot("docs/screenshot.png")

# "Считать матобеспечение" on the first tab page.
subprocess.run(["xdotool", "mousemove", "449", "114", "click", "1"], check=True)
deadline = time.time() + 90
while board.dumps < 6 and time.time() < deadline:
    serve(0.5)
serve(2)
shoot("docs/screenshot-read.png")
tool.terminate()
tool.wait()
os.close(master)
PY
