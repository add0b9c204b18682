#!/usr/bin/python3
# The reference of bench_text_edit's search: str.find of the key over every line of the
# file, in order, as the editor's search visits them when the key is absent.
# Prints the median CPU time of seven runs in milliseconds.
import sys
import time

path, key = sys.argv[1], sys.argv[2]
with open(path, encoding="utf-8") as f:
    lines = f.read().split("\n")


def run():
    for line in lines:
        if line.find(key) != -1:
            return True
    return False


times = []
for _ in range(7):
    start = time.process_time()
    run()
    times.append(time.process_time() - start)
times.sort()
print("%.6f" % (times[len(times) // 2] * 1000.0))
