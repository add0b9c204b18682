#include "servers/arvr_server.h"

#include "core/error_macros.h"
#include "core/os/os.h"

ARVRServer *ARVRServer::singleton = nullptr;

static uint64_t ticks_usec() {
	return OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
}

void ARVRServer::add_interface(const Ref<ARVRInterface> &p_interface) {
	ERR_FAIL_COND(p_interface.is_null());
	ERR_FAIL_COND(interfaces.find(p_interface) != -1);
	interfaces.push_back(p_interface);
}

void ARVRServer::remove_interface(const Ref<ARVRInterface> &p_interface) {
	interfaces.erase(p_interface);
	if (primary_interface == p_interface) {
		primary_interface.unref();
	}
}

void ARVRServer::process_interfaces() {
	last_process_usec = ticks_usec();
	for (int i = 0; i < interfaces.size(); i++) {
		// A copy: an interface may remove itself while it is processed.
		Ref<ARVRInterface> iface = interfaces[i];
		if (iface.is_valid() && iface->is_initialized()) {
			iface->process();
		}
	}
}

void ARVRServer::mark_commit() {
	last_commit_usec = ticks_usec();
	last_frame_usec = last_commit_usec - last_process_usec;
}

// The first server stays the singleton: one made later by a script must not take over
// from the one setup made and cleanup deletes.
ARVRServer::ARVRServer() {
	if (!singleton) {
		singleton = this;
	}
}

ARVRServer::~ARVRServer() {
	primary_interface.unref();
	interfaces.clear();
	if (singleton == this) {
		singleton = nullptr;
	}
}
