#!/usr/bin/env python3
"""Prints the bench's figures: median, min and max per program, and the ratio
of the launcher's median to each peer's.  Input lines: FIGURE PROGRAM VALUE.

  table.py FIGURES [EXPECTED-FIGURE ...]

Exits with 1 when an expected figure has no value for the launcher."""
import statistics
import sys

figures = {}
for line in open(sys.argv[1]):
    figure, program, value = line.split()
    figures.setdefault(figure, {}).setdefault(program, []).append(float(value))

print(f"{'figure':<30}{'program':<15}{'runs':>5}{'median':>10}{'min':>10}{'max':>10}  ratio (korvane / program)")
for figure, programs in figures.items():
    ours = programs.get("korvane")
    for program, values in programs.items():
        median = statistics.median(values)
        ratio = ""
        if program != "korvane" and ours:
            theirs = median
            ratio = f"{statistics.median(ours) / theirs:.2f}" if theirs else "n/a"
        print(f"{figure:<30}{program:<15}{len(values):>5}{median:>10.1f}{min(values):>10.1f}{max(values):>10.1f}  {ratio}")

missing = [f for f in sys.argv[2:] if "korvane" not in figures.get(f, {})]
if missing:
    print(f"bench: no figure taken for {', '.join(missing)}", file=sys.stderr)
    sys.exit(1)
