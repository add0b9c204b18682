/* The reference programs of the ENet benchmark: plain ENet on Debian's libenet, with
 * the stock platform layer, in the same loop shapes as the engine's side.
 *   enet_bench_reference sink PORT N      takes N packets, then drops the client
 *   enet_bench_reference source PORT N    sends N reliable 64-byte packets
 *   enet_bench_reference relay PORT K     forwards every packet to every other peer
 *                                         until K clients came and went */
#include <enet/enet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Each mode builds one ENet host on the loopback address and drives it by polling:
   enet_host_service is called with a zero timeout until it reports no more events, and the process
   sleeps 100 microseconds when it has nothing to handle. A source ends when its peer disconnects,
   so a sink reaching its packet count is what stops it. The relay ends on connection counts
   instead. */
static ENetAddress loopback(int port) {
	ENetAddress address;
	enet_address_set_host_ip(&address, "127.0.0.1");
	address.port = (enet_uint16)port;
	return address;
}

static int sink(int port, int count) {
	ENetAddress address = loopback(port);
	ENetHost *host = enet_host_create(&address, 4, 3, 0, 0);
	ENetEvent event;
	int got = 0;
	if (!host) {
		return 1;
	}
	while (got < count) {
		int any = 0;
		/* The count is tested before the service call, so no further event is taken once the last
		   packet has arrived. */
		while (got < count && enet_host_service(host, &event, 0) > 0) {
			any = 1;
			if (event.type == ENET_EVENT_TYPE_RECEIVE) {
				got++;
				enet_packet_destroy(event.packet);
				if (got == count) {
					enet_peer_disconnect_now(event.peer, 0);
					enet_host_flush(host);
				}
			}
		}
		if (!any) {
			usleep(100);
		}
	}
	enet_host_destroy(host);
	return 0;
}

static int source(int port, int count) {
	ENetAddress address = loopback(port);
	ENetHost *host = enet_host_create(NULL, 1, 3, 0, 0);
	/* This only starts the connection; the handshake advances in the service calls of the loop
	   below. */
	ENetPeer *peer = enet_host_connect(host, &address, 3, 2);
	ENetEvent event;
	unsigned char payload[72];
	int connected = 0, done = 0, i;
	memset(payload, 7, sizeof(payload));
	while (!connected) {
		while (enet_host_service(host, &event, 0) > 0) {
			if (event.type == ENET_EVENT_TYPE_CONNECT) {
				connected = 1;
			}
		}
		usleep(100);
	}
	for (i = 0; i < count; i++) {
		enet_peer_send(peer, 1, enet_packet_create(payload, sizeof(payload), ENET_PACKET_FLAG_RELIABLE));
		enet_host_flush(host);
		/* Flushing only sends, so incoming acknowledgements and a disconnect are handled here,
		   after packets 16, 32, 48 and so on. */
		if (i % 16 == 15) {
			while (enet_host_service(host, &event, 0) > 0) {
				if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
					done = 1;
				}
			}
		}
	}
	/* Skipped if the disconnect was already seen while sending. Otherwise servicing continues,
	   which also resends lost reliable packets. */
	while (!done) {
		int any = 0;
		while (enet_host_service(host, &event, 0) > 0) {
			any = 1;
			if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
				done = 1;
			}
		}
		if (!any) {
			usleep(100);
		}
	}
	enet_host_destroy(host);
	return 0;
}

static int relay(int port, int clients) {
	ENetAddress address = loopback(port);
	ENetHost *host = enet_host_create(&address, (size_t)clients, 3, 0, 0);
	ENetEvent event;
	int came = 0, went = 0;
	size_t i;
	if (!host) {
		return 1;
	}
	/* With clients at 2, one client coming and going gives came 1, went 1 and the loop goes on; it
	   ends at 2 and 2. */
	while (came < clients || went < came) {
		int any = 0;
		while (enet_host_service(host, &event, 0) > 0) {
			any = 1;
			if (event.type == ENET_EVENT_TYPE_CONNECT) {
				came++;
			} else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
				went++;
			} else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
				for (i = 0; i < host->peerCount; i++) {
					ENetPeer *to = &host->peers[i];
					if (to != event.peer && to->state == ENET_PEER_STATE_CONNECTED) {
						/* Every recipient gets its own packet, because a successful send hands
						   ownership to ENet. After a failed send the copy is still ours to
						   destroy. */
						ENetPacket *copy = enet_packet_create(event.packet->data, event.packet->dataLength, event.packet->flags);
						if (enet_peer_send(to, event.channelID, copy) < 0) {
							enet_packet_destroy(copy);
						}
					}
				}
				enet_packet_destroy(event.packet);
			}
		}
		if (!any) {
			usleep(100);
		}
	}
	enet_host_flush(host);
	enet_host_destroy(host);
	return 0;
}

int main(int argc, char **argv) {
	/* A wrong argument count exits before ENet is initialised. Status 2 also marks an unknown
	   mode, while 1 means the host could not be created. */
	if (argc != 4 || enet_initialize() != 0) {
		return 2;
	}
	if (strcmp(argv[1], "sink") == 0) {
		return sink(atoi(argv[2]), atoi(argv[3]));
	}
	if (strcmp(argv[1], "source") == 0) {
		return source(atoi(argv[2]), atoi(argv[3]));
	}
	if (strcmp(argv[1], "relay") == 0) {
		return relay(atoi(argv[2]), atoi(argv[3]));
	}
	return 2;
}
