#!/usr/bin/python3
"""Figures of the zidurire Python module beside the same work without
Python, side by side in one run; rounds alternate, medians are reported.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_module.py [BUILD=build] [ROUNDS=5]

- read: 1000 Board.read calls against bench_register_loop, the same 1000
  reads in C++ through zu-cli's read (SendCommand and the read-back wait),
  each on its own fresh emulator; the port is open before the clock starts.
- dump: Board.dump() (with opening and closing the port) against the whole
  `zu-cli dump --format table` run, on the same emulator.
- threads: two Boards on two paced emulators (115200 baud), 300 reads each,
  in two threads against the same work one board after the other.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
sys.path.insert(0, os.path.join(BUILD, "python"))
os.environ.setdefault("ZU_BOARD_SIM", os.path.join(BUILD, "zu-board-sim"))

import zidurire as zu  # noqa: E402

READS = 1000
THREAD_READS = 300


def emulator(*args):
    return zu.Emulator("--quiet", *args)


def cpp_reads():
    with emulator() as emu:
        out = subprocess.run([os.path.join(BUILD, "bench", "bench_register_loop"), emu.port,
                              str(READS)], check=True, capture_output=True, text=True).stdout
    return float(out)


def py_reads():
    with emulator() as emu, zu.Board(emu.port) as board:
        start = time.perf_counter()
        for _ in range(READS):
            board.read(0x88, 0x10)
        return time.perf_counter() - start


def cli_dump(port, out):
    start = time.perf_counter()
    subprocess.run([os.path.join(BUILD, "zu-cli"), "--port", port, "dump", "--format", "table",
                    out], check=True)
    return time.perf_counter() - start


def py_dump(port):
    start = time.perf_counter()
    with zu.Board(port) as board:
        board.dump()
    return time.perf_counter() - start


def reads_on(port):
    with zu.Board(port) as board:
        for _ in range(THREAD_READS):
            board.read(0x88, 0x10)


def sequential(ports):
    start = time.perf_counter()
    for p in ports:
        reads_on(p)
    return time.perf_counter() - start


def parallel(ports):
    threads = [threading.Thread(target=reads_on, args=(p,)) for p in ports]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.perf_counter() - start


def main():
    figures = {k: [] for k in ("cpp", "py", "cli_dump", "py_dump", "seq", "par")}
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "dump.txt")
        for _ in range(ROUNDS):
            figures["cpp"].append(cpp_reads())
            figures["py"].append(py_reads())
            with emulator() as emu:
                figures["cli_dump"].append(cli_dump(emu.port, out))
                figures["py_dump"].append(py_dump(emu.port))
            with emulator("--pace") as a, emulator("--pace") as b:
                figures["seq"].append(sequential([a.port, b.port]))
                figures["par"].append(parallel([a.port, b.port]))
    m = {k: statistics.median(v) for k, v in figures.items()}
    print("rounds: %d (medians)" % ROUNDS)
    print("read     C++ %7.1f us/read   Python %7.1f us/read   ratio %.3f  (goal <= 1.10)"
          % (m["cpp"] / READS * 1e6, m["py"] / READS * 1e6, m["py"] / m["cpp"]))
    print("dump     zu-cli %6.1f ms   Board.dump %6.1f ms   ratio %.3f  (goal <= 1.05)"
          % (m["cli_dump"] * 1e3, m["py_dump"] * 1e3, m["py_dump"] / m["cli_dump"]))
    print("threads  one after the other %6.1f ms   two threads %6.1f ms   ratio %.3f"
          "  (goal <= 0.65)" % (m["seq"] * 1e3, m["par"] * 1e3, m["par"] / m["seq"]))


if __name__ == "__main__":
    main()
