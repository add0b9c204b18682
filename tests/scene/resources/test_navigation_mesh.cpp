// NavigationMesh: defaults, the refusing setters, the mask bits, the property list's
// hidden entries, the polygon list and its stored form, and conversion from a mesh.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "scene/resources/mesh.h"
#include "scene/resources/navigation_mesh.h"
#include "tests/test_utils.h"

namespace {

// A mesh that only answers its surfaces' primitive and arrays, which is all the
// conversion reads; the server never sees it.
class FixedSurfacesMesh : public Mesh {
	ZARVO_CLASS(FixedSurfacesMesh, Mesh);

public:
	// The arrays are indexed by the ARRAY_ constants of Mesh, as add fills them.
	struct Surface {
		PrimitiveType primitive;
		Array arrays;
	};
	std::vector<Surface> surfaces;

	// Appends a surface whose number is its place in the vector. Slots that are not filled stay
	// null, and an empty index list leaves the index slot null too, which is how a test makes a
	// surface without indices.
	void add(PrimitiveType p_primitive, const PoolVector3Array &p_vertices, const PoolIntArray &p_indices) {
		Array arrays;
		arrays.resize(ARRAY_MAX);
		arrays[ARRAY_VERTEX] = p_vertices;
		if (p_indices.size()) {
			arrays[ARRAY_INDEX] = p_indices;
		}
		surfaces.push_back({ p_primitive, arrays });
	}

	int get_surface_count() const override { return int(surfaces.size()); }
	// Answers 0 even when the surface has vertices, so the conversion has to take its sizes from
	// the arrays themselves.
	int surface_get_array_len(int) const override { return 0; }
	int surface_get_array_index_len(int) const override { return 0; }
	// The number is not checked, so a caller must keep it below get_surface_count().
	Array surface_get_arrays(int p_surface) const override { return surfaces[p_surface].arrays; }
	Array surface_get_blend_shape_arrays(int) const override { return Array(); }
	uint32_t surface_get_format(int) const override { return 0; }
	PrimitiveType surface_get_primitive_type(int p_idx) const override { return surfaces[p_idx].primitive; }
	void surface_set_material(int, const Ref<Material> &) override {}
	Ref<Material> surface_get_material(int) const override { return Ref<Material>(); }
	int get_blend_shape_count() const override { return 0; }
	StringName get_blend_shape_name(int) const override { return StringName(); }
	void set_blend_shape_name(int, const StringName &) override {}
	AABB get_aabb() const override { return AABB(); }
};

// The points zigzag between z = 0 and z = 1 and start at the origin. Two surfaces built this way
// therefore share positions, which the test for unmerged vertices relies on.
PoolVector3Array verts(int p_count) {
	PoolVector3Array v;
	for (int i = 0; i < p_count; i++) {
		v.push_back(Vector3(float(i), 0, float(i % 2)));
	}
	return v;
}

PoolIntArray ints(std::initializer_list<int> p_list) {
	PoolIntArray a;
	for (int i : p_list) {
		a.push_back(i);
	}
	return a;
}

std::string text(const PoolIntArray &p_array) {
	std::string out;
	for (int i = 0; i < p_array.size(); i++) {
		out += (i ? " " : "") + std::to_string(p_array[i]);
	}
	return out;
}

// Puts the whole list into one text such as "0 1 2 | 2 3 4 5", so a single comparison covers the
// number of polygons, their order and their indices.
std::string polygons(const Ref<NavigationMesh> &p_nav) {
	std::string out;
	for (int i = 0; i < p_nav->get_polygon_count(); i++) {
		out += (i ? " | " : "") + text(p_nav->get_polygon(i));
	}
	return out;
}

class NavigationMeshTest : public ::testing::Test {
protected:
	// Runs once for the suite, with Mesh registered ahead of the class derived from it. SetUp, in
	// contrast, gives each test a new navigation mesh.
	static void SetUpTestSuite() {
		ClassDB::register_class<NavigationMesh>();
		ClassDB::register_virtual_class<Mesh>();
		FixedSurfacesMesh::register_class_entry();
	}

	Ref<NavigationMesh> nav;
	void SetUp() override { nav.create_new(); }

	// Looks the property up by its exact name. A missing one is recorded as a failure and answers
	// 0xFFFFFFFF, since 0 is a real answer for a hidden property. ADD_FAILURE is used because the
	// fatal assertions of gtest cannot stand in a function that returns a value.
	uint32_t usage_of(const char *p_name) const {
		List<PropertyInfo> list;
		nav->get_property_list(&list);
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (E->get().name == p_name) {
				return E->get().usage;
			}
		}
		ADD_FAILURE() << "no property " << p_name;
		return 0xFFFFFFFF;
	}
};

TEST_F(NavigationMeshTest, StartsWithTheGeneratorDefaultsAndNoGeometry) {
	EXPECT_EQ(nav->get_class(), "NavigationMesh");
	EXPECT_TRUE(nav->is_class("Resource"));
	// The type of each value is part of the expectation: 6.0f asks for a real and 0 for an
	// integer. The mask is 0xFFFFFFFF, all 32 bits set, and needs the 64-bit integer to stay
	// positive.
	const struct {
		const char *property;
		Variant value;
	} defaults[] = {
		{ "cell/size", 0.3f },
		{ "cell/height", 0.2f },
		{ "agent/height", 2.0f },
		{ "agent/radius", 0.6f },
		{ "agent/max_climb", 0.9f },
		{ "agent/max_slope", 45.0f },
		{ "region/min_size", 8.0f },
		{ "region/merge_size", 20.0f },
		{ "edge/max_length", 12.0f },
		{ "edge/max_error", 1.3f },
		{ "polygon/verts_per_poly", 6.0f },
		{ "detail/sample_distance", 6.0f },
		{ "detail/sample_max_error", 1.0f },
		{ "sample_partition_type/sample_partition_type", 0 },
		{ "geometry/parsed_geometry_type", 0 },
		{ "geometry/collision_mask", int64_t(4294967295u) },
		{ "geometry/source_geometry_mode", 0 },
		{ "geometry/source_group_name", "navmesh" },
		{ "filter/low_hanging_obstacles", false },
		{ "filter/ledge_spans", false },
		{ "filter/filter_walkable_low_height_spans", false },
	};
	for (const auto &d : defaults) {
		const Variant got = nav->get(d.property);
		// The type is compared on its own because equality between variants can hold for an
		// integer and a real of the same value.
		EXPECT_EQ(got.get_type(), d.value.get_type()) << d.property;
		EXPECT_TRUE(got == d.value) << d.property << ": " << String(got).utf8().get_data();
	}
	// A float, not an integer, although the hint steps by whole numbers.
	EXPECT_EQ(nav->get("polygon/verts_per_poly").get_type(), Variant::REAL);
	EXPECT_EQ(nav->get_vertices().size(), 0);
	EXPECT_EQ(nav->get_polygon_count(), 0);
	// No setter clamps to its hint.
	nav->set_cell_size(-5.0f);
	EXPECT_EQ(nav->get_cell_size(), -5.0f);
}

TEST_F(NavigationMeshTest, EnumerationSettersRefuseTheirUpperEndAndTheModeChecksBothEnds) {
	ReportCapture capture;
	nav->set_sample_partition_type(3);
	EXPECT_TRUE(capture.has_condition("Condition \"p_value >= SAMPLE_PARTITION_MAX\" is true."));
	EXPECT_EQ(nav->get_sample_partition_type(), 0);
	nav->set_parsed_geometry_type(3);
	EXPECT_TRUE(capture.has_condition("Condition \"p_value >= PARSED_GEOMETRY_MAX\" is true."));
	EXPECT_EQ(nav->get_parsed_geometry_type(), 0);
	EXPECT_EQ(capture.count(), 2u);

	// Negatives pass the one-sided checks and are stored.
	nav->set_sample_partition_type(-1);
	nav->set_parsed_geometry_type(-1);
	EXPECT_EQ(nav->get_sample_partition_type(), -1);
	EXPECT_EQ(nav->get_parsed_geometry_type(), -1);
	EXPECT_EQ(capture.count(), 2u);

	// A value other than the default is stored first, so the refusals below are seen to keep 2 and
	// not to fall back to 0.
	nav->set_source_geometry_mode(2);
	for (int bad : { -1, 3 }) {
		nav->set_source_geometry_mode(bad);
		EXPECT_TRUE(capture.has_condition("Index p_geometry_mode = " + std::to_string(bad) +
				" is out of bounds (SOURCE_GEOMETRY_MAX = 3)."));
		EXPECT_EQ(nav->get_source_geometry_mode(), 2);
	}
}

TEST_F(NavigationMeshTest, MaskBitsUseTheLowFiveBitsOfTheNumber) {
	// The number is reduced to its low five bits: 33 & 31 is 1, which clears the second bit and
	// gives 0xFFFFFFFD, and -1 & 31 is 31, the same bit as the last case.
	const struct {
		int bit;
		uint32_t mask_after_clear;
	} cases[] = { { 0, 0xFFFFFFFEu }, { 33, 0xFFFFFFFDu }, { -1, 0x7FFFFFFFu }, { 31, 0x7FFFFFFFu } };
	for (const auto &c : cases) {
		// Starting from all ones shows that clearing touches a single bit, and setting it again
		// has to restore the full mask.
		nav->set_collision_mask(0xFFFFFFFFu);
		nav->set_collision_mask_bit(c.bit, false);
		EXPECT_EQ(nav->get_collision_mask(), c.mask_after_clear) << c.bit;
		EXPECT_FALSE(nav->get_collision_mask_bit(c.bit));
		nav->set_collision_mask_bit(c.bit, true);
		EXPECT_EQ(nav->get_collision_mask(), 0xFFFFFFFFu);
	}
}

TEST_F(NavigationMeshTest, DefaultModesHideTheMaskAndGroupName) {
	// A usage of 0 hides a property while leaving it in the list, so usage_of still finds it.
	EXPECT_EQ(usage_of("geometry/collision_mask"), 0u);
	EXPECT_EQ(usage_of("geometry/source_group_name"), 0u);
	EXPECT_EQ(usage_of("vertices"), 0x100005u);
	EXPECT_EQ(usage_of("polygons"), 0x100005u);
	EXPECT_EQ(usage_of("cell/size"), 7u);
	// Each switch governs its own property: the geometry type brings back the mask and leaves the
	// group name hidden until the source mode changes.
	nav->set_parsed_geometry_type(1);
	EXPECT_EQ(usage_of("geometry/collision_mask"), 7u);
	EXPECT_EQ(usage_of("geometry/source_group_name"), 0u);
	nav->set_source_geometry_mode(2);
	EXPECT_EQ(usage_of("geometry/source_group_name"), 7u);
}

TEST_F(NavigationMeshTest, PolygonsAreCopiedInAndOutAndStoredAsIndexArrays) {
	PoolIntArray first = ints({ 0, 1, 2 });
	nav->add_polygon(first);
	nav->add_polygon(ints({ 2, 3, 4, 5 }));
	// Changing the caller's array after it was added must not reach the stored polygon, which
	// still starts with 0.
	first.set(0, 9);
	EXPECT_EQ(polygons(nav), "0 1 2 | 2 3 4 5");

	ReportCapture capture;
	// With two polygons, 2 is the first index past the end. A bad index is reported and answers an
	// empty array.
	for (int bad : { -1, 2 }) {
		EXPECT_EQ(nav->get_polygon(bad).size(), 0);
		EXPECT_TRUE(capture.has_condition("Index p_idx = " + std::to_string(bad) + " is out of bounds (polygons.size() = 2)."));
	}

	const Array stored = nav->_get_polygons();
	ASSERT_EQ(stored.size(), 2);
	EXPECT_EQ(stored[1].get_type(), Variant::POOL_INT_ARRAY);
	Ref<NavigationMesh> other;
	other.create_new();
	// The target starts with three polygons and receives two. Appending, or overwriting without
	// shortening the list, would leave a 7 in the text below.
	other->add_polygon(ints({ 7 }));
	other->add_polygon(ints({ 7 }));
	other->add_polygon(ints({ 7 }));
	other->_set_polygons(stored);
	EXPECT_EQ(polygons(other), "0 1 2 | 2 3 4 5");

	// The vertex array is shared, copy on write both ways.
	PoolVector3Array v = verts(3);
	nav->set_vertices(v);
	v.set(0, Vector3(5, 5, 5));
	EXPECT_EQ(nav->get_vertices()[0], Vector3(0, 0, 0));
	// Clearing the polygons keeps the vertices, so the two have to be reset separately.
	nav->clear_polygons();
	EXPECT_EQ(nav->get_polygon_count(), 0);
	EXPECT_EQ(nav->get_vertices().size(), 3);
}

TEST_F(NavigationMeshTest, CreateFromMeshKeepsEachTriangleOffsetPerSurface) {
	Ref<FixedSurfacesMesh> mesh;
	mesh.create_new();
	// Four surfaces, of which the first and the last count. The lines and the surface without
	// indices add neither polygons nor vertices, so the last one starts at offset 4 and its 0 1 2
	// becomes 4 5 6. The total is 4 + 3 = 7 vertices.
	mesh->add(Mesh::PRIMITIVE_TRIANGLES, verts(4), ints({ 0, 1, 2, 2, 1, 3 }));
	mesh->add(Mesh::PRIMITIVE_LINES, verts(2), ints({ 0, 1 }));
	mesh->add(Mesh::PRIMITIVE_TRIANGLES, verts(5), PoolIntArray()); // not indexed: nothing
	mesh->add(Mesh::PRIMITIVE_TRIANGLES, verts(3), ints({ 0, 1, 2 }));
	// An old polygon and a changed cell size are put in first: the conversion must replace the
	// geometry and leave the settings alone.
	nav->add_polygon(ints({ 9, 9, 9 }));
	nav->set_cell_size(0.5f);

	nav->create_from_mesh(mesh);
	EXPECT_EQ(polygons(nav), "0 1 2 | 2 1 3 | 4 5 6");
	ASSERT_EQ(nav->get_vertices().size(), 7);
	// Equal positions are not merged across surfaces.
	EXPECT_EQ(nav->get_vertices()[4], Vector3(0, 0, 0));
	EXPECT_EQ(nav->get_cell_size(), 0.5f);

	ReportCapture capture;
	// A null mesh is refused before anything is cleared, so the polygons of the last conversion
	// remain.
	nav->create_from_mesh(Ref<Mesh>());
	EXPECT_TRUE(capture.has_condition("Condition \"p_mesh.is_null()\" is true."));
	EXPECT_EQ(polygons(nav), "0 1 2 | 2 1 3 | 4 5 6");
}

TEST_F(NavigationMeshTest, CreateFromMeshDropsATrailingPartialTriangleWithAReport) {
	Ref<FixedSurfacesMesh> mesh;
	mesh.create_new();
	// Five indices hold one whole triangle, so the trailing 3 and 2 are dropped. The four vertices
	// are still added in full, which puts the next surface at offset 4 and turns its 2 1 0 into 6
	// 5 4.
	mesh->add(Mesh::PRIMITIVE_TRIANGLES, verts(4), ints({ 0, 1, 2, 3, 2 }));
	mesh->add(Mesh::PRIMITIVE_TRIANGLES, verts(3), ints({ 2, 1, 0 }));
	ReportCapture capture;
	nav->create_from_mesh(mesh);
	EXPECT_EQ(polygons(nav), "0 1 2 | 6 5 4");
	// The leftover is reported once and the loop goes on to the second surface.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"whole != index_count\" is true. Continuing.");

	// Surfaces without triangles leave the resource empty.
	Ref<FixedSurfacesMesh> lines;
	lines.create_new();
	lines->add(Mesh::PRIMITIVE_LINES, verts(2), ints({ 0, 1 }));
	// The resource still holds two polygons from the conversion above, so the zero counts show
	// that old geometry is cleared even when nothing replaces it.
	nav->create_from_mesh(lines);
	EXPECT_EQ(nav->get_polygon_count(), 0);
	EXPECT_EQ(nav->get_vertices().size(), 0);
}

} // namespace
