#!/usr/bin/env python3
"""The PC colours on terminals that ignore palette changes.

map2dmf runs in a pseudo-terminal whose output goes into pyte, a terminal
emulator that keeps every cell's colours and does nothing with requests to
redefine its palette. Whatever the terminal says it can do, each PC colour
must arrive as its own RGB value (24-bit colour) or as the nearest entry of
the fixed 256-colour cube and grey ramp, in the text screens and in the
tile picture, and the output never redefines or resets the palette nor
names one of the 16 entries a user may have changed.

Usage: terminal_colours_test.py MAP2DMF MAPGEN

Where pyte is missing it exits 77, which CTest takes as skipped; with
CI=true (continuous integration) it fails instead, and so does the case
that needs the xterm-direct description when ncurses-term is missing.
"""

import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time

IN_CI = os.environ.get("CI") == "true"


def missing(what):
    """What lacks on this machine: fatal in continuous integration."""
    if IN_CI:
        print("%s (CI=true: a test that cannot run fails)" % what)
        sys.exit(1)
    print("%s: skipped" % what)


try:
    import fcntl
    import pyte
    import termios
except ImportError:
    missing("python3-pyte is not installed")
    sys.exit(77)

PC_PALETTE = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]
CUBE_LEVELS = [0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF]


def rgb(value):
    return (value >> 16) & 255, (value >> 8) & 255, value & 255


def fixed_256_entries():
    """The 256-colour palette's fixed entries, 16 to 255, as RGB."""
    entries = [(r, g, b) for r in CUBE_LEVELS for g in CUBE_LEVELS for b in CUBE_LEVELS]
    entries += [(8 + 10 * i,) * 3 for i in range(24)]
    return entries


def nearest_256(colour):
    return min(fixed_256_entries(), key=lambda e: sum((a - b) ** 2 for a, b in zip(e, rgb(colour))))


def hex_of(triple):
    return "%02x%02x%02x" % triple


def expected_colours(exact):
    """pyte's names for the 16 PC colours on this kind of terminal."""
    return [hex_of(rgb(c)) if exact else hex_of(nearest_256(c)) for c in PC_PALETTE]


# A map whose first tile holds a horizontal line in each PC colour, one
# per text row of the picture.
MAP_DESCRIPTION = "header name=\"Colours\" file=\"MAPCOLOR.MAP\" north=50 south=45 west=100 east=95\n" + "".join(
    "line colour=%d %.4f,99.9 %.4f,99.1\n" % (c, 50 - 0.05 * (c + 1), 50 - 0.05 * (c + 1)) for c in range(16))


class Terminal:
    """map2dmf in a pseudo-terminal of 100x50 cells, its output in pyte."""

    def __init__(self, program, directory, environment):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 100, 0, 0))
        self.screen = pyte.Screen(100, 50)
        self.stream = pyte.ByteStream(self.screen)
        self.output = b""
        env = {k: v for k, v in os.environ.items() if k not in ("COLORTERM", "MAP2DMF_PICTURE")}
        env.update(environment)
        env.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "MAP2DMF_PICTURE": "cells"})
        self.process = subprocess.Popen([program], cwd=directory, stdin=slave, stdout=slave, stderr=slave,
                                        env=env, start_new_session=True)
        os.close(slave)

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                return
            try:
                data = os.read(self.master, 1 << 16)
            except OSError:
                return
            if not data:
                return
            self.output += data
            self.stream.feed(data)

    def text(self):
        return "\n".join(self.screen.display)

    def wait_for(self, text, seconds=15):
        deadline = time.monotonic() + seconds
        while text not in self.text():
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError("the screen never showed %r; it shows:\n%s" % (text, self.text()))
            self.pump(0.05)
        self.pump(0.1)  # the rest of the frame

    def type(self, keys):
        os.write(self.master, keys)

    def cells(self):
        for row in range(self.screen.lines):
            line = self.screen.buffer[row]
            for column in range(self.screen.columns):
                yield row, column, line[column]

    def colours_of(self, text):
        """The (foreground, background) of the first cell of text on the screen."""
        for row, line in enumerate(self.screen.display):
            column = line.find(text)
            if column >= 0:
                cell = self.screen.buffer[row][column]
                return cell.fg, cell.bg
        raise AssertionError("%r is not on the screen" % text)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        os.close(self.master)


def check_terminal(program, directory, environment, exact):
    failures = []
    want = expected_colours(exact)
    allowed = set(want)
    terminal = Terminal(program, directory, environment)

    def expect(what, got, wanted):
        if got != wanted:
            failures.append("%s: %s, not %s" % (what, got, wanted))

    def expect_only_pc_colours(where):
        for row, column, cell in terminal.cells():
            for layer, colour in (("foreground", cell.fg), ("background", cell.bg)):
                if colour not in allowed:
                    failures.append("%s, row %d column %d: %s %s is no PC colour" % (where, row, column, layer, colour))
                    return

    try:
        terminal.wait_for("default is current directory?")
        expect("the banner", terminal.colours_of("winAPRS"), (want[7], want[0]))
        terminal.type(b"maps\r")
        terminal.wait_for("USE ARROW KEYS")
        expect("the highlight", terminal.colours_of("MAPCOLOR.MAP"), (want[4], want[0]))
        expect("an entry", terminal.colours_of("STOP"), (want[7], want[0]))
        expect_only_pc_colours("the picker")
        terminal.type(b"\r")
        terminal.wait_for("Hit any key to continue")
        expect("the summary", terminal.colours_of("Map name"), (want[7], want[0]))
        terminal.type(b"x")
        terminal.wait_for("VUZAZ")
        expect("the status line", terminal.colours_of("File:"), (want[15], want[0]))
        expect_only_pc_colours("the picture")
        drawn = {cell.fg for _, _, cell in terminal.cells() if cell.data.strip()} | \
                {cell.bg for _, _, cell in terminal.cells()}
        # A polyline in colour 12 is never drawn, and one in colour 0 is
        # drawn in 14: 12 shows nowhere, 0 is the background.
        for colour in set(range(16)) - {12}:
            if want[colour] not in drawn:
                failures.append("the picture has no cell in PC colour %d (%s)" % (colour, want[colour]))
        # A key for each tile at once: those typed ahead wait for their tile,
        # and the picker ignores the rest.
        terminal.type(b"x" * 40)
        terminal.wait_for("USE ARROW KEYS")
        expect("a map chosen before", terminal.colours_of("MAPCOLOR.MAP"), (want[11], want[0]))
        expect("the highlight on STOP", terminal.colours_of("STOP"), (want[4], want[0]))
        terminal.type(b"\r")
        terminal.process.wait(timeout=15)
        terminal.pump(0.2)
        expect("the exit status", terminal.process.returncode, 0)
    except AssertionError as error:
        failures.append(str(error))
    finally:
        terminal.close()

    output = terminal.output.decode("latin-1")
    if re.search(r"\x1b\](4|104)[;\x07\x1b]", output):
        failures.append("the output redefines or resets the palette")
    if re.search(r"\x1b\[[0-9;]*[34]8;5;([0-9]|1[0-5])[;m]", output):
        failures.append("the output names one of the palette's first 16 entries")
    return failures


def main():
    program, mapgen = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix="map2dmf-colours-")
    try:
        os.mkdir(os.path.join(root, "maps"))
        subprocess.run([mapgen, "-", os.path.join(root, "maps", "MAPCOLOR.map")], input=MAP_DESCRIPTION.encode(),
                       check=True)
        terminals = [
            ("256 colours", {"TERM": "xterm-256color"}, False),
            ("24-bit colour by COLORTERM", {"TERM": "xterm-256color", "COLORTERM": "truecolor"}, True),
        ]
        if subprocess.run(["infocmp", "xterm-direct"], capture_output=True).returncode == 0:
            terminals.append(("24-bit colour by the description", {"TERM": "xterm-direct"}, True))
        else:
            missing("no xterm-direct description (ncurses-term) for the case of 24-bit colour by the description")
        failed = False
        for name, environment, exact in terminals:
            failures = check_terminal(program, root, environment, exact)
            print("%s: %s" % (name, "ok" if not failures else "FAILED"))
            for failure in failures:
                print("  " + failure)
            failed = failed or bool(failures)
        return 1 if failed else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
