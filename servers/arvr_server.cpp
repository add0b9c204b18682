#include "servers/arvr_server.h"

ARVRServer *ARVRServer::singleton = nullptr;

// The first server stays the singleton: one made later by a script must not take over
// from the one setup made and cleanup deletes.
ARVRServer::ARVRServer() {
	if (!singleton) {
		singleton = this;
	}
}

ARVRServer::~ARVRServer() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
