/* A plain ENet server on Debian's libenet, with its own platform layer, for the outside
 * check of the ENet multiplayer peer's client. It prints each event as one line:
 *   connect <data> | receive <channel> <hex bytes> | disconnect
 * and answers every packet on a channel above 0 with "source 1, target 0, 'ok'" on
 * channel 1, until the given seconds have passed.
 *   stock_enet_server PORT SECONDS */
#include <enet/enet.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void) {
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
	static const unsigned char answer[] = { 1, 0, 0, 0, 0, 0, 0, 0, 'o', 'k' };
	ENetAddress address;
	ENetHost *host;
	ENetEvent event;
	double end;
	size_t i;
	if (argc != 3 || enet_initialize() != 0) {
		return 2;
	}
	enet_address_set_host_ip(&address, "127.0.0.1");
	address.port = (enet_uint16)atoi(argv[1]);
	host = enet_host_create(&address, 8, 3, 0, 0);
	if (!host) {
		return 1;
	}
	end = now() + atof(argv[2]);
	while (now() < end) {
		while (enet_host_service(host, &event, 10) > 0) {
			if (event.type == ENET_EVENT_TYPE_CONNECT) {
				printf("connect %u\n", event.data);
			} else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
				printf("receive %u ", event.channelID);
				for (i = 0; i < event.packet->dataLength; i++) {
					printf("%02x", event.packet->data[i]);
				}
				printf("\n");
				if (event.channelID > 0) {
					enet_peer_send(event.peer, 1, enet_packet_create(answer, sizeof(answer), ENET_PACKET_FLAG_RELIABLE));
				}
				enet_packet_destroy(event.packet);
			} else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
				printf("disconnect\n");
			}
			fflush(stdout);
		}
	}
	enet_host_flush(host);
	enet_host_destroy(host);
	return 0;
}
