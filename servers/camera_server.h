#ifndef ZARVO_CAMERA_SERVER_H
#define ZARVO_CAMERA_SERVER_H

// The list of camera feeds. A headless runtime has no camera driver: feeds are those that
// scripts create and add.

#include "core/array.h"
#include "core/object.h"
#include "core/vector.h"
#include "servers/camera/camera_feed.h"

class CameraServer : public Object {
	ZARVO_CLASS(CameraServer, Object);

public:
	enum FeedImage : int32_t {
		FEED_RGBA_IMAGE = 0,
		FEED_YCBCR_IMAGE = 0,
		FEED_Y_IMAGE = 0,
		FEED_CBCR_IMAGE = 1,
	};

private:
	static CameraServer *singleton;

	Vector<Ref<CameraFeed>> feeds;

	bool _id_used_by_other(const Ref<CameraFeed> &p_feed) const;

protected:
	static void register_methods();

public:
	static CameraServer *get_singleton() { return singleton; }

	// The lowest id from 1 up that no listed feed carries.
	int get_free_id() const;
	Ref<CameraFeed> get_feed_by_id(int p_id) const;

	Ref<CameraFeed> get_feed(int p_index) const;
	int get_feed_count() const { return feeds.size(); }
	Array get_feeds() const;
	void add_feed(const Ref<CameraFeed> &p_feed);
	void remove_feed(const Ref<CameraFeed> &p_feed);

	CameraServer();
	~CameraServer() override;
};

#endif // ZARVO_CAMERA_SERVER_H
