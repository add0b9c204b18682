/*
 * Exercises ArrayMesh through its public calls and compares the mesh's own surface records with
 * what the visual server holds for the same RID. Small builders turn point lists into surface
 * arrays, a mesh takes them in, and the expectations then read back boxes, stored dictionaries,
 * property lists, saved files, faces and outlines. The fixture installs a server on the dummy
 * rasterizer before each test body, which is what makes the server-side checks possible. Error
 * paths run inside a scoped ReportCapture, so a report's text, its function and the number of
 * reports can be checked along with the state left behind. Two tests recompute or parse results in
 * Python and skip themselves when it cannot be run.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/resources/mesh.h"
#include "tests/core/os/temp_dir.h"
#include "tests/core/python_runner.h"
#include "tests/scene/resources/material_test_support.h"
#include "tests/test_utils.h"

using material_test::text;

// Counts the "changed" signals of the resource it is connected to.
class MeshChangeCounter : public Object {
	ZARVO_CLASS(MeshChangeCounter, Object);

public:
	int count = 0;
	void on_changed() { count++; }

protected:
	// The handler is bound by name because changes() connects it through the string "on_changed".
	static void register_methods() { ClassDB::bind_method("on_changed", &MeshChangeCounter::on_changed); }
};

namespace {

// Arrays of one surface: the vertex slot given, every other slot null.
Array surface_arrays(const Variant &p_vertices, const PoolIntArray &p_indices = PoolIntArray()) {
	Array a;
	a.resize(Mesh::ARRAY_MAX);
	a[Mesh::ARRAY_VERTEX] = p_vertices;
	// An empty index list leaves the slot null instead of storing an empty array, so the surface
	// counts as one without indices and its vertices are taken in order.
	if (p_indices.size()) {
		a[Mesh::ARRAY_INDEX] = p_indices;
	}
	return a;
}

Ref<ShaderMaterial> new_material() {
	Ref<ShaderMaterial> m;
	m.create_new();
	return m;
}

// Copies into a std::vector so that EXPECT_EQ compares pool arrays element by element.
template <class T>
std::vector<T> list_of(const PoolVector<T> &p_values) {
	std::vector<T> out;
	for (int i = 0; i < p_values.size(); i++) {
		out.push_back(p_values[i]);
	}
	return out;
}

// Sets or reads a property as the resource formats do, answering whether it was handled.
bool set_key(const Ref<ArrayMesh> &p_mesh, const char *p_key, const Variant &p_value) {
	bool valid = false;
	p_mesh->set(p_key, p_value, &valid);
	return valid;
}

// The value is overwritten even when the key is not handled, so callers must look at the returned
// flag before using it.
bool get_key(const Ref<ArrayMesh> &p_mesh, const char *p_key, Variant &r_value) {
	bool valid = false;
	r_value = p_mesh->get(p_key, &valid);
	return valid;
}

PoolVector3Array points(const std::vector<Vector3> &p_points) {
	PoolVector3Array out;
	for (const Vector3 &p : p_points) {
		out.push_back(p);
	}
	return out;
}

PoolIntArray ints(const std::vector<int> &p_values) {
	PoolIntArray out;
	for (int v : p_values) {
		out.push_back(v);
	}
	return out;
}

// A box of two opposite corners as 8 points.
PoolVector3Array box_points(const Vector3 &p_from, const Vector3 &p_to) {
	std::vector<Vector3> out;
	// The three bits of i choose the corner: 4 for x, 2 for y, 1 for z. For i = 5 that is (p_to.x,
	// p_from.y, p_to.z); i = 0 gives p_from itself and i = 7 gives p_to.
	for (int i = 0; i < 8; i++) {
		out.push_back(Vector3(i & 4 ? p_to.x : p_from.x, i & 2 ? p_to.y : p_from.y, i & 1 ? p_to.z : p_from.z));
	}
	return points(out);
}

// A unit cube of 24 vertices (4 per side, 8 distinct positions) and 36 indices, every
// face wound so that its normal points outwards.
Array cube_arrays() {
	std::vector<Vector3> v;
	std::vector<int> idx;
	for (int axis = 0; axis < 3; axis++) {
		for (int side = 0; side < 2; side++) {
			// The other two axes are taken in cyclic order, so axis, u and w always have the same
			// handedness: axis 1 gives u = 2 and w = 0. Without this the winding chosen below
			// would point inwards on some sides.
			const int u = (axis + 1) % 3;
			const int w = (axis + 2) % 3;
			// Taken before the four corners are added, so it is the index of this side's corner 0.
			const int base = int(v.size());
			const int corners[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
			for (const auto &c : corners) {
				Vector3 p;
				p[axis] = real_t(side);
				p[u] = real_t(c[0]);
				p[w] = real_t(c[1]);
				v.push_back(p);
			}
			// (P - R) x (P - Q) points along +axis for P, Q, R = 0, 3, 2 order.
			std::vector<int> tri = side ? std::vector<int>{ 0, 2, 1, 0, 3, 2 } : std::vector<int>{ 0, 1, 2, 0, 2, 3 };
			// For axis 0, side 1, base is 4 and the indices become 4, 6, 5, 4, 7, 6. The first
			// triangle is P (1,0,0), Q (1,1,1), R (1,1,0), whose (P - R) x (P - Q) is (1,0,0),
			// outwards. Side 0 uses the opposite order because outwards there is along -axis.
			for (int t : tri) {
				idx.push_back(base + t);
			}
		}
	}
	return surface_arrays(points(v), ints(idx));
}

// A blend shape's arrays: the surface's without its indices.
Array blend_of(Array p_arrays) {
	// Writes into the Array it was handed. The callers pass a newly built cube_arrays() each time,
	// so no surface array still in use loses its indices.
	p_arrays[Mesh::ARRAY_INDEX] = Variant();
	return p_arrays;
}

// Registers the classes once for the whole test program, before any test runs. Mesh is registered
// as virtual, which is why the script interface test expects that it cannot be instanced, while
// ArrayMesh can.
class MeshEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<MeshChangeCounter>();
		ClassDB::register_virtual_class<Mesh>();
		ClassDB::register_class<ArrayMesh>();
		// Registered once here, so that the first triangle mesh made in a test is not
		// counted as that test's allocation.
		ClassDB::register_class<TriangleMesh>();
	}
};

// Initialising this constant registers the environment before main runs. GoogleTest takes
// ownership of the object, so nothing here may delete it.
const ::testing::Environment *const mesh_environment = ::testing::AddGlobalTestEnvironment(new MeshEnvironment);

// The base fixture's server is replaced by one on the dummy rasterizer, and the inherited vs
// pointer is reassigned so that tests query the new server. The helpers below are static because
// they need nothing from the fixture.
class ArrayMeshTest : public material_test::Fixture {
protected:
	void SetUp() override {
		// The base set-up has to come first, since the server it leaves in vs is the one finished
		// and freed next.
		material_test::Fixture::SetUp();
		// The headless back end keeps the surfaces.
		vs->finish();
		free_object(vs);
		// The back end is made current before the server is created and initialised, so that the
		// new server works with it.
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
	}

	static Ref<ArrayMesh> make() {
		Ref<ArrayMesh> m;
		m.create_new();
		return m;
	}

	// Counts the signals sent while p_action runs. The counter lives on the stack, so it must be
	// disconnected before the function returns; a signal that arrives after p_action has finished
	// is not counted.
	static int changes(const Ref<ArrayMesh> &p_mesh, const std::function<void()> &p_action) {
		MeshChangeCounter counter;
		p_mesh->connect("changed", &counter, "on_changed");
		p_action();
		p_mesh->disconnect("changed", &counter, "on_changed");
		return counter.count;
	}

	// Returns the first entry of that name, or null. The pointer leads into p_list, so it can be
	// used only while that list is alive and keeps the element.
	static const PropertyInfo *find(const List<PropertyInfo> &p_list, const char *p_name) {
		for (const List<PropertyInfo>::Element *e = p_list.front(); e; e = e->next()) {
			if (e->get().name == p_name) {
				return &e->get();
			}
		}
		return nullptr;
	}
};

// ---- Surfaces ----

TEST_F(ArrayMeshTest, NewMeshAnswersItsDefaults) {
	const Ref<ArrayMesh> m = make();
	EXPECT_TRUE(m->get_rid().is_valid());
	EXPECT_EQ(m->get_blend_shape_mode(), Mesh::BLEND_SHAPE_MODE_RELATIVE);
	EXPECT_EQ(m->get_custom_aabb(), AABB());
	EXPECT_EQ(m->get_aabb(), AABB());
	EXPECT_EQ(m->get_surface_count(), 0);
	EXPECT_EQ(text(m->base_extension()), "mesh");
	EXPECT_TRUE(m->is_class("Mesh"));
	// The constructor does not send its mode: the server keeps its own.
	EXPECT_EQ(vs->mesh_get_blend_shape_mode(m->get_rid()), VS::BLEND_SHAPE_MODE_NORMALIZED);
}

// Each row builds a mesh with one surface and checks two results of the vertex array's type: the
// box, and the material classes offered in the property hint. The second half checks that the
// mesh's box follows surfaces as they are added and removed.
TEST_F(ArrayMeshTest, SurfaceBoxesAndTheirUnion) {
	struct Case {
		const char *what;
		Variant vertices;
		AABB box;
		bool is_2d;
	};
	PoolVector2Array flat;
	// The points (1,2) and (-1,5) span x from -1 to 1 and y from 2 to 5, which gives position
	// (-1,2,0) and size (2,3,0) with z flat at zero.
	flat.push_back(Vector2(1, 2));
	flat.push_back(Vector2(-1, 5));
	Array plain;
	// The three entries are read as (1,2,0), (0,0,3) and, for the string, (0,0,0). Together they
	// span from the origin to (1,2,3).
	plain.push_back(Vector2(1, 2));
	plain.push_back(Vector3(0, 0, 3));
	plain.push_back(String("x"));
	const Case cases[] = {
		{ "one point", points({ Vector3(1, 2, 3) }), AABB(Vector3(1, 2, 3), Vector3()), false },
		{ "3D points", box_points(Vector3(0, 0, 0), Vector3(1, 2, 3)), AABB(Vector3(), Vector3(1, 2, 3)), false },
		{ "2D points", flat, AABB(Vector3(-1, 2, 0), Vector3(2, 3, 0)), true },
		// A plain Array of 2D points counts as 3D; what is not a vector is the origin.
		{ "plain array", plain, AABB(Vector3(0, 0, 0), Vector3(1, 2, 3)), false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const Ref<ArrayMesh> m = make();
		m->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, surface_arrays(c.vertices));
		ASSERT_EQ(m->get_surface_count(), 1);
		EXPECT_EQ(m->get_aabb(), c.box);
		List<PropertyInfo> list;
		m->get_property_list(&list);
		// Editor names count from 1, so "surface_1" is the surface at index 0. The stored keys,
		// such as "surfaces/0", count from 0.
		const PropertyInfo *material = find(list, "surface_1/material");
		ASSERT_NE(material, nullptr);
		EXPECT_EQ(text(material->hint_string), c.is_2d ? "ShaderMaterial,CanvasItemMaterial" : "ShaderMaterial,SpatialMaterial");
	}

	const Ref<ArrayMesh> m = make();
	m->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, surface_arrays(box_points(Vector3(0, 0, 0), Vector3(1, 1, 1))));
	m->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, surface_arrays(box_points(Vector3(2, 2, 2), Vector3(3, 3, 3))));
	EXPECT_EQ(m->get_aabb(), AABB(Vector3(), Vector3(3, 3, 3)));
	// Removal moves the later surfaces down: the second box now sits at index 0, which is why the
	// next removal uses 0 again. Removing the last one brings back the empty box instead of
	// keeping the old one.
	m->surface_remove(0);
	EXPECT_EQ(m->get_aabb(), AABB(Vector3(2, 2, 2), Vector3(1, 1, 1)));
	m->surface_remove(0);
	EXPECT_EQ(m->get_aabb(), AABB());
	EXPECT_EQ(vs->mesh_get_surface_count(m->get_rid()), 0);
}

// One mesh goes through three kinds of refusal, and both sides must still count zero surfaces
// afterwards. If only one side recorded a refused surface, the indices of mesh and server would no
// longer match for later ones.
TEST_F(ArrayMeshTest, RefusedArraysLeaveNoRecord) {
	const Ref<ArrayMesh> m = make();
	for (int size : { 8, 10 }) {
		ReportCapture capture;
		Array a;
		a.resize(size);
		// The vertex slot holds a valid point, so the length of the array is the only reason for
		// the refusal.
		a[0] = points({ Vector3() });
		m->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, a);
		EXPECT_EQ(capture.last().condition, "Condition \"p_arrays.size() != ARRAY_MAX\" is true.");
	}
	{
		ReportCapture capture;
		// A number in the vertex slot yields no vertices at all, which is refused as a length of
		// zero.
		m->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, surface_arrays(Variant(5)));
		EXPECT_TRUE(capture.has_condition("Condition \"len == 0\" is true."));
	}
	{
		// The server refuses a primitive it does not know; the mesh must not count a
		// surface the server does not have.
		ReportCapture capture;
		m->add_surface_from_arrays(Mesh::PrimitiveType(9), surface_arrays(points({ Vector3() })));
		// Only a lower bound is asserted: what matters is that the refusal is reported, not how
		// many reports it takes.
		EXPECT_GE(capture.count(), 1u);
	}
	EXPECT_EQ(m->get_surface_count(), 0);
	EXPECT_EQ(vs->mesh_get_surface_count(m->get_rid()), 0);
	// A good surface after the refusals gets index 0 on both sides.
	m->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, surface_arrays(points({ Vector3(4, 0, 0) })));
	EXPECT_EQ(m->get_surface_count(), 1);
	EXPECT_EQ(m->surface_get_array_len(0), 1);
}

// Each operation is paired with the number of "changed" signals it sends. The material and box set
// along the way are checked afterwards, so a signal count cannot pass without the change itself
// having been made.
TEST_F(ArrayMeshTest, ChangesAreAnnouncedByTheirOperations) {
	const Ref<ArrayMesh> m = make();
	const Ref<ShaderMaterial> mat = new_material();
	EXPECT_EQ(changes(m, [&] { m->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, surface_arrays(points({ Vector3() }))); }), 1);
	EXPECT_EQ(changes(m, [&] { m->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, surface_arrays(points({ Vector3(1, 1, 1) }))); }), 1);
	struct Case {
		const char *what;
		std::function<void()> action;
		int expected;
	};
	// The rows run in order on one mesh and depend on each other. "same material" expects 0 only
	// because the row above has just set it, and "remove" comes last because an earlier row still
	// needs surface 1.
	const Case cases[] = {
		{ "material", [&] { m->surface_set_material(0, mat); }, 1 },
		{ "same material", [&] { m->surface_set_material(0, mat); }, 0 },
		{ "null material on a surface without one", [&] { m->surface_set_material(1, Ref<Material>()); }, 0 },
		{ "name", [&] { m->surface_set_name(0, "a"); }, 1 },
		{ "custom box", [&] { m->set_custom_aabb(AABB(Vector3(), Vector3(1, 1, 1))); }, 1 },
		{ "region", [&] { m->surface_update_region(0, 0, PoolByteArray()); }, 1 },
		{ "blend mode", [&] { m->set_blend_shape_mode(Mesh::BLEND_SHAPE_MODE_NORMALIZED); }, 0 },
		{ "lightmap hint", [&] { m->set_lightmap_size_hint(Vector2(2, 2)); }, 0 },
		{ "remove", [&] { m->surface_remove(1); }, 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(changes(m, c.action), c.expected);
	}
	EXPECT_EQ(m->surface_get_material(0), mat);
	EXPECT_EQ(m->get_custom_aabb(), AABB(Vector3(), Vector3(1, 1, 1)));
	// Changing the mode sends no signal, yet it reaches the server, unlike the value the
	// constructor starts with.
	EXPECT_EQ(vs->mesh_get_blend_shape_mode(m->get_rid()), VS::BLEND_SHAPE_MODE_NORMALIZED);
	// Any mode is kept as given, also one without a name (from a file or a script).
	m->set("blend_shape/mode", 5);
	EXPECT_EQ(int(m->get_blend_shape_mode()), 5);
	// A bad index changes nothing and announces nothing.
	ReportCapture capture;
	// One surface is left by now, so both 3 and -1 are out of range.
	EXPECT_EQ(changes(m, [&] { m->surface_remove(3); }), 0);
	EXPECT_EQ(changes(m, [&] { m->surface_remove(-1); }), 0);
	EXPECT_EQ(m->get_surface_count(), 1);
}

// Calls surface methods with indices below and above the range. Each must send one report that
// names the method, the parameter and the surface count, and must return a fixed neutral value, so
// that callers can go on.
TEST_F(ArrayMeshTest, BadSurfaceIndicesAnswerNeutralValues) {
	const Ref<ArrayMesh> m = make();
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, surface_arrays(points({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) })));
	m->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, surface_arrays(points({ Vector3() })));
	// The index field is the parameter's name as the report prints it. It differs between methods:
	// some say p_idx, others p_surface.
	struct Case {
		const char *function;
		std::function<Variant()> call;
		Variant expected;
		const char *index;
	};
	const Case cases[] = {
		{ "surface_get_array_len", [&] { return Variant(m->surface_get_array_len(5)); }, -1, "p_idx" },
		{ "surface_get_array_index_len", [&] { return Variant(m->surface_get_array_index_len(-1)); }, -1, "p_idx" },
		{ "surface_get_format", [&] { return Variant(int(m->surface_get_format(2))); }, 0, "p_idx" },
		{ "surface_get_primitive_type", [&] { return Variant(int(m->surface_get_primitive_type(-1))); }, 1, "p_idx" },
		{ "surface_get_arrays", [&] { return Variant(m->surface_get_arrays(2).size()); }, 0, "p_surface" },
		{ "surface_get_blend_shape_arrays", [&] { return Variant(m->surface_get_blend_shape_arrays(2).size()); }, 0, "p_surface" },
		{ "surface_get_material", [&] { return Variant(m->surface_get_material(2).is_null()); }, true, "p_idx" },
		{ "surface_get_name", [&] { return Variant(m->surface_get_name(2)); }, String(), "p_idx" },
		{ "surface_update_region", [&] { m->surface_update_region(2, 0, PoolByteArray()); return Variant(); }, Variant(), "p_surface" },
		{ "surface_set_name", [&] { m->surface_set_name(2, "x"); return Variant(); }, Variant(), "p_idx" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.function);
		ReportCapture capture;
		// The setters return nothing, so their rows wrap the call and compare two null Variants;
		// for them the report is the real check.
		EXPECT_EQ(c.call(), c.expected);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, c.function);
		EXPECT_NE(capture.last().condition.find(std::string("Index ") + c.index + " = "), std::string::npos)
				<< capture.last().condition;
		EXPECT_NE(capture.last().condition.find("(surfaces.size() = 2)"), std::string::npos);
		EXPECT_NE(capture.last().file.find("scene/resources/mesh"), std::string::npos);
	}
	EXPECT_EQ(m->surface_get_primitive_type(0), Mesh::PRIMITIVE_TRIANGLES);
	// Surfaces without a name match an empty search string, and the first of them wins: here both
	// are unnamed and the answer is 0.
	EXPECT_EQ(m->surface_find_by_name(""), 0);
	EXPECT_EQ(m->surface_find_by_name("x"), -1);
	// Names compare by exact case, so "x" is found at index 1 while "X" gives -1, the value for no
	// match.
	m->surface_set_name(1, "x");
	EXPECT_EQ(m->surface_find_by_name("x"), 1);
	EXPECT_EQ(m->surface_find_by_name("X"), -1);
}

// Follows blend shapes through adding, renaming, being locked by a surface, and clearing.
// Duplicates are resolved by a numeric suffix that starts at 2, so three additions of "Smile" give
// "Smile", "Smile 2" and "Smile 3".
TEST_F(ArrayMeshTest, BlendShapeNamesStayUnique) {
	const Ref<ArrayMesh> m = make();
	for (int i = 0; i < 3; i++) {
		m->add_blend_shape("Smile");
	}
	ASSERT_EQ(m->get_blend_shape_count(), 3);
	EXPECT_EQ(vs->mesh_get_blend_shape_count(m->get_rid()), 3);
	const char *added[] = { "Smile", "Smile 2", "Smile 3" };
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(text(m->get_blend_shape_name(i)), added[i]);
	}
	struct Case {
		int index;
		const char *name;
		const char *stored;
	};
	// The rows are applied one after another, so each depends on the names left by those above.
	// Entry 0 asks for the name it already has and keeps it without a suffix, while the last row
	// meets the "Frown" just given to entry 1 and becomes "Frown 2".
	const Case renames[] = {
		// Smile 2 is entry 1's and Smile 3 entry 2's own: the next free one is Smile 4.
		{ 2, "Smile", "Smile 4" },
		{ 0, "Smile", "Smile" },
		{ 1, "Frown", "Frown" },
		{ 0, "Frown", "Frown 2" },
	};
	for (const Case &c : renames) {
		m->set_blend_shape_name(c.index, c.name);
		EXPECT_EQ(text(m->get_blend_shape_name(c.index)), c.stored);
	}
	{
		ReportCapture capture;
		// Index 3 is the first one past the three entries; it answers an empty name and a report.
		EXPECT_EQ(text(m->get_blend_shape_name(3)), "");
		EXPECT_NE(capture.last().condition.find("p_index"), std::string::npos);
		EXPECT_NE(capture.last().condition.find("blend_shapes.size()"), std::string::npos);
	}

	// Names change only while there are no surfaces; the server is told only of additions.
	Array blend;
	// The surface is given one array per declared blend shape, three here, and the same number is
	// read back below.
	for (int i = 0; i < 3; i++) {
		blend.push_back(surface_arrays(points({ Vector3(real_t(i), 0, 0) })));
	}
	m->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, surface_arrays(points({ Vector3() })), blend);
	ASSERT_EQ(m->get_surface_count(), 1);
	{
		ReportCapture capture;
		m->add_blend_shape("Late");
		m->clear_blend_shapes();
		// One report for each of the two calls: with a surface present, neither adding nor
		// clearing is allowed.
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"surfaces.size()\" is true.");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"surfaces.size()\" is true.");
	}
	EXPECT_EQ(m->get_blend_shape_count(), 3);
	EXPECT_EQ(m->surface_get_blend_shape_arrays(0).size(), 3);
	m->surface_remove(0);
	// Clearing works again once the last surface is gone. It empties the mesh's own list, while
	// the count on the server stays at 3.
	m->clear_blend_shapes();
	EXPECT_EQ(m->get_blend_shape_count(), 0);
	EXPECT_EQ(vs->mesh_get_blend_shape_count(m->get_rid()), 3);
}

// With no unwrap callback installed both entry points fail. The report of the plain call names
// lightmap_unwrap_cached, which shows that it runs through the cached variant.
TEST_F(ArrayMeshTest, LightmapUnwrapIsUnconfigured) {
	const Ref<ArrayMesh> m = make();
	ReportCapture capture;
	EXPECT_EQ(m->lightmap_unwrap(Transform(), 0.1f), ERR_UNCONFIGURED);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!array_mesh_lightmap_unwrap_callback\" is true. Returned: ERR_UNCONFIGURED");
	EXPECT_EQ(capture.last().function, "lightmap_unwrap_cached");
	int *cache = nullptr;
	// The starting values 7 and true are markers: finding them unchanged after the call proves
	// that a failed unwrap does not write its output arguments.
	unsigned int size = 7;
	bool used = true;
	EXPECT_EQ(m->lightmap_unwrap_cached(cache, size, used, Transform(), 0.1f), ERR_UNCONFIGURED);
	EXPECT_EQ(size, 7u);
	EXPECT_TRUE(used);
}

// ---- Stored form ----

TEST_F(ArrayMeshTest, SurfaceDictionaryRebuildsTheSurface) {
	const Ref<ArrayMesh> m = make();
	// The blend shape has to be added before the first surface, because a mesh with surfaces
	// refuses new ones.
	m->add_blend_shape("Open");
	Array blend;
	blend.push_back(blend_of(cube_arrays()));
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, cube_arrays(), blend);
	Array point_blend;
	// The point's blend position reaches x = 6, beyond the x = 5 of the surface itself. This makes
	// the server's box differ from the mesh's own, which the comparison of boxes further down
	// relies on.
	point_blend.push_back(surface_arrays(points({ Vector3(6, 5, 5) })));
	m->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, surface_arrays(points({ Vector3(5, 5, 5) })), point_blend);
	ASSERT_EQ(m->get_surface_count(), 2);
	const Ref<ShaderMaterial> mat = new_material();
	m->surface_set_material(0, mat);
	m->surface_set_name(0, "body");

	Variant v0 = m->get("surfaces/0");
	Variant v1 = m->get("surfaces/1");
	ASSERT_EQ(v0.get_type(), Variant::DICTIONARY);
	const Dictionary d0 = v0;
	const Dictionary d1 = v1;
	std::string keys;
	const Array key_list = d0.keys();
	for (int i = 0; i < key_list.size(); i++) {
		keys += text(key_list[i]) + " ";
	}
	// The order of the keys is part of the check. The last two, material and name, are present
	// only because surface 0 was given both; surface 1 has neither and its dictionary leaves them
	// out. The trailing space comes from the loop above.
	EXPECT_EQ(keys, "array_data vertex_count array_index_data index_count primitive format aabb skeleton_aabb "
					"blend_shape_data material name ");
	EXPECT_EQ(int(d0.get("vertex_count")), 24);
	EXPECT_EQ(int(d0.get("index_count")), 36);
	EXPECT_EQ(Array(d0.get("blend_shape_data")).size(), 1);
	EXPECT_FALSE(d1.has("material"));
	EXPECT_FALSE(d1.has("name"));
	EXPECT_EQ(int(d1.get("vertex_count")), m->surface_get_array_len(1));

	// The copy gets the same packed data in surfaces of its own.
	const Ref<ArrayMesh> copy = make();
	// The names go in first, since blend shapes can no longer be added once the copy has a
	// surface.
	copy->set("blend_shape/names", m->get("blend_shape/names"));
	// Setting this one key sends two signals, not one; the surface being restored carries both a
	// material and a name.
	EXPECT_EQ(changes(copy, [&] { EXPECT_TRUE(set_key(copy, "surfaces/0", v0)); }), 2);
	ASSERT_TRUE(set_key(copy, "surfaces/1", v1));
	ASSERT_EQ(copy->get_surface_count(), 2);
	EXPECT_NE(copy->get_rid(), m->get_rid());
	// The records take the server's boxes, which also hold the blend shapes.
	const AABB server_box = vs->mesh_surface_get_aabb(m->get_rid(), 0).merge(vs->mesh_surface_get_aabb(m->get_rid(), 1));
	EXPECT_EQ(copy->get_aabb(), server_box);
	// The source was built from arrays, so its box covers the plain vertices only, up to x = 5,
	// while the copy's box also covers the blend position.
	EXPECT_NE(copy->get_aabb(), m->get_aabb());
	EXPECT_EQ(copy->surface_get_material(0), mat);
	EXPECT_EQ(text(copy->surface_get_name(0)), "body");
	EXPECT_EQ(copy->surface_get_format(0), m->surface_get_format(0));
	// The packed bytes are compared directly, so the copy must match exactly and not just decode
	// to similar values.
	EXPECT_EQ(list_of(vs->mesh_surface_get_array(copy->get_rid(), 0)), list_of(vs->mesh_surface_get_array(m->get_rid(), 0)));
	EXPECT_EQ(list_of(vs->mesh_surface_get_index_array(copy->get_rid(), 0)), list_of(vs->mesh_surface_get_index_array(m->get_rid(), 0)));
	EXPECT_EQ(copy->surface_get_blend_shape_arrays(0).size(), 1);
	EXPECT_EQ(Dictionary(copy->get("surfaces/0")).size(), d0.size());
}

// Covers the two families of keys: "surfaces/N", which counts from 0 and carries a whole stored
// surface, and "surface_N/field", which counts from 1 and reaches one field. It separates keys
// that are not recognised, keys that are recognised but fail with a report, and keys that work.
TEST_F(ArrayMeshTest, StoredKeysAndTheirReports) {
	const Ref<ArrayMesh> m = make();
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, cube_arrays());
	m->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, surface_arrays(points({ Vector3() })));
	const Dictionary packed = m->get("surfaces/0");
	Variant r;
	{
		ReportCapture capture;
		EXPECT_FALSE(get_key(m, "surfaces/5", r));
		EXPECT_EQ(capture.last().function, "_get");
		EXPECT_NE(capture.last().condition.find("Index idx = 5"), std::string::npos);
		EXPECT_NE(capture.last().condition.find("surfaces.size()"), std::string::npos);
	}
	EXPECT_FALSE(get_key(m, "surface_1", r));
	// A valid surface number is enough for the key to count as handled; an unknown field just
	// reads as null.
	EXPECT_TRUE(get_key(m, "surface_1/color", r));
	EXPECT_EQ(r.get_type(), Variant::NIL);
	{
		ReportCapture capture;
		// With counting from 1, "surface_0" becomes index -1. The key still counts as handled, and
		// the report comes from the getter it is passed on to, hence p_idx.
		EXPECT_TRUE(get_key(m, "surface_0/name", r));
		EXPECT_NE(capture.last().condition.find("p_idx"), std::string::npos);
	}
	EXPECT_TRUE(set_key(m, "surface_2/name", String("dots")));
	EXPECT_EQ(text(m->surface_get_name(1)), "dots");
	EXPECT_EQ(m->get("blend_shape/names").get_type(), Variant::POOL_STRING_ARRAY);

	// Works on a duplicate with a single key removed, so each refusal has one cause and packed
	// stays complete for the later steps.
	auto without = [&](const char *p_key) {
		Dictionary d = packed.duplicate();
		d.erase(p_key);
		return d;
	};
	// The older layout holds plain arrays under "arrays" and needs "morph_arrays" beside it. This
	// one leaves the second out, so it serves as a refused case.
	Dictionary older;
	older["primitive"] = int(Mesh::PRIMITIVE_POINTS);
	older["arrays"] = surface_arrays(points({ Vector3(7, 0, 0) }));
	Dictionary both = packed.duplicate();
	both["arrays"] = older["arrays"];
	both["morph_arrays"] = Array();
	Dictionary bad_primitive = packed.duplicate();
	bad_primitive["primitive"] = 7;
	Dictionary neither;
	neither["primitive"] = 4;
	struct Case {
		const char *what;
		Dictionary d;
		const char *report;
	};
	const Case refused[] = {
		{ "no primitive", without("primitive"), "Condition \"!d.has(\"primitive\")\" is true. Returned: false" },
		{ "older, no morph arrays", older, "Condition \"!d.has(\"morph_arrays\")\" is true. Returned: false" },
		{ "no format", without("format"), "Condition \"!d.has(\"format\")\" is true. Returned: false" },
		{ "no vertex count", without("vertex_count"), "Condition \"!d.has(\"vertex_count\")\" is true. Returned: false" },
		{ "no box", without("aabb"), "Condition \"!d.has(\"aabb\")\" is true. Returned: false" },
		{ "no layout", neither, "Method failed. Returning: false" },
		{ "unknown primitive", bad_primitive, "Condition \"primitive >= PRIMITIVE_MAX\" is true. Returned: false" },
	};
	for (const Case &c : refused) {
		SCOPED_TRACE(c.what);
		// A new mesh for each row makes "surfaces/0" the next free index, so a refusal can only
		// come from the dictionary.
		const Ref<ArrayMesh> target = make();
		ReportCapture capture;
		EXPECT_FALSE(set_key(target, "surfaces/0", c.d));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, c.report);
		EXPECT_EQ(capture.last().function, "_set");
		EXPECT_EQ(target->get_surface_count(), 0);
		EXPECT_EQ(vs->mesh_get_surface_count(target->get_rid()), 0);
	}

	// A dictionary with both layouts is read in the older one.
	const Ref<ArrayMesh> target = make();
	// The box at (7,0,0) shows which layout was read: the packed cube data would have given a box
	// from 0 to 1. The primitive is the one the packed copy brought along.
	EXPECT_TRUE(set_key(target, "surfaces/0", both));
	ASSERT_EQ(target->get_surface_count(), 1);
	EXPECT_EQ(target->surface_get_primitive_type(0), Mesh::PRIMITIVE_TRIANGLES);
	EXPECT_EQ(target->get_aabb(), AABB(Vector3(7, 0, 0), Vector3()));
	{
		// Out of order: reported, nothing added.
		ReportCapture capture;
		// Surfaces can only be appended: with one present, index 2 would leave a gap, while index
		// 1 equals the count and is accepted below.
		EXPECT_FALSE(set_key(target, "surfaces/2", packed));
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_NE(capture.last().message.find("out of order"), std::string::npos);
	}
	EXPECT_TRUE(set_key(target, "surfaces/1", packed));
	EXPECT_EQ(target->get_surface_count(), 2);
	EXPECT_EQ(target->surface_get_array_index_len(1), 36);
	{
		// Packed buffers that disagree with their counts are refused by the server, and
		// then the mesh keeps no record of them.
		Dictionary short_data = packed.duplicate();
		// The buffer still holds the cube's 24 vertices, so a count of 1000 cannot fit it.
		short_data["vertex_count"] = 1000;
		ReportCapture capture;
		// The key counts as handled even though no surface was added, so success here has to be
		// judged by the surface count and not by the returned flag.
		EXPECT_TRUE(set_key(target, "surfaces/2", short_data));
		EXPECT_GE(capture.count(), 1u);
		EXPECT_EQ(target->get_surface_count(), 2);
		EXPECT_EQ(vs->mesh_get_surface_count(target->get_rid()), 2);
	}
	// A damaged key whose index is empty or no number names no surface: read as 0 it
	// would add a first surface, or rename one.
	const Ref<ArrayMesh> empty = make();
	// The text after the slash must be a number as a whole: "0x" and a leading space are turned
	// down just like an empty index.
	for (const char *key : { "surfaces", "surfaces/", "surfaces//", "surfaces/x", "surfaces/0x", "surfaces/ 0" }) {
		EXPECT_FALSE(set_key(empty, key, packed)) << key;
		EXPECT_FALSE(get_key(m, key, r)) << key;
	}
	EXPECT_EQ(empty->get_surface_count(), 0);
	EXPECT_EQ(vs->mesh_get_surface_count(empty->get_rid()), 0);
	for (const char *key : { "surface_/name", "surface_x/name", "surface_1x/name", "surface_-1/name" }) {
		ReportCapture capture;
		EXPECT_FALSE(set_key(m, key, String("renamed"))) << key;
		EXPECT_FALSE(get_key(m, key, r)) << key;
		// Malformed numbers are passed over without any report, in contrast to "surface_0/name"
		// above, which is a proper number and fails later in the getter.
		EXPECT_EQ(capture.count(), 0u) << key;
	}
	EXPECT_EQ(text(m->surface_get_name(0)), "");
}

// Pins the names, order and usage values of the listed properties. The order matters for loading:
// blend_shape/names stands before the first surface because add_blend_shape refuses once a surface
// exists.
TEST_F(ArrayMeshTest, PropertyListOrderAndUsages) {
	const Ref<ArrayMesh> m = make();
	List<PropertyInfo> empty;
	m->get_property_list(&empty);
	// A mesh without blend shapes lists neither of the two blend shape keys.
	EXPECT_EQ(find(empty, "blend_shape/names"), nullptr);
	EXPECT_EQ(find(empty, "blend_shape/mode"), nullptr);

	m->add_blend_shape("a");
	m->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, surface_arrays(points({ Vector3() })));
	m->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, surface_arrays(points({ Vector3() })));
	List<PropertyInfo> list;
	m->get_property_list(&list);
	std::string names;
	bool after_category = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		// Entries before the "Mesh" category belong to the base classes and are skipped, so the
		// expected string covers only the mesh classes and the closing script entry.
		if (e->get().name == "Mesh") {
			after_category = true;
		}
		if (after_category) {
			names += text(e->get().name) + ":" + std::to_string(e->get().usage) + " ";
		}
	}
	EXPECT_EQ(names, "Mesh:256 lightmap_size_hint:7 ArrayMesh:256 blend_shape_mode:5 custom_aabb:7 "
					 "blend_shape/names:1048581 blend_shape/mode:7 surfaces/0:1048581 surface_1/name:2 "
					 "surface_1/material:2 surfaces/1:1048581 surface_2/name:2 surface_2/material:2 script:7 ");
	EXPECT_EQ(text(find(list, "blend_shape/mode")->hint_string), "Normalized,Relative");
}

class ArrayMeshFileTest : public ArrayMeshTest {
protected:
	TempDir dir;

	void SetUp() override {
		// The parent's set-up runs before the resource path is set through settings.
		ArrayMeshTest::SetUp();
		settings->set_resource_path(dir.path().c_str());
	}
};

// Saves a mesh, loads it and saves it again. Comparing the two files as text catches anything
// lost, changed or reordered on the way, including fields that are not checked one by one.
TEST_F(ArrayMeshFileTest, TextResourceRoundTrip) {
	const Ref<ArrayMesh> m = make();
	m->add_blend_shape("Open");
	Array blend;
	blend.push_back(blend_of(cube_arrays()));
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, cube_arrays(), blend);
	Array line_blend;
	line_blend.push_back(surface_arrays(points({ Vector3(), Vector3(1, 2, 4) })));
	m->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, surface_arrays(points({ Vector3(), Vector3(1, 2, 3) })), line_blend);
	ASSERT_EQ(m->get_surface_count(), 2);
	m->surface_set_name(1, "lines");
	m->set_custom_aabb(AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	ASSERT_EQ(ResourceSaver::save("res://m.tres", m), OK);
	const std::string saved = dir.read("m.tres");
	// The editor-only keys are not stored; the surfaces come after the blend shapes.
	EXPECT_EQ(saved.find("surface_1"), std::string::npos) << saved;
	const size_t names_at = saved.find("blend_shape/names");
	const size_t first = saved.find("surfaces/0");
	const size_t second = saved.find("surfaces/1");
	ASSERT_NE(names_at, std::string::npos);
	ASSERT_NE(second, std::string::npos);
	EXPECT_LT(names_at, first);
	EXPECT_LT(first, second);

	// Starts as a failure, so a loader that never writes the result cannot pass the check.
	Error err = FAILED;
	const Ref<ArrayMesh> loaded = ResourceLoader::load("res://m.tres", "", true, &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(loaded.is_valid());
	ASSERT_EQ(loaded->get_surface_count(), 2);
	EXPECT_EQ(loaded->get_blend_shape_count(), 1);
	// A loaded mesh takes its boxes from the stored data, which include the blend shapes; here the
	// line's blend end at z = 4 lies outside its plain end at z = 3.
	EXPECT_EQ(loaded->get_aabb(), vs->mesh_surface_get_aabb(m->get_rid(), 0).merge(vs->mesh_surface_get_aabb(m->get_rid(), 1)));
	EXPECT_EQ(loaded->get_custom_aabb(), m->get_custom_aabb());
	EXPECT_EQ(text(loaded->surface_get_name(1)), "lines");
	EXPECT_EQ(loaded->surface_get_primitive_type(1), Mesh::PRIMITIVE_LINES);
	EXPECT_EQ(list_of(vs->mesh_surface_get_array(loaded->get_rid(), 0)), list_of(vs->mesh_surface_get_array(m->get_rid(), 0)));
	ASSERT_EQ(ResourceSaver::save("res://again.tres", loaded), OK);
	EXPECT_EQ(dir.read("again.tres"), saved);
}

// Reloading must replace the surfaces in place: same mesh object, old surfaces gone from the
// server, and the cached triangle mesh dropped.
TEST_F(ArrayMeshFileTest, ReloadRebuildsTheSurfacesInAnEmptiedServerMesh) {
	const Ref<ArrayMesh> m = make();
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, cube_arrays());
	ASSERT_EQ(ResourceSaver::save("res://m.tres", m), OK);
	// The path is set after saving, and the point surface is added after that, so the file holds
	// only the cube while the mesh holds two surfaces.
	m->set_path("res://m.tres");
	m->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, surface_arrays(points({ Vector3(9, 9, 9) })));
	// Keeping this reference also keeps the old object alive, so a new triangle mesh cannot land
	// at the same address and make the final comparison fail by chance.
	const Ref<TriangleMesh> before = m->generate_triangle_mesh();
	m->reload_from_disk();
	// The file's one surface, and the server holds only that one.
	ASSERT_EQ(m->get_surface_count(), 1);
	EXPECT_EQ(vs->mesh_get_surface_count(m->get_rid()), 1);
	EXPECT_EQ(m->surface_get_array_index_len(0), 36);
	EXPECT_NE(m->generate_triangle_mesh(), before);
}

// ---- Faces, triangle meshes and shapes ----

TEST_F(ArrayMeshTest, FacesComeFromTheTriangleSurfaces) {
	const Ref<ArrayMesh> none = make();
	EXPECT_TRUE(none->generate_triangle_mesh().is_null());
	EXPECT_EQ(none->get_faces().size(), 0);
	{
		// The shape classes are made by name; without them there is nothing to make.
		ReportCapture capture;
		EXPECT_TRUE(none->create_trimesh_shape().is_null());
		EXPECT_EQ(capture.count(), 0u);
	}

	const Ref<ArrayMesh> lines = make();
	lines->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, surface_arrays(points({ Vector3(), Vector3(1, 0, 0) })));
	EXPECT_TRUE(lines->generate_triangle_mesh().is_null());

	const Ref<ArrayMesh> four = make();
	// Four vertices without indices do not form whole triangles. Faces are then simply empty, with
	// no report, whereas create_outline reports the same input.
	four->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES,
			surface_arrays(points({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0) })));
	{
		ReportCapture capture;
		EXPECT_TRUE(four->generate_triangle_mesh().is_null());
		EXPECT_EQ(four->get_faces().size(), 0);
		EXPECT_EQ(capture.count(), 0u);
	}

	// The first surface gives two faces through its six indices, the lines give none, and the last
	// gives one from its three plain vertices. The faces therefore number 3, in surface order.
	const Ref<ArrayMesh> m = make();
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES,
			surface_arrays(points({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0) }), ints({ 0, 1, 2, 2, 1, 3 })));
	m->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, surface_arrays(points({ Vector3(9, 9, 9), Vector3(8, 8, 8) })));
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES,
			surface_arrays(points({ Vector3(0, 0, 5), Vector3(1, 0, 5), Vector3(0, 1, 5) })));
	const Ref<TriangleMesh> tm = m->generate_triangle_mesh();
	ASSERT_TRUE(tm.is_valid());
	// A second call returns the same object: the triangle mesh is kept until the surfaces change.
	EXPECT_EQ(m->generate_triangle_mesh(), tm);
	const PoolVector<Face3> faces = m->get_faces();
	ASSERT_EQ(faces.size(), 3);
	const Vector3 expected[3][3] = {
		{ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) },
		{ Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(1, 1, 0) },
		{ Vector3(0, 0, 5), Vector3(1, 0, 5), Vector3(0, 1, 5) },
	};
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			// Indices 2, 1, 3 of the second triangle give (0,1,0), (1,0,0), (1,1,0), so the corner
			// order of the source is kept too.
			EXPECT_TRUE(faces[i].vertex[j].is_equal_approx(expected[i][j])) << i << " " << j;
		}
	}
	EXPECT_EQ(m->get_faces_array().size(), 9);
	{
		// The shapes are made by class name; with no physics server here they own no
		// server shape, and the convex one keeps the vertices of every surface.
		ReportCapture capture;
		const Ref<Resource> trimesh = m->create_trimesh_shape();
		ASSERT_TRUE(trimesh.is_valid());
		EXPECT_EQ(text(trimesh->get_class()), "ConcavePolygonShape");
		const Ref<Resource> convex = m->create_convex_shape();
		ASSERT_TRUE(convex.is_valid());
		EXPECT_EQ(text(convex->get_class()), "ConvexPolygonShape");
		// Nine here is 4 + 2 + 3 vertices, the line surface included. The nine entries of
		// get_faces_array are a different sum, 3 faces of 3 corners.
		EXPECT_EQ(PoolVector3Array(convex->get("points")).size(), 9);
		EXPECT_EQ(capture.count(), 0u);
	}
	// A new surface list builds a new triangle mesh.
	m->surface_remove(1);
	// Removing the line surface leaves the triangles as they were, yet a new object is built. The
	// reference still held in tm guarantees that the two addresses differ.
	EXPECT_NE(m->generate_triangle_mesh(), tm);
}

// Shows where broken indices are stopped: the stored surface is accepted as it is, and the
// functions that read the triangles must refuse it instead of reading past the vertices.
TEST_F(ArrayMeshTest, FacesRefuseIndicesOutsideTheVertices) {
	// A surface from a file may carry indices that name no vertex: the server keeps the
	// buffers as given.
	const Ref<ArrayMesh> good = make();
	good->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES,
			surface_arrays(points({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) }), ints({ 0, 1, 2 })));
	Dictionary d = good->get("surfaces/0");
	PoolByteArray index_bytes = d.get("array_index_data");
	ASSERT_GT(index_bytes.size(), 0);
	// The first index was 0, so with its first byte set to 200 it is at least 200 in any width or
	// byte order, far beyond the three vertices.
	index_bytes.set(0, 200);
	d["array_index_data"] = index_bytes;
	const Ref<ArrayMesh> m = make();
	ASSERT_TRUE(set_key(m, "surfaces/0", d));
	ASSERT_EQ(m->get_surface_count(), 1);
	ReportCapture capture;
	EXPECT_TRUE(m->generate_triangle_mesh().is_null());
	EXPECT_GE(capture.count(), 1u);
	EXPECT_TRUE(m->create_outline(1).is_null());
	EXPECT_EQ(m->get_faces().size(), 0);
}

// ---- Outline ----

TEST_F(ArrayMeshTest, OutlineOfOneTriangle) {
	const Ref<ArrayMesh> m = make();
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, surface_arrays(points({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) })));
	const Ref<Mesh> outline = m->create_outline(0.5f);
	ASSERT_TRUE(outline.is_valid());
	EXPECT_EQ(text(outline->get_class()), "ArrayMesh");
	ASSERT_EQ(outline->get_surface_count(), 1);
	const Array a = outline->surface_get_arrays(0);
	const PoolVector3Array v = a[Mesh::ARRAY_VERTEX];
	const PoolIntArray idx = a[Mesh::ARRAY_INDEX];
	ASSERT_EQ(v.size(), 3);
	// With P, Q, R in order, (P - R) x (P - Q) is (0,-1,0) x (-1,0,0) = (0,0,-1), so a margin of
	// 0.5 moves each corner to z = -0.5.
	EXPECT_EQ(v[0], Vector3(0, 0, -0.5f));
	EXPECT_EQ(v[1], Vector3(1, 0, -0.5f));
	EXPECT_EQ(v[2], Vector3(0, 1, -0.5f));
	// The source had no indices, but the outline does, with the last two corners swapped so that
	// the triangle faces the other way.
	EXPECT_EQ(list_of(idx), std::vector<int>({ 0, 2, 1 }));
	// The source is untouched.
	EXPECT_EQ(PoolVector3Array(m->surface_get_arrays(0)[0])[0], Vector3());
}

// The cube repeats each corner position in three separate vertices. They must move together, so
// normals have to be gathered by position and not by vertex index, or the outline would split open
// along its edges.
TEST_F(ArrayMeshTest, OutlineOfACubeMovesEveryCornerAlongItsDiagonal) {
	const Ref<ArrayMesh> m = make();
	// The line surface comes first on purpose: the outline must skip it and still find the
	// triangles behind it.
	m->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, surface_arrays(points({ Vector3(9, 9, 9), Vector3(8, 8, 8) })));
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, cube_arrays());
	const Ref<Mesh> outline = m->create_outline(1.0f);
	ASSERT_TRUE(outline.is_valid());
	const Array a = outline->surface_get_arrays(0);
	const PoolVector3Array moved = a[Mesh::ARRAY_VERTEX];
	const PoolVector3Array original = Array(cube_arrays())[Mesh::ARRAY_VERTEX];
	ASSERT_EQ(moved.size(), 24);
	// Three unit normals at right angles meet at each corner. Their sum, such as (1,1,1), has
	// length sqrt(3), so each axis moves by about 0.577: a corner at 1 goes to 1.577, one at 0 to
	// -0.577. A face whose two triangles share the corner must count once, or the direction would
	// tilt.
	const float step = 1.0f / std::sqrt(3.0f);
	for (int i = 0; i < 24; i++) {
		for (int axis = 0; axis < 3; axis++) {
			const float dir = original[i][axis] > 0.5f ? 1.0f : -1.0f;
			EXPECT_NEAR(moved[i][axis], original[i][axis] + dir * step, 1e-5) << i;
		}
	}
	const PoolIntArray idx = a[Mesh::ARRAY_INDEX];
	const PoolIntArray src = Array(cube_arrays())[Mesh::ARRAY_INDEX];
	ASSERT_EQ(idx.size(), 36);
	for (int i = 0; i < 36; i += 3) {
		EXPECT_EQ(idx[i], src[i]);
		EXPECT_EQ(idx[i + 1], src[i + 2]);
		EXPECT_EQ(idx[i + 2], src[i + 1]);
	}
}

// Merging keeps only what the surfaces have in common and shifts the later indices. The second
// half runs the inputs that yield no outline and checks the single report of each.
TEST_F(ArrayMeshTest, OutlineMergesSurfacesAndReportsWhatItSkips) {
	// Two triangle surfaces, only the first with colours: no colours, shifted indices.
	const Ref<ArrayMesh> m = make();
	Array first = surface_arrays(points({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(5, 5, 5) }), ints({ 0, 1, 2 }));
	PoolColorArray colors;
	for (int i = 0; i < 4; i++) {
		colors.push_back(Color(1, 0, 0));
	}
	first[Mesh::ARRAY_COLOR] = colors;
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, first);
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES,
			surface_arrays(points({ Vector3(0, 0, 2), Vector3(1, 0, 2), Vector3(0, 1, 2) }), ints({ 0, 1, 2 })));
	Ref<Mesh> outline;
	{
		ReportCapture capture;
		outline = m->create_outline(0.0f);
		// Vertex 3 is used by no triangle: reported, left in place.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true. Continuing.");
		EXPECT_EQ(capture.last().function, "create_outline");
	}
	ASSERT_TRUE(outline.is_valid());
	const Array a = outline->surface_get_arrays(0);
	EXPECT_EQ(a[Mesh::ARRAY_COLOR].get_type(), Variant::NIL);
	// The first surface contributes four vertices, the unused one included, so the second's
	// indices 0, 1, 2 become 4, 5, 6 and, after the swap, 4, 6, 5.
	EXPECT_EQ(list_of(PoolIntArray(a[Mesh::ARRAY_INDEX])), std::vector<int>({ 0, 2, 1, 4, 6, 5 }));
	const PoolVector3Array v = a[Mesh::ARRAY_VERTEX];
	ASSERT_EQ(v.size(), 7);
	// The margin is 0, so positions come out as they went in and show plainly where each vertex
	// ended up.
	EXPECT_EQ(v[3], Vector3(5, 5, 5));
	EXPECT_EQ(v[4], Vector3(0, 0, 2));

	struct Case {
		const char *what;
		Ref<ArrayMesh> mesh;
		const char *report;
	};
	const Ref<ArrayMesh> lines = make();
	lines->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, surface_arrays(points({ Vector3(), Vector3(1, 0, 0) })));
	const Ref<ArrayMesh> odd = make();
	// Four vertices without indices leave a remainder of 1 when divided by 3.
	odd->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, surface_arrays(points({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 1) })));
	const Case failing[] = {
		{ "no surfaces", make(), "Condition \"arrays.size() != ARRAY_MAX\" is true. Returned: Ref<ArrayMesh>()" },
		{ "lines only", lines, "Condition \"arrays.size() != ARRAY_MAX\" is true. Returned: Ref<ArrayMesh>()" },
		{ "no whole triangles", odd, "Condition \"vc % 3 != 0\" is true. Returned: Ref<ArrayMesh>()" },
	};
	for (const Case &c : failing) {
		SCOPED_TRACE(c.what);
		ReportCapture capture;
		EXPECT_TRUE(c.mesh->create_outline(1).is_null());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, c.report);
	}
}

// ---- Convex decomposition ----

Vector<Face3> seen_faces;

// Decomposition hook for the test below. It records the faces it was given in a global, as a plain
// function has no other place for them, and returns two parts: one holding a single face that uses
// (1,0,0) twice, and one with no faces.
Vector<Vector<Face3>> split_in_two(const Vector<Face3> &p_faces) {
	seen_faces = p_faces;
	Vector<Vector<Face3>> parts;
	Vector<Face3> part;
	part.push_back(Face3(Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(1, 0, 0)));
	parts.push_back(part);
	parts.push_back(Vector<Face3>());
	return parts;
}

// Runs the decomposition first without a hook, which gives an empty result and a report, then with
// split_in_two installed.
TEST_F(ArrayMeshTest, ConvexDecomposeNeedsItsHook) {
	const Ref<ArrayMesh> m = make();
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, cube_arrays());
	{
		ReportCapture capture;
		EXPECT_EQ(m->convex_decompose().size(), 0);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!convex_composition_function\" is true. Returned: Vector<Ref<Shape>>()");
	}
	Mesh::convex_composition_function = split_in_two;
	ReportCapture capture;
	const Vector<Ref<Resource>> shapes = m->convex_decompose();
	// The hook is a static member shared by all meshes, so it is cleared right after the call,
	// before any expectation. Left in place, it would break the check for a missing hook if the
	// test ran again in the same process.
	Mesh::convex_composition_function = nullptr;
	// The cube's 36 indices make 12 triangles, and all of them reach the hook.
	EXPECT_EQ(seen_faces.size(), 12);
	// The global would otherwise hold on to the faces after the test has ended.
	seen_faces.clear();
	// One entry per part; the shape class is not registered here, so each is empty.
	EXPECT_EQ(shapes.size(), 2);
}

} // namespace

namespace {

// ---- Script interface ----

TEST_F(ArrayMeshTest, ScriptInterfaceOfBothClasses) {
	EXPECT_FALSE(ClassDB::can_instance("Mesh"));
	EXPECT_TRUE(ClassDB::can_instance("ArrayMesh"));
	// Geometry tools belong to every mesh; building from arrays only to ArrayMesh.
	for (const char *method : { "get_faces", "create_trimesh_shape", "create_convex_shape", "create_outline",
				 "generate_triangle_mesh", "get_aabb", "surface_get_arrays", "surface_set_material" }) {
		EXPECT_TRUE(ClassDB::has_method("Mesh", method, true)) << method;
	}
	for (const char *method : { "add_surface_from_arrays", "surface_remove", "get_blend_shape_count",
				 "surface_get_array_len", "lightmap_unwrap", "regen_normalmaps" }) {
		EXPECT_FALSE(ClassDB::has_method("Mesh", method)) << method;
		EXPECT_TRUE(ClassDB::has_method("ArrayMesh", method, true)) << method;
	}
	const MethodBind *add = ClassDB::get_method("ArrayMesh", "add_surface_from_arrays");
	ASSERT_NE(add, nullptr);
	ASSERT_EQ(add->get_default_argument_count(), 2);
	// Arguments count from 0, so 3 is the fourth one, the flags. Its default is the same number as
	// the ARRAY_COMPRESS_DEFAULT constant checked below.
	EXPECT_EQ(int(add->get_default_argument(3)), 97280);
	EXPECT_EQ(ClassDB::get_method("ArrayMesh", "regen_normalmaps")->get_hint_flags(),
			uint32_t(METHOD_FLAG_NORMAL | METHOD_FLAG_EDITOR));
	EXPECT_EQ(ClassDB::get_integer_constant("ArrayMesh", "ARRAY_FORMAT_INDEX"), 256);
	EXPECT_EQ(ClassDB::get_integer_constant("Mesh", "ARRAY_FORMAT_INDEX"), 256);
	EXPECT_EQ(ClassDB::get_integer_constant("Mesh", "ARRAY_COMPRESS_DEFAULT"), 97280);
	EXPECT_EQ(ClassDB::get_integer_constant("ArrayMesh", "NO_INDEX_ARRAY"), -1);
	List<String> extensions;
	ClassDB::get_extensions_for_class("ArrayMesh", &extensions);
	EXPECT_NE(extensions.find("mesh"), nullptr);

	// Called by name with two arguments, the defaults fill in the rest.
	const Ref<ArrayMesh> m = make();
	m->call("add_surface_from_arrays", int(Mesh::PRIMITIVE_POINTS), surface_arrays(points({ Vector3() })));
	ASSERT_EQ(m->get_surface_count(), 1);
	// Masking first means that other format bits may be set; only the default compression bits all
	// have to be there.
	EXPECT_EQ(m->surface_get_format(0) & Mesh::ARRAY_COMPRESS_DEFAULT, uint32_t(Mesh::ARRAY_COMPRESS_DEFAULT));
	EXPECT_EQ(PoolVector3Array(m->call("get_faces")).size(), 0);
}

} // namespace

namespace {

// ---- Outside checks ----

// The outline rule as numpy computes it from the same arrays: exact-position welding, the
// face normal (P - R) x (P - Q) accumulated where it adds something, normalised, each
// vertex pushed by the margin, every triangle's last two corners swapped.
const char *const OUTLINE_CHECK = R"PY(import sys, numpy as np
lines = sys.stdin.read().split('\n')
margin = float(lines[0])
v = np.array([[float(c) for c in l.split()[1:]] for l in lines if l.startswith('v ')], dtype=np.float64)
idx = [int(c) for l in lines if l.startswith('i ') for c in l.split()[1:]]
acc = {}
for t in range(0, len(idx), 3):
    p, q, r = (v[idx[t + k]] for k in range(3))
    n = np.cross(p - r, p - q)
    l = np.linalg.norm(n)
    n = n / l if l > 0 else n
    for k in range(3):
        key = tuple(v[idx[t + k]])
        if key not in acc:
            acc[key] = n.copy()
        else:
            d = float(np.dot(n, acc[key]))
            if d < 1.0:
                acc[key] = acc[key] + n * (1.0 - d)
for key in acc:
    l = np.linalg.norm(acc[key])
    acc[key] = acc[key] / l if l > 0 else acc[key]
for p in v:
    m = p + acc[tuple(p)] * margin
    print('%.7f %.7f %.7f' % tuple(m))
out = []
for t in range(0, len(idx), 3):
    out += [idx[t], idx[t + 2], idx[t + 1]]
print(' '.join(str(i) for i in out))
)PY";

// Feeds the same arrays to create_outline and to the script above and compares the results. The
// strip adds what the cube lacks: faces that meet at angles other than a right one, where the
// order and weighting of the normals change the result.
TEST_F(ArrayMeshTest, OutlineAgreesWithNumpy) {
	// The cube, and a bent strip whose shared positions meet at other angles.
	Array strip = surface_arrays(points({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0.5f),
										 Vector3(0, 2, 1.5f), Vector3(1, 2, 0.25f) }),
			ints({ 0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5 }));
	struct Case {
		const char *what;
		Array arrays;
		float margin;
	};
	// The negative margin pushes the vertices against their normals; the swap of the corners stays
	// the same.
	const Case cases[] = {
		{ "cube", cube_arrays(), 1.0f },
		{ "strip", strip, 0.25f },
		{ "strip inwards", strip, -0.75f },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const Ref<ArrayMesh> m = make();
		m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, c.arrays);
		const Ref<Mesh> outline = m->create_outline(c.margin);
		ASSERT_TRUE(outline.is_valid());
		const Array a = outline->surface_get_arrays(0);
		const PoolVector3Array moved = a[Mesh::ARRAY_VERTEX];
		const PoolIntArray idx = a[Mesh::ARRAY_INDEX];

		const PoolVector3Array v = c.arrays[Mesh::ARRAY_VERTEX];
		const PoolIntArray src = c.arrays[Mesh::ARRAY_INDEX];
		// The input is the margin on the first line, then a "v" line for each vertex, then one "i"
		// line with all indices. std::to_string writes six decimals, which holds 1, 0.25 and -0.75
		// exactly; a margin with more digits would reach Python rounded.
		std::string input = std::to_string(c.margin) + "\n";
		char buf[128];
		for (int i = 0; i < v.size(); i++) {
			// Nine significant digits are enough to carry a float through text without changing
			// it.
			snprintf(buf, sizeof(buf), "v %.9g %.9g %.9g\n", double(v[i].x), double(v[i].y), double(v[i].z));
			input += buf;
		}
		input += "i";
		for (int i = 0; i < src.size(); i++) {
			input += " " + std::to_string(src[i]);
		}
		input += "\n";
		std::string out;
		if (!run_python(OUTLINE_CHECK, input, out)) {
			// Skipping leaves the test body at once, so the remaining cases are not run either.
			GTEST_SKIP() << "python3-numpy is not installed";
		}
		std::vector<std::string> rows;
		size_t from = 0;
		// Cuts the output at each newline; anything after the last newline is dropped, so a final
		// line without one would be missing from rows.
		for (size_t nl = out.find('\n'); nl != std::string::npos; from = nl + 1, nl = out.find('\n', from)) {
			rows.push_back(out.substr(from, nl - from));
		}
		// One row for each vertex, plus the last one with the indices.
		ASSERT_EQ(int(rows.size()), moved.size() + 1);
		for (int i = 0; i < moved.size(); i++) {
			double x, y, z;
			ASSERT_EQ(sscanf(rows[i].c_str(), "%lf %lf %lf", &x, &y, &z), 3);
			// The tolerance covers the gap between the mesh's float arithmetic and the script's
			// doubles, which are printed with seven decimals.
			EXPECT_NEAR(moved[i].x, x, 1e-5) << i;
			EXPECT_NEAR(moved[i].y, y, 1e-5) << i;
			EXPECT_NEAR(moved[i].z, z, 1e-5) << i;
		}
		std::string ours;
		// Joined with single spaces, as the script does, so the whole index list compares as one
		// string.
		for (int i = 0; i < idx.size(); i++) {
			ours += (i ? " " : "") + std::to_string(idx[i]);
		}
		EXPECT_EQ(ours, rows.back());
	}
}

// The saved text read by python's own parsing: the stored keys in order, the surface
// dictionary's keys, and none of the editor-only ones.
TEST_F(ArrayMeshFileTest, PythonFindsTheStoredKeyOrder) {
	// The surface gets indices, a blend shape, a material and a name, so that the optional
	// dictionary keys appear in the file as well.
	const Ref<ArrayMesh> m = make();
	m->add_blend_shape("Open");
	Array blend;
	blend.push_back(blend_of(cube_arrays()));
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, cube_arrays(), blend);
	m->surface_set_material(0, new_material());
	m->surface_set_name(0, "body");
	ASSERT_EQ(ResourceSaver::save("res://m.tres", m), OK);
	// The script falls back to the first line of its input for the file path. Property names are
	// matched only at the start of a line within the resource section, and the dictionary is cut
	// at the first closing brace that begins a line. Its keys are sorted before printing, so their
	// order in the file does not matter.
	const char *const script = R"PY(import re, sys
text = open(sys.argv[1] if len(sys.argv) > 1 else sys.stdin.readline().strip()).read()
body = text[text.index('[resource]'):]
keys = [m.group(1) for m in re.finditer(r'^([A-Za-z_/0-9]+) = ', body, re.M)]
print(' '.join(keys))
d = body[body.index('surfaces/0 = {'):]
print(' '.join(sorted(re.findall(r'"([a-z_]+)": ', d[:d.index('\n}')]))))
print('surface_1' in text)
)PY";
	std::string out;
	// The path is joined first and the newline added after it, which ends the line the script
	// reads.
	if (!run_python(script, dir / "m.tres" + "\n", out)) {
		GTEST_SKIP() << "python3 is not installed";
	}
	// Properties at their defaults are left out; the text writer orders dictionary keys
	// itself, so only the set of surface keys is compared.
	EXPECT_EQ(out, "blend_shape/names blend_shape/mode surfaces/0\n"
				   "aabb array_data array_index_data blend_shape_data format index_count material name primitive "
				   "skeleton_aabb vertex_count\n"
				   "False\n");
}

} // namespace
