/*
 * Creates DTLS servers through the function a backend stores in _create, giving null while none is
 * set, and binds the script-visible methods.
 */
#include "core/io/dtls_server.h"

#include "core/class_db.h"

// The registry's creation functions: whatever the backend makes.
Object *(*DTLSServer::create_hook)() = []() -> Object * { return DTLSServer::create(); };

DTLSServer *DTLSServer::create() {
	return _create ? _create() : nullptr;
}

void DTLSServer::register_methods() {
	ClassDB::bind_method("setup", &DTLSServer::setup, Variant());
	ClassDB::bind_method("take_connection", &DTLSServer::take_connection);
}
