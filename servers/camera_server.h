#ifndef ZARVO_CAMERA_SERVER_H
#define ZARVO_CAMERA_SERVER_H

#include "core/object.h"

// The registry of camera feeds. A headless runtime has no camera, so it lists none.
class CameraServer : public Object {
	ZARVO_CLASS(CameraServer, Object);

	static CameraServer *singleton;

public:
	static CameraServer *get_singleton() { return singleton; }

	int get_feed_count() const { return 0; }

	CameraServer();
	~CameraServer() override;
};

#endif // ZARVO_CAMERA_SERVER_H
