#include "core/io/ip.h"

IP *IP::singleton = nullptr;
IP::CreateFunc IP::_create = nullptr;

void IP::get_local_addresses(List<IP_Address> *r_addresses) const {
	Map<String, Interface_Info> interfaces;
	get_local_interfaces(&interfaces);
	for (Map<String, Interface_Info>::Element *E = interfaces.front(); E; E = E->next()) {
		for (const List<IP_Address>::Element *F = E->get().ip_addresses.front(); F; F = F->next()) {
			r_addresses->push_front(F->get());
		}
	}
}

IP *IP::create() {
	ERR_FAIL_COND_V(singleton, nullptr);
	ERR_FAIL_COND_V(!_create, nullptr);
	return _create();
}

IP::IP() {
	singleton = this;
}

IP::~IP() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
