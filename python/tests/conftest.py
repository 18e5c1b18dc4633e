"""What the module's tests share: the program, run in a directory of its own."""
import os
import subprocess

import numpy as np

PROGRAM = os.environ["AD_EXP_TPS"]
FULL_PRECISION = os.environ["AD_EXP_TPS_FULL_PRECISION"]


def run_program(args, cwd, threads=None, program=PROGRAM):
    """Runs the program with the given words in cwd; returns the completed process."""
    env = dict(os.environ)
    if threads is not None:
        env["OMP_NUM_THREADS"] = str(threads)
    return subprocess.run([program, *map(str, args)], cwd=cwd, env=env,
                          capture_output=True, text=True, check=False)


def read_full(path):
    """The x, y and value columns of a full-precision data file, as arrays."""
    rows = [[float.fromhex(word) for word in line.split()]
            for line in open(path, encoding="ascii")]
    return np.array(rows).T
