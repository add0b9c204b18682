#ifndef ZARVO_PROXIMITY_GROUP_H
#define ZARVO_PROXIMITY_GROUP_H

// A node that joins scene-tree groups named after its group name and the grid cells
// around its position, so that nodes near each other can broadcast to each other without
// knowing of each other. Membership is recomputed when the node's global transform changes.

#include "core/map.h"
#include "scene/3d/spatial.h"

class ProximityGroup : public Spatial {
	ZARVO_CLASS(ProximityGroup, Spatial);

public:
	enum DispatchMode : int {
		MODE_PROXY,
		MODE_SIGNAL
	};

	// The most names one update may produce: a radius of 100 would otherwise mean
	// eight million group joins for one move.
	static constexpr int MAX_CELL_GROUPS = 4096;

private:
	// Name -> the table version at which it was last produced.
	Map<StringName, uint32_t> groups;
	String group_name;
	DispatchMode dispatch_mode = MODE_PROXY;
	Vector3 grid_radius = Vector3(1, 1, 1);
	float cell_size = 1.0f;
	uint32_t group_version = 0;

	void _update_groups();
	void _add_groups(const String &p_prefix, int p_axis, const Vector3 &p_cell);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	// Confirms one group for the current version, joining it when it is new.
	void join_cell_group(const StringName &p_name);
	// Drops every group not confirmed in the current version, and leaves it.
	void drop_stale_groups();
	int get_cell_group_count() const { return groups.size(); }
	bool has_cell_group(const StringName &p_name) const { return groups.has(p_name); }

	void set_group_name(const String &p_group_name) { group_name = p_group_name; }
	String get_group_name() const { return group_name; }
	void set_dispatch_mode(DispatchMode p_mode) { dispatch_mode = p_mode; }
	DispatchMode get_dispatch_mode() const { return dispatch_mode; }
	void set_grid_radius(const Vector3 &p_radius) { grid_radius = p_radius; }
	Vector3 get_grid_radius() const { return grid_radius; }

	void broadcast(const String &p_name, const Variant &p_params);
	void _proximity_group_broadcast(const String &p_name, const Variant &p_params);

	ProximityGroup();
};

#endif // ZARVO_PROXIMITY_GROUP_H
