#include "servers/camera_server.h"

#include "core/class_db.h"

CameraServer *CameraServer::singleton = nullptr;

int CameraServer::get_free_id() const {
	int id = 1;
	for (;;) {
		bool free = true;
		for (int i = 0; i < feeds.size() && free; i++) {
			free = feeds[i]->get_id() != id;
		}
		if (free) {
			return id;
		}
		id++;
	}
}

Ref<CameraFeed> CameraServer::get_feed_by_id(int p_id) const {
	for (int i = 0; i < feeds.size(); i++) {
		if (feeds[i]->get_id() == p_id) {
			return feeds[i];
		}
	}
	return Ref<CameraFeed>();
}

Ref<CameraFeed> CameraServer::get_feed(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, feeds.size(), Ref<CameraFeed>());
	return feeds[p_index];
}

Array CameraServer::get_feeds() const {
	Array ret;
	ret.resize(feeds.size());
	for (int i = 0; i < feeds.size(); i++) {
		ret[i] = feeds[i];
	}
	return ret;
}

bool CameraServer::_id_used_by_other(const Ref<CameraFeed> &p_feed) const {
	for (int i = 0; i < feeds.size(); i++) {
		if (feeds[i] != p_feed && feeds[i]->get_id() == p_feed->get_id()) {
			return true;
		}
	}
	return false;
}

void CameraServer::add_feed(const Ref<CameraFeed> &p_feed) {
	ERR_FAIL_COND(p_feed.is_null());
	// Two feeds made before either was added carry one id; the later one moves on, so that
	// an id keeps naming one feed.
	if (_id_used_by_other(p_feed)) {
		p_feed->_reassign_id(get_free_id());
	}
	feeds.push_back(p_feed);
	emit_signal("camera_feed_added", p_feed->get_id());
}

void CameraServer::remove_feed(const Ref<CameraFeed> &p_feed) {
	for (int i = 0; i < feeds.size(); i++) {
		if (feeds[i] == p_feed) {
			const int feed_id = p_feed->get_id();
			feeds.remove(i);
			emit_signal("camera_feed_removed", feed_id);
			return;
		}
	}
}

void CameraServer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_feed", &CameraServer::get_feed);
	ClassDB::bind_method("get_feed_count", &CameraServer::get_feed_count);
	ClassDB::bind_method("feeds", &CameraServer::get_feeds);
	ClassDB::bind_method("add_feed", &CameraServer::add_feed);
	ClassDB::bind_method("remove_feed", &CameraServer::remove_feed);
	ClassDB::add_signal(cls, MethodSignature("camera_feed_added", PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodSignature("camera_feed_removed", PropertyInfo(Variant::INT, "id")));
	ClassDB::bind_integer_constant(cls, "FeedImage", "FEED_RGBA_IMAGE", FEED_RGBA_IMAGE);
	ClassDB::bind_integer_constant(cls, "FeedImage", "FEED_YCBCR_IMAGE", FEED_YCBCR_IMAGE);
	ClassDB::bind_integer_constant(cls, "FeedImage", "FEED_Y_IMAGE", FEED_Y_IMAGE);
	ClassDB::bind_integer_constant(cls, "FeedImage", "FEED_CBCR_IMAGE", FEED_CBCR_IMAGE);
}

// The first server stays the singleton: one made later by a script must not take over
// from the one setup made and cleanup deletes, and the pointer never outlives its server.
CameraServer::CameraServer() {
	// Resources and nodes made on any thread connect to the server's signals.
	set_signals_shared();
	if (!singleton) {
		singleton = this;
	}
}

CameraServer::~CameraServer() {
	feeds.clear();
	if (singleton == this) {
		singleton = nullptr;
	}
}
