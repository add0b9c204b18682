#!/usr/bin/python3
# A stock ENet peer (python3-enet on Debian's libenet) for the outside checks of the
# ENet multiplayer peer. Every event is printed as one line and flushed at once:
#   connect <data> | receive <channel> <hex bytes> | disconnect
#
#   stock_enet_peer.py client PORT DATA SECONDS [SEND ...]
#     connects to 127.0.0.1:PORT with DATA as the connect data; once connected sends
#     each SEND ("channel:hex", reliable) in order, then prints what arrives until
#     SECONDS have passed.
#   stock_enet_peer.py server PORT SECONDS
#     listens on 127.0.0.1:PORT; answers every data packet on a channel above 0 with
#     the packet "source 1, target 0, 'ok'" on channel 1, and prints what arrives.
import sys
import time

import enet


def out(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def run(host, seconds, on_connect, on_receive):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        event = host.service(10)
        while event is not None and event.type != enet.EVENT_TYPE_NONE:
            if event.type == enet.EVENT_TYPE_CONNECT:
                out("connect %d" % event.data)
                on_connect(event.peer)
            elif event.type == enet.EVENT_TYPE_RECEIVE:
                out("receive %d %s" % (event.channelID, event.packet.data.hex()))
                on_receive(event.peer, event.channelID, event.packet.data)
            elif event.type == enet.EVENT_TYPE_DISCONNECT:
                out("disconnect")
            event = host.check_events()
    host.flush()


def main():
    mode = sys.argv[1]
    port = int(sys.argv[2])
    if mode == "client":
        data = int(sys.argv[3])
        seconds = float(sys.argv[4])
        sends = sys.argv[5:]
        host = enet.Host(None, 1, 3, 0, 0)
        host.connect(enet.Address(b"127.0.0.1", port), 3, data)

        def on_connect(peer):
            for item in sends:
                channel, payload = item.split(":")
                peer.send(int(channel), enet.Packet(bytes.fromhex(payload), enet.PACKET_FLAG_RELIABLE))
            host.flush()

        run(host, seconds, on_connect, lambda peer, channel, data: None)
    else:
        seconds = float(sys.argv[3])
        host = enet.Host(enet.Address(b"127.0.0.1", port), 8, 3, 0, 0)

        def on_receive(peer, channel, data):
            if channel > 0:
                peer.send(1, enet.Packet(bytes.fromhex("0100000000000000") + b"ok", enet.PACKET_FLAG_RELIABLE))
                host.flush()

        run(host, seconds, lambda peer: None, on_receive)


main()
