#include "core/io/packet_peer.h"

Error PacketPeerUDP::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
	*r_buffer = nullptr;
	r_buffer_size = 0;
	return ERR_UNAVAILABLE;
}

Error PacketPeerUDP::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	(void)p_buffer;
	(void)p_buffer_size;
	return ERR_UNCONFIGURED;
}
