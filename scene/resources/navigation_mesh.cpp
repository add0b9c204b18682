/*
 * Stores a navigation mesh as one vertex array plus polygons that index into it, next to the
 * settings a generator would read. Geometry arrives as whole arrays through the stored properties,
 * polygon by polygon through add_polygon, or from the triangle surfaces of a Mesh through
 * create_from_mesh, which replaces what was there. Polygon indices are taken as given, so vertices
 * and polygons may be set in either order. Registration exposes the settings as named properties,
 * and validate_property hides the ones that the current geometry choices make irrelevant.
 */
#include "scene/resources/navigation_mesh.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "scene/resources/mesh.h"

// Only the group name is set here; the other settings take their defaults from their declarations
// in the class.
NavigationMesh::NavigationMesh() :
		source_group_name("navmesh") {}

void NavigationMesh::set_sample_partition_type(int p_value) {
	// Negative values are stored as given: only the upper end is refused.
	ERR_FAIL_COND(p_value >= SAMPLE_PARTITION_MAX);
	partition_type = p_value;
}

// The stored value also drives validate_property: with PARSED_GEOMETRY_MESH_INSTANCES the
// collision mask property is hidden.
void NavigationMesh::set_parsed_geometry_type(int p_value) {
	ERR_FAIL_COND(p_value >= PARSED_GEOMETRY_MAX);
	parsed_geometry_type = p_value;
}

void NavigationMesh::set_collision_mask_bit(int p_bit, bool p_value) {
	// Shifting a 32-bit value by 32 or more is undefined in C++, so the bit number is reduced to
	// 0..31 first. A p_bit of 33 therefore addresses bit 1, and -1 addresses bit 31.
	const uint32_t bit = uint32_t(1) << (uint32_t(p_bit) & 31);
	if (p_value) {
		collision_mask |= bit;
	} else {
		collision_mask &= ~bit;
	}
}

bool NavigationMesh::get_collision_mask_bit(int p_bit) const {
	// Uses the same reduction to 0..31 as the setter, so a bit written under an odd number is read
	// back under that same number.
	return (collision_mask & (uint32_t(1) << (uint32_t(p_bit) & 31))) != 0;
}

// Unlike the two setters above, this refuses negative values as well, because the field is a real
// enum and the cast below must produce one of its members.
void NavigationMesh::set_source_geometry_mode(int p_geometry_mode) {
	ERR_FAIL_INDEX(p_geometry_mode, SOURCE_GEOMETRY_MAX);
	source_geometry_mode = SourceGeometryMode(p_geometry_mode);
}

// Copies the indices into a Vector of its own, so later changes to the caller's array do not reach
// the polygon. An empty array is accepted and still adds a polygon, which keeps positions in step
// with the number of calls.
void NavigationMesh::add_polygon(const PoolIntArray &p_polygon) {
	Polygon polygon;
	const int n = p_polygon.size();
	polygon.indices.resize(n);
	PoolIntArray::Read r = p_polygon.read();
	for (int i = 0; i < n; i++) {
		polygon.indices.write_access[i] = r[i];
	}
	polygons.push_back(polygon);
}

// Builds a new PoolIntArray on each call, so editing the result leaves the mesh untouched. Code
// that reads many polygons can avoid the copy with get_polygon_indices, which does no range check.
PoolIntArray NavigationMesh::get_polygon(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, polygons.size(), PoolIntArray());
	const Vector<int> &indices = polygons[p_idx].indices;
	PoolIntArray out;
	out.resize(indices.size());
	PoolIntArray::Write w = out.write();
	for (int i = 0; i < indices.size(); i++) {
		w[i] = indices[i];
	}
	return out;
}

void NavigationMesh::create_from_mesh(const Ref<Mesh> &p_mesh) {
	// Checked before anything is cleared, so a null mesh leaves the current vertices and polygons
	// in place.
	ERR_FAIL_COND(p_mesh.is_null());

	vertices = PoolVector3Array();
	clear_polygons();

	for (int i = 0; i < p_mesh->get_surface_count(); i++) {
		// Strips, lines and other primitives are skipped, since the loop below reads indices
		// strictly three at a time.
		if (p_mesh->surface_get_primitive_type(i) != Mesh::PRIMITIVE_TRIANGLES) {
			continue;
		}
		const Array arrays = p_mesh->surface_get_arrays(i);
		// The surface array has to reach as far as the index slot before that slot is read below.
		if (arrays.size() <= Mesh::ARRAY_INDEX) {
			continue;
		}
		const PoolVector3Array surface_vertices = arrays[Mesh::ARRAY_VERTEX];
		const PoolIntArray index = arrays[Mesh::ARRAY_INDEX];
		const int vertex_count = surface_vertices.size();
		const int index_count = index.size();
		// A surface without indices contributes nothing, not even its vertices. Skipping it before
		// the append avoids vertices that no polygon would use.
		if (vertex_count == 0 || index_count == 0) {
			continue;
		}

		// Must be read before the append: it is the offset that turns surface-local indices into
		// indices of the shared array. If the first surface brought 4 vertices, base is 4 for the
		// second, and its index 2 becomes 6.
		const int base = vertices.size();
		vertices.append_array(surface_vertices);

		// Only whole triples make triangles: reading a trailing pair or single index
		// would go past the end of the array.
		const int whole = index_count - index_count % 3;
		PoolIntArray::Read r = index.read();
		for (int j = 0; j < whole; j += 3) {
			Polygon polygon;
			polygon.indices.resize(3);
			// Widened first: an index near the int limit from a loaded mesh must not
			// overflow; the sum that does not fit is out of range for any reader anyway.
			for (int k = 0; k < 3; k++) {
				polygon.indices.write_access[k] = int(int64_t(r[j + k]) + base);
			}
			polygons.push_back(polygon);
		}
		// By now the whole triangles are already stored, so this only reports. With 8 indices,
		// whole is 6, two triangles are kept and the message counts 2 dropped indices.
		ERR_CONTINUE_MSG(whole != index_count, "The index array does not end on a whole triangle: its last " + String::from_int64(index_count - whole) + " indices were dropped.");
	}
}

// Replaces the entire polygon list: the resize drops surplus polygons or adds empty ones, and then
// each entry's indices are overwritten. The vertices are neither read nor changed.
void NavigationMesh::_set_polygons(const Array &p_array) {
	polygons.resize(p_array.size());
	for (int i = 0; i < p_array.size(); i++) {
		polygons.write_access[i].indices = p_array[i];
	}
}

Array NavigationMesh::_get_polygons() const {
	Array out;
	out.resize(polygons.size());
	for (int i = 0; i < polygons.size(); i++) {
		// Going through get_polygon makes each entry a PoolIntArray, the form in which
		// _set_polygons takes the list back.
		out[i] = get_polygon(i);
	}
	return out;
}

void NavigationMesh::validate_property(PropertyInfo &p_property) const {
	// The base class goes first, so the changes below have the last word on the usage flags.
	Resource::validate_property(p_property);
	if (p_property.name == "geometry/collision_mask" && parsed_geometry_type == PARSED_GEOMETRY_MESH_INSTANCES) {
		// Zero clears all usage flags, not just the editor one. The field itself keeps its value,
		// so the mask is back unchanged once colliders are parsed again.
		p_property.usage = 0;
	} else if (p_property.name == "geometry/source_group_name" &&
			source_geometry_mode == SOURCE_GEOMETRY_NAVMESH_CHILDREN) {
		// The group name matters only to the two group modes, so it is hidden while the source is
		// the children of the navmesh.
		p_property.usage = 0;
	}
}

// Accessors are bound first, and the properties further down then refer to them by their bound
// names. A renamed accessor therefore has to change in both places, except for the table-driven
// settings, whose names are written once.
void NavigationMesh::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_sample_partition_type", &NavigationMesh::set_sample_partition_type);
	ClassDB::bind_method("get_sample_partition_type", &NavigationMesh::get_sample_partition_type);
	ClassDB::bind_method("set_parsed_geometry_type", &NavigationMesh::set_parsed_geometry_type);
	ClassDB::bind_method("get_parsed_geometry_type", &NavigationMesh::get_parsed_geometry_type);
	ClassDB::bind_method("set_collision_mask", &NavigationMesh::set_collision_mask);
	ClassDB::bind_method("get_collision_mask", &NavigationMesh::get_collision_mask);
	ClassDB::bind_method("set_collision_mask_bit", &NavigationMesh::set_collision_mask_bit);
	ClassDB::bind_method("get_collision_mask_bit", &NavigationMesh::get_collision_mask_bit);
	ClassDB::bind_method("set_source_geometry_mode", &NavigationMesh::set_source_geometry_mode);
	ClassDB::bind_method("get_source_geometry_mode", &NavigationMesh::get_source_geometry_mode);
	ClassDB::bind_method("set_source_group_name", &NavigationMesh::set_source_group_name);
	ClassDB::bind_method("get_source_group_name", &NavigationMesh::get_source_group_name);

	// One row describes a float setting completely: property path, accessor names and pointers,
	// and the editor range. The pointer types force both accessors to work in float, which is why
	// verts_per_poly is a float too.
	struct FloatSetting {
		const char *property;
		const char *setter;
		void (NavigationMesh::*set)(float);
		const char *getter;
		float (NavigationMesh::*get)() const;
		// The range is a hint for the editor. The setters store whatever they receive, so a script
		// can set values outside it.
		const char *range;
	};
	static const FloatSetting floats[] = {
		{ "cell/size", "set_cell_size", &NavigationMesh::set_cell_size, "get_cell_size", &NavigationMesh::get_cell_size,
				"0.1,1.0,0.01,or_greater" },
		{ "cell/height", "set_cell_height", &NavigationMesh::set_cell_height, "get_cell_height",
				&NavigationMesh::get_cell_height, "0.1,1.0,0.01,or_greater" },
		{ "agent/height", "set_agent_height", &NavigationMesh::set_agent_height, "get_agent_height",
				&NavigationMesh::get_agent_height, "0.1,5.0,0.01,or_greater" },
		{ "agent/radius", "set_agent_radius", &NavigationMesh::set_agent_radius, "get_agent_radius",
				&NavigationMesh::get_agent_radius, "0.1,5.0,0.01,or_greater" },
		{ "agent/max_climb", "set_agent_max_climb", &NavigationMesh::set_agent_max_climb, "get_agent_max_climb",
				&NavigationMesh::get_agent_max_climb, "0.1,5.0,0.01,or_greater" },
		{ "agent/max_slope", "set_agent_max_slope", &NavigationMesh::set_agent_max_slope, "get_agent_max_slope",
				&NavigationMesh::get_agent_max_slope, "0.0,90.0,0.1" },
		{ "region/min_size", "set_region_min_size", &NavigationMesh::set_region_min_size, "get_region_min_size",
				&NavigationMesh::get_region_min_size, "0.0,150.0,0.01,or_greater" },
		{ "region/merge_size", "set_region_merge_size", &NavigationMesh::set_region_merge_size,
				"get_region_merge_size", &NavigationMesh::get_region_merge_size, "0.0,150.0,0.01,or_greater" },
		{ "edge/max_length", "set_edge_max_length", &NavigationMesh::set_edge_max_length, "get_edge_max_length",
				&NavigationMesh::get_edge_max_length, "0.0,50.0,0.01,or_greater" },
		{ "edge/max_error", "set_edge_max_error", &NavigationMesh::set_edge_max_error, "get_edge_max_error",
				&NavigationMesh::get_edge_max_error, "0.1,3.0,0.01,or_greater" },
		{ "polygon/verts_per_poly", "set_verts_per_poly", &NavigationMesh::set_verts_per_poly, "get_verts_per_poly",
				&NavigationMesh::get_verts_per_poly, "3.0,12.0,1.0,or_greater" },
		{ "detail/sample_distance", "set_detail_sample_distance", &NavigationMesh::set_detail_sample_distance,
				"get_detail_sample_distance", &NavigationMesh::get_detail_sample_distance, "0.0,16.0,0.01,or_greater" },
		{ "detail/sample_max_error", "set_detail_sample_max_error", &NavigationMesh::set_detail_sample_max_error,
				"get_detail_sample_max_error", &NavigationMesh::get_detail_sample_max_error,
				"0.0,16.0,0.01,or_greater" },
	};
	// First pass over the table, binding the accessors; the second pass, near the end, adds the
	// properties that use them.
	for (const FloatSetting &f : floats) {
		ClassDB::bind_method(f.setter, f.set);
		ClassDB::bind_method(f.getter, f.get);
	}

	// The same scheme for the on/off filters, without a range because a bool needs no hint.
	struct BoolSetting {
		const char *property;
		const char *setter;
		void (NavigationMesh::*set)(bool);
		const char *getter;
		bool (NavigationMesh::*get)() const;
	};
	static const BoolSetting bools[] = {
		{ "filter/low_hanging_obstacles", "set_filter_low_hanging_obstacles",
				&NavigationMesh::set_filter_low_hanging_obstacles, "get_filter_low_hanging_obstacles",
				&NavigationMesh::get_filter_low_hanging_obstacles },
		{ "filter/ledge_spans", "set_filter_ledge_spans", &NavigationMesh::set_filter_ledge_spans,
				"get_filter_ledge_spans", &NavigationMesh::get_filter_ledge_spans },
		{ "filter/filter_walkable_low_height_spans", "set_filter_walkable_low_height_spans",
				&NavigationMesh::set_filter_walkable_low_height_spans, "get_filter_walkable_low_height_spans",
				&NavigationMesh::get_filter_walkable_low_height_spans },
	};
	for (const BoolSetting &b : bools) {
		ClassDB::bind_method(b.setter, b.set);
		ClassDB::bind_method(b.getter, b.get);
	}

	ClassDB::bind_method("set_vertices", &NavigationMesh::set_vertices);
	ClassDB::bind_method("get_vertices", &NavigationMesh::get_vertices);
	ClassDB::bind_method("add_polygon", &NavigationMesh::add_polygon);
	ClassDB::bind_method("get_polygon_count", &NavigationMesh::get_polygon_count);
	ClassDB::bind_method("get_polygon", &NavigationMesh::get_polygon);
	ClassDB::bind_method("clear_polygons", &NavigationMesh::clear_polygons);
	ClassDB::bind_method("create_from_mesh", &NavigationMesh::create_from_mesh);
	ClassDB::bind_method("_set_polygons", &NavigationMesh::_set_polygons);
	ClassDB::bind_method("_get_polygons", &NavigationMesh::_get_polygons);

	// Stored with the resource but never shown: the mesh is edited by tools, not by hand.
	const uint32_t mesh_usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR3_ARRAY, "vertices", PROPERTY_HINT_NONE, "", mesh_usage),
			"set_vertices", "get_vertices");
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "polygons", PROPERTY_HINT_NONE, "", mesh_usage),
			"_set_polygons", "_get_polygons");
	// The hint lists the labels by position, so their order must follow the enum: Monotone stands
	// second and matches SAMPLE_PARTITION_MONOTONE, which is 1. The other enum properties below
	// depend on the same match.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "sample_partition_type/sample_partition_type", PROPERTY_HINT_ENUM,
					"Watershed,Monotone,Layers"),
			"set_sample_partition_type", "get_sample_partition_type");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "geometry/parsed_geometry_type", PROPERTY_HINT_ENUM,
					"Mesh Instances,Static Colliders,Both"),
			"set_parsed_geometry_type", "get_parsed_geometry_type");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "geometry/collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collision_mask", "get_collision_mask");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "geometry/source_geometry_mode", PROPERTY_HINT_ENUM,
					"Navmesh Children, Group With Children, Group Explicit"),
			"set_source_geometry_mode", "get_source_geometry_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "geometry/source_group_name"), "set_source_group_name",
			"get_source_group_name");
	// Second pass over the table. The properties are added in row order, so moving a row moves its
	// property.
	for (const FloatSetting &f : floats) {
		ClassDB::add_property(cls, PropertyInfo(Variant::REAL, f.property, PROPERTY_HINT_RANGE, f.range), f.setter,
				f.getter);
	}
	for (const BoolSetting &b : bools) {
		ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, b.property), b.setter, b.getter);
	}

	// The MAX members are not exported: they serve only as limits for the range checks in the
	// setters.
	ClassDB::bind_integer_constant(cls, StringName(), "SAMPLE_PARTITION_WATERSHED", SAMPLE_PARTITION_WATERSHED);
	ClassDB::bind_integer_constant(cls, StringName(), "SAMPLE_PARTITION_MONOTONE", SAMPLE_PARTITION_MONOTONE);
	ClassDB::bind_integer_constant(cls, StringName(), "SAMPLE_PARTITION_LAYERS", SAMPLE_PARTITION_LAYERS);
	ClassDB::bind_integer_constant(cls, StringName(), "PARSED_GEOMETRY_MESH_INSTANCES", PARSED_GEOMETRY_MESH_INSTANCES);
	ClassDB::bind_integer_constant(cls, StringName(), "PARSED_GEOMETRY_STATIC_COLLIDERS",
			PARSED_GEOMETRY_STATIC_COLLIDERS);
	ClassDB::bind_integer_constant(cls, StringName(), "PARSED_GEOMETRY_BOTH", PARSED_GEOMETRY_BOTH);
}
