#ifndef ZARVO_IP_ADDRESS_H
#define ZARVO_IP_ADDRESS_H

#include "core/typedefs.h"

class String;

// One network address in the 16-byte IPv6 form; an IPv4 address is held mapped
// (::ffff:a.b.c.d). It may also stand for any address (the wildcard, never valid) or for
// no address at all (cleared, not valid).
struct IP_Address {
private:
	union {
		uint8_t field8[16];
		uint16_t field16[8];
		uint32_t field32[4];
	};

	bool valid;
	bool wildcard;

public:
	void clear();
	bool is_wildcard() const { return wildcard; }
	bool is_valid() const { return valid; }
	// Bytes 0 to 9 zero and bytes 10 and 11 0xFF; the flags play no part.
	bool is_ipv4() const;

	// Bytes 12 to 15; reported, and still returned, when the address is not IPv4.
	const uint8_t *get_ipv4() const;
	void assign_ipv4(const uint8_t *p_ip);

	const uint8_t *get_address_bytes() const { return field8; }
	void assign_ipv6(const uint8_t *p_buf);

	// The wildcard: any address of the socket's family.
	static IP_Address wildcard_address();

	// Equal when both are valid and hold the same bytes.
	bool operator==(const IP_Address &p_ip) const;
	bool operator!=(const IP_Address &p_ip) const { return !(*this == p_ip); }

	// "*" for the wildcard, "" when invalid, dotted decimal for IPv4, otherwise the
	// eight groups in lower-case hex joined with ":" (never shortened with "::").
	operator String() const;

	IP_Address() { clear(); }
	// Parses "*" (the wildcard), dotted IPv4 or IPv6 text (with "::" and an IPv4 tail).
	// Text that String::is_valid_ip_address refuses is reported as "Invalid IP address."
	// and gives a cleared, invalid address: an octet out of range or with letters is
	// never folded into some other address.
	explicit IP_Address(const String &p_text);
};

#endif // ZARVO_IP_ADDRESS_H
