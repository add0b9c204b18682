#include "core/io/ip_address.h"

#include <cstring>

#include "core/error_macros.h"

void IP_Address::clear() {
	memset(field8, 0, sizeof(field8));
	valid = false;
	wildcard = false;
}

bool IP_Address::is_ipv4() const {
	return field32[0] == 0 && field32[1] == 0 && field16[4] == 0 && field16[5] == 0xffff;
}

const uint8_t *IP_Address::get_ipv4() const {
	ERR_FAIL_COND_V(!is_ipv4(), &(field8[12]));
	return &(field8[12]);
}

void IP_Address::assign_ipv4(const uint8_t *p_ip) {
	clear();
	valid = true;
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
