/*
 * Turns buffer sizes and message counts into exponents, rounding up to the next power of two. The
 * two sources differ on bad values: arguments from a call are refused as a whole, while project
 * settings are clamped one by one, so the settings path always gives usable shifts.
 */
#include "modules/websocket/websocket_limits.h"

#include "core/error_macros.h"
#include "core/project_settings.h"

#include <string>

namespace websocket_limits {

static int bit_length(int p_value) {
	int bits = 0;
	// Stops at bit 30, the highest value bit of a 32-bit int; zero gives 0.
	for (int i = 0; i <= 30; i++) {
		if (p_value & (1 << i)) {
			bits = i + 1;
		}
	}
	return bits;
}

int buffer_shift(int p_kib) {
	// 64 KiB: 63 has 6 bits, so the shift is 16, or 65536 bytes. 65 KiB: 64 has 7 bits, so 17, or
	// 131072 bytes. Subtracting 1 keeps exact powers from doubling.
	return bit_length(p_kib - 1) + 10;
}

int packet_shift(int p_count) {
	// 1024 gives 10 and 1025 gives 11; a single packet gives 0, which is one slot.
	return bit_length(p_count - 1);
}

Error shifts_from_arguments(int p_in_buffer, int p_in_packets, int p_out_buffer, int p_out_packets, BufferShifts &r_shifts) {
	// All four values are checked before the first write, so a refusal can't leave r_shifts half
	// changed.
	ERR_FAIL_COND_V(p_in_buffer < 1 || p_in_buffer > MAX_BUFFER_KIB || p_out_buffer < 1 || p_out_buffer > MAX_BUFFER_KIB,
			ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_in_packets < 1 || p_in_packets > MAX_PACKETS || p_out_packets < 1 || p_out_packets > MAX_PACKETS,
			ERR_INVALID_PARAMETER);
	r_shifts.in_buffer = buffer_shift(p_in_buffer);
	r_shifts.in_packets = packet_shift(p_in_packets);
	r_shifts.out_buffer = buffer_shift(p_out_buffer);
	r_shifts.out_packets = packet_shift(p_out_packets);
	return OK;
}

static String decimal(int p_value) {
	return String(std::to_string(p_value).c_str());
}

static int setting_value(const String &p_name, int p_default, int p_max) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	int value = p_default;
	// Without a settings object or entry the default is used, and it passes through the same range
	// check.
	if (settings && settings->has_setting(p_name)) {
		value = int(settings->get_setting(p_name));
	}
	if (value < 1 || value > p_max) {
		const int clamped = value < 1 ? 1 : p_max;
		WARN_PRINT("\"" + p_name + "\" is " + decimal(value) + ", outside 1 to " + decimal(p_max) + "; " + decimal(clamped) + " is used.");
		value = clamped;
	}
	return value;
}

BufferShifts shifts_from_settings(const char *p_side) {
	const String prefix = String("network/limits/") + p_side + "/";
	BufferShifts shifts;
	// The defaults of 64 KiB and 1024 packets come out as shifts 16 and 10.
	shifts.in_buffer = buffer_shift(setting_value(prefix + "max_in_buffer_kb", 64, MAX_BUFFER_KIB));
	shifts.in_packets = packet_shift(setting_value(prefix + "max_in_packets", 1024, MAX_PACKETS));
	shifts.out_buffer = buffer_shift(setting_value(prefix + "max_out_buffer_kb", 64, MAX_BUFFER_KIB));
	shifts.out_packets = packet_shift(setting_value(prefix + "max_out_packets", 1024, MAX_PACKETS));
	return shifts;
}

} // namespace websocket_limits
