#ifndef ZARVO_NAVIGATION_MESH_H
#define ZARVO_NAVIGATION_MESH_H

// The walkable surface of a navigation region: one shared vertex array and a list of
// polygons, each an ordered list of indices into it, plus the settings a navigation-mesh
// generator would read. Nothing here generates a mesh from those settings: they are only
// stored, saved and loaded. Indices are not checked against the vertices; the graph that
// reads the mesh drops the polygons that do not fit.

#include "core/array.h"
#include "core/pool_arrays.h"
#include "core/resource.h"
#include "core/string_name.h"
#include "core/vector.h"

class Mesh;

class NavigationMesh : public Resource {
	ZARVO_CLASS(NavigationMesh, Resource);

public:
	enum SamplePartitionType {
		SAMPLE_PARTITION_WATERSHED = 0,
		SAMPLE_PARTITION_MONOTONE,
		SAMPLE_PARTITION_LAYERS,
		SAMPLE_PARTITION_MAX
	};

	enum ParsedGeometryType {
		PARSED_GEOMETRY_MESH_INSTANCES = 0,
		PARSED_GEOMETRY_STATIC_COLLIDERS,
		PARSED_GEOMETRY_BOTH,
		PARSED_GEOMETRY_MAX
	};

	enum SourceGeometryMode : int {
		SOURCE_GEOMETRY_NAVMESH_CHILDREN = 0,
		SOURCE_GEOMETRY_GROUP_WITH_CHILDREN,
		SOURCE_GEOMETRY_GROUP_EXPLICIT,
		SOURCE_GEOMETRY_MAX
	};

private:
	struct Polygon {
		Vector<int> indices;
	};

	// Declared in the order the resource lets go of them reversed: the group name goes
	// first, the vertex array last.
	PoolVector3Array vertices;
	Vector<Polygon> polygons;

	float cell_size = 0.3f;
	float cell_height = 0.2f;
	float agent_height = 2.0f;
	float agent_radius = 0.6f;
	float agent_max_climb = 0.9f;
	float agent_max_slope = 45.0f;
	float region_min_size = 8.0f;
	float region_merge_size = 20.0f;
	float edge_max_length = 12.0f;
	float edge_max_error = 1.3f;
	float verts_per_poly = 6.0f;
	float detail_sample_distance = 6.0f;
	float detail_sample_max_error = 1.0f;

	// Plain integers: the setters keep negative values, which the enums cannot hold.
	int partition_type = SAMPLE_PARTITION_WATERSHED;
	int parsed_geometry_type = PARSED_GEOMETRY_MESH_INSTANCES;
	uint32_t collision_mask = 0xFFFFFFFF;
	SourceGeometryMode source_geometry_mode = SOURCE_GEOMETRY_NAVMESH_CHILDREN;
	StringName source_group_name;

	bool filter_low_hanging_obstacles = false;
	bool filter_ledge_spans = false;
	bool filter_walkable_low_height_spans = false;

protected:
	static void register_methods();

public:
	void validate_property(PropertyInfo &p_property) const override;

	void set_sample_partition_type(int p_value);
	int get_sample_partition_type() const { return partition_type; }
	void set_parsed_geometry_type(int p_value);
	int get_parsed_geometry_type() const { return parsed_geometry_type; }
	void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
	uint32_t get_collision_mask() const { return collision_mask; }
	// Only the low five bits of p_bit count.
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;
	void set_source_geometry_mode(int p_geometry_mode);
	int get_source_geometry_mode() const { return source_geometry_mode; }
	void set_source_group_name(const StringName &p_group_name) { source_group_name = p_group_name; }
	StringName get_source_group_name() const { return source_group_name; }

	void set_cell_size(float p_value) { cell_size = p_value; }
	float get_cell_size() const { return cell_size; }
	void set_cell_height(float p_value) { cell_height = p_value; }
	float get_cell_height() const { return cell_height; }
	void set_agent_height(float p_value) { agent_height = p_value; }
	float get_agent_height() const { return agent_height; }
	void set_agent_radius(float p_value) { agent_radius = p_value; }
	float get_agent_radius() const { return agent_radius; }
	void set_agent_max_climb(float p_value) { agent_max_climb = p_value; }
	float get_agent_max_climb() const { return agent_max_climb; }
	void set_agent_max_slope(float p_value) { agent_max_slope = p_value; }
	float get_agent_max_slope() const { return agent_max_slope; }
	void set_region_min_size(float p_value) { region_min_size = p_value; }
	float get_region_min_size() const { return region_min_size; }
	void set_region_merge_size(float p_value) { region_merge_size = p_value; }
	float get_region_merge_size() const { return region_merge_size; }
	void set_edge_max_length(float p_value) { edge_max_length = p_value; }
	float get_edge_max_length() const { return edge_max_length; }
	void set_edge_max_error(float p_value) { edge_max_error = p_value; }
	float get_edge_max_error() const { return edge_max_error; }
	void set_verts_per_poly(float p_value) { verts_per_poly = p_value; }
	float get_verts_per_poly() const { return verts_per_poly; }
	void set_detail_sample_distance(float p_value) { detail_sample_distance = p_value; }
	float get_detail_sample_distance() const { return detail_sample_distance; }
	void set_detail_sample_max_error(float p_value) { detail_sample_max_error = p_value; }
	float get_detail_sample_max_error() const { return detail_sample_max_error; }

	void set_filter_low_hanging_obstacles(bool p_value) { filter_low_hanging_obstacles = p_value; }
	bool get_filter_low_hanging_obstacles() const { return filter_low_hanging_obstacles; }
	void set_filter_ledge_spans(bool p_value) { filter_ledge_spans = p_value; }
	bool get_filter_ledge_spans() const { return filter_ledge_spans; }
	void set_filter_walkable_low_height_spans(bool p_value) { filter_walkable_low_height_spans = p_value; }
	bool get_filter_walkable_low_height_spans() const { return filter_walkable_low_height_spans; }

	// Shared with the caller, copy on write.
	void set_vertices(const PoolVector3Array &p_vertices) { vertices = p_vertices; }
	PoolVector3Array get_vertices() const { return vertices; }

	void add_polygon(const PoolIntArray &p_polygon);
	int get_polygon_count() const { return polygons.size(); }
	// Empty, with a report, for a position outside the list.
	PoolIntArray get_polygon(int p_idx) const;
	// The same indices without a copy, for readers inside the engine; p_idx must be a
	// valid position.
	const Vector<int> &get_polygon_indices(int p_idx) const { return polygons[p_idx].indices; }
	void clear_polygons() { polygons.clear(); }

	// Replaces vertices and polygons by the indexed triangles of the mesh's triangle
	// surfaces: one polygon per whole index triple, vertices appended surface by surface.
	void create_from_mesh(const Ref<Mesh> &p_mesh);

	// The stored form: one PoolIntArray per polygon.
	void _set_polygons(const Array &p_array);
	Array _get_polygons() const;

	NavigationMesh();
};

#endif // ZARVO_NAVIGATION_MESH_H
