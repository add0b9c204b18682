#ifndef ZARVO_WEBSOCKET_LIMITS_H
#define ZARVO_WEBSOCKET_LIMITS_H

// Buffer sizes and message counts as powers of two: K KiB becomes 2^(B(K - 1) + 10) bytes
// and P messages 2^B(P - 1) slots, B(x) being the bit length of x.

#include "core/error_list.h"

namespace websocket_limits {

// Beyond these a shift would pass what a ring holds (2^30 elements).
constexpr int MAX_BUFFER_KIB = 1 << 20;
constexpr int MAX_PACKETS = 1 << 20;

// The four exponents one client or server hands to its connections.
struct BufferShifts {
	int in_buffer = 0;
	int in_packets = 0;
	int out_buffer = 0;
	int out_packets = 0;
};

int buffer_shift(int p_kib);
int packet_shift(int p_count);

// The shifts from set_buffers' arguments; ERR_INVALID_PARAMETER (r_shifts kept) when one
// lies outside 1 to its maximum.
Error shifts_from_arguments(int p_in_buffer, int p_in_packets, int p_out_buffer, int p_out_packets, BufferShifts &r_shifts);
// The shifts from the settings of one side ("websocket_client" or "websocket_server"),
// values outside the range clamped with a warning.
BufferShifts shifts_from_settings(const char *p_side);

} // namespace websocket_limits

#endif // ZARVO_WEBSOCKET_LIMITS_H
