"""The progress bar: drawn on a terminal, erased before each progress line and at the end,
absent when the standard error stream is a pipe or a file."""
import fcntl
import os
import pty
import signal
import struct
import subprocess
import tempfile
import termios

from conftest import PROGRAM

# About 3000 steps: long enough for several of the bar's updates (every 0.25 s).
ARGS = ["30", "0.01", "0.0001", "0.3"]


def read_all(fd):
    chunks = []
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # EIO once the other end is closed
            break
        if not chunk:
            break
        chunks.append(chunk)
    return b"".join(chunks)


def on_terminal(stdout_too, cwd, interrupt=False, columns=0):
    """Runs the program with stderr (and stdout_too) on a pseudo-terminal: (pty bytes, stdout).
    With interrupt, SIGINT ends it once its bar is drawn; columns sets the terminal's width."""
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    env = dict(os.environ, OMP_NUM_THREADS="1")
    process = subprocess.Popen([PROGRAM, *ARGS], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                               stdout=terminal if stdout_too else subprocess.PIPE, stderr=terminal)
    os.close(terminal)
    seen = b""
    if interrupt:
        while b"elapsed" not in seen:
            seen += os.read(controller, 4096)
        process.send_signal(signal.SIGINT)
    seen += read_all(controller)  # the pipe's 4 kB of transcript do not block the run
    stdout = b"" if stdout_too else process.stdout.read()
    assert process.wait() == (-signal.SIGINT if interrupt else 0)
    os.close(controller)
    return seen, stdout


def visible_lines(data):
    """What a terminal shows, line by line: a carriage return goes back to the line's start."""
    lines, line, column = [], [], 0
    for ch in data.decode():
        if ch == "\r":
            column = 0
        elif ch == "\n":
            lines.append("".join(line).rstrip(" "))
            line, column = [], 0
        else:
            if column < len(line):
                line[column] = ch
            else:
                line.append(ch)
            column += 1
    assert "".join(line).strip(" ") == "", "the bar was not erased at the end"
    return lines


def plain_transcript(cwd):
    result = subprocess.run([PROGRAM, *ARGS], cwd=cwd, capture_output=True, check=True)
    assert result.stderr == b""
    return result.stdout


def test_bar_on_a_terminal_is_drawn_and_erased():
    with tempfile.TemporaryDirectory() as cwd:
        plain = plain_transcript(cwd)
        bar, stdout = on_terminal(False, cwd)
        assert stdout == plain
        assert bar.count(b"elapsed") >= 2, bar
        assert b"left" in bar and b"%  t = " in bar
        # Each draw returns to the line's start, and the last one is blanked out.
        tail = bar[bar.rindex(b"elapsed"):]
        assert tail.count(b"\r") >= 2 and tail.rstrip(b"\r").split(b"\r")[-1].strip(b" ") == b""
        # With the transcript on the same terminal, every line reads as without the bar.
        shared, _ = on_terminal(True, cwd)
        assert b"elapsed" in shared
        assert visible_lines(shared.replace(b"\r\n", b"\n")) == plain.decode().splitlines()


def test_bar_is_erased_when_the_run_is_interrupted():
    with tempfile.TemporaryDirectory() as cwd:
        bar, _ = on_terminal(False, cwd, interrupt=True)
        tail = bar[bar.rindex(b"elapsed"):]
        assert tail.rstrip(b"\r").split(b"\r")[-1].strip(b" ") == b"", tail


def test_bar_fits_a_narrow_terminal():
    with tempfile.TemporaryDirectory() as cwd:
        bar, _ = on_terminal(False, cwd, columns=40)
        drawn = [piece for piece in bar.split(b"\r") if piece.strip(b" ")]
        assert drawn and all(len(piece) <= 39 for piece in drawn), drawn


def test_no_bar_on_a_pipe_or_a_file():
    with tempfile.TemporaryDirectory() as cwd:
        plain_transcript(cwd)  # stderr on a pipe: empty
        with open(os.path.join(cwd, "err"), "wb") as err:
            subprocess.run([PROGRAM, *ARGS], cwd=cwd, stdout=subprocess.DEVNULL, stderr=err,
                           check=True)
        assert os.path.getsize(os.path.join(cwd, "err")) == 0
