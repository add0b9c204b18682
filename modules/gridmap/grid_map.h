#ifndef ZARVO_GRID_MAP_H
#define ZARVO_GRID_MAP_H

// A sparse 3D grid of MeshLibrary items, one item and one of 24 orientations per cell.
// Cells are grouped into cubic octants; each octant owns one static body holding its cells'
// shapes, one multimesh per item it shows and its cells' navigation meshes, so an edit
// rebuilds only its octant and any number of edits in a frame cost one deferred update.

#include "core/local_vector.h"
#include "core/map.h"
#include "core/vector.h"
#include "scene/3d/spatial.h"
#include "scene/resources/mesh_library.h"

class Navigation;

class GridMap : public Spatial {
	ZARVO_CLASS(GridMap, Spatial);

public:
	enum {
		INVALID_CELL_ITEM = -1
	};

private:
	// Cell keys hold x, y and z as 16-bit fields (bits 0-15, 16-31, 32-47); compared as one
	// unsigned number they order cells by z, then y, then x, each as an unsigned pattern.
	// Octant keys use the same layout for the octant coordinates.
	static uint64_t _make_key(int p_x, int p_y, int p_z) {
		return uint64_t(uint16_t(p_x)) | (uint64_t(uint16_t(p_y)) << 16) | (uint64_t(uint16_t(p_z)) << 32);
	}
	static int _key_x(uint64_t p_key) { return int16_t(uint16_t(p_key)); }
	static int _key_y(uint64_t p_key) { return int16_t(uint16_t(p_key >> 16)); }
	static int _key_z(uint64_t p_key) { return int16_t(uint16_t(p_key >> 32)); }
	// Cell words: item in bits 0-15, orientation in bits 16-20.
	static int _cell_item(uint32_t p_cell) { return int(p_cell & 0xFFFF); }
	static int _cell_rot(uint32_t p_cell) { return int((p_cell >> 16) & 0x1F); }

	struct OctantMultimesh {
		RID instance;
		RID multimesh;
	};
	struct OctantNavmesh {
		int id = -1;
		Transform xform;
	};
	struct Octant {
		Vector<OctantMultimesh> multimeshes;
		// The keys of the octant's cells. Placing a new cell appends its key and erasing
		// one only lowers cell_count, so an edit costs no allocation of its own; until the
		// next update the list may also hold keys erased since (and a key erased and placed
		// again twice), at most twice its cells and a few more. The update sorts it, drops
		// those and leaves it in key order.
		LocalArray<uint64_t> cells;
		int cell_count = 0; // the cells of cell_map that lie in this octant
		bool cells_in_order = true; // cells is ascending and holds only used cells
		bool dirty = true;
		RID static_body;
		Map<uint64_t, OctantNavmesh> navmeshes;
	};
	struct BakedMesh {
		Ref<Mesh> mesh;
		RID instance;
	};

	uint32_t collision_layer = 1;
	uint32_t collision_mask = 1;
	Transform last_global_transform;
	Vector3 cell_size = Vector3(2, 2, 2);
	int octant_size = 8;
	bool center_x = true;
	bool center_y = true;
	bool center_z = true;
	float cell_scale = 1.0f;
	Navigation *navigation = nullptr;
	bool clip_enabled = false;
	bool clip_keep_above = true;
	int clip_level = 0;
	bool rebuilding = false;
	int clip_axis_index = 2;
	Ref<MeshLibrary> mesh_library;
	bool use_in_baked_light = false;
	Map<uint64_t, Octant *> octant_map;
	Map<uint64_t, uint32_t> cell_map;
	bool update_queued = false;
	Vector<BakedMesh> baked_meshes;
	// The octant the last edit found: edits come in runs within one octant (rows, brushes,
	// a whole level loaded), which then skip the octant lookup. Null whenever octants are
	// freed.
	Octant *last_octant = nullptr;
	uint64_t last_octant_key = 0;

	uint64_t _octant_key(int p_x, int p_y, int p_z) const {
		return _make_key(p_x / octant_size, p_y / octant_size, p_z / octant_size);
	}
	Vector3 _cell_center_offset() const;
	Transform _cell_transform(uint64_t p_key, uint32_t p_cell) const;
	RID _world_scenario() const;

	void _rebuild_octants();
	void _clear_cells_and_octants();
	void _apply_collision_filters();
	void _octant_enter_world(uint64_t p_key);
	void _octant_exit_world(uint64_t p_key);
	void _octant_transform(uint64_t p_key);
	void _octant_clean_up(uint64_t p_key);
	// Drops an octant's navigation meshes (only while a navigation is known) and frees its
	// multimeshes, as both the clean-up and a rebuild begin.
	void _release_octant_objects(Octant &p_octant);
	Octant *_find_octant(uint64_t p_key);
	// Brings an octant's cell list into key order without erased or repeated keys.
	void _order_octant_cells(Octant &p_octant) const;
	bool _octant_update(uint64_t p_key);
	void _queue_octant_update();
	void _update_octants_callback();
	void _apply_visibility();
	// Frees the baked instances and empties the list, without rebuilding the octants.
	void _free_baked_meshes();
	RID _add_baked_instance(const Ref<Mesh> &p_mesh);

protected:
	static void register_methods();
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);

public:
	void set_collision_layer(uint32_t p_layer);
	uint32_t get_collision_layer() const { return collision_layer; }
	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }
	void set_collision_layer_bit(int p_bit, bool p_value);
	bool get_collision_layer_bit(int p_bit) const;
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;

	void set_mesh_library(const Ref<MeshLibrary> &p_mesh_library);
	Ref<MeshLibrary> get_mesh_library() const { return mesh_library; }
	void resource_changed(const Ref<Resource> &p_res);

	void set_cell_size(const Vector3 &p_size);
	Vector3 get_cell_size() const { return cell_size; }
	void set_cell_scale(float p_scale);
	float get_cell_scale() const { return cell_scale; }
	void set_octant_size(int p_size);
	int get_octant_size() const { return octant_size; }
	void set_center_x(bool p_enable);
	bool get_center_x() const { return center_x; }
	void set_center_y(bool p_enable);
	bool get_center_y() const { return center_y; }
	void set_center_z(bool p_enable);
	bool get_center_z() const { return center_z; }

	void set_cell_item(int p_x, int p_y, int p_z, int p_item, int p_rot = 0);
	int get_cell_item(int p_x, int p_y, int p_z) const;
	int get_cell_item_orientation(int p_x, int p_y, int p_z) const;
	Array get_used_cells() const;
	void clear();

	Vector3 world_to_map(const Vector3 &p_world_pos) const;
	Vector3 map_to_world(int p_x, int p_y, int p_z) const;

	void set_clip(bool p_enabled, bool p_clip_above = true, int p_floor = 0, int p_axis = 0);

	Array get_meshes() const;
	void make_baked_meshes(bool p_gen_lightmap_uv = false, float p_lightmap_uv_texel_size = 0.1f);
	void clear_baked_meshes();
	Array get_bake_meshes();
	RID get_bake_mesh_instance(int p_idx);
	void set_use_in_baked_light(bool p_use);
	bool get_use_in_baked_light() const { return use_in_baked_light; }

	// For tests and tools: the number of octants and whether a deferred update is pending.
	int get_octant_count() const { return octant_map.size(); }
	bool is_update_queued() const { return update_queued; }

	GridMap();
	~GridMap() override;
};

#endif // ZARVO_GRID_MAP_H
