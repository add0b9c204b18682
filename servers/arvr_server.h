#ifndef ZARVO_ARVR_SERVER_H
#define ZARVO_ARVR_SERVER_H

#include "core/object.h"

// The registry of XR interfaces and trackers. Interfaces come with the XR subsystem;
// until then the server exists so that scripts find it, and it lists none.
class ARVRServer : public Object {
	ZARVO_CLASS(ARVRServer, Object);

	static ARVRServer *singleton;

public:
	static ARVRServer *get_singleton() { return singleton; }

	int get_interface_count() const { return 0; }
	int get_tracker_count() const { return 0; }

	ARVRServer();
	~ARVRServer() override;
};

#endif // ZARVO_ARVR_SERVER_H
