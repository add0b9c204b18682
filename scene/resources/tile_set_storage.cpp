// The stored form of a tile set: one group of "id/field" keys per tile, the autotile maps
// as flat arrays. Tile set files are outside data, so every number read is checked before
// it becomes an integer.

#include "scene/resources/tile_set.h"

#include <cmath>

namespace {

// A stored float as a 32-bit integer by truncation; false for NaN, infinities and values
// no 32-bit integer holds.
bool stored_int(real_t p_value, int &r_int) {
	// The limits lie just outside the 32-bit range because the conversion truncates toward zero:
	// anything above -2147483649 still becomes -2147483648 or more. The test is written as a
	// negated "inside" because NaN fails both comparisons and so lands in the refusing branch.
	if (!(p_value > -2147483649.0 && p_value < 2147483648.0)) {
		return false;
	}
	// Converting a float outside the integer's range is undefined in C++, so this line may run
	// only after the test. 3.9 gives 3 and -3.9 gives -3. On refusal r_int keeps what the caller
	// put there.
	r_int = int(p_value);
	return true;
}

bool is_any_array(const Variant &p_value) {
	return p_value.is_array();
}

// Flattens a map into key, value, key, value. Two subtiles with polygons give four elements, and
// the reader in set_autotile_field depends on the coordinate standing before its value.
template <class T>
void write_pairs(const T &p_map, Array &r_arr) {
	for (const auto *E = p_map.front(); E; E = E->next()) {
		r_arr.push_back(E->key());
		r_arr.push_back(E->value());
	}
}

} // namespace

// Writes one of the old single-shape fields into the shapes of a tile. The value goes to each
// shape the tile has, while _get reads the same field back from shape 0.
void TileSet::apply_to_shapes(int p_id, const String &p_field, const Variant &p_value) {
	// Taken before the loop, because the first setter call may add shape 0 and the count read
	// afterwards would no longer tell that the tile started empty.
	int count = tile_get_shape_count(p_id);
	// Without shapes the value creates shape 0.
	for (int i = 0; i == 0 || i < tile_get_shape_count(p_id); i++) {
		if (p_field == "shape") {
			tile_set_shape(p_id, i, Ref<Shape2D>::from_variant(p_value));
		} else if (p_field == "shape_offset") {
			tile_set_shape_offset(p_id, i, p_value);
		} else if (p_field == "shape_transform") {
			tile_set_shape_transform(p_id, i, p_value);
		} else if (p_field == "shape_one_way") {
			tile_set_shape_one_way(p_id, i, p_value);
		} else {
			// The caller passes five field names, so what is left here is "shape_one_way_margin".
			tile_set_shape_one_way_margin(p_id, i, p_value);
		}
		if (count == 0) {
			break;
		}
	}
}

// Handles the fields behind "autotile/". The map fields replace what was there: they clear first
// and then fill from the array. A name that matches no branch changes nothing and still returns
// true.
bool TileSet::set_autotile_field(int p_id, const String &p_what, const Variant &p_value) {
	AutotileRecord &data = tile_map[p_id].autotile_data;
	if (p_what == "bitmask_mode") {
		int mode = 0;
		// A REAL goes through the range check and, when refused, leaves the mode as it is. Other
		// types use the Variant's own conversion, and the comma expression then yields true so
		// that the setter runs.
		if (p_value.get_type() == Variant::REAL ? stored_int(p_value, mode) : (mode = p_value, true)) {
			autotile_set_bitmask_mode(p_id, BitmaskMode(mode));
		}
	} else if (p_what == "icon_coordinate") {
		autotile_set_icon_coordinate(p_id, p_value);
	} else if (p_what == "tile_size") {
		autotile_set_size(p_id, p_value);
	} else if (p_what == "spacing") {
		int spacing = 0;
		if (p_value.get_type() == Variant::REAL ? stored_int(p_value, spacing) : (spacing = p_value, true)) {
			autotile_set_spacing(p_id, spacing);
		}
	} else if (p_what == "bitmask_flags") {
		// Cleared before the type is looked at, so a value that is not an array empties the map.
		data.flags.clear();
		if (!is_any_array(p_value)) {
			return true;
		}
		Array arr = p_value;
		// The coordinate that the following integers belong to. [Vector2(1, 0), 16, Vector2(2, 0),
		// 48] gives the subtile (1, 0) the mask 16 and (2, 0) the mask 48. Elements of other types
		// are passed over.
		Vector2 coord;
		for (int i = 0; i < arr.size(); i++) {
			if (arr[i].get_type() == Variant::VECTOR2) {
				coord = arr[i];
			} else if (arr[i].get_type() == Variant::INT) {
				// Read as 64 bits and then cut to 32, the reverse of get_autotile_field: a mask
				// with its top bit set was stored as a positive number above 2147483647.
				autotile_set_bitmask(p_id, coord, uint32_t(int64_t(arr[i])));
			}
		}
	} else if (p_what == "occluder_map" || p_what == "navpoly_map") {
		const bool occluders = p_what == "occluder_map";
		if (occluders) {
			data.occluder_map.clear();
		} else {
			data.navpoly_map.clear();
		}
		// Same coordinate-then-value layout as the bitmask flags, with polygon resources as
		// values. Elements that are neither a Vector2 nor an object are passed over.
		Array arr = p_value;
		Vector2 coord;
		for (int i = 0; i < arr.size(); i++) {
			if (arr[i].get_type() == Variant::VECTOR2) {
				coord = arr[i];
			} else if (arr[i].get_type() == Variant::OBJECT) {
				if (occluders) {
					autotile_set_light_occluder(p_id, Ref<OccluderPolygon2D>::from_variant(arr[i]), coord);
				} else {
					autotile_set_navigation_polygon(p_id, Ref<NavigationPolygon>::from_variant(arr[i]), coord);
				}
			}
		}
	} else if (p_what == "priority_map" || p_what == "z_index_map") {
		const bool priorities = p_what == "priority_map";
		// A reference to the record's own map, so clearing and filling take effect at once,
		// without the per-subtile setters.
		Map<Vector2, int, TileCoordOrder> &map = priorities ? data.priority_map : data.z_index_map;
		map.clear();
		Array arr = p_value;
		for (int i = 0; i < arr.size(); i++) {
			// One Vector3 per subtile: x and y are the coordinate, z the value. (2, 1, 5) in the
			// priority map gives the subtile (2, 1) the priority 5. An entry whose z fits no
			// integer is skipped and the rest are still read.
			Vector3 entry = arr[i];
			int value = 0;
			if (!stored_int(entry.z, value)) {
				continue;
			}
			// Priorities below 1 are left out: the chosen subtile is drawn with a weight of
			// its priority, which must not be 0 or negative.
			if (priorities ? entry.z > 1 : value != 0) {
				map[Vector2(entry.x, entry.y)] = value;
			}
		}
	}
	return true;
}

// Splits "12/texture" at the first slash into tile id 12 and field "texture", then hands the value
// to the matching setter. False tells the caller that the name is no property of a tile set.
bool TileSet::_set(const StringName &p_name, const Variant &p_value) {
	String n = p_name;
	int slash = n.find("/");
	if (slash == -1) {
		return false;
	}
	int id = String::to_int(n.left(slash).utf8().get_data());
	String what = n.substr(slash + 1);

	// The first key seen for an id makes its tile, so a stored set needs no separate entry that
	// announces the tile.
	if (!tile_map.has(id)) {
		create_tile(id);
	}

	if (what == "name") {
		tile_set_name(id, p_value);
	} else if (what == "texture") {
		tile_set_texture(id, Ref<Texture>::from_variant(p_value));
	} else if (what == "normal_map") {
		tile_set_normal_map(id, Ref<Texture>::from_variant(p_value));
	} else if (what == "tex_offset") {
		tile_set_texture_offset(id, p_value);
	} else if (what == "material") {
		tile_set_material(id, Ref<ShaderMaterial>::from_variant(p_value));
	} else if (what == "modulate") {
		tile_set_modulate(id, p_value);
	} else if (what == "region") {
		tile_set_region(id, p_value);
	} else if (what == "tile_mode") {
		int mode = 0;
		if (p_value.get_type() == Variant::REAL ? stored_int(p_value, mode) : (mode = p_value, true)) {
			tile_set_tile_mode(id, TileMode(mode));
		}
	} else if (what == "is_autotile") {
		// Accepted when reading but not offered by _get or the property list, so such a tile is
		// saved with "tile_mode" instead. False leaves the mode alone.
		if (bool(p_value)) {
			tile_set_tile_mode(id, AUTO_TILE);
		}
	} else if (what.left(9) == "autotile/") {
		return set_autotile_field(id, what.substr(9), p_value);
	} else if (what == "shape" || what == "shape_offset" || what == "shape_transform" || what == "shape_one_way" ||
			what == "shape_one_way_margin") {
		apply_to_shapes(id, what, p_value);
	} else if (what == "shapes") {
		_tile_set_shapes(id, p_value);
	} else if (what == "occluder") {
		tile_set_light_occluder(id, Ref<OccluderPolygon2D>::from_variant(p_value));
	} else if (what == "occluder_offset") {
		tile_set_occluder_offset(id, p_value);
	} else if (what == "navigation") {
		tile_set_navigation_polygon(id, Ref<NavigationPolygon>::from_variant(p_value));
	} else if (what == "navigation_offset") {
		tile_set_navigation_polygon_offset(id, p_value);
	} else if (what == "z_index") {
		int z = 0;
		if (p_value.get_type() == Variant::REAL ? stored_int(p_value, z) : (z = p_value, true)) {
			tile_set_z_index(id, z);
		}
	} else {
		return false;
	}
	return true;
}

// The reading side of set_autotile_field, producing the same array layouts, so what it returns can
// be set again unchanged.
bool TileSet::get_autotile_field(int p_id, const String &p_what, Variant &r_ret) const {
	const AutotileRecord &data = tile_map[p_id].autotile_data;
	if (p_what == "bitmask_mode") {
		r_ret = int(data.bitmask_mode);
	} else if (p_what == "icon_coordinate") {
		r_ret = data.icon_coord;
	} else if (p_what == "tile_size") {
		r_ret = data.size;
	} else if (p_what == "spacing") {
		r_ret = data.spacing;
	} else if (p_what == "bitmask_flags") {
		Array arr;
		for (const auto *E = data.flags.front(); E; E = E->next()) {
			arr.push_back(E->key());
			arr.push_back(int64_t(E->value()));
		}
		r_ret = arr;
	} else if (p_what == "occluder_map") {
		Array arr;
		write_pairs(data.occluder_map, arr);
		r_ret = arr;
	} else if (p_what == "navpoly_map") {
		Array arr;
		write_pairs(data.navpoly_map, arr);
		r_ret = arr;
	} else if (p_what == "priority_map" || p_what == "z_index_map") {
		const bool priorities = p_what == "priority_map";
		const Map<Vector2, int, TileCoordOrder> &map = priorities ? data.priority_map : data.z_index_map;
		Array arr;
		for (const auto *E = map.front(); E; E = E->next()) {
			// The same filter as in set_autotile_field: a priority of 1 or a z index of 0 is not
			// written.
			if (priorities ? E->value() > 1 : E->value() != 0) {
				arr.push_back(Vector3(E->key().x, E->key().y, real_t(E->value())));
			}
		}
		r_ret = arr;
	}
	return true;
}

bool TileSet::_get(const StringName &p_name, Variant &r_ret) const {
	String n = p_name;
	int slash = n.find("/");
	if (slash == -1) {
		return false;
	}
	int id = String::to_int(n.left(slash).utf8().get_data());
	String what = n.substr(slash + 1);
	// Reading does not create a tile, unlike _set: an unknown id is reported as an error.
	ERR_FAIL_COND_V(!tile_map.has(id), false);

	if (what == "name") {
		r_ret = tile_get_name(id);
	} else if (what == "texture") {
		r_ret = tile_get_texture(id);
	} else if (what == "normal_map") {
		r_ret = tile_get_normal_map(id);
	} else if (what == "tex_offset") {
		r_ret = tile_get_texture_offset(id);
	} else if (what == "material") {
		r_ret = tile_get_material(id);
	} else if (what == "modulate") {
		r_ret = tile_get_modulate(id);
	} else if (what == "region") {
		r_ret = tile_get_region(id);
	} else if (what == "tile_mode") {
		r_ret = int(tile_get_tile_mode(id));
	} else if (what.left(9) == "autotile/") {
		return get_autotile_field(id, what.substr(9), r_ret);
	} else if (what == "shape") {
		r_ret = tile_get_shape(id, 0);
	} else if (what == "shape_offset") {
		r_ret = tile_get_shape_offset(id, 0);
	} else if (what == "shape_transform") {
		r_ret = tile_get_shape_transform(id, 0);
	} else if (what == "shape_one_way") {
		r_ret = tile_get_shape_one_way(id, 0);
	} else if (what == "shape_one_way_margin") {
		r_ret = tile_get_shape_one_way_margin(id, 0);
	} else if (what == "shapes") {
		r_ret = _tile_get_shapes(id);
	} else if (what == "occluder") {
		r_ret = tile_get_light_occluder(id);
	} else if (what == "occluder_offset") {
		r_ret = tile_get_occluder_offset(id);
	} else if (what == "navigation") {
		r_ret = tile_get_navigation_polygon(id);
	} else if (what == "navigation_offset") {
		r_ret = tile_get_navigation_polygon_offset(id);
	} else if (what == "z_index") {
		r_ret = tile_get_z_index(id);
	} else {
		return false;
	}
	return true;
}

// Decides what is saved, and in which order, for each tile. "tile_mode" stands before the
// "autotile/" fields it governs.
void TileSet::_get_property_list(List<PropertyInfo> *p_list) const {
	const int autotile_usage = PROPERTY_USAGE_NOEDITOR | 1048576;
	for (const Map<int, TileRecord>::Element *E = tile_map.front(); E; E = E->next()) {
		const String pre = String::from_int64(E->key()) + "/";
		const TileMode mode = E->value().tile_mode;
		// Puts the tile's "id/" in front of the field name. The default usage keeps these
		// properties out of the editor's inspector.
		auto add = [&](Variant::Type p_type, const char *p_name, PropertyHint p_hint = PROPERTY_HINT_NONE,
						   const char *p_hint_string = "", int p_usage = PROPERTY_USAGE_NOEDITOR) {
			p_list->push_back(PropertyInfo(p_type, pre + p_name, p_hint, p_hint_string, p_usage));
		};
		add(Variant::STRING, "name");
		add(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture");
		add(Variant::OBJECT, "normal_map", PROPERTY_HINT_RESOURCE_TYPE, "Texture");
		add(Variant::VECTOR2, "tex_offset");
		add(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "ShaderMaterial");
		add(Variant::COLOR, "modulate");
		add(Variant::RECT2, "region");
		add(Variant::INT, "tile_mode", PROPERTY_HINT_ENUM, "SINGLE_TILE,AUTO_TILE,ATLAS_TILE");
		if (mode == AUTO_TILE || mode == ATLAS_TILE) {
			// Bitmask fields are listed for autotiles alone; an atlas chooses its subtiles by
			// priority and has no use for them.
			if (mode == AUTO_TILE) {
				add(Variant::INT, "autotile/bitmask_mode", PROPERTY_HINT_ENUM, "2X2,3X3 (minimal),3X3", autotile_usage);
				add(Variant::ARRAY, "autotile/bitmask_flags", PROPERTY_HINT_NONE, "", autotile_usage);
			}
			add(Variant::VECTOR2, "autotile/icon_coordinate", PROPERTY_HINT_NONE, "", autotile_usage);
			add(Variant::VECTOR2, "autotile/tile_size", PROPERTY_HINT_NONE, "", autotile_usage);
			add(Variant::INT, "autotile/spacing", PROPERTY_HINT_RANGE, "0,256,1", autotile_usage);
			add(Variant::ARRAY, "autotile/occluder_map", PROPERTY_HINT_NONE, "", autotile_usage);
			add(Variant::ARRAY, "autotile/navpoly_map", PROPERTY_HINT_NONE, "", autotile_usage);
			add(Variant::ARRAY, "autotile/priority_map", PROPERTY_HINT_NONE, "", autotile_usage);
			add(Variant::ARRAY, "autotile/z_index_map", PROPERTY_HINT_NONE, "", autotile_usage);
		}
		add(Variant::VECTOR2, "occluder_offset");
		add(Variant::OBJECT, "occluder", PROPERTY_HINT_RESOURCE_TYPE, "OccluderPolygon2D");
		add(Variant::VECTOR2, "navigation_offset");
		add(Variant::OBJECT, "navigation", PROPERTY_HINT_RESOURCE_TYPE, "NavigationPolygon");
		// The single-shape fields stand before "shapes". Since apply_to_shapes writes to each
		// shape present, setting them after the full list would spread the values of shape 0 over
		// the others.
		add(Variant::VECTOR2, "shape_offset");
		add(Variant::TRANSFORM2D, "shape_transform");
		add(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D");
		add(Variant::BOOL, "shape_one_way");
		add(Variant::REAL, "shape_one_way_margin", PROPERTY_HINT_RANGE, "0,128,0.01");
		add(Variant::ARRAY, "shapes");
		add(Variant::INT, "z_index", PROPERTY_HINT_RANGE, "-4096,4096,1");
	}
}
