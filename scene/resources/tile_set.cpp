/*
 * Keeps a table of tiles keyed by integer id and answers questions about them, including which
 * subtile to draw. Each tile's record holds its drawing values, a list of collision shapes and its
 * autotile data, and that data uses separate maps keyed by subtile coordinate. Setters need the id
 * to have been created first; an unknown id reports an error and changes nothing. Many edits end
 * in emit_changed so that users of the set can refresh. The two subtile selectors ask an attached
 * script first, then draw at random by priority, with the icon coordinate as the fallback.
 */
#include "scene/resources/tile_set.h"

#include "core/class_db.h"
#include "core/math/geometry.h"
#include "core/script_language.h"
#include "scene/main/node.h"
#include "scene/resources/convex_polygon_shape_2d.h"

#include <cmath>

namespace {

// Truncation toward zero; values no 32-bit integer holds (NaN included) become INT32_MIN,
// which is what the conversion yields on the platforms tile files come from, made explicit.
int32_t region_component(real_t p_value) {
	// The test is written as a negated range so that NaN, for which both comparisons are false,
	// lands in this branch too. The lower bound is exclusive at one below the minimum because
	// -2147483648.5 still truncates to a value that fits.
	if (!(p_value > -2147483649.0 && p_value < 2147483648.0)) {
		return INT32_MIN;
	}
	// The cast drops the fraction toward zero: 3.7 gives 3 and -3.7 gives -3. The range test has
	// to come first, since converting an out-of-range float to an integer is undefined in C++.
	return int32_t(p_value);
}

} // namespace

// Ids are chosen by the caller and may be any unused integer; get_last_unused_tile_id can supply
// one. An id already in use is refused, so an existing record is never reset by creating it again.
void TileSet::create_tile(int p_id) {
	ERR_FAIL_COND(tile_map.has(p_id));
	tile_map[p_id] = TileRecord();
	emit_changed();
}

// Drops the whole record, shapes and autotile maps included. Pointers obtained from
// autotile_record for this id must not be used afterwards.
void TileSet::remove_tile(int p_id) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	tile_map.erase(p_id);
	emit_changed();
}

void TileSet::clear() {
	tile_map.clear();
	emit_changed();
}

// Walks the map in key order, so the ids come out ascending rather than in order of creation.
Array TileSet::get_tiles_ids() const {
	Array ids;
	for (const Map<int, TileRecord>::Element *E = tile_map.front(); E; E = E->next()) {
		ids.push_back(E->key());
	}
	return ids;
}

// Usually the highest id plus one, so gaps are not filled: ids 0, 1 and 5 give 6. An empty set
// starts at 0.
int TileSet::get_last_unused_tile_id() const {
	if (tile_map.size() == 0) {
		return 0;
	}
	// Wraps like the 32-bit sum it is; a wrapped answer may name a used tile, so the
	// smallest free id from the bottom is the answer then.
	int next = int(uint32_t(tile_map.back()->key()) + 1u);
	// The sum is taken only if free. It can only be in use after wrapping, that is when both the
	// largest and the smallest 32-bit ids exist.
	if (!tile_map.has(next)) {
		return next;
	}
	// Starts at the lowest used id and climbs to the first gap. With the smallest integer and the
	// one after it in use, the answer is the third.
	int candidate = tile_map.front()->key();
	while (tile_map.has(candidate)) {
		candidate++;
	}
	return candidate;
}

// Linear search in ascending id order with an exact comparison. Names are not required to be
// unique, so of several tiles with the same name the one with the lowest id is returned.
int TileSet::find_tile_by_name(const String &p_name) const {
	for (const Map<int, TileRecord>::Element *E = tile_map.front(); E; E = E->next()) {
		if (E->value().name == p_name) {
			return E->key();
		}
	}
	return -1;
}

// The per-tile value setters and getters only differ in the field they touch.
#define TILE_SETTER(m_name, m_type, m_field, m_emit) \
	void TileSet::m_name(int p_id, m_type p_value) { \
		ERR_FAIL_COND(!tile_map.has(p_id));          \
		tile_map[p_id].m_field = p_value;            \
		if (m_emit) {                                \
			emit_changed();                          \
		}                                            \
	}

// Each use expands to a complete method. The has() test must stay ahead of the indexing, because
// writing through tile_map[p_id] would create a record for an unknown id, just as create_tile does
// on purpose.
TILE_SETTER(tile_set_name, const String &, name, true)
TILE_SETTER(tile_set_texture, const Ref<Texture> &, texture, true)
TILE_SETTER(tile_set_normal_map, const Ref<Texture> &, normal_map, true)
TILE_SETTER(tile_set_material, const Ref<ShaderMaterial> &, material, true)
TILE_SETTER(tile_set_modulate, const Color &, modulate, true)
TILE_SETTER(tile_set_texture_offset, const Vector2 &, offset, true)
void TileSet::tile_set_tile_mode(int p_id, TileMode p_tile_mode) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	// Scripts and stored sets hand over any integer: only the three modes are kept.
	ERR_FAIL_INDEX(int(p_tile_mode), 3);
	// Reached only with a mode in 0 to 2, so readers of the record can rely on one of the three
	// enum values having been set here.
	tile_map[p_id].tile_mode = p_tile_mode;
	emit_changed();
}
// Occluder and navigation data is drawn into the maps' quadrants as well, so these announce
// their change too: a map showing the tile would otherwise keep the old polygons.
TILE_SETTER(tile_set_light_occluder, const Ref<OccluderPolygon2D> &, occluder, true)
TILE_SETTER(tile_set_occluder_offset, const Vector2 &, occluder_offset, true)
TILE_SETTER(tile_set_navigation_polygon, const Ref<NavigationPolygon> &, navigation_polygon, true)
TILE_SETTER(tile_set_navigation_polygon_offset, const Vector2 &, navigation_polygon_offset, true)
TILE_SETTER(tile_set_z_index, int, z_index, true)
#undef TILE_SETTER

String TileSet::tile_get_name(int p_id) const {
	// The getters below share this pattern: an unknown id reports an error and yields a neutral
	// value, so callers that must tell a missing tile from an unset field have to check the id
	// themselves.
	ERR_FAIL_COND_V(!tile_map.has(p_id), String());
	return tile_map[p_id].name;
}
Ref<Texture> TileSet::tile_get_texture(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Ref<Texture>());
	return tile_map[p_id].texture;
}
Ref<Texture> TileSet::tile_get_normal_map(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Ref<Texture>());
	return tile_map[p_id].normal_map;
}
Ref<ShaderMaterial> TileSet::tile_get_material(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Ref<ShaderMaterial>());
	return tile_map[p_id].material;
}
Color TileSet::tile_get_modulate(int p_id) const {
	// The fallback is white, not a default-constructed colour, because white leaves a texture
	// unchanged when multiplied with it.
	ERR_FAIL_COND_V(!tile_map.has(p_id), Color(1, 1, 1));
	return tile_map[p_id].modulate;
}
Vector2 TileSet::tile_get_texture_offset(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Vector2());
	return tile_map[p_id].offset;
}
TileSet::TileMode TileSet::tile_get_tile_mode(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), SINGLE_TILE);
	return tile_map[p_id].tile_mode;
}
Ref<OccluderPolygon2D> TileSet::tile_get_light_occluder(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Ref<OccluderPolygon2D>());
	return tile_map[p_id].occluder;
}
Vector2 TileSet::tile_get_occluder_offset(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Vector2());
	return tile_map[p_id].occluder_offset;
}
Ref<NavigationPolygon> TileSet::tile_get_navigation_polygon(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Ref<NavigationPolygon>());
	return tile_map[p_id].navigation_polygon;
}
Vector2 TileSet::tile_get_navigation_polygon_offset(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Vector2());
	return tile_map[p_id].navigation_polygon_offset;
}
int TileSet::tile_get_z_index(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), 0);
	return tile_map[p_id].z_index;
}

// Stores the rectangle as four integers in the order x, y, width, height. Fractions are lost: a
// position of 1.9 and a width of 64.5 are kept as 1 and 64.
void TileSet::tile_set_region(int p_id, const Rect2 &p_region) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	int32_t *region = tile_map[p_id].region;
	region[0] = region_component(p_region.position.x);
	region[1] = region_component(p_region.position.y);
	region[2] = region_component(p_region.size.x);
	region[3] = region_component(p_region.size.y);
	emit_changed();
}

// Converts the stored integers back, so the result may differ from the rectangle that was set.
// Negative and zero sizes are passed through as they are; atlastile_get_subtile_by_priority copes
// with them by finding no cells.
Rect2 TileSet::tile_get_region(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Rect2());
	const int32_t *region = tile_map[p_id].region;
	return Rect2(real_t(region[0]), real_t(region[1]), real_t(region[2]), real_t(region[3]));
}

// ---- Shapes ----

// A shape index has to leave room for the list to grow to it; beyond this no tile
// could hold the entries anyway.
static const int MAX_SHAPE_ENTRIES = 1 << 16;

// Shared start of the shape setters: checks both ids and grows the list on demand, so properties
// of a shape may be set in any order and before the shape itself. Setting index 3 on a tile with
// one shape grows the list to four, with 1 and 2 left as default entries. The index limit keeps
// one call from requesting a huge list; 65535 is the highest accepted. It relies on parameters
// named p_id and p_shape_id and declares a local named shapes, so it fits once per scope.
#define SHAPE_ENTRY_FOR_WRITE(r_entry)                      \
	ERR_FAIL_COND(!tile_map.has(p_id));                     \
	ERR_FAIL_COND(p_shape_id < 0);                          \
	ERR_FAIL_INDEX(p_shape_id, MAX_SHAPE_ENTRIES);          \
	Vector<ShapeData> &shapes = tile_map[p_id].shapes_data; \
	if (p_shape_id >= shapes.size()) {                      \
		shapes.resize(p_shape_id + 1);                      \
	}                                                       \
	ShapeData &r_entry = shapes.ptrw()[p_shape_id]

// Besides storing the shape, refreshes the convex pieces kept on it as metadata. They are computed
// from the points the shape has at this moment.
void TileSet::tile_set_shape(int p_id, int p_shape_id, const Ref<Shape2D> &p_shape) {
	SHAPE_ENTRY_FOR_WRITE(entry);
	entry.shape = p_shape;
	store_convex_decomposition(p_shape);
	emit_changed();
}

void TileSet::tile_set_shape_transform(int p_id, int p_shape_id, const Transform2D &p_offset) {
	SHAPE_ENTRY_FOR_WRITE(entry);
	entry.shape_transform = p_offset;
	emit_changed();
}

void TileSet::tile_set_shape_one_way(int p_id, int p_shape_id, bool p_one_way) {
	SHAPE_ENTRY_FOR_WRITE(entry);
	entry.one_way_collision = p_one_way;
	emit_changed();
}

void TileSet::tile_set_shape_one_way_margin(int p_id, int p_shape_id, float p_margin) {
	SHAPE_ENTRY_FOR_WRITE(entry);
	entry.one_way_collision_margin = p_margin;
	emit_changed();
}
#undef SHAPE_ENTRY_FOR_WRITE

// Replaces only the origin of the current transform, so rotation and scale survive. An index past
// the end reads as the identity, and the setter then creates the entry. The setter also repeats
// the id checks and announces the change.
void TileSet::tile_set_shape_offset(int p_id, int p_shape_id, const Vector2 &p_offset) {
	Transform2D transform = tile_get_shape_transform(p_id, p_shape_id);
	transform.set_origin(p_offset);
	tile_set_shape_transform(p_id, p_shape_id, transform);
}

// An index past the end is not an error here or in the other shape getters, since the list grows
// only when written; it reads as an unset shape. A negative index is an error.
Ref<Shape2D> TileSet::tile_get_shape(int p_id, int p_shape_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Ref<Shape2D>());
	ERR_FAIL_COND_V(p_shape_id < 0, Ref<Shape2D>());
	const Vector<ShapeData> &shapes = tile_map[p_id].shapes_data;
	return p_shape_id < shapes.size() ? shapes[p_shape_id].shape : Ref<Shape2D>();
}

Transform2D TileSet::tile_get_shape_transform(int p_id, int p_shape_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Transform2D());
	ERR_FAIL_COND_V(p_shape_id < 0, Transform2D());
	const Vector<ShapeData> &shapes = tile_map[p_id].shapes_data;
	return p_shape_id < shapes.size() ? shapes[p_shape_id].shape_transform : Transform2D();
}

Vector2 TileSet::tile_get_shape_offset(int p_id, int p_shape_id) const {
	return tile_get_shape_transform(p_id, p_shape_id).get_origin();
}

bool TileSet::tile_get_shape_one_way(int p_id, int p_shape_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), false);
	ERR_FAIL_COND_V(p_shape_id < 0, false);
	const Vector<ShapeData> &shapes = tile_map[p_id].shapes_data;
	return p_shape_id < shapes.size() ? shapes[p_shape_id].one_way_collision : false;
}

float TileSet::tile_get_shape_one_way_margin(int p_id, int p_shape_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), 0);
	ERR_FAIL_COND_V(p_shape_id < 0, 0);
	const Vector<ShapeData> &shapes = tile_map[p_id].shapes_data;
	return p_shape_id < shapes.size() ? shapes[p_shape_id].one_way_collision_margin : 0.0f;
}

// Appends rather than writing at an index, so the new shape's index is the count before the call.
// The one-way margin is not a parameter and keeps the default of ShapeData.
void TileSet::tile_add_shape(int p_id, const Ref<Shape2D> &p_shape, const Transform2D &p_transform, bool p_one_way,
		const Vector2 &p_autotile_coord) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	ShapeData entry;
	entry.shape = p_shape;
	entry.shape_transform = p_transform;
	entry.one_way_collision = p_one_way;
	entry.autotile_coord = p_autotile_coord;
	tile_map[p_id].shapes_data.push_back(entry);
}

// Counts entries, not shapes: the default entries created by setting a higher index are included,
// so a counted index may still have a null shape.
int TileSet::tile_get_shape_count(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), 0);
	return tile_map[p_id].shapes_data.size();
}

// The typed list for C++ callers. Scripts get the dictionary form from _tile_get_shapes, which is
// bound under this method's name.
Vector<TileSet::ShapeData> TileSet::tile_get_shapes(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Vector<ShapeData>());
	return tile_map[p_id].shapes_data;
}

// Splits the outline of a convex polygon shape into convex parts, as nothing forces its points to
// be convex. An L-shaped outline yields at least two pieces, which are stored as new shapes under
// the "decomposed" key. The metadata sits on the shape resource itself, so tiles sharing the shape
// share the result.
void TileSet::store_convex_decomposition(const Ref<Shape2D> &p_shape) {
	ConvexPolygonShape2D *convex = Object::cast_to<ConvexPolygonShape2D>(p_shape.ptr());
	if (!convex) {
		return;
	}
	Vector<Vector<Vector2>> pieces = Geometry::decompose_polygon_in_convex(convex->get_points());
	if (pieces.size() > 1) {
		Array decomposed;
		for (int i = 0; i < pieces.size(); i++) {
			Ref<ConvexPolygonShape2D> piece;
			piece.create_new();
			piece->set_points(pieces[i]);
			decomposed.push_back(piece);
		}
		convex->set_meta("decomposed", decomposed);
	} else {
		// With one piece or none the outline needs no substitute. Writing an empty Variant
		// discards pieces left from earlier points, which would otherwise be taken for the current
		// outline.
		convex->set_meta("decomposed", Variant());
	}
}

// Replaces the whole shape list from an array whose elements are either bare shapes or
// dictionaries. Unusable elements are left out, not stored as gaps, so later ones move down: in
// [A, 5, B] shape B gets index 1. The new list is built aside and swapped in at the end, which
// gives a single change signal.
void TileSet::_tile_set_shapes(int p_id, const Array &p_shapes) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	// Values missing from an element are inherited from the present shape 0, so these must be read
	// before the list is replaced. If shape 0 is offset by (8, 8), a bare shape in the new array
	// gets that offset too. With no shapes yet, the defaults are the identity and false.
	const Transform2D default_transform = tile_get_shape_transform(p_id, 0);
	const bool default_one_way = tile_get_shape_one_way(p_id, 0);
	Vector<ShapeData> shapes;
	for (int i = 0; i < p_shapes.size(); i++) {
		ShapeData entry;
		const Variant &element = p_shapes[i];
		if (element.get_type() == Variant::OBJECT) {
			Ref<Shape2D> shape = Ref<Shape2D>::from_variant(element);
			if (shape.is_null()) {
				continue;
			}
			entry.shape = shape;
			entry.shape_transform = default_transform;
			entry.one_way_collision = default_one_way;
		} else if (element.get_type() == Variant::DICTIONARY) {
			Dictionary d = element;
			if (!d.has("shape") || d["shape"].get_type() != Variant::OBJECT) {
				continue;
			}
			entry.shape = Ref<Shape2D>::from_variant(d["shape"]);
			store_convex_decomposition(entry.shape);
			// A full transform wins over "shape_offset", which gives a pure translation without
			// rotation. A key with a value of the wrong type counts as absent and falls through to
			// the next choice.
			if (d.has("shape_transform") && d["shape_transform"].get_type() == Variant::TRANSFORM2D) {
				entry.shape_transform = d["shape_transform"];
			} else if (d.has("shape_offset") && d["shape_offset"].get_type() == Variant::VECTOR2) {
				entry.shape_transform = Transform2D(0, Vector2(d["shape_offset"]));
			} else {
				entry.shape_transform = default_transform;
			}
			if (d.has("one_way") && d["one_way"].get_type() == Variant::BOOL) {
				entry.one_way_collision = d["one_way"];
			} else {
				entry.one_way_collision = default_one_way;
			}
			// Integers are accepted next to reals because a script may write the margin as 1 or as
			// 1.0. Without a usable value the margin stays at the ShapeData default; it is not
			// taken from shape 0.
			if (d.has("one_way_margin") &&
					(d["one_way_margin"].get_type() == Variant::INT || d["one_way_margin"].get_type() == Variant::REAL)) {
				entry.one_way_collision_margin = float(d["one_way_margin"]);
			}
			if (d.has("autotile_coord") && d["autotile_coord"].get_type() == Variant::VECTOR2) {
				entry.autotile_coord = d["autotile_coord"];
			}
		} else {
			// Reports the element and moves on to the next, so the push_back below is not reached
			// for it.
			ERR_CONTINUE(true);
		}
		shapes.push_back(entry);
	}
	tile_map[p_id].shapes_data = shapes;
	emit_changed();
}

// Writes the same keys that _tile_set_shapes reads, so the array can be changed by a script and
// handed back. A key renamed in one of the two must be renamed in the other, or the value silently
// falls back to its default.
Array TileSet::_tile_get_shapes(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Array());
	Array arr;
	const Vector<ShapeData> &shapes = tile_map[p_id].shapes_data;
	for (int i = 0; i < shapes.size(); i++) {
		Dictionary d;
		d["shape"] = Variant(static_cast<const Object *>(shapes[i].shape.ptr()));
		d["shape_transform"] = shapes[i].shape_transform;
		d["one_way"] = shapes[i].one_way_collision;
		d["one_way_margin"] = shapes[i].one_way_collision_margin;
		d["autotile_coord"] = shapes[i].autotile_coord;
		arr.push_back(d);
	}
	return arr;
}

// ---- Autotiles ----

void TileSet::autotile_set_size(int p_id, const Vector2 &p_size) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	// Both sides must be positive because atlastile_get_subtile_by_priority divides the region by
	// this size to count columns and rows.
	ERR_FAIL_COND(p_size.x <= 0 || p_size.y <= 0);
	tile_map[p_id].autotile_data.size = p_size;
}

Vector2 TileSet::autotile_get_size(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Size2());
	return tile_map[p_id].autotile_data.size;
}

void TileSet::autotile_set_spacing(int p_id, int p_spacing) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	// Zero is valid and means that subtiles touch; only negative gaps are refused.
	ERR_FAIL_COND(p_spacing < 0);
	tile_map[p_id].autotile_data.spacing = p_spacing;
	emit_changed();
}

int TileSet::autotile_get_spacing(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), 0);
	return tile_map[p_id].autotile_data.spacing;
}

void TileSet::autotile_set_icon_coordinate(int p_id, const Vector2 &p_coord) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	tile_map[p_id].autotile_data.icon_coord = p_coord;
	emit_changed();
}

Vector2 TileSet::autotile_get_icon_coordinate(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Vector2());
	return tile_map[p_id].autotile_data.icon_coord;
}

void TileSet::autotile_set_bitmask_mode(int p_id, BitmaskMode p_mode) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	// Like the tile mode: any integer may arrive, only the three masks are kept.
	ERR_FAIL_INDEX(int(p_mode), 3);
	tile_map[p_id].autotile_data.bitmask_mode = p_mode;
	emit_changed();
}

TileSet::BitmaskMode TileSet::autotile_get_bitmask_mode(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), BITMASK_2X2);
	return tile_map[p_id].autotile_data.bitmask_mode;
}

// The low 16 bits of the flag are the neighbour bits a subtile requires, the high 16 bits mark
// those to ignore; autotile_get_subtile_for_bitmask splits them that way. Zero removes the entry,
// which also takes the subtile out of the selection, since only stored entries are candidates.
void TileSet::autotile_set_bitmask(int p_id, const Vector2 &p_coord, uint32_t p_flag) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	if (p_flag == 0) {
		tile_map[p_id].autotile_data.flags.erase(p_coord);
	} else {
		tile_map[p_id].autotile_data.flags[p_coord] = p_flag;
	}
}

uint32_t TileSet::autotile_get_bitmask(int p_id, const Vector2 &p_coord) {
	ERR_FAIL_COND_V(!tile_map.has(p_id), 0);
	// Uses find because indexing could insert an empty entry during a read, and an inserted entry
	// would become a candidate in the bitmask selection. An absent entry reads as 0, matching how
	// the setter treats 0.
	const auto *E = tile_map[p_id].autotile_data.flags.find(p_coord);
	return E ? E->value() : 0;
}

void TileSet::autotile_clear_bitmask_map(int p_id) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	tile_map[p_id].autotile_data.flags.clear();
}

// The priority is a relative weight in the random draws, not a rank: a subtile with 3 is picked
// three times as often as one with 1. It must be positive, as the draw depends on a sum above
// zero.
void TileSet::autotile_set_subtile_priority(int p_id, const Vector2 &p_coord, int p_priority) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	ERR_FAIL_COND(p_priority <= 0);
	tile_map[p_id].autotile_data.priority_map[p_coord] = p_priority;
}

// Coordinates without an entry weigh 1, so subtiles whose priority was never set are equally
// likely.
int TileSet::autotile_get_subtile_priority(int p_id, const Vector2 &p_coord) {
	ERR_FAIL_COND_V(!tile_map.has(p_id), 1);
	const auto *E = tile_map[p_id].autotile_data.priority_map.find(p_coord);
	return E ? E->value() : 1;
}

// The value belongs to one subtile and is kept apart from the z index of the tile as a whole,
// which tile_set_z_index stores.
void TileSet::autotile_set_z_index(int p_id, const Vector2 &p_coord, int p_z_index) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	tile_map[p_id].autotile_data.z_index_map[p_coord] = p_z_index;
	emit_changed();
}

int TileSet::autotile_get_z_index(int p_id, const Vector2 &p_coord) {
	ERR_FAIL_COND_V(!tile_map.has(p_id), 1);
	const auto *E = tile_map[p_id].autotile_data.z_index_map.find(p_coord);
	return E ? E->value() : 0;
}

void TileSet::autotile_set_light_occluder(int p_id, const Ref<OccluderPolygon2D> &p_light_occluder,
		const Vector2 &p_coord) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	// A null occluder removes the entry, so the map holds only real ones and the getter's null
	// result covers both "never set" and "cleared". Navigation polygons below follow the same
	// rule.
	if (p_light_occluder.is_null()) {
		tile_map[p_id].autotile_data.occluder_map.erase(p_coord);
	} else {
		tile_map[p_id].autotile_data.occluder_map[p_coord] = p_light_occluder;
	}
}

Ref<OccluderPolygon2D> TileSet::autotile_get_light_occluder(int p_id, const Vector2 &p_coord) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Ref<OccluderPolygon2D>());
	const auto *E = tile_map[p_id].autotile_data.occluder_map.find(p_coord);
	return E ? E->value() : Ref<OccluderPolygon2D>();
}

void TileSet::autotile_set_navigation_polygon(int p_id, const Ref<NavigationPolygon> &p_navigation_polygon,
		const Vector2 &p_coord) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	if (p_navigation_polygon.is_null()) {
		tile_map[p_id].autotile_data.navpoly_map.erase(p_coord);
	} else {
		tile_map[p_id].autotile_data.navpoly_map[p_coord] = p_navigation_polygon;
	}
}

Ref<NavigationPolygon> TileSet::autotile_get_navigation_polygon(int p_id, const Vector2 &p_coord) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Ref<NavigationPolygon>());
	const auto *E = tile_map[p_id].autotile_data.navpoly_map.find(p_coord);
	return E ? E->value() : Ref<NavigationPolygon>();
}

// Lends direct access to the autotile data without copying its maps. An unknown id gives null
// without an error, so callers must test the result. The record stays owned by the set and the
// pointer ends with remove_tile or clear.
const TileSet::AutotileRecord *TileSet::autotile_record(int p_id) const {
	const Map<int, TileRecord>::Element *E = tile_map.find(p_id);
	return E ? &E->value().autotile_data : nullptr;
}

// Decides whether two tiles count as connected. Equal ids are settled before the script is asked,
// so a script can add connections between different tiles but cannot separate a tile from itself.
bool TileSet::is_tile_bound(int p_drawn_id, int p_neighbor_id) {
	if (p_drawn_id == p_neighbor_id) {
		return true;
	}
	ScriptInstance *si = get_script_instance();
	if (si && si->has_method("_is_tile_bound")) {
		Variant ret = si->call("_is_tile_bound", p_drawn_id, p_neighbor_id);
		// A script answer that is not a bool is ignored and the tiles count as unconnected.
		if (ret.get_type() == Variant::BOOL) {
			return ret;
		}
	}
	return false;
}

// Picks a subtile whose stored mask agrees with the given neighbour bits. A script may decide
// first, but only if a TileMap node is passed; unless it returns a Vector2, the built-in choice
// follows. Several matches are drawn by priority, and no match gives the icon coordinate.
Vector2 TileSet::autotile_get_subtile_for_bitmask(int p_id, uint16_t p_bitmask, const Node *p_tilemap_node,
		const Vector2 &p_tile_location) {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Vector2());
	ScriptInstance *si = get_script_instance();
	if (p_tilemap_node && p_tilemap_node->get_class() == "TileMap" && si &&
			si->has_method("_forward_subtile_selection")) {
		Variant ret = si->call("_forward_subtile_selection", p_id, int(p_bitmask), Variant(p_tilemap_node),
				p_tile_location);
		if (ret.get_type() == Variant::VECTOR2) {
			return ret;
		}
	}
	const AutotileRecord &data = tile_map[p_id].autotile_data;
	struct Candidate {
		Vector2 coord;
		int priority;
	};
	Vector<Candidate> candidates;
	// 64 bits: priorities are unbounded ints and must not wrap the sum to 0.
	uint64_t sum = 0;
	for (const auto *E = data.flags.front(); E; E = E->next()) {
		uint32_t flags = E->value();
		// In 2x2 mode the centre and the four sides are added to the ignored half, leaving the
		// corners to decide. Only the local copy changes, so the stored mask still works after a
		// switch of mode.
		if (data.bitmask_mode == BITMASK_2X2) {
			flags |= (BIND_TOP | BIND_LEFT | BIND_CENTER | BIND_RIGHT | BIND_BOTTOM) << 16;
		}
		const uint16_t required = uint16_t(flags & 0xFFFF);
		const uint16_t ignored = uint16_t(flags >> 16);
		// The XOR marks the bits that differ, and the mask then drops those to be ignored. With
		// required 0101 and ignored 0100, the input 0001 differs only in an ignored bit and
		// matches, while 0011 leaves 0010 and does not.
		if ((((required ^ p_bitmask) & ~ignored) & 0xFFFF) == 0) {
			// A weight of at least 1 keeps the sum above zero once there is a candidate, which the
			// modulo below needs.
			const int p = MAX(1, autotile_get_subtile_priority(p_id, E->key()));
			sum += uint64_t(p);
			candidates.push_back({ E->key(), p });
		}
	}
	// Must come before the draw: without candidates the sum is 0 and the modulo would divide by
	// zero.
	if (candidates.size() == 0) {
		return data.icon_coord;
	}
	// Each candidate owns a stretch of the range 0 to sum - 1 as long as its priority. With
	// priorities 1 and 3 the sum is 4: r = 0 picks the first, 1 to 3 the second.
	const uint64_t r = uint64_t(Math::rand()) % sum;
	uint64_t lower = 0;
	for (int i = 0; i < candidates.size(); i++) {
		if (r >= lower && r < lower + uint64_t(candidates[i].priority)) {
			return candidates[i].coord;
		}
		lower += uint64_t(candidates[i].priority);
	}
	// The stretches cover the whole range, so the loop has already returned; this line gives the
	// function a result on its formal last path.
	return candidates[0].coord;
}

// Picks any cell of the region, weighted by priority and without regard to neighbours. The script
// hook is asked whatever node is passed, and as above only a Vector2 answer counts.
Vector2 TileSet::atlastile_get_subtile_by_priority(int p_id, const Node *p_tilemap_node,
		const Vector2 &p_tile_location) {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Vector2());
	ScriptInstance *si = get_script_instance();
	if (si && si->has_method("_forward_atlas_subtile_selection")) {
		Variant ret = si->call("_forward_atlas_subtile_selection", p_id, Variant(p_tilemap_node), p_tile_location);
		if (ret.get_type() == Variant::VECTOR2) {
			return ret;
		}
	}
	const TileRecord &tile = tile_map[p_id];
	const Vector2 size = tile.autotile_data.size;
	const Rect2 region = tile_get_region(p_id);
	// The region is walked one subtile at a time: bounded, so that a stored huge region or
	// priority cannot make an endless list.
	const real_t columns = MIN(region.size.x / size.x, real_t(256));
	// The counts stay fractional, so a partly covered column or row is walked too: a region 100
	// wide with subtiles of 64 gives 1.56 and visits columns 0 and 1.
	const real_t rows = MIN(region.size.y / size.y, real_t(256));
	Vector<Vector2> coords;
	for (int cx = 0; real_t(cx) < columns; cx++) {
		for (int cy = 0; real_t(cy) < rows; cy++) {
			// Each cell is listed as many times as its priority, so a uniform pick from the list
			// is a weighted one. Priorities 1 and 3 make four entries, three of them for the
			// second cell. Weights above 1024 count as 1024.
			const int p = MIN(autotile_get_subtile_priority(p_id, Vector2(cx, cy)), 1024);
			for (int i = 0; i < p; i++) {
				coords.push_back(Vector2(cx, cy));
			}
		}
	}
	// A region with a zero or negative side has no cells, so the icon coordinate stands in.
	if (coords.size() == 0) {
		return tile.autotile_data.icon_coord;
	}
	// randf reaches 1.0 exactly: the index stays inside the list.
	const int index = MIN(int(Math::randf() * real_t(coords.size())), coords.size() - 1);
	return coords[index];
}

// Makes the class usable from scripts. The strings are the names scripts call, so changing one
// breaks them even when the C++ method keeps its name. The signatures have to consist of types a
// script value can be converted to.
void TileSet::register_methods() {
	ClassDB::bind_method("create_tile", &TileSet::create_tile);
	ClassDB::bind_method("autotile_clear_bitmask_map", &TileSet::autotile_clear_bitmask_map);
	ClassDB::bind_method("autotile_set_icon_coordinate", &TileSet::autotile_set_icon_coordinate);
	ClassDB::bind_method("autotile_get_icon_coordinate", &TileSet::autotile_get_icon_coordinate);
	ClassDB::bind_method("autotile_set_subtile_priority", &TileSet::autotile_set_subtile_priority);
	ClassDB::bind_method("autotile_get_subtile_priority", &TileSet::autotile_get_subtile_priority);
	ClassDB::bind_method("autotile_set_z_index", &TileSet::autotile_set_z_index);
	ClassDB::bind_method("autotile_get_z_index", &TileSet::autotile_get_z_index);
	ClassDB::bind_method("autotile_set_light_occluder", &TileSet::autotile_set_light_occluder);
	ClassDB::bind_method("autotile_get_light_occluder", &TileSet::autotile_get_light_occluder);
	ClassDB::bind_method("autotile_set_navigation_polygon", &TileSet::autotile_set_navigation_polygon);
	ClassDB::bind_method("autotile_get_navigation_polygon", &TileSet::autotile_get_navigation_polygon);
	ClassDB::bind_method("autotile_set_bitmask", &TileSet::autotile_set_bitmask);
	ClassDB::bind_method("autotile_get_bitmask", &TileSet::autotile_get_bitmask);
	ClassDB::bind_method("autotile_set_bitmask_mode", &TileSet::autotile_set_bitmask_mode);
	ClassDB::bind_method("autotile_get_bitmask_mode", &TileSet::autotile_get_bitmask_mode);
	ClassDB::bind_method("autotile_set_spacing", &TileSet::autotile_set_spacing);
	ClassDB::bind_method("autotile_get_spacing", &TileSet::autotile_get_spacing);
	ClassDB::bind_method("autotile_set_size", &TileSet::autotile_set_size);
	ClassDB::bind_method("autotile_get_size", &TileSet::autotile_get_size);
	ClassDB::bind_method("tile_set_name", &TileSet::tile_set_name);
	ClassDB::bind_method("tile_get_name", &TileSet::tile_get_name);
	ClassDB::bind_method("tile_set_texture", &TileSet::tile_set_texture);
	ClassDB::bind_method("tile_get_texture", &TileSet::tile_get_texture);
	ClassDB::bind_method("tile_set_normal_map", &TileSet::tile_set_normal_map);
	ClassDB::bind_method("tile_get_normal_map", &TileSet::tile_get_normal_map);
	ClassDB::bind_method("tile_set_material", &TileSet::tile_set_material);
	ClassDB::bind_method("tile_get_material", &TileSet::tile_get_material);
	ClassDB::bind_method("tile_set_modulate", &TileSet::tile_set_modulate);
	ClassDB::bind_method("tile_get_modulate", &TileSet::tile_get_modulate);
	ClassDB::bind_method("tile_set_texture_offset", &TileSet::tile_set_texture_offset);
	ClassDB::bind_method("tile_get_texture_offset", &TileSet::tile_get_texture_offset);
	ClassDB::bind_method("tile_set_region", &TileSet::tile_set_region);
	ClassDB::bind_method("tile_get_region", &TileSet::tile_get_region);
	ClassDB::bind_method("tile_set_shape", &TileSet::tile_set_shape);
	ClassDB::bind_method("tile_get_shape", &TileSet::tile_get_shape);
	ClassDB::bind_method("tile_set_shape_offset", &TileSet::tile_set_shape_offset);
	ClassDB::bind_method("tile_get_shape_offset", &TileSet::tile_get_shape_offset);
	ClassDB::bind_method("tile_set_shape_transform", &TileSet::tile_set_shape_transform);
	ClassDB::bind_method("tile_get_shape_transform", &TileSet::tile_get_shape_transform);
	ClassDB::bind_method("tile_set_shape_one_way", &TileSet::tile_set_shape_one_way);
	ClassDB::bind_method("tile_get_shape_one_way", &TileSet::tile_get_shape_one_way);
	ClassDB::bind_method("tile_set_shape_one_way_margin", &TileSet::tile_set_shape_one_way_margin);
	ClassDB::bind_method("tile_get_shape_one_way_margin", &TileSet::tile_get_shape_one_way_margin);
	// The two trailing values are defaults for the last parameters: not one-way, and autotile
	// coordinate (0, 0). A script may therefore pass only the id, shape and transform.
	ClassDB::bind_method("tile_add_shape", &TileSet::tile_add_shape, false, Vector2());
	ClassDB::bind_method("tile_get_shape_count", &TileSet::tile_get_shape_count);
	// The public names lead to the underscore versions, which exchange arrays of dictionaries in
	// place of the C++ ShapeData list.
	ClassDB::bind_method("tile_set_shapes", &TileSet::_tile_set_shapes);
	ClassDB::bind_method("tile_get_shapes", &TileSet::_tile_get_shapes);
	ClassDB::bind_method("tile_set_tile_mode", &TileSet::tile_set_tile_mode);
	ClassDB::bind_method("tile_get_tile_mode", &TileSet::tile_get_tile_mode);
	ClassDB::bind_method("tile_set_navigation_polygon", &TileSet::tile_set_navigation_polygon);
	ClassDB::bind_method("tile_get_navigation_polygon", &TileSet::tile_get_navigation_polygon);
	ClassDB::bind_method("tile_set_navigation_polygon_offset", &TileSet::tile_set_navigation_polygon_offset);
	ClassDB::bind_method("tile_get_navigation_polygon_offset", &TileSet::tile_get_navigation_polygon_offset);
	ClassDB::bind_method("tile_set_light_occluder", &TileSet::tile_set_light_occluder);
	ClassDB::bind_method("tile_get_light_occluder", &TileSet::tile_get_light_occluder);
	ClassDB::bind_method("tile_set_occluder_offset", &TileSet::tile_set_occluder_offset);
	ClassDB::bind_method("tile_get_occluder_offset", &TileSet::tile_get_occluder_offset);
	ClassDB::bind_method("tile_set_z_index", &TileSet::tile_set_z_index);
	ClassDB::bind_method("tile_get_z_index", &TileSet::tile_get_z_index);
	ClassDB::bind_method("remove_tile", &TileSet::remove_tile);
	ClassDB::bind_method("clear", &TileSet::clear);
	ClassDB::bind_method("get_last_unused_tile_id", &TileSet::get_last_unused_tile_id);
	ClassDB::bind_method("find_tile_by_name", &TileSet::find_tile_by_name);
	ClassDB::bind_method("get_tiles_ids", &TileSet::get_tiles_ids);

	// The constants let scripts pass named values. The BITMASK and TILE groups match the ranges
	// checked by autotile_set_bitmask_mode and tile_set_tile_mode, so a fourth mode needs its
	// bound raised there as well. The BIND values are combined with OR for autotile_set_bitmask,
	// shifted left by 16 to mark a neighbour as ignored.
	const StringName cls = get_class_static();
	ClassDB::bind_integer_constant(cls, StringName(), "BITMASK_2X2", BITMASK_2X2);
	ClassDB::bind_integer_constant(cls, StringName(), "BITMASK_3X3_MINIMAL", BITMASK_3X3_MINIMAL);
	ClassDB::bind_integer_constant(cls, StringName(), "BITMASK_3X3", BITMASK_3X3);
	ClassDB::bind_integer_constant(cls, StringName(), "BIND_TOPLEFT", BIND_TOPLEFT);
	ClassDB::bind_integer_constant(cls, StringName(), "BIND_TOP", BIND_TOP);
	ClassDB::bind_integer_constant(cls, StringName(), "BIND_TOPRIGHT", BIND_TOPRIGHT);
	ClassDB::bind_integer_constant(cls, StringName(), "BIND_LEFT", BIND_LEFT);
	ClassDB::bind_integer_constant(cls, StringName(), "BIND_CENTER", BIND_CENTER);
	ClassDB::bind_integer_constant(cls, StringName(), "BIND_RIGHT", BIND_RIGHT);
	ClassDB::bind_integer_constant(cls, StringName(), "BIND_BOTTOMLEFT", BIND_BOTTOMLEFT);
	ClassDB::bind_integer_constant(cls, StringName(), "BIND_BOTTOM", BIND_BOTTOM);
	ClassDB::bind_integer_constant(cls, StringName(), "BIND_BOTTOMRIGHT", BIND_BOTTOMRIGHT);
	ClassDB::bind_integer_constant(cls, StringName(), "SINGLE_TILE", SINGLE_TILE);
	ClassDB::bind_integer_constant(cls, StringName(), "AUTO_TILE", AUTO_TILE);
	ClassDB::bind_integer_constant(cls, StringName(), "ATLAS_TILE", ATLAS_TILE);
}
