/*
 * Keeps the tiles of a tile map as a map from integer id to a TileRecord, with an AutotileRecord
 * inside it for the subtile grid of autotiles and atlases. Code edits tiles through the tile_ and
 * autotile_ methods, which take the tile id first and, for subtile data, a grid coordinate.
 * Loading and saving go through _set, _get and _get_property_list, which map "id/field" names onto
 * the same records. Writing a stored field creates its tile when the id is new, while reading one
 * needs the tile to exist.
 */
#ifndef ZARVO_TILE_SET_H
#define ZARVO_TILE_SET_H

// The tiles that tile map cells name by id: drawing data, collision shapes, occluder and
// navigation polygon, and for autotiles and atlases a grid of subtiles with per-subtile data.
// Saved as a group of "id/field" properties per tile.

#include "core/map.h"
#include "core/math/math_funcs.h"
#include "core/math/transform_2d.h"
#include "core/resource.h"
#include "scene/2d/light_occluder_2d.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/resources/material.h"
#include "scene/resources/shape_2d.h"
#include "scene/resources/texture.h"

// Subtile coordinates order by x, then y.
struct TileCoordOrder {
	// Coordinates are compared exactly, without a tolerance, so (1, 0) and (1.001, 0) are two
	// different keys. For example (1, 5) comes before (2, 0) because x decides, and (1, 2) comes
	// before (1, 5) because y breaks the tie.
	static bool less(const Vector2 &p_a, const Vector2 &p_b) {
		return p_a.x == p_b.x ? p_a.y < p_b.y : p_a.x < p_b.x;
	}
};

class Node;

class TileSet : public Resource {
	ZARVO_CLASS(TileSet, Resource);

public:
	// The modes have a fixed underlying type: scripts and stored sets hand over any integer,
	// and only with one is such a value defined until the setter refuses it.
	enum BitmaskMode : int {
		// The numbers 0 to 2 are what a stored set holds, and the "autotile/bitmask_mode" hint
		// lists their names in this order. Reordering them would change the meaning of saved sets.
		BITMASK_2X2,
		BITMASK_3X3_MINIMAL,
		BITMASK_3X3,
	};

	// One bit per cell of a 3x3 block, counted row by row from the top left: 1 << (row * 3 +
	// column). BIND_BOTTOM is row 2, column 1, so 1 << 7 = 128. The nine bits together make 511,
	// which fits the 16-bit mask that autotile_get_subtile_for_bitmask takes.
	enum SubtileBindFlag {
		BIND_TOPLEFT = 1,
		BIND_TOP = 2,
		BIND_TOPRIGHT = 4,
		BIND_LEFT = 8,
		BIND_CENTER = 16,
		BIND_RIGHT = 32,
		BIND_BOTTOMLEFT = 64,
		BIND_BOTTOM = 128,
		BIND_BOTTOMRIGHT = 256,
	};

	enum TileMode : int {
		// Stored by number too, in the order of the "tile_mode" hint. The mode also decides which
		// "autotile/" properties _get_property_list offers for saving.
		SINGLE_TILE,
		AUTO_TILE,
		ATLAS_TILE,
	};

	// One collision shape of a tile. Its index in TileRecord::shapes_data is the p_shape_id of the
	// shape methods, so removing or inserting an element shifts the ids of the ones behind it.
	struct ShapeData {
		Ref<Shape2D> shape;
		Transform2D shape_transform;
		Vector2 autotile_coord;
		bool one_way_collision = false;
		float one_way_collision_margin = 1.0f;
	};

	// The maps are sparse: a subtile has an entry only where something was set for it. The stored
	// form leaves out priorities of 1 and below and z indices of 0, so after a save and load such
	// a value is the same as no entry.
	struct AutotileRecord {
		BitmaskMode bitmask_mode = BITMASK_2X2;
		Vector2 size = Vector2(64, 64);
		int spacing = 0;
		Vector2 icon_coord;
		// Holds sums of SubtileBindFlag bits, saved as 64-bit integers so that the full unsigned
		// range stays positive.
		Map<Vector2, uint32_t, TileCoordOrder> flags;
		Map<Vector2, Ref<OccluderPolygon2D>, TileCoordOrder> occluder_map;
		Map<Vector2, Ref<NavigationPolygon>, TileCoordOrder> navpoly_map;
		Map<Vector2, int, TileCoordOrder> priority_map;
		Map<Vector2, int, TileCoordOrder> z_index_map;
	};

	struct TileRecord {
		String name;
		Ref<Texture> texture;
		Ref<Texture> normal_map;
		Vector2 offset;
		// Whole numbers, although the accessors exchange a Rect2, so a region cannot keep
		// fractions.
		int32_t region[4] = { 0, 0, 0, 0 };
		Vector<ShapeData> shapes_data;
		Vector2 occluder_offset;
		Ref<OccluderPolygon2D> occluder;
		Vector2 navigation_polygon_offset;
		Ref<NavigationPolygon> navigation_polygon;
		Ref<ShaderMaterial> material;
		TileMode tile_mode = SINGLE_TILE;
		Color modulate = Color(1, 1, 1, 1);
		// Present in single tiles as well, but its fields are listed as properties, and so saved,
		// for AUTO_TILE and ATLAS_TILE alone.
		AutotileRecord autotile_data;
		int z_index = 0;
	};

private:
	Map<int, TileRecord> tile_map;

	void store_convex_decomposition(const Ref<Shape2D> &p_shape);
	// p_what is the part of the property name behind "autotile/". Both helpers index tile_map
	// directly, so _set and _get make sure of the tile before they call them.
	bool set_autotile_field(int p_id, const String &p_what, const Variant &p_value);
	bool get_autotile_field(int p_id, const String &p_what, Variant &r_ret) const;
	void apply_to_shapes(int p_id, const String &p_field, const Variant &p_value);

protected:
	static void register_methods();
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	void create_tile(int p_id);
	void remove_tile(int p_id);
	void clear();
	bool has_tile(int p_id) const { return tile_map.has(p_id); }
	Array get_tiles_ids() const;
	int get_last_unused_tile_id() const;
	int find_tile_by_name(const String &p_name) const;

	void tile_set_name(int p_id, const String &p_name);
	String tile_get_name(int p_id) const;
	void tile_set_texture(int p_id, const Ref<Texture> &p_texture);
	Ref<Texture> tile_get_texture(int p_id) const;
	void tile_set_normal_map(int p_id, const Ref<Texture> &p_normal_map);
	Ref<Texture> tile_get_normal_map(int p_id) const;
	void tile_set_material(int p_id, const Ref<ShaderMaterial> &p_material);
	Ref<ShaderMaterial> tile_get_material(int p_id) const;
	void tile_set_modulate(int p_id, const Color &p_modulate);
	Color tile_get_modulate(int p_id) const;
	void tile_set_texture_offset(int p_id, const Vector2 &p_offset);
	Vector2 tile_get_texture_offset(int p_id) const;
	void tile_set_region(int p_id, const Rect2 &p_region);
	Rect2 tile_get_region(int p_id) const;
	void tile_set_tile_mode(int p_id, TileMode p_tile_mode);
	TileMode tile_get_tile_mode(int p_id) const;
	void tile_set_light_occluder(int p_id, const Ref<OccluderPolygon2D> &p_light_occluder);
	Ref<OccluderPolygon2D> tile_get_light_occluder(int p_id) const;
	void tile_set_occluder_offset(int p_id, const Vector2 &p_offset);
	Vector2 tile_get_occluder_offset(int p_id) const;
	void tile_set_navigation_polygon(int p_id, const Ref<NavigationPolygon> &p_navigation_polygon);
	Ref<NavigationPolygon> tile_get_navigation_polygon(int p_id) const;
	void tile_set_navigation_polygon_offset(int p_id, const Vector2 &p_offset);
	Vector2 tile_get_navigation_polygon_offset(int p_id) const;
	void tile_set_z_index(int p_id, int p_z_index);
	int tile_get_z_index(int p_id) const;

	void tile_set_shape(int p_id, int p_shape_id, const Ref<Shape2D> &p_shape);
	Ref<Shape2D> tile_get_shape(int p_id, int p_shape_id) const;
	void tile_set_shape_transform(int p_id, int p_shape_id, const Transform2D &p_offset);
	Transform2D tile_get_shape_transform(int p_id, int p_shape_id) const;
	void tile_set_shape_offset(int p_id, int p_shape_id, const Vector2 &p_offset);
	Vector2 tile_get_shape_offset(int p_id, int p_shape_id) const;
	void tile_set_shape_one_way(int p_id, int p_shape_id, bool p_one_way);
	bool tile_get_shape_one_way(int p_id, int p_shape_id) const;
	void tile_set_shape_one_way_margin(int p_id, int p_shape_id, float p_margin);
	float tile_get_shape_one_way_margin(int p_id, int p_shape_id) const;
	void tile_add_shape(int p_id, const Ref<Shape2D> &p_shape, const Transform2D &p_transform, bool p_one_way = false,
			const Vector2 &p_autotile_coord = Vector2());
	int tile_get_shape_count(int p_id) const;
	Vector<ShapeData> tile_get_shapes(int p_id) const;
	// The Array forms behind the "shapes" property; native code uses tile_get_shapes, which
	// returns ShapeData.
	void _tile_set_shapes(int p_id, const Array &p_shapes);
	Array _tile_get_shapes(int p_id) const;

	void autotile_set_size(int p_id, const Vector2 &p_size);
	Vector2 autotile_get_size(int p_id) const;
	void autotile_set_spacing(int p_id, int p_spacing);
	int autotile_get_spacing(int p_id) const;
	void autotile_set_icon_coordinate(int p_id, const Vector2 &p_coord);
	Vector2 autotile_get_icon_coordinate(int p_id) const;
	void autotile_set_bitmask_mode(int p_id, BitmaskMode p_mode);
	BitmaskMode autotile_get_bitmask_mode(int p_id) const;
	void autotile_set_bitmask(int p_id, const Vector2 &p_coord, uint32_t p_flag);
	uint32_t autotile_get_bitmask(int p_id, const Vector2 &p_coord);
	void autotile_clear_bitmask_map(int p_id);
	void autotile_set_subtile_priority(int p_id, const Vector2 &p_coord, int p_priority);
	int autotile_get_subtile_priority(int p_id, const Vector2 &p_coord);
	void autotile_set_z_index(int p_id, const Vector2 &p_coord, int p_z_index);
	int autotile_get_z_index(int p_id, const Vector2 &p_coord);
	void autotile_set_light_occluder(int p_id, const Ref<OccluderPolygon2D> &p_light_occluder, const Vector2 &p_coord);
	Ref<OccluderPolygon2D> autotile_get_light_occluder(int p_id, const Vector2 &p_coord) const;
	void autotile_set_navigation_polygon(int p_id, const Ref<NavigationPolygon> &p_navigation_polygon,
			const Vector2 &p_coord);
	Ref<NavigationPolygon> autotile_get_navigation_polygon(int p_id, const Vector2 &p_coord) const;
	// Native access for the tile map's subtile choice.
	const AutotileRecord *autotile_record(int p_id) const;

	bool is_tile_bound(int p_drawn_id, int p_neighbor_id);
	// The subtile of an autotile cell whose neighbours give p_bitmask, weighted by priority.
	Vector2 autotile_get_subtile_for_bitmask(int p_id, uint16_t p_bitmask, const Node *p_tilemap_node = nullptr,
			const Vector2 &p_tile_location = Vector2());
	// A random subtile of an atlas, weighted by priority.
	Vector2 atlastile_get_subtile_by_priority(int p_id, const Node *p_tilemap_node = nullptr,
			const Vector2 &p_tile_location = Vector2());

	TileSet() {}
};

#endif // ZARVO_TILE_SET_H
