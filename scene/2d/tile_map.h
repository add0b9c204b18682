#ifndef ZARVO_TILE_MAP_H
#define ZARVO_TILE_MAP_H

// A sparse grid of cells naming tiles of a TileSet. Cells are keyed by 16-bit positions
// ordered row first and grouped into quadrants, whose dirty ones are rebuilt together in
// one deferred update.

#include "core/intrusive_list.h"
#include "core/list.h"
#include "core/map.h"
#include "core/rid.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/tile_set.h"

class CollisionObject2D;
class Navigation2D;

class TileMap : public Node2D {
	ZARVO_CLASS(TileMap, Node2D);

public:
	// A fixed underlying type: a script or a stored map may hand over any integer, which is
	// then a defined value until the setter refuses it.
	enum Mode : int {
		MODE_SQUARE,
		MODE_ISOMETRIC,
		MODE_CUSTOM,
	};

	enum HalfOffset : int {
		HALF_OFFSET_X,
		HALF_OFFSET_Y,
		HALF_OFFSET_DISABLED,
		HALF_OFFSET_NEGATIVE_X,
		HALF_OFFSET_NEGATIVE_Y,
	};

	enum TileOrigin : int {
		TILE_ORIGIN_TOP_LEFT,
		TILE_ORIGIN_CENTER,
		TILE_ORIGIN_BOTTOM_LEFT,
	};

	enum {
		INVALID_CELL = -1,
	};

	enum DataFormat {
		FORMAT_1,
		FORMAT_2,
	};

	struct CellKey {
		int16_t x = 0;
		int16_t y = 0;
		CellKey() {}
		CellKey(int p_x, int p_y) :
				x(int16_t(p_x)), y(int16_t(p_y)) {}
		bool operator==(const CellKey &p_k) const { return x == p_k.x && y == p_k.y; }
		// Row first, then column.
		bool operator<(const CellKey &p_k) const { return y == p_k.y ? x < p_k.x : y < p_k.y; }
	};

	struct CellData {
		int32_t id = 0; // 24 bits, kept sign-extended
		bool flip_h = false;
		bool flip_v = false;
		bool transpose = false;
		int16_t autotile_coord_x = 0;
		int16_t autotile_coord_y = 0;
	};

	// The shape owner of a quadrant that has none.
	static constexpr uint32_t NO_SHAPE_OWNER = 0xFFFFFFFFu;

	struct NavPolygonEntry {
		int id = 0;
		Transform2D xform; // relative to the map
	};

	struct OccluderEntry {
		RID id;
		Transform2D xform; // relative to the map
	};

	// One block of cells and the server objects it owns. The dirty link points back at
	// the record, so a copy (the map stores values by copy) gets a link of its own and is
	// in no list.
	struct QuadrantData {
		CellKey key;
		Vector2 pos;
		List<RID> canvas_items; // in creation order
		RID body; // while collision_use_parent is off
		uint32_t shape_owner_id = NO_SHAPE_OWNER; // in the parent collision object
		IntrusiveList<QuadrantData> dirty_list{ this };
		Map<CellKey, NavPolygonEntry> navpoly_ids;
		Map<CellKey, OccluderEntry> occluder_instances;
		Vector<CellKey> cells; // sorted

		QuadrantData() {}
		QuadrantData(const QuadrantData &p_q) :
				key(p_q.key), pos(p_q.pos), canvas_items(p_q.canvas_items), body(p_q.body),
				shape_owner_id(p_q.shape_owner_id), navpoly_ids(p_q.navpoly_ids),
				occluder_instances(p_q.occluder_instances), cells(p_q.cells) {}
		QuadrantData &operator=(const QuadrantData &p_q) {
			key = p_q.key;
			pos = p_q.pos;
			canvas_items = p_q.canvas_items;
			body = p_q.body;
			shape_owner_id = p_q.shape_owner_id;
			navpoly_ids = p_q.navpoly_ids;
			occluder_instances = p_q.occluder_instances;
			cells = p_q.cells;
			return *this;
		}
	};

private:
	Ref<TileSet> tile_set;
	int cell_size[2] = { 64, 64 };
	int quadrant_size = 16;
	Mode mode = MODE_SQUARE;
	Transform2D custom_transform = Transform2D(64, 0, 0, 64, 0, 0);
	HalfOffset half_offset = HALF_OFFSET_DISABLED;
	TileOrigin tile_origin = TILE_ORIGIN_TOP_LEFT;
	bool use_parent = false;
	bool use_kinematic = false;
	bool show_collision = false;
	bool y_sort_mode = false;
	bool compatibility_mode = false;
	bool centered_textures = false;
	bool clip_uv = false;
	float friction = 1.0f;
	float bounce = 0.0f;
	uint32_t collision_layer = 1;
	uint32_t collision_mask = 1;
	int occluder_light_mask = 1;
	int format = FORMAT_1;

	Map<CellKey, CellData> tile_map;
	Map<CellKey, QuadrantData> quadrant_map;
	// Quadrants waiting for the update, newest first.
	IntrusiveList<QuadrantData>::List dirty_quadrant_list;
	bool pending_update = false;
	Rect2 used_size_cache;
	bool used_size_cache_dirty = true;
	bool quadrant_order_dirty = false;
	// Added to every drawn size so that neighbouring tiles leave no seam between them.
	float fp_adjust = 0.00001f;
	// Set while in the tree: the navigation above the map (through Node2D parents only) and,
	// with collision_use_parent, the collision object the map's shapes would join.
	Navigation2D *navigation_node = nullptr;
	CollisionObject2D *parent_collision_object = nullptr;

	int effective_quadrant_size() const { return y_sort_mode ? 1 : quadrant_size; }
	CellKey quadrant_key_of(const CellKey &p_cell) const;
	Map<CellKey, QuadrantData>::Element *create_quadrant(const CellKey &p_qk);
	void erase_quadrant(Map<CellKey, QuadrantData>::Element *p_q);
	void _free_navigation_and_occluders(QuadrantData &q);
	void clear_quadrants();
	void mark_quadrant_dirty(Map<CellKey, QuadrantData>::Element *p_q, bool p_update = true);
	Vector2 cell_draw_offset() const;
	void add_cell_shape(int &r_shape_index, QuadrantData &p_q, const Ref<Shape2D> &p_shape,
			const TileSet::ShapeData &p_data, const Transform2D &p_xform, const Vector2 &p_metadata);
	void sync_quadrant_transforms();
	void refresh_item_material_states();
	void update_cell_bitmask(int p_x, int p_y);
	void _update_bitmask_cells(real_t p_x0, real_t p_y0, real_t p_x1, real_t p_y1);
	void set_cell_autotile_coord(int p_x, int p_y, const Vector2 &p_coord, bool p_queue);

protected:
	static void register_methods();
	void _notification(int p_what);
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	void set_tileset(const Ref<TileSet> &p_tileset);
	Ref<TileSet> get_tileset() const { return tile_set; }

	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_half_offset(HalfOffset p_half_offset);
	HalfOffset get_half_offset() const { return half_offset; }
	void set_tile_origin(TileOrigin p_tile_origin);
	TileOrigin get_tile_origin() const { return tile_origin; }
	void set_cell_size(const Vector2 &p_size);
	Vector2 get_cell_size() const { return Vector2(real_t(cell_size[0]), real_t(cell_size[1])); }
	void _set_old_cell_size(int p_size) { set_cell_size(Vector2(real_t(p_size), real_t(p_size))); }
	int _get_old_cell_size() const { return cell_size[0]; }
	void set_quadrant_size(int p_size);
	int get_quadrant_size() const { return quadrant_size; }
	void set_custom_transform(const Transform2D &p_xform);
	Transform2D get_custom_transform() const { return custom_transform; }
	void set_y_sort_mode(bool p_enable);
	bool is_y_sort_mode_enabled() const { return y_sort_mode; }
	void set_compatibility_mode(bool p_enable);
	bool is_compatibility_mode_enabled() const { return compatibility_mode; }
	void set_centered_textures(bool p_enable);
	bool is_centered_textures_enabled() const { return centered_textures; }
	void set_show_collision(bool p_value);
	bool is_show_collision_enabled() const { return show_collision; }
	void set_collision_use_kinematic(bool p_use_kinematic);
	bool get_collision_use_kinematic() const { return use_kinematic; }
	void set_collision_use_parent(bool p_use_parent);
	bool get_collision_use_parent() const { return use_parent; }
	void set_clip_uv(bool p_enable);
	bool get_clip_uv() const { return clip_uv; }
	// These four reach the bodies of the existing quadrants at once, without a rebuild.
	void set_collision_friction(float p_friction);
	float get_collision_friction() const { return friction; }
	void set_collision_bounce(float p_bounce);
	float get_collision_bounce() const { return bounce; }
	void set_collision_layer(uint32_t p_layer);
	uint32_t get_collision_layer() const { return collision_layer; }
	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }
	// Bit numbers count modulo 32: 33 is bit 1, -1 is bit 31.
	void set_collision_layer_bit(int p_bit, bool p_value);
	bool get_collision_layer_bit(int p_bit) const { return (collision_layer & (1u << (p_bit & 31))) != 0; }
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const { return (collision_mask & (1u << (p_bit & 31))) != 0; }
	void set_occluder_light_mask(int p_mask);
	int get_occluder_light_mask() const { return occluder_light_mask; }
	// The quadrants' canvas items follow the node's light mask and material settings.
	void set_light_mask(int p_mask) override;
	void set_material(const Ref<Material> &p_material) override;
	void set_use_parent_material(bool p_use) override;
	// With collision_use_parent, the collision settings stay stored but leave the editor.
	void validate_property(PropertyInfo &p_property) const override;
	// A change notice naming the held tile set emits "settings_changed".
	void changed_callback(Object *p_changed, const char *p_prop) override;
	String get_configuration_warning() const override;
	int get_format() const { return format; }

	void set_cell(int p_x, int p_y, int p_tile, bool p_flip_x = false, bool p_flip_y = false, bool p_transpose = false,
			const Vector2 &p_autotile_coord = Vector2());
	void set_cellv(const Vector2 &p_pos, int p_tile, bool p_flip_x = false, bool p_flip_y = false,
			bool p_transpose = false);
	void _set_celld(const Vector2 &p_pos, const Dictionary &p_data);
	int get_cell(int p_x, int p_y) const;
	int get_cellv(const Vector2 &p_pos) const;
	bool is_cell_x_flipped(int p_x, int p_y) const;
	bool is_cell_y_flipped(int p_x, int p_y) const;
	bool is_cell_transposed(int p_x, int p_y) const;
	Vector2 get_cell_autotile_coord(int p_x, int p_y) const;
	void fix_invalid_tiles();
	void clear();

	Array get_used_cells() const;
	Array get_used_cells_by_id(int p_id) const;
	Rect2 get_used_rect();

	Transform2D compute_cell_transform() const;
	Vector2 map_to_world(const Vector2 &p_pos, bool p_ignore_ofs = false) const;
	Vector2 world_to_map(const Vector2 &p_pos) const;
	void adjust_cell_transform(Transform2D &r_xform, const CellData &p_cell, const Vector2 &p_offset,
			const Size2 &p_size) const;

	PoolIntArray _get_tile_data() const;
	void _set_tile_data(const PoolIntArray &p_data);

	void _recreate_quadrants();
	void update_dirty_quadrants();
	bool is_update_pending() const { return pending_update; }
	int get_quadrant_count() const { return quadrant_map.size(); }
	// The quadrant holding a cell and the dirty list, for inspection.
	const QuadrantData *get_quadrant(const CellKey &p_qk) const;
	Vector<CellKey> get_dirty_quadrants() const;
	CellKey get_quadrant_key(int p_x, int p_y) const { return quadrant_key_of(CellKey(p_x, p_y)); }
	Navigation2D *get_navigation_node() const { return navigation_node; }
	CollisionObject2D *get_parent_collision_object() const { return parent_collision_object; }

	void update_bitmask_area(const Vector2 &p_pos);
	void update_bitmask_region(const Vector2 &p_start = Vector2(), const Vector2 &p_end = Vector2());

	// Records the class defaults that sampling a new map would get wrong.
	static void record_property_defaults();

	TileMap();
	~TileMap();
};

#endif // ZARVO_TILE_MAP_H
