#ifndef ZARVO_IP_UNIX_H
#define ZARVO_IP_UNIX_H

#include "core/io/ip.h"

// Name resolution and local interfaces of this platform: the system resolver for one
// name at a time, and the interface list of the system. Keeps no state, so concurrent
// calls are safe.
class IP_Unix : public IP {
public:
	virtual IP_Address _resolve_hostname(const String &p_hostname, IP::Type p_type = IP::TYPE_ANY) override;
	virtual void get_local_interfaces(Map<String, Interface_Info> *r_interfaces) const override;

	// Installs this class as the platform's resolver creator.
	static void make_default();

	IP_Unix() {}
	virtual ~IP_Unix() override {}
};

#endif // ZARVO_IP_UNIX_H
