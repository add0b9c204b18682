#!/usr/bin/python3
"""The python3-websockets reference of the WebSocket echo benchmark: a server and a client
in one process on 127.0.0.1, the client sending COUNT binary messages of SIZE bytes in
batches of 32 and waiting for each batch's echo."""
import asyncio
import sys

import websockets


async def main(port, count, size):
    async def echo(ws, path=None):
        async for message in ws:
            await ws.send(message)

    async with websockets.serve(echo, "127.0.0.1", port, max_size=None, compression=None):
        async with websockets.connect("ws://127.0.0.1:%d/" % port, max_size=None, compression=None) as ws:
            payload = bytes(size)
            sent = 0
            while sent < count:
                batch = min(32, count - sent)
                for _ in range(batch):
                    await ws.send(payload)
                for _ in range(batch):
                    await ws.recv()
                sent += batch


asyncio.run(main(int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])))
