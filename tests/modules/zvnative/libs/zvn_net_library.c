// Peer records for the native network peer tests. A stream record over a socket the test
// opens (by file descriptor), which can be told to answer partial transfers with counts
// outside what was asked; two packet records (tags "A" and "B") whose get_packet answer
// the test sets, with a maximum packet size of 64; and a multiplayer record with fixed
// answers. Every call of a packet or multiplayer record is logged to ZVN_TEST_LOG as
// "<call> <tag>".

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "zarvo_native_api.h"

#define ZVN_EXPORT __attribute__((visibility("default")))

// Filled by zarvo_zvnative_init, which has to run before the zvn_net_bind_ functions, because they
// reach their rows through this pointer.
static const zarvo_net_api_struct *net;

// The log is opened for append and closed again on each call, so a line has left the stdio buffer
// by the time the callback returns and a test can read it while the library is still loaded. With
// ZVN_TEST_LOG unset or the path not openable, logging quietly does nothing.
static void log_call(const char *p_call, const char *p_tag) {
	const char *path = getenv("ZVN_TEST_LOG");
	FILE *f = path ? fopen(path, "a") : NULL;
	if (!f) {
		return;
	}
	fprintf(f, "%s %s\n", p_call, p_tag);
	fclose(f);
}

// ---- Stream ----

typedef struct {
	int fd;
	int bad_count; // 0: honest; 1: one more than asked; -1: negative
} Stream;

// One record backs each stream peer that gets bound, so a later zvn_net_bind_stream also changes
// the socket and bad_count of peers bound earlier.
static Stream stream;

// Blocks until the whole request has arrived: for 10 bytes, a recv that gives 4 is followed by one
// for 6 at offset 4. End of stream (0) and an error (-1) both end in failure, and bytes received
// before that are already gone from the socket.
static zarvo_error stream_get_data(void *p_user, uint8_t *p_buffer, int p_bytes) {
	Stream *s = p_user;
	int got = 0;
	while (got < p_bytes) {
		const ssize_t r = recv(s->fd, p_buffer + got, (size_t)(p_bytes - got), 0);
		if (r <= 0) {
			return 1; // FAILED
		}
		got += (int)r;
	}
	return 0;
}

static zarvo_error stream_get_partial_data(void *p_user, uint8_t *p_buffer, int p_bytes, int *r_received) {
	Stream *s = p_user;
	const ssize_t r = recv(s->fd, p_buffer, (size_t)p_bytes, MSG_DONTWAIT);
	*r_received = r < 0 ? 0 : (int)r;
	// The transfer above has really happened; just the reported count is replaced. A request for 8
	// bytes reports 9 or -1, whatever the socket delivered.
	if (s->bad_count) {
		*r_received = s->bad_count > 0 ? p_bytes + 1 : -1;
	}
	return 0;
}

static zarvo_error stream_put_data(void *p_user, const uint8_t *p_data, int p_bytes) {
	Stream *s = p_user;
	int sent = 0;
	while (sent < p_bytes) {
		// MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
		// SIGPIPE could end the whole test process.
		const ssize_t w = send(s->fd, p_data + sent, (size_t)(p_bytes - sent), MSG_NOSIGNAL);
		if (w <= 0) {
			return 1;
		}
		sent += (int)w;
	}
	return 0;
}

static zarvo_error stream_put_partial_data(void *p_user, const uint8_t *p_data, int p_bytes, int *r_sent) {
	Stream *s = p_user;
	// MSG_DONTWAIT makes a full send buffer return at once. That case and real errors both come
	// out as 0 bytes sent with a success code.
	const ssize_t w = send(s->fd, p_data, (size_t)p_bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
	*r_sent = w < 0 ? 0 : (int)w;
	if (s->bad_count) {
		*r_sent = s->bad_count > 0 ? p_bytes + 1 : -1;
	}
	return 0;
}

static zarvo_int stream_get_available_bytes(const void *p_user) {
	const Stream *s = p_user;
	int available = 0;
	return ioctl(s->fd, FIONREAD, &available) == 0 ? available : 0;
}

static zarvo_net_stream_peer_interface stream_record = { { 3, 1 }, &stream, stream_get_data, stream_get_partial_data,
	stream_put_data, stream_put_partial_data, stream_get_available_bytes };

// ---- Packets ----

typedef struct {
	const char *tag;
} PacketPeer;

static PacketPeer peer_a = { "A" };
static PacketPeer peer_b = { "B" };

// Shared by the A, B and M records: what one of them puts is what another gets. It is larger than
// the maximum of 64 given below, so a test can answer with sizes from 65 to 128 and still stay
// inside the array.
static uint8_t packet_bytes[128];
static int answer_size = 3;
static int answer_null = 0;
static zarvo_error answer_error = 0;

// Buffer, size and error are answered independently, so a null buffer with a positive size, or an
// error with a filled buffer, can be set up. The buffer stays owned by this library, and a later
// put_packet or zvn_net_packet_answer overwrites it.
static zarvo_error get_packet(void *p_user, const uint8_t **r_buffer, int *r_size) {
	log_call("get_packet", ((PacketPeer *)p_user)->tag);
	*r_buffer = answer_null ? NULL : packet_bytes;
	*r_size = answer_size;
	return answer_error;
}

static zarvo_error put_packet(void *p_user, const uint8_t *p_buffer, int p_size) {
	log_call("put_packet", ((PacketPeer *)p_user)->tag);
	// A size outside 1 to 128 copies nothing but still reports success. answer_size is not
	// touched, so putting 10 bytes does not make the next get_packet answer 10.
	if (p_size > 0 && p_size <= (int)sizeof(packet_bytes)) {
		memcpy(packet_bytes, p_buffer, (size_t)p_size);
	}
	return 0;
}

static zarvo_int get_available_packet_count(const void *p_user) {
	log_call("get_available_packet_count", ((const PacketPeer *)p_user)->tag);
	return 1;
}

static zarvo_int get_max_packet_size(const void *p_user) {
	(void)p_user;
	return 64;
}

static zarvo_net_packet_peer_interface packet_a = { { 3, 1 }, &peer_a, get_packet, put_packet, get_available_packet_count,
	get_max_packet_size };
static zarvo_net_packet_peer_interface packet_b = { { 3, 1 }, &peer_b, get_packet, put_packet, get_available_packet_count,
	get_max_packet_size };

// ---- Multiplayer ----

static PacketPeer peer_m = { "M" };
static int transfer_mode;

static void set_transfer_mode(void *p_user, zarvo_int p_mode) {
	log_call("set_transfer_mode", ((PacketPeer *)p_user)->tag);
	transfer_mode = p_mode;
}
static zarvo_int get_transfer_mode(const void *p_user) {
	(void)p_user;
	return transfer_mode;
}
static void set_target_peer(void *p_user, zarvo_int p_peer) {
	(void)p_peer;
	log_call("set_target_peer", ((PacketPeer *)p_user)->tag);
}
static zarvo_int get_packet_peer(const void *p_user) {
	(void)p_user;
	return 5;
}
static zarvo_bool is_server(const void *p_user) {
	(void)p_user;
	return 1;
}
static void poll_peer(void *p_user) {
	log_call("poll", ((PacketPeer *)p_user)->tag);
}
static zarvo_int get_unique_id(const void *p_user) {
	(void)p_user;
	return 1;
}
static void set_refuse(void *p_user, zarvo_bool p_enable) {
	(void)p_user, (void)p_enable;
}
static zarvo_bool is_refusing(const void *p_user) {
	(void)p_user;
	return 0;
}
static zarvo_int get_connection_status(const void *p_user) {
	(void)p_user;
	return 2;
}

// Reuses the four packet callbacks; passing peer_m as user data is what makes their log lines
// carry "M".
static zarvo_net_multiplayer_peer_interface multiplayer = { { 3, 1 }, &peer_m, get_packet, put_packet,
	get_available_packet_count, get_max_packet_size, set_transfer_mode, get_transfer_mode, set_target_peer,
	get_packet_peer, is_server, poll_peer, get_unique_id, set_refuse, is_refusing, get_connection_status };

ZVN_EXPORT void zarvo_zvnative_init(zarvo_init_options *p_options) {
	const zarvo_core_api_struct *core = p_options->api_table;
	for (uint32_t i = 0; i < core->num_extensions; i++) {
		// The type tag is checked before the cast, since each entry is reached through a common
		// header type. If several entries match, the last one wins.
		if (core->extensions[i]->type == NATIVE_EXT_NET) {
			net = (const zarvo_net_api_struct *)core->extensions[i];
		}
	}
}

ZVN_EXPORT void zarvo_zvnative_terminate(void *p_options) {
	(void)p_options;
}

ZVN_EXPORT void zvn_net_bind_stream(zarvo_object *p_peer, int p_fd, int p_bad_count) {
	// The fields are set before the record is registered, so a callback made during registration
	// already sees the new socket. The descriptor stays the caller's to close.
	stream.fd = p_fd;
	stream.bad_count = p_bad_count;
	((zarvo_net_set_stream_peer_interface_row)net->zarvo_net_set_stream_peer_interface)(p_peer, &stream_record);
}

ZVN_EXPORT void zvn_net_bind_packet(zarvo_object *p_peer, int p_which) {
	((zarvo_net_set_packet_peer_interface_row)net->zarvo_net_set_packet_peer_interface)(p_peer,
			p_which ? &packet_b : &packet_a);
}

ZVN_EXPORT void zvn_net_bind_multiplayer(zarvo_object *p_peer) {
	((zarvo_net_set_multiplayer_peer_interface_row)net->zarvo_net_set_multiplayer_peer_interface)(p_peer, &multiplayer);
}

// What the next get_packet answers.
ZVN_EXPORT void zvn_net_packet_answer(int p_size, int p_null_buffer, int p_error) {
	// These settings hold until the next call of this function, not just for one get_packet.
	answer_size = p_size;
	answer_null = p_null_buffer;
	answer_error = p_error;
	// Refills the buffer so that each byte equals its index, which also wipes what an earlier
	// put_packet left there.
	for (int i = 0; i < (int)sizeof(packet_bytes); i++) {
		packet_bytes[i] = (uint8_t)i;
	}
}
