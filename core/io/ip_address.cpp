/*
 * Converts network addresses between text and one 16-byte form in network byte order. Text is
 * checked first, then split into four octets or up to eight 16-bit groups, and the bytes go
 * through assign_ipv4 or assign_ipv6, which reset the flags and mark the address valid. Printing
 * reads the same bytes back and picks the notation from the flags and the IPv4 prefix.
 */
#include "core/io/ip_address.h"

#include <cstring>

#include "core/error_macros.h"
#include "core/ustring.h"
#include "core/vector.h"

void IP_Address::clear() {
	memset(field8, 0, sizeof(field8));
	valid = false;
	wildcard = false;
}

bool IP_Address::is_ipv4() const {
	// 0xffff reads the same in either byte order, so the 16-bit compare works on any host.
	return field32[0] == 0 && field32[1] == 0 && field16[4] == 0 && field16[5] == 0xffff;
}

const uint8_t *IP_Address::get_ipv4() const {
	ERR_FAIL_COND_V(!is_ipv4(), &(field8[12]));
	return &(field8[12]);
}

void IP_Address::assign_ipv4(const uint8_t *p_ip) {
	clear();
	valid = true;
	// Together with the zeros from clear, this makes the prefix that is_ipv4 looks for.
	field16[5] = 0xffff;
	memcpy(&field8[12], p_ip, 4);
}

void IP_Address::assign_ipv6(const uint8_t *p_buf) {
	clear();
	valid = true;
	memcpy(field8, p_buf, 16);
}

IP_Address IP_Address::wildcard_address() {
	IP_Address ip;
	ip.wildcard = true;
	return ip;
}

bool IP_Address::operator==(const IP_Address &p_ip) const {
	if (p_ip.valid != valid) {
		return false;
	}
	// Two invalid addresses are unequal, and so are two wildcards, which are never valid.
	if (!valid) {
		return false;
	}
	for (int i = 0; i < 4; i++) {
		if (field32[i] != p_ip.field32[i]) {
			return false;
		}
	}
	return true;
}

// Groups of one IPv6 side ("a:b:1.2.3.4"), appended to r_groups; an IPv4 tail gives two.
static void parse_ipv6_groups(const String &p_side, Vector<uint16_t> &r_groups) {
	// A side is empty when "::" starts or ends the text, as the head of "::1" is; it adds no
	// groups.
	if (p_side.empty()) {
		return;
	}
	const Vector<String> pieces = p_side.split(":");
	for (int i = 0; i < pieces.size(); i++) {
		const String &piece = pieces[i];
		if (piece.find(".") != -1) {
			const Vector<String> parts = piece.split(".");
			r_groups.push_back(uint16_t((parts[0].to_int() << 8) | parts[1].to_int()));
			r_groups.push_back(uint16_t((parts[2].to_int() << 8) | parts[3].to_int()));
		} else {
			r_groups.push_back(uint16_t(piece.hex_to_int(false)));
		}
	}
}

IP_Address::operator String() const {
	if (wildcard) {
		return "*";
	}
	if (!valid) {
		return "";
	}
	// Tested before the hex form, or a mapped address would print as eight groups.
	if (is_ipv4()) {
		return String::from_int64(field8[12]) + "." + String::from_int64(field8[13]) + "." + String::from_int64(field8[14]) + "." + String::from_int64(field8[15]);
	}
	String ret;
	for (int i = 0; i < 8; i++) {
		if (i > 0) {
			ret += ":";
		}
		const uint16_t group = uint16_t((field8[i * 2] << 8) | field8[i * 2 + 1]);
		ret += String::from_integer_base(group, 16);
	}
	return ret;
}

IP_Address::IP_Address(const String &p_text) {
	clear();
	if (p_text == "*") {
		wildcard = true;
		return;
	}
	if (!p_text.is_valid_ip_address()) {
		ERR_PRINT("Invalid IP address.");
		return;
	}
	if (p_text.find(":") == -1) {
		const Vector<String> parts = p_text.split(".");
		uint8_t bytes[4];
		for (int i = 0; i < 4; i++) {
			bytes[i] = uint8_t(parts[i].to_int());
		}
		assign_ipv4(bytes);
		return;
	}
	Vector<uint16_t> head;
	Vector<uint16_t> tail;
	const int double_colon = p_text.find("::");
	if (double_colon == -1) {
		parse_ipv6_groups(p_text, head);
	} else {
		parse_ipv6_groups(p_text.substr(0, double_colon), head);
		parse_ipv6_groups(p_text.substr(double_colon + 2), tail);
	}
	// Starts as zeros, so the groups that "::" leaves out need no filling.
	uint8_t bytes[16] = {};
	for (int i = 0; i < head.size() && i < 8; i++) {
		bytes[i * 2] = uint8_t(head[i] >> 8);
		bytes[i * 2 + 1] = uint8_t(head[i]);
	}
	for (int i = 0; i < tail.size() && i < 8; i++) {
		// The tail is aligned to the end: in "fe80::1" its one group gets index 8 - 1 + 0 = 7,
		// which is bytes 14 and 15.
		const int at = 8 - tail.size() + i;
		bytes[at * 2] = uint8_t(tail[i] >> 8);
		bytes[at * 2 + 1] = uint8_t(tail[i]);
	}
	assign_ipv6(bytes);
}
