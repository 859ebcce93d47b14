#!/usr/bin/env python3
"""Groups the allocation stacks a bench writes while tracing (see bench/AllocCounter.h).

usage: tools/alloc-stacks.py EXE [DEPTH] < stderr-of-the-bench
Prints, per traced frame, each distinct stack (innermost game functions first) with its count.
"""
import bisect
import re
import subprocess
import sys
from collections import Counter

exe = sys.argv[1]
DEPTH = int(sys.argv[2]) if len(sys.argv) > 2 else 6
syms = []
for line in subprocess.run(["nm", "-C", "--defined-only", exe], capture_output=True, text=True).stdout.splitlines():
    parts = line.split(" ", 2)
    if len(parts) == 3 and parts[1] in "tTwW":
        syms.append((int(parts[0], 16), parts[2]))
syms.sort()
addrs = [a for a, _ in syms]

frame_re = re.compile(r"^(.*)\(([^()]*)\+0x([0-9a-f]+)\)\s*\[0x[0-9a-f]+\]$")
skip = ("/lib/", "benchmark::", "(anonymous namespace)::runOnce", "bench::", "operator new", "__gnu_cxx::new_allocator", "std::__new_allocator", "std::allocator")


def name(line):
    m = frame_re.match(line)
    if not m:
        return line
    obj, sym, off = m.group(1), m.group(2), int(m.group(3), 16)
    if sym:
        return subprocess.run(["c++filt", sym], capture_output=True, text=True).stdout.strip()
    if obj.endswith(exe.split("/")[-1]):
        i = bisect.bisect_right(addrs, off) - 1
        if i >= 0:
            return syms[i][1]
    return obj


def short(n):
    n = re.sub(r"\(.*", "", n) if "(" in n and not n.startswith("(") else n
    return n[:110]


frames = {}
current = None
stack = None
for line in sys.stdin:
    line = line.rstrip("\n")
    if line.startswith("== frame "):
        if stack is not None and current:  # the last stack of the frame before
            frames[current][tuple(stack)] += 1
        stack = None
        current = line[3:]
        frames[current] = Counter()
        continue
    if line == "-- allocation":
        if stack is not None and current:
            frames[current][tuple(stack)] += 1
        stack = []
        continue
    if stack is not None and frame_re.match(line):
        n = short(name(line))
        if not any(n.startswith(s) for s in skip) and len(stack) < DEPTH:
            stack.append(n)
        continue
    if stack is not None and current:
        frames[current][tuple(stack)] += 1
        stack = None
if stack is not None and current:
    frames[current][tuple(stack)] += 1

for f, c in frames.items():
    print(f"{f}: {sum(c.values())} allocations")
    for st, n in c.most_common():
        print(f"  {n:4d} x " + " <- ".join(st))
