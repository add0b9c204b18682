#include "servers/camera_server.h"

CameraServer *CameraServer::singleton = nullptr;

// The first server stays the singleton: one made later by a script must not take over
// from the one setup made and cleanup deletes.
CameraServer::CameraServer() {
	if (!singleton) {
		singleton = this;
	}
}

CameraServer::~CameraServer() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
