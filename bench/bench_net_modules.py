#!/usr/bin/python3
# The JSON-RPC reference of bench_net_modules: the same 100-request batch as the engine's
# run, parsed with json.loads, each request dispatched to a dict of functions, and the
# responses written with json.dumps(sort_keys=True), 1000 times.
# Prints the CPU time of the 1000 batches in milliseconds.
import json
import sys
import time

batch = sys.stdin.read()
handlers = {"add": lambda a, b: a + b}


def process(text):
    requests = json.loads(text)
    responses = []
    for request in requests:
        result = handlers[request["method"]](*request["params"])
        responses.append({"jsonrpc": "2.0", "id": request["id"], "result": result})
    return json.dumps(responses, sort_keys=True)


start = time.process_time()
for _ in range(1000):
    process(batch)
print((time.process_time() - start) * 1000.0)
