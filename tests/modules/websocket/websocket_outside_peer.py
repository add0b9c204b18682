#!/usr/bin/python3
"""A stock WebSocket peer (python3-websockets) for the outside checks, loopback only.

server PORT [CERT KEY]: serves one connection, printing "ready" once listening. Echoes
  every message in its own kind; "fragment" is answered by the fragmented text
  "frag" + "mented"; "close:CODE:REASON" makes it close with that code and reason.
client URI [CAFILE]: sends a text, a binary and a fragmented binary message, prints the
  three answers, closes with 4001 "bye" and prints the close the other side answered.
"""
import asyncio
import ssl
import sys

import websockets


def describe(message):
    if isinstance(message, str):
        return "text:" + message
    return "binary:" + message.hex()


async def serve(port, cert, key):
    done = asyncio.get_running_loop().create_future()

    async def handler(ws, path=None):
        try:
            async for message in ws:
                if message == "fragment":
                    await ws.send(["frag", "mented"])
                elif isinstance(message, str) and message.startswith("close:"):
                    _, code, reason = message.split(":", 2)
                    await ws.close(int(code), reason)
                else:
                    await ws.send(message)
        finally:
            print("server_saw_close:%s:%s" % (ws.close_code, ws.close_reason), flush=True)
            if not done.done():
                done.set_result(True)

    context = None
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
    # With TLS the client names the certificate's host, whichever address it resolves to.
    host = "localhost" if cert else "127.0.0.1"
    async with websockets.serve(handler, host, port, ssl=context, max_size=None):
        print("ready", flush=True)
        await asyncio.wait_for(done, 20)


async def call(uri, cafile):
    context = None
    extra = {}
    if cafile:
        context = ssl.create_default_context(cafile=cafile)
        extra["server_hostname"] = "localhost"
    async with websockets.connect(uri, ssl=context, max_size=None, **extra) as ws:
        await ws.send("hello")
        await ws.send(bytes([0, 1, 255]))
        await ws.send([b"ab", b"cd"])
        for _ in range(3):
            print(describe(await asyncio.wait_for(ws.recv(), 10)), flush=True)
        await ws.close(4001, "bye")
        print("closed:%s:%s" % (ws.close_code, ws.close_reason), flush=True)


def main():
    if sys.argv[1] == "server":
        cert = sys.argv[3] if len(sys.argv) > 3 else None
        key = sys.argv[4] if len(sys.argv) > 4 else None
        asyncio.run(serve(int(sys.argv[2]), cert, key))
    else:
        asyncio.run(call(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None))


if __name__ == "__main__":
    main()
