#ifndef ZARVO_LISTENER_H
#define ZARVO_LISTENER_H

// A node that hears for its viewport's 3D sound in place of the viewport's camera. The
// viewport keeps every listener inside it; when the current one gives up or leaves,
// another takes over.

#include "scene/3d/spatial.h"

class Listener : public Spatial {
	ZARVO_CLASS(Listener, Spatial);

	// The wish to be current; outside the tree also what is_current reports.
	bool current = false;

	void _request_other_current(Listener *p_exclude);

protected:
	static void register_methods();
	void _notification(int p_what);
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

	// Called on every deferred transform notification.
	virtual void listener_update_hook() {}

public:
	virtual bool gizmo_scalable() const { return false; }

	void make_current();
	void clear_current();
	bool is_current() const;
	// The global transform without scale.
	virtual Transform get_listener_transform() const;

	Listener();
};

#endif // ZARVO_LISTENER_H
