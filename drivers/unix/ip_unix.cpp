/*
 * Wraps the system's name lookup and interface list behind the IP interface. Both paths turn
 * socket addresses into IP_Address through one shared converter, and both free the system's list
 * once its addresses are converted. A failed lookup reports an error and returns a default
 * IP_Address; a failed interface query leaves the caller's map as it was.
 */
#include "drivers/unix/ip_unix.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

static IP_Address _sockaddr2ip(struct sockaddr *p_addr) {
	IP_Address ip;
	if (p_addr->sa_family == AF_INET) {
		struct sockaddr_in *addr = reinterpret_cast<struct sockaddr_in *>(p_addr);
		ip.assign_ipv4(reinterpret_cast<const uint8_t *>(&addr->sin_addr));
	} else if (p_addr->sa_family == AF_INET6) {
		struct sockaddr_in6 *addr6 = reinterpret_cast<struct sockaddr_in6 *>(p_addr);
		ip.assign_ipv6(addr6->sin6_addr.s6_addr);
	}
	return ip;
}

IP_Address IP_Unix::_resolve_hostname(const String &p_hostname, Type p_type) {
	struct addrinfo hints;
	struct addrinfo *result = nullptr;

	memset(&hints, 0, sizeof(struct addrinfo));
	if (p_type == TYPE_IPV4) {
		hints.ai_family = AF_INET;
	} else if (p_type == TYPE_IPV6) {
		hints.ai_family = AF_INET6;
		hints.ai_flags = 0;
	} else {
		hints.ai_family = AF_UNSPEC;
		// AI_ADDRCONFIG leaves out address families this machine has no address for, so a host
		// without IPv6 is not handed an IPv6 result it cannot reach.
		hints.ai_flags = AI_ADDRCONFIG;
	}

	int s = getaddrinfo(p_hostname.utf8().get_data(), nullptr, &hints, &result);
	if (s != 0) {
		ERR_PRINT("getaddrinfo failed! Cannot resolve hostname.");
		return IP_Address();
	}

	if (result == nullptr || result->ai_addr == nullptr) {
		ERR_PRINT("Invalid response from getaddrinfo");
		if (result) {
			freeaddrinfo(result);
		}
		return IP_Address();
	}

	// Only the first result counts.
	IP_Address ip = _sockaddr2ip(result->ai_addr);
	// Freed only after the conversion, because ai_addr points into this list.
	freeaddrinfo(result);
	return ip;
}

void IP_Unix::get_local_interfaces(Map<String, Interface_Info> *r_interfaces) const {
	struct ifaddrs *ifAddrStruct = nullptr;
	if (getifaddrs(&ifAddrStruct) != 0 || !ifAddrStruct) {
		return;
	}

	for (struct ifaddrs *ifa = ifAddrStruct; ifa != nullptr; ifa = ifa->ifa_next) {
		// The system may list an interface without an address, and reading its family would then
		// dereference null.
		if (!ifa->ifa_addr) {
			continue;
		}
		int family = ifa->ifa_addr->sa_family;
		if (family != AF_INET && family != AF_INET6) {
			continue;
		}

		// The system's names are bytes; each is taken as one character.
		String name;
		for (const unsigned char *c = reinterpret_cast<const unsigned char *>(ifa->ifa_name); *c; c++) {
			name += CharType(*c);
		}

		// The list has one entry per address, not per interface. An interface with one IPv4 and
		// one IPv6 address comes by twice: the first pass inserts it, the second finds it and adds
		// the other address.
		Map<String, Interface_Info>::Element *E = r_interfaces->find(name);
		if (!E) {
			Interface_Info info;
			info.name = name;
			info.name_friendly = name;
			char index[16];
			snprintf(index, sizeof(index), "%u", if_nametoindex(ifa->ifa_name));
			info.index = String(index);
			E = r_interfaces->insert(name, info);
			ERR_CONTINUE(!E);
		}

		Interface_Info &info = E->get();
		info.ip_addresses.push_front(_sockaddr2ip(ifa->ifa_addr));
	}

	freeifaddrs(ifAddrStruct);
}

void IP_Unix::make_default() {
	IP::make_default<IP_Unix>();
}
