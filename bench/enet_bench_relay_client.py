#!/usr/bin/python3
# A stock ENet client of the relay benchmark (python3-enet on Debian's libenet).
#   enet_bench_relay_client.py recv PORT ID N   counts N data packets, then leaves
#   enet_bench_relay_client.py send PORT ID N   sends N reliable broadcasts (the 8-byte
#                                               header: its id, target 0), then leaves
#                                               once they are out
import struct
import sys

import enet

mode, port, ident, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
host = enet.Host(None, 1, 3, 0, 0)
peer = host.connect(enet.Address(b"127.0.0.1", port), 3, ident)
payload = struct.pack("<Ii", ident, 0) + bytes(56)
got = 0
sent = False
while True:
    event = host.service(5)
    while event is not None and event.type != enet.EVENT_TYPE_NONE:
        if event.type == enet.EVENT_TYPE_CONNECT and mode == "send" and not sent:
            for i in range(count):
                peer.send(1, enet.Packet(payload, enet.PACKET_FLAG_RELIABLE))
                if i % 16 == 15:
                    host.flush()
            host.flush()
            sent = True
            peer.disconnect_later()
        elif event.type == enet.EVENT_TYPE_RECEIVE and event.channelID > 0:
            got += 1
            if got == count:
                peer.disconnect()
        elif event.type == enet.EVENT_TYPE_DISCONNECT:
            sys.exit(0)
        event = host.check_events()
