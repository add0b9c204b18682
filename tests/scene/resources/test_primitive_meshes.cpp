/*
 * Tests the procedural shapes derived from PrimitiveMesh: the arrays they build, their properties,
 * their "changed" signals, and the one surface each keeps on the visual server. A global
 * environment registers the classes once, then each test gets a server on the dummy rasterizer and
 * creates its shapes by class name. Expectations come from three sources: tables of constants,
 * plain rebuilds written out in the tests, and a numpy script fed with JSON lines. Because a shape
 * builds its surface at the first query that needs it, the order of setters, queries and signal
 * counting inside a test decides what that test proves.
 */
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/resources/primitive_meshes.h"
#include "tests/core/os/temp_dir.h"
#include "tests/core/python_runner.h"
#include "tests/scene/resources/material_test_support.h"
#include "tests/test_utils.h"

// Counts the "changed" signals of the mesh it is connected to.
class PrimitiveChangeCounter : public Object {
	ZARVO_CLASS(PrimitiveChangeCounter, Object);

public:
	int count = 0;
	void on_changed() { count++; }

protected:
	// connect() finds its target by the name "on_changed", so the method has to be bound here, and
	// the class registered by the environment below, before a counter is connected.
	static void register_methods() { ClassDB::bind_method("on_changed", &PrimitiveChangeCounter::on_changed); }
};

namespace {

// Reaches the arrays a shape builds, before the server packs (and compresses) them.
struct BuildProbe : public PrimitiveMesh {
	using PrimitiveMesh::build_surface_arrays;
};

// Naming the member through BuildProbe makes the protected method accessible, yet the pointer
// keeps the type of a PrimitiveMesh member. It can therefore be applied to any shape without a
// cast to BuildProbe. The builder fills slots by index, so the array gets its ARRAY_MAX slots
// first; a slot the shape does not fill stays nil.
Array built(const Ref<PrimitiveMesh> &p_mesh) {
	Array a;
	a.resize(Mesh::ARRAY_MAX);
	(p_mesh.ptr()->*(&BuildProbe::build_surface_arrays))(a);
	return a;
}

class PrimitiveMeshEnvironment : public ::testing::Environment {
public:
	// Runs once before the first test. Both make(), which looks classes up by name, and the bound
	// method of the counter depend on it. PrimitiveMesh is registered ahead of the shapes that
	// derive from it.
	void SetUp() override {
		ClassDB::register_class<PrimitiveChangeCounter>();
		ClassDB::register_virtual_class<Mesh>();
		ClassDB::register_class<ArrayMesh>();
		ClassDB::register_virtual_class<PrimitiveMesh>();
		ClassDB::register_class<CapsuleMesh>();
		ClassDB::register_class<CubeMesh>();
		ClassDB::register_class<CylinderMesh>();
		ClassDB::register_class<PlaneMesh>();
		ClassDB::register_class<PrismMesh>();
		ClassDB::register_class<QuadMesh>();
		ClassDB::register_class<SphereMesh>();
		ClassDB::register_class<PointMesh>();
		ClassDB::register_class<TriangleMesh>();
	}
};

// The variable exists for its initializer, which runs during static initialization and so before
// the tests start. googletest takes ownership of the environment and deletes it, so nothing here
// may free it.
const ::testing::Environment *const primitive_mesh_environment =
		::testing::AddGlobalTestEnvironment(new PrimitiveMeshEnvironment);

// The threading and cache tests loop over this list; a new shape needs an entry here to be covered
// by them, besides its registration above.
const char *const SHAPE_CLASSES[] = { "CapsuleMesh", "CubeMesh", "CylinderMesh", "PlaneMesh", "PrismMesh",
	"QuadMesh", "SphereMesh", "PointMesh" };

class PrimitiveMeshTest : public material_test::Fixture {
protected:
	// Replaces the server that the base fixture made. The old one is finished and freed first, and
	// the dummy rasterizer is made current before the new server is constructed and initialized.
	// The result goes back into vs, the pointer through which the tests ask for surface counts and
	// materials.
	void SetUp() override {
		material_test::Fixture::SetUp();
		// The headless back end keeps the surfaces.
		vs->finish();
		free_object(vs);
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
	}

	// A class that is not a PrimitiveMesh fails the cast and leaves the reference empty, which is
	// why the first test asserts is_valid() before it uses the mesh.
	static Ref<PrimitiveMesh> make(const char *p_class) {
		Object *o = ClassDB::instance(p_class);
		return Ref<PrimitiveMesh>(Object::cast_to<PrimitiveMesh>(o));
	}

	// Returns how many "changed" signals p_action causes. The counter lives on this stack frame,
	// so it must be disconnected before the return, or the mesh would keep a connection to a dead
	// object. Signals sent before the call or after it are not counted.
	static int changes(const Ref<PrimitiveMesh> &p_mesh, const std::function<void()> &p_action) {
		PrimitiveChangeCounter counter;
		p_mesh->connect("changed", &counter, "on_changed");
		p_action();
		p_mesh->disconnect("changed", &counter, "on_changed");
		return counter.count;
	}
};

// ---- Defaults, counts and classes ----

TEST_F(PrimitiveMeshTest, DefaultsCountsAndFirstVertices) {
	struct Case {
		const char *cls;
		int vertices;
		int indices;
		int primitive;
		Vector3 first;
		Vector2 first_uv;
	};
	// The counts follow from the default parameters. A sphere with 32 rings and 64 segments has 32
	// + 2 rows of 64 + 1 vertices, 34 * 65 = 2210, and two triangles per cell, 33 * 64 * 6 = 12672
	// indices. A count of 0 indices marks a shape drawn without an index array.
	const Case cases[] = {
		{ "CapsuleMesh", 1950, 10368, Mesh::PRIMITIVE_TRIANGLES, Vector3(0, 0, 1.5f), Vector2(0, 0) },
		{ "CubeMesh", 24, 36, Mesh::PRIMITIVE_TRIANGLES, Vector3(-1, 1, 1), Vector2(0, 0) },
		{ "CylinderMesh", 522, 2304, Mesh::PRIMITIVE_TRIANGLES, Vector3(0, 1, 1), Vector2(0, 0) },
		{ "PlaneMesh", 4, 6, Mesh::PRIMITIVE_TRIANGLES, Vector3(1, 0, 1), Vector2(1, 1) },
		{ "PrismMesh", 20, 24, Mesh::PRIMITIVE_TRIANGLES, Vector3(0, 1, 1), Vector2(1.0f / 6.0f, 0) },
		{ "QuadMesh", 6, 0, Mesh::PRIMITIVE_TRIANGLES, Vector3(-0.5f, -0.5f, 0), Vector2(0, 1) },
		{ "SphereMesh", 2210, 12672, Mesh::PRIMITIVE_TRIANGLES, Vector3(0, 1, 0), Vector2(0, 0) },
		{ "PointMesh", 1, 0, Mesh::PRIMITIVE_POINTS, Vector3(), Vector2() },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.cls);
		const Ref<PrimitiveMesh> m = make(c.cls);
		ASSERT_TRUE(m.is_valid());
		EXPECT_EQ(m->get_class(), c.cls);
		EXPECT_TRUE(m->is_class("PrimitiveMesh") && m->is_class("Mesh") && m->is_class("Resource"));
		// The index 5 is deliberately out of range: the primitive type does not depend on the
		// surface index.
		EXPECT_EQ(int(m->surface_get_primitive_type(5)), c.primitive);
		EXPECT_EQ(m->get_surface_count(), 1);
		// These lengths come through the Mesh interface, while the arrays below come straight from
		// the builder; both have to match the same table row.
		EXPECT_EQ(m->surface_get_array_len(0), c.vertices);
		EXPECT_EQ(m->surface_get_array_index_len(0), c.indices);
		const Array a = built(m);
		const PoolVector3Array points = a[Mesh::ARRAY_VERTEX];
		ASSERT_EQ(points.size(), c.vertices);
		EXPECT_EQ(points[0], c.first);
		if (c.primitive == Mesh::PRIMITIVE_TRIANGLES) {
			const PoolVector2Array uvs = a[Mesh::ARRAY_TEX_UV];
			EXPECT_TRUE(uvs[0].is_equal_approx(c.first_uv)) << uvs[0].x << " " << uvs[0].y;
			const PoolRealArray tangents = a[Mesh::ARRAY_TANGENT];
			// A tangent takes four floats, the direction and a sign, so this array is four times
			// as long as the vertex array.
			EXPECT_EQ(tangents.size(), c.vertices * 4);
			EXPECT_EQ(a[Mesh::ARRAY_INDEX].get_type() == Variant::POOL_INT_ARRAY, c.indices > 0);
		} else {
			// A point fills the vertex slot alone, and every slot from the normals on must still
			// be nil.
			for (int slot = Mesh::ARRAY_NORMAL; slot < Mesh::ARRAY_MAX; slot++) {
				EXPECT_EQ(a[slot].get_type(), Variant::NIL) << slot;
			}
		}
	}

	// The quoted firsts beyond vertex 0.
	const PoolVector3Array cube = built(make("CubeMesh"))[Mesh::ARRAY_VERTEX];
	// Vertex 0 lies at z = 1 and vertex 1 at z = -1, so a change in the order in which the faces
	// are written shows up here, as it does in the UV below.
	EXPECT_EQ(cube[1], Vector3(1, 1, -1));
	const PoolVector2Array cube_uv = built(make("CubeMesh"))[Mesh::ARRAY_TEX_UV];
	EXPECT_EQ(cube_uv[1], Vector2(2.0f / 3.0f, 0));
	const Array plane = built(make("PlaneMesh"));
	const PoolVector3Array plane_points = plane[Mesh::ARRAY_VERTEX];
	const PoolIntArray plane_indices = plane[Mesh::ARRAY_INDEX];
	const Vector3 corners[] = { Vector3(1, 0, 1), Vector3(-1, 0, 1), Vector3(1, 0, -1), Vector3(-1, 0, -1) };
	// Both triangles share the edge 1-2 and have the same winding. For 0, 1, 2 the edges (-2,0,0)
	// and (0,0,-2) have the cross product (0,-4,0), which points down: the face is clockwise seen
	// from above.
	const int order[] = { 0, 1, 2, 1, 3, 2 };
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(plane_points[i], corners[i]);
	}
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(plane_indices[i], order[i]);
	}
	const Array sphere = built(make("SphereMesh"));
	EXPECT_EQ(PoolVector3Array(sphere[Mesh::ARRAY_NORMAL])[0], Vector3(0, 1, 0));
	const PoolRealArray sphere_tangents = sphere[Mesh::ARRAY_TANGENT];
	for (int k = 0; k < 4; k++) {
		// At the first vertex the angle is 0, so the tangent is (cos 0, 0, -sin 0, 1) = (1, 0, 0,
		// 1). The comparison is by value, so a negative zero in the third place passes.
		EXPECT_EQ(sphere_tangents[k], k == 0 || k == 3 ? 1.0f : 0.0f);
	}
	// The capsule stands along z. Its first vertex is at half the middle height plus the radius,
	// 0.5 + 1 = 1.5, so the normal there points along z.
	EXPECT_EQ(PoolVector3Array(built(make("CapsuleMesh"))[Mesh::ARRAY_NORMAL])[0], Vector3(0, 0, 1));
}

TEST_F(PrimitiveMeshTest, PropertiesHintsAndDefaults) {
	struct Case {
		const char *cls;
		const char *property;
		Variant value;
		int hint;
		const char *hint_string;
	};
	const Case cases[] = {
		{ "CapsuleMesh", "radius", 1.0, PROPERTY_HINT_RANGE, "0.001,100.0,0.001,or_greater" },
		{ "CapsuleMesh", "mid_height", 1.0, PROPERTY_HINT_RANGE, "0.001,100.0,0.001,or_greater" },
		{ "CapsuleMesh", "radial_segments", 64, PROPERTY_HINT_RANGE, "1,100,1,or_greater" },
		{ "CapsuleMesh", "rings", 8, PROPERTY_HINT_RANGE, "1,100,1,or_greater" },
		{ "CubeMesh", "size", Vector3(2, 2, 2), PROPERTY_HINT_NONE, "" },
		{ "CubeMesh", "subdivide_height", 0, PROPERTY_HINT_RANGE, "0,100,1,or_greater" },
		{ "CylinderMesh", "top_radius", 1.0, PROPERTY_HINT_RANGE, "0.001,100.0,0.001,or_greater" },
		{ "CylinderMesh", "height", 2.0, PROPERTY_HINT_RANGE, "0.001,100.0,0.001,or_greater" },
		{ "CylinderMesh", "rings", 4, PROPERTY_HINT_RANGE, "1,100,1,or_greater" },
		{ "PlaneMesh", "size", Vector2(2, 2), PROPERTY_HINT_NONE, "" },
		{ "PlaneMesh", "subdivide_depth", 0, PROPERTY_HINT_RANGE, "0,100,1,or_greater" },
		{ "PrismMesh", "left_to_right", 0.5, PROPERTY_HINT_RANGE, "-2.0,2.0,0.1" },
		{ "PrismMesh", "size", Vector3(2, 2, 2), PROPERTY_HINT_NONE, "" },
		{ "QuadMesh", "size", Vector2(1, 1), PROPERTY_HINT_NONE, "" },
		{ "SphereMesh", "radius", 1.0, PROPERTY_HINT_RANGE, "0.001,100.0,0.001,or_greater" },
		{ "SphereMesh", "rings", 32, PROPERTY_HINT_RANGE, "1,100,1,or_greater" },
		{ "SphereMesh", "is_hemisphere", false, PROPERTY_HINT_NONE, "" },
		{ "PointMesh", "material", Variant(Ref<Material>()), PROPERTY_HINT_RESOURCE_TYPE, "SpatialMaterial,ShaderMaterial" },
		{ "PointMesh", "flip_faces", false, PROPERTY_HINT_NONE, "" },
		{ "PointMesh", "custom_aabb", AABB(), PROPERTY_HINT_NONE, "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.cls) + "." + c.property);
		const Ref<PrimitiveMesh> m = make(c.cls);
		bool valid = false;
		EXPECT_EQ(m->get(c.property, &valid), c.value);
		EXPECT_TRUE(valid);
		List<PropertyInfo> list;
		m->get_property_list(&list);
		// Points into an element of list, so list must live as long as found is used.
		const PropertyInfo *found = nullptr;
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().name == c.property) {
				found = &e->get();
			}
		}
		ASSERT_NE(found, nullptr);
		EXPECT_EQ(int(found->hint), c.hint);
		EXPECT_EQ(material_test::text(found->hint_string), c.hint_string);
		EXPECT_EQ(int(found->usage), int(PROPERTY_USAGE_DEFAULT));
	}
	// Reading parameters never generates.
	const Ref<PrimitiveMesh> m = make("SphereMesh");
	Ref<ShaderMaterial> material;
	material.create_new();
	// The mesh is still pending here, so a getter that built the surface would be counted as one
	// change.
	EXPECT_EQ(changes(m, [&] { m->get("radius"); }), 0);
}

TEST_F(PrimitiveMeshTest, SettersClampCountsButNotLengths) {
	struct Case {
		const char *cls;
		const char *property;
		Variant given;
		Variant stored;
	};
	// Counts are raised to a minimum: 4 radial segments, 1 ring for capsule and sphere, 0 rings
	// for the cylinder, 0 subdivisions. Lengths, sizes and left_to_right are stored as given, even
	// when zero or negative, so the builders have to cope with such values.
	const Case cases[] = {
		{ "CapsuleMesh", "rings", 0, 1 },
		{ "CapsuleMesh", "rings", -5, 1 },
		{ "CapsuleMesh", "radial_segments", 2, 4 },
		{ "CapsuleMesh", "radius", -2.0, -2.0 },
		{ "SphereMesh", "rings", -3, 1 },
		{ "SphereMesh", "radial_segments", 3, 4 },
		{ "SphereMesh", "height", 0.0, 0.0 },
		{ "CylinderMesh", "rings", -1, 0 },
		{ "CylinderMesh", "rings", 0, 0 },
		{ "CylinderMesh", "radial_segments", -7, 4 },
		{ "CylinderMesh", "top_radius", -1.0, -1.0 },
		{ "CubeMesh", "subdivide_width", -1, 0 },
		{ "CubeMesh", "size", Vector3(-1, 0, 3), Vector3(-1, 0, 3) },
		{ "PlaneMesh", "subdivide_depth", -9, 0 },
		{ "PrismMesh", "subdivide_height", -2, 0 },
		{ "PrismMesh", "left_to_right", 7.5, 7.5 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.cls) + "." + c.property);
		const Ref<PrimitiveMesh> m = make(c.cls);
		m->set(c.property, c.given);
		EXPECT_EQ(m->get(c.property), c.stored);
	}
}

// ---- Generation and the Mesh interface ----

TEST_F(PrimitiveMeshTest, GenerationIsLazyThenImmediate) {
	// Each query that generates, on a fresh mesh: one "changed" for the generation.
	const std::vector<std::pair<const char *, std::function<void(const Ref<PrimitiveMesh> &)>>> queries = {
		{ "get_rid", [](const Ref<PrimitiveMesh> &m) { m->get_rid(); } },
		{ "get_surface_count", [](const Ref<PrimitiveMesh> &m) { m->get_surface_count(); } },
		{ "surface_get_array_len", [](const Ref<PrimitiveMesh> &m) { m->surface_get_array_len(0); } },
		{ "surface_get_array_index_len", [](const Ref<PrimitiveMesh> &m) { m->surface_get_array_index_len(0); } },
		{ "surface_get_arrays", [](const Ref<PrimitiveMesh> &m) { m->surface_get_arrays(0); } },
		{ "surface_get_blend_shape_arrays", [](const Ref<PrimitiveMesh> &m) { m->surface_get_blend_shape_arrays(0); } },
		{ "surface_get_format", [](const Ref<PrimitiveMesh> &m) { m->surface_get_format(0); } },
		{ "get_aabb", [](const Ref<PrimitiveMesh> &m) { m->get_aabb(); } },
		{ "get_mesh_arrays", [](const Ref<PrimitiveMesh> &m) { m->get_mesh_arrays(); } },
		{ "_update", [](const Ref<PrimitiveMesh> &m) { m->call("_update"); } },
	};
	for (const auto &q : queries) {
		SCOPED_TRACE(q.first);
		const Ref<PrimitiveMesh> m = make("CubeMesh");
		// Each query gets its own mesh, because the first one to generate would hide the effect of
		// those after it. The second round tells the two kinds apart: a query finds the surface
		// live and counts 0, while _update rebuilds at each call and counts 1 again.
		EXPECT_EQ(changes(m, [&] { q.second(m); }), 1);
		// Live now: asking again generates nothing.
		EXPECT_EQ(changes(m, [&] { q.second(m); }), q.first == std::string("_update") ? 1 : 0);
	}

	// Queries that never generate.
	const Ref<PrimitiveMesh> m = make("SphereMesh");
	Ref<ShaderMaterial> material;
	material.create_new();
	// Setters on a pending mesh just store their value, so four of them in a row cost no build and
	// send no signal. set_custom_aabb is not among them, since it announces even while pending.
	EXPECT_EQ(changes(m, [&] {
		m->surface_get_primitive_type(0);
		m->surface_get_material(0);
		m->get_blend_shape_count();
		m->get_blend_shape_name(0);
		m->set("radius", 3.0);
		m->set("rings", 8);
		m->set_flip_faces(true);
		m->set_material(material);
	}),
			0);
	// The pending parameters are all used by the first generation.
	EXPECT_EQ(m->surface_get_array_len(0), 10 * 65);
	EXPECT_FLOAT_EQ(m->get_aabb().size.y, 2.0f);
	// The width falls a little short of 2 * 3. With 8 rings the rows lie at steps of 20 degrees
	// and none is on the equator; the widest have sin(80 degrees) = 0.985 of the radius, which
	// gives 5.91. The tolerance of 0.1 leaves room for that.
	EXPECT_NEAR(m->get_aabb().size.x, 6.0f, 0.1f);

	// Live: every setter regenerates before it returns, also with the value it has.
	EXPECT_EQ(changes(m, [&] { m->set("rings", 8); }), 1);
	EXPECT_EQ(changes(m, [&] { m->set("rings", 4); }), 1);
	// 4 rings give 4 + 2 rows of 65 vertices, so the length shows that the new value was used in
	// the rebuild.
	EXPECT_EQ(m->surface_get_array_len(0), 6 * 65);
	EXPECT_EQ(changes(m, [&] { m->set_flip_faces(true); }), 1);
	EXPECT_EQ(changes(m, [&] { m->set_material(Ref<Material>()); }), 1);
	// After four regenerations there is still one surface: a rebuild replaces the old surface
	// instead of adding to it.
	EXPECT_EQ(vs->mesh_get_surface_count(m->get_rid()), 1);
}

// Threads that share a fresh mesh (a level instanced on several loading threads) and ask
// for its surface at once see it built once: each finds one surface on the server as soon
// as its query returns, and the mesh tells of one generation.
TEST_F(PrimitiveMeshTest, ThreadsAskingAFreshMeshAtOnceSeeOneSurfaceBuiltOnce) {
	for (const char *name : SHAPE_CLASSES) {
		SCOPED_TRACE(name);
		// A race shows in some interleavings only, so each shape gets twenty fresh meshes.
		for (int round = 0; round < 20; round++) {
			const Ref<PrimitiveMesh> m = make(name);
			// The count is a plain int, which is enough as long as one thread alone announces the
			// build. It is connected before the threads start so that the signal cannot be missed.
			PrimitiveChangeCounter counter;
			m->connect("changed", &counter, "on_changed");
			// The threads tally failures here, and the expectations are checked on the test's own
			// thread afterwards. It is atomic because several threads may fail at once.
			std::atomic<int> wrong{ 0 };
			run_together(4, [&](int) {
				// Asking the server straight after get_rid() catches a RID handed out before its
				// surface was added, as well as a surface added twice.
				const RID rid = m->get_rid();
				if (vs->mesh_get_surface_count(rid) != 1 || m->get_surface_count() != 1) {
					wrong++;
				}
			});
			m->disconnect("changed", &counter, "on_changed");
			EXPECT_EQ(wrong.load(), 0);
			EXPECT_EQ(vs->mesh_get_surface_count(m->get_rid()), 1);
			EXPECT_EQ(counter.count, 1);
		}
	}
}

// The material is set while the mesh is pending, so it has to be kept and then handed to the
// server with the first build.
TEST_F(PrimitiveMeshTest, MaterialAndCustomBoxReachTheServer) {
	const Ref<PrimitiveMesh> m = make("PlaneMesh");
	Ref<ShaderMaterial> material;
	material.create_new();
	m->set_material(material);
	EXPECT_EQ(m->surface_get_material(0), Ref<Material>(material));

	// The custom box reaches the server and announces even while pending, generating nothing.
	const AABB custom(Vector3(-5, -5, -5), Vector3(10, 10, 10));
	// The one change counted comes from the box itself; a build would have added a second. Setting
	// an equal box announces again.
	EXPECT_EQ(changes(m, [&] { m->set_custom_aabb(custom); }), 1);
	EXPECT_EQ(changes(m, [&] { m->set_custom_aabb(custom); }), 1);
	EXPECT_EQ(m->get_custom_aabb(), custom);

	// This is the first query that generates, so from here on the server has a surface to ask
	// about.
	const RID rid = m->get_rid();
	EXPECT_EQ(vs->mesh_surface_get_material(rid, 0), material->get_rid());
	// The box of the vertices, never the custom one.
	EXPECT_EQ(m->get_aabb(), AABB(Vector3(-1, 0, -1), Vector3(2, 0, 2)));

	// The material of surface 0 and the material of the mesh are the same slot, so clearing one
	// clears the other. The RID taken earlier stays valid throughout.
	m->surface_set_material(0, Ref<Material>());
	EXPECT_EQ(vs->mesh_surface_get_material(rid, 0), RID());
	EXPECT_TRUE(m->get_material().is_null());
}

// The mesh is shared by all cases and is still pending during the loop. Counting no change for
// each call therefore shows that the index is checked before anything is built.
TEST_F(PrimitiveMeshTest, BadSurfaceIndicesReportAgainstOneSurface) {
	const Ref<PrimitiveMesh> m = make("CubeMesh");
	struct Case {
		const char *function;
		// The results are wrapped in Variant so that one table can hold calls with different
		// return types; array results are reduced to their size, and the setter yields nil.
		std::function<Variant()> call;
		Variant expected;
		const char *index;
	};
	const Case cases[] = {
		{ "surface_get_array_len", [&] { return Variant(m->surface_get_array_len(1)); }, -1, "p_idx" },
		{ "surface_get_array_index_len", [&] { return Variant(m->surface_get_array_index_len(-1)); }, -1, "p_idx" },
		{ "surface_get_arrays", [&] { return Variant(m->surface_get_arrays(2).size()); }, 0, "p_surface" },
		{ "surface_get_blend_shape_arrays", [&] { return Variant(m->surface_get_blend_shape_arrays(1).size()); }, 0,
				"p_surface" },
		{ "surface_get_format", [&] { return Variant(int(m->surface_get_format(3))); }, 0, "p_idx" },
		{ "surface_get_material", [&] { return Variant(m->surface_get_material(1).is_null()); }, true, "p_idx" },
		{ "surface_set_material", [&] { m->surface_set_material(1, Ref<Material>()); return Variant(); }, Variant(), "p_idx" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.function);
		// Made anew for each case, so that the count of one report belongs to this call alone.
		ReportCapture capture;
		EXPECT_EQ(changes(m, [&] { EXPECT_EQ(c.call(), c.expected); }), 0);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, c.function);
		EXPECT_NE(capture.last().condition.find(std::string("Index ") + c.index + " = "), std::string::npos)
				<< capture.last().condition;
		// The bound in the condition is the literal 1, so it is printed as its own value. The text
		// would differ if the bound were a stored surface count.
		EXPECT_NE(capture.last().condition.find("(1 = 1)"), std::string::npos) << capture.last().condition;
	}
	// A valid surface index, and the primitive type with an index of 5, must not leave any report.
	ReportCapture quiet;
	EXPECT_EQ(int(m->surface_get_primitive_type(5)), Mesh::PRIMITIVE_TRIANGLES);
	EXPECT_TRUE(m->surface_get_blend_shape_arrays(0).empty());
	EXPECT_EQ(m->get_blend_shape_count(), 0);
	EXPECT_EQ(quiet.count(), 0u);
}

// Flipping reverses the winding by swapping the first two corners of each triangle and negates the
// normals, while vertices keep their place in an indexed shape. A triangle 0, 1, 2 becomes 1, 0,
// 2.
TEST_F(PrimitiveMeshTest, FlippingTurnsEveryTriangle) {
	for (const char *cls : { "SphereMesh", "CubeMesh", "PrismMesh" }) {
		SCOPED_TRACE(cls);
		const Ref<PrimitiveMesh> m = make(cls);
		const Array plain = m->surface_get_arrays(0);
		m->set_flip_faces(true);
		const Array flipped = m->surface_get_arrays(0);
		const PoolIntArray a = plain[Mesh::ARRAY_INDEX];
		const PoolIntArray b = flipped[Mesh::ARRAY_INDEX];
		ASSERT_EQ(a.size(), b.size());
		for (int i = 0; i < a.size(); i += 3) {
			ASSERT_EQ(b[i], a[i + 1]);
			ASSERT_EQ(b[i + 1], a[i]);
			ASSERT_EQ(b[i + 2], a[i + 2]);
		}
		const PoolVector3Array na = plain[Mesh::ARRAY_NORMAL];
		const PoolVector3Array nb = flipped[Mesh::ARRAY_NORMAL];
		for (int i = 0; i < na.size(); i++) {
			// These arrays come back from the server, which may have compressed them, so normals
			// are compared approximately; indices are compared exactly.
			ASSERT_TRUE(nb[i].is_equal_approx(-na[i])) << i;
		}
		EXPECT_EQ(PoolVector3Array(flipped[Mesh::ARRAY_VERTEX]).size(), PoolVector3Array(plain[Mesh::ARRAY_VERTEX]).size());
		// Each regeneration starts afresh: flipping back restores the arrays.
		m->set_flip_faces(false);
		const PoolIntArray c = m->surface_get_arrays(0)[Mesh::ARRAY_INDEX];
		for (int i = 0; i < a.size(); i++) {
			ASSERT_EQ(c[i], a[i]);
		}
	}

	// The unindexed quad turns by swapping the first two corners of each triangle.
	const Ref<PrimitiveMesh> quad = make("QuadMesh");
	const Array plain = quad->surface_get_arrays(0);
	quad->set_flip_faces(true);
	const Array flipped = quad->surface_get_arrays(0);
	const PoolVector3Array pa = plain[Mesh::ARRAY_VERTEX];
	const PoolVector3Array pb = flipped[Mesh::ARRAY_VERTEX];
	const PoolVector2Array ua = plain[Mesh::ARRAY_TEX_UV];
	const PoolVector2Array ub = flipped[Mesh::ARRAY_TEX_UV];
	// Without indices the vertices themselves have to move, and their UVs must move along or the
	// texture would be mirrored. Entry i names the plain vertex expected at place i: 0 and 1 trade
	// places, as do 3 and 4, while 2 and 5 stay.
	const int swapped[] = { 1, 0, 2, 4, 3, 5 };
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(pb[i], pa[swapped[i]]) << i;
		EXPECT_EQ(ub[i], ua[swapped[i]]) << i;
		EXPECT_TRUE(PoolVector3Array(flipped[Mesh::ARRAY_NORMAL])[i].is_equal_approx(Vector3(0, 0, -1)));
	}
	EXPECT_EQ(flipped[Mesh::ARRAY_INDEX].get_type(), Variant::NIL);

	// A point has nothing to turn.
	const Ref<PrimitiveMesh> point = make("PointMesh");
	// The request must neither fail nor change anything: there is still one vertex, with an empty
	// box at the origin.
	point->set_flip_faces(true);
	EXPECT_EQ(point->surface_get_array_len(0), 1);
	EXPECT_EQ(point->get_aabb(), AABB());
}

// The box a shape measures while building must be the one a plain pass over its vertex
// array gives, bit for bit: the first vertex starts it and a bound moves only for a
// coordinate strictly beyond it, so signed zeros keep the first seen and NaNs never enter
// unless the first vertex has them.
TEST_F(PrimitiveMeshTest, VertexBoxIsThePlainBoundsOfTheBuiltVertices) {
	struct Case {
		const char *cls;
		std::vector<std::pair<const char *, Variant>> settings;
	};
	const float nan = std::nanf("");
	// The rows aim at results that differ in the bits: zero and negative sizes for signed zeros,
	// NaN in one dimension at a time, and counts below the minimum, such as 0 rings and 3
	// segments, which are raised to 1 and 4.
	const Case cases[] = {
		{ "CapsuleMesh", {} },
		{ "CapsuleMesh", { { "radius", -0.5 }, { "rings", 0 }, { "radial_segments", 3 } } },
		{ "CubeMesh", { { "size", Vector3(-2, 0, 3) }, { "subdivide_width", 3 } } },
		{ "CylinderMesh", { { "top_radius", 0.0 }, { "rings", 2 } } },
		{ "CylinderMesh", { { "bottom_radius", -1.0 }, { "height", -3.0 } } },
		{ "PlaneMesh", { { "size", Vector2(0, -4) }, { "subdivide_depth", 2 } } },
		{ "PrismMesh", { { "left_to_right", 2.0 } } },
		{ "PrismMesh", { { "left_to_right", -0.7 }, { "size", Vector3(1, -1, 0) } } },
		{ "QuadMesh", {} },
		{ "SphereMesh", {} },
		{ "SphereMesh", { { "is_hemisphere", true }, { "rings", 5 }, { "radial_segments", 7 } } },
		{ "SphereMesh", { { "radius", -2.0 }, { "height", -1.0 } } },
		{ "SphereMesh", { { "radius", 0.0 }, { "rings", 1 } } },
		{ "SphereMesh", { { "radius", nan } } },
		{ "SphereMesh", { { "height", nan }, { "is_hemisphere", true } } },
		{ "CubeMesh", { { "size", Vector3(nan, 1, 1) } } },
	};
	for (const Case &c : cases) {
		// Several rows use the same class, so the trace adds the position of the row in the table.
		SCOPED_TRACE(c.cls + std::string(" ") + std::to_string(&c - cases));
		const Ref<PrimitiveMesh> m = make(c.cls);
		for (const auto &setting : c.settings) {
			m->set(setting.first, setting.second);
		}
		const PoolVector3Array points = built(m)[Mesh::ARRAY_VERTEX];
		ASSERT_GT(points.size(), 0);
		Vector3 low = points[0];
		Vector3 high = points[0];
		// Both tests are strict and are false when either side is NaN. A later NaN thus never
		// replaces a bound, a NaN in the first vertex is never replaced, and of 0.0 and -0.0 the
		// one seen first stays.
		for (int i = 1; i < points.size(); i++) {
			for (int k = 0; k < 3; k++) {
				if (points[i][k] < low[k]) {
					low[k] = points[i][k];
				}
				if (points[i][k] > high[k]) {
					high[k] = points[i][k];
				}
			}
		}
		const AABB expected(low, high - low);
		const AABB box = m->get_aabb();
		// Compared as bytes because == cannot check this rule: it takes 0.0 and -0.0 as equal, and
		// NaN as different from itself.
		EXPECT_EQ(memcmp(&box, &expected, sizeof(AABB)), 0)
				<< "got " << String(box).utf8().get_data() << ", expected " << String(expected).utf8().get_data();
		// Flipping turns faces, never the box.
		m->set_flip_faces(true);
		const AABB flipped = m->get_aabb();
		EXPECT_EQ(memcmp(&flipped, &expected, sizeof(AABB)), 0);
	}
}

// The sphere is written several vertices and indices at a time; every array must have
// the bits of a plain vertex-by-vertex build from the same formulas, whatever the row
// length leaves over, for domes, negative and zero sizes and NaNs.
TEST_F(PrimitiveMeshTest, SphereArraysHaveTheBitsOfAPlainBuild) {
	struct Case {
		float radius;
		float height;
		int segments;
		int rings;
		bool hemisphere;
	};
	const float nan = std::nanf("");
	// Segment counts from 4 to 11 leave different remainders when a row is split into groups of
	// several vertices; 130 segments with 67 rings cover long rows.
	const Case cases[] = {
		{ 1, 2, 64, 32, false },
		{ 1, 2, 4, 1, false },
		{ 0.5f, 3, 5, 2, true },
		{ 0.5f, 3, 6, 3, false },
		{ 2, 1, 7, 4, true },
		{ -2, -1, 9, 5, false },
		{ 0, 1, 10, 1, true },
		{ nan, 2, 11, 3, false },
		{ 1, nan, 8, 2, true },
		{ 3, 0.25f, 130, 67, false },
	};
	const double pi = 3.141592653589793;
	const double tau = 6.283185307179586;
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(&c - cases));
		Ref<SphereMesh> m;
		m.create_new();
		m->set_radius(c.radius);
		m->set_height(c.height);
		m->set_radial_segments(c.segments);
		m->set_rings(c.rings);
		m->set_is_hemisphere(c.hemisphere);
		const Array a = built(m);

		std::vector<Vector3> points, normals;
		std::vector<float> tangents;
		std::vector<Vector2> uvs;
		std::vector<int> indices;
		// A dome uses the whole height above its base, a full sphere half of it on either side of
		// the centre. A height of 3 puts the top at 3 for a dome and at 1.5 for a sphere.
		const double scale = c.hemisphere ? double(c.height) : double(c.height) * 0.5;
		for (int j = 0; j <= c.rings + 1; j++) {
			const float v = float(j) / float(c.rings + 1);
			// The sine and cosine are taken in double and rounded once to float, while the
			// products further down are float products taken from left to right. Regrouping them
			// could change the last bit and fail the byte comparison.
			const float w = float(std::sin(pi * double(v)));
			const float y = float(std::cos(pi * double(v)) * scale);
			// In a dome, rows that would fall below the base are pressed onto y = 0 and keep
			// shrinking in radius, which forms the flat bottom. With height 3 and 2 rings the rows
			// would be at 3, 1.5, -1.5 and -3; they end up at 3, 1.5, 0 and 0. A NaN height makes
			// the test false, so no row is pressed flat.
			const bool flat = c.hemisphere && y < 0.0f;
			// The loop includes c.segments, so the last vertex of a row closes the circle at u = 1
			// and has its own UV, apart from the first vertex at u = 0.
			for (int i = 0; i <= c.segments; i++) {
				const float u = float(i) / float(c.segments);
				const float sx = float(std::sin(tau * double(u)));
				const float cz = float(std::cos(tau * double(u)));
				const Vector3 p(sx * c.radius * w, flat ? 0.0f : y, cz * c.radius * w);
				points.push_back(p);
				normals.push_back(flat ? Vector3(0, -1, 0) : p.normalized());
				tangents.insert(tangents.end(), { cz, 0.0f, -sx, 1.0f });
				uvs.push_back(Vector2(u, v));
				// Each vertex closes the cell behind it, so the first row and the first column add
				// no triangles. With 4 segments a row has 5 vertices, and the cell at i = 1, j = 1
				// gives 0, 1, 5 and 1, 6, 5.
				if (i > 0 && j > 0) {
					const int prev = (j - 1) * (c.segments + 1);
					const int cur = j * (c.segments + 1);
					indices.insert(indices.end(), { prev + i - 1, prev + i, cur + i - 1, prev + i, cur + i, cur + i - 1 });
				}
			}
		}
		// The sizes are compared first, since memcmp reads as many elements as the plain vector
		// holds. The read accessor is kept in a variable so that its pointer stays valid during
		// the comparison. Bytes are compared so that NaNs and signed zeros count too.
		const auto same = [](const auto &p_pool, const auto &p_plain) {
			using T = typename std::decay_t<decltype(p_plain)>::value_type;
			if (size_t(p_pool.size()) != p_plain.size()) {
				return false;
			}
			auto r = p_pool.read();
			return memcmp(r.ptr(), p_plain.data(), p_plain.size() * sizeof(T)) == 0;
		};
		EXPECT_TRUE(same(PoolVector3Array(a[Mesh::ARRAY_VERTEX]), points));
		EXPECT_TRUE(same(PoolVector3Array(a[Mesh::ARRAY_NORMAL]), normals));
		EXPECT_TRUE(same(PoolRealArray(a[Mesh::ARRAY_TANGENT]), tangents));
		EXPECT_TRUE(same(PoolVector2Array(a[Mesh::ARRAY_TEX_UV]), uvs));
		EXPECT_TRUE(same(PoolIntArray(a[Mesh::ARRAY_INDEX]), indices));
	}
}

TEST_F(PrimitiveMeshTest, OversizedShapesAreRefusedAndKeepTheirSurface) {
	struct Case {
		const char *cls;
		const char *property;
		Variant value;
	};
	// The limit is 2 to the power of 24, or 16777216 vertices. The sphere row alone passes it with
	// a single ring of vertices, 16777216 + 1.
	const Case cases[] = {
		{ "SphereMesh", "radial_segments", 1 << 24 },
		{ "CapsuleMesh", "rings", 1 << 30 },
		{ "CylinderMesh", "radial_segments", 2147483647 },
		{ "CubeMesh", "subdivide_width", 1 << 23 },
		{ "PlaneMesh", "subdivide_depth", 2147483647 },
		{ "PrismMesh", "subdivide_height", 1 << 22 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.cls);
		const Ref<PrimitiveMesh> m = make(c.cls);
		// This query makes the mesh live, so the set() below has to regenerate at once and meets
		// the limit there rather than at a later query.
		const int before = m->surface_get_array_len(0);
		const AABB box = m->get_aabb();
		ReportCapture capture;
		// A refused build sends no "changed" signal, because the surface has not been replaced.
		EXPECT_EQ(changes(m, [&] { m->set(c.property, c.value); }), 0);
		ASSERT_GE(capture.count(), 1u);
		EXPECT_NE((capture.reports[0].condition + capture.reports[0].message).find("a primitive mesh holds at most 16777216 vertices"), std::string::npos)
				<< capture.reports[0].condition;
		EXPECT_TRUE(capture.has_condition("Condition \"pc == 0\" is true."));
		EXPECT_EQ(m->surface_get_array_len(0), before);
		// A failed generation zeroes only the box.
		EXPECT_EQ(m->get_aabb(), AABB());
		// Confirms that the box was not empty beforehand; otherwise the check above would prove
		// nothing.
		EXPECT_NE(box, AABB());
	}
}

TEST_F(PrimitiveMeshTest, CountsPastSixtyFourBitsAreRefusedAsTooLarge) {
	struct Case {
		const char *cls;
		std::vector<const char *> properties; // each set to the largest int
	};
	// The products must be held back from wrapping round in 64 bits. For the sphere, 6 *
	// 2147483647 * 2147483648 is about 2.8e19, beyond the largest signed 64-bit value of about
	// 9.2e18; a wrapped product could look small enough to build.
	const Case cases[] = {
		{ "CapsuleMesh", { "rings", "radial_segments" } },
		{ "CubeMesh", { "subdivide_width", "subdivide_height", "subdivide_depth" } },
		{ "CylinderMesh", { "rings", "radial_segments" } },
		{ "PlaneMesh", { "subdivide_width", "subdivide_depth" } },
		{ "PrismMesh", { "subdivide_width", "subdivide_height", "subdivide_depth" } },
		{ "SphereMesh", { "rings", "radial_segments" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.cls);
		const Ref<PrimitiveMesh> m = make(c.cls);
		const int before = m->surface_get_array_len(0);
		ReportCapture capture;
		for (const char *property : c.properties) {
			m->set(property, 2147483647);
		}
		bool refused = false;
		// The mesh is live, so each set() attempts a build. With one property raised the count can
		// still fit in 64 bits and gives another message, so all reports are searched for the
		// saturated count.
		for (const ReportCapture::Report &r : capture.reports) {
			refused = refused ||
					r.condition.find("more than 9223372036854775806 indices; a primitive mesh holds at most") !=
							std::string::npos;
		}
		EXPECT_TRUE(refused);
		// After the refusals the arrays are still those of the first build.
		EXPECT_EQ(PoolVector3Array(m->get_mesh_arrays()[Mesh::ARRAY_VERTEX]).size(), before);
	}
}

TEST_F(PrimitiveMeshTest, ParametersRoundTripThroughText) {
	TempDir dir;
	settings->set_resource_path(dir.path().c_str());
	struct Case {
		const char *cls;
		const char *property;
		Variant value;
	};
	const Case cases[] = {
		{ "CapsuleMesh", "mid_height", 2.5 },
		{ "CubeMesh", "size", Vector3(1, 2, 3) },
		{ "CylinderMesh", "top_radius", 0.0 },
		{ "PlaneMesh", "subdivide_width", 3 },
		{ "PrismMesh", "left_to_right", -1.0 },
		{ "QuadMesh", "size", Vector2(4, 0.5f) },
		{ "SphereMesh", "is_hemisphere", true },
		{ "PointMesh", "flip_faces", true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.cls);
		const Ref<PrimitiveMesh> m = make(c.cls);
		m->set(c.property, c.value);
		const String path = String("res://") + c.cls + ".tres";
		ASSERT_EQ(ResourceSaver::save(path, m), OK);
		// The last argument bypasses the resource cache, so that the value really comes from the
		// file and not from an object kept in memory.
		const Ref<PrimitiveMesh> back = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(back->get_class(), c.cls);
		EXPECT_EQ(back->get(c.property), c.value);
		// The equal count shows that the loaded mesh builds from the restored parameters.
		EXPECT_EQ(back->surface_get_array_len(0), m->surface_get_array_len(0));
	}
}

// A mesh loaded through the cache is built before it is shared: the loading threads that
// take it from the cache never meet its first build, nor its listeners' calls, at once.
TEST_F(PrimitiveMeshTest, AMeshEnteredInTheCacheIsBuiltBeforeItIsShared) {
	TempDir dir;
	settings->set_resource_path(dir.path().c_str());
	for (const char *name : SHAPE_CLASSES) {
		SCOPED_TRACE(name);
		const String path = String("res://shared_") + name + ".tres";
		ASSERT_EQ(ResourceSaver::save(path, make(name)), OK);
		const Ref<PrimitiveMesh> shared = ResourceLoader::load(path);
		ASSERT_TRUE(shared.is_valid());
		// A fresh mesh would count one change at this query, as the test of lazy generation shows.
		// Zero means the build was over before load() returned the mesh.
		EXPECT_EQ(changes(shared, [&] { shared->get_surface_count(); }), 0);
		EXPECT_EQ(vs->mesh_get_surface_count(shared->get_rid()), 1);
	}
}

// ---- The arrays against numpy ----

std::string number_list(const float *p_values, int p_count) {
	// Nine significant digits are enough to bring any finite float back exactly, so the reference
	// works with the same values as the shape. A count of 0 gives an empty list.
	std::string out = "[";
	char buf[32];
	for (int i = 0; i < p_count; i++) {
		snprintf(buf, sizeof(buf), i ? ",%.9g" : "%.9g", double(p_values[i]));
		out += buf;
	}
	return out + "]";
}

std::string param_json(const Variant &p_value) {
	char buf[128];
	switch (p_value.get_type()) {
		case Variant::BOOL:
			return bool(p_value) ? "true" : "false";
		case Variant::INT:
			return std::to_string(int(p_value));
		case Variant::REAL:
			// Narrowed to float before printing, so that the script gets the value at single
			// precision: -0.7 is sent as -0.699999988.
			snprintf(buf, sizeof(buf), "%.9g", double(float(p_value)));
			return buf;
		case Variant::VECTOR2: {
			const Vector2 v = p_value;
			snprintf(buf, sizeof(buf), "[%.9g,%.9g]", double(v.x), double(v.y));
			return buf;
		}
		case Variant::VECTOR3: {
			const Vector3 v = p_value;
			snprintf(buf, sizeof(buf), "[%.9g,%.9g,%.9g]", double(v.x), double(v.y), double(v.z));
			return buf;
		}
		default:
			return "null";
	}
}

TEST_F(PrimitiveMeshTest, ArraysAgreeWithNumpy) {
	struct Case {
		const char *name;
		const char *cls;
		std::vector<std::pair<const char *, Variant>> params;
		// Set for shapes whose triangles must enclose a volume with the faces turned outward;
		// open, degenerate and inside-out shapes leave it false.
		bool closed;
		double volume; // the enclosed volume, 0 when not checked
	};
	// The volumes come from the solid formulas. The capsule is a cylinder of pi * 1 * 1 plus a
	// ball of 4/3 * pi. A prism has half the volume of its box wherever the apex stands, so moving
	// left_to_right to 0 or -0.7 keeps 4, and the size (1, 3, 2) gives 3.
	const Case cases[] = {
		{ "capsule", "CapsuleMesh", {}, true, M_PI * (1.0 + 4.0 / 3.0) },
		{ "capsule thin", "CapsuleMesh", { { "radius", 0.5 }, { "mid_height", 3.0 }, { "rings", 0 }, { "radial_segments", 2 } }, true, 0 },
		{ "capsule fine", "CapsuleMesh", { { "rings", 20 }, { "radial_segments", 7 } }, true, 0 },
		{ "cube", "CubeMesh", {}, true, 8.0 },
		{ "cube subdivided", "CubeMesh", { { "subdivide_width", 1 }, { "subdivide_height", 2 }, { "subdivide_depth", 3 } }, true, 8.0 },
		{ "cube skewed", "CubeMesh", { { "size", Vector3(3, 0.5f, 1.25f) }, { "subdivide_width", 7 }, { "subdivide_depth", 100 } }, true, 1.875 },
		{ "cube negative", "CubeMesh", { { "size", Vector3(-2, 1, 1) }, { "subdivide_height", 1 } }, false, 0 },
		{ "cylinder", "CylinderMesh", {}, true, M_PI * 2.0 },
		{ "cylinder cone", "CylinderMesh", { { "top_radius", 0.0 }, { "rings", 0 } }, false, 0 },
		{ "cylinder frustum", "CylinderMesh", { { "top_radius", 0.5 }, { "bottom_radius", 2.0 }, { "height", 3.0 }, { "radial_segments", 5 } }, true, 0 },
		{ "cylinder line", "CylinderMesh", { { "top_radius", 0.0 }, { "bottom_radius", 0.0 } }, false, 0 },
		{ "cylinder negative", "CylinderMesh", { { "bottom_radius", -1.0 }, { "rings", -2 } }, false, 0 },
		{ "plane", "PlaneMesh", {}, false, 0 },
		{ "plane subdivided", "PlaneMesh", { { "size", Vector2(4, -1) }, { "subdivide_width", 3 }, { "subdivide_depth", 5 } }, false, 0 },
		{ "prism", "PrismMesh", {}, true, 4.0 },
		{ "prism left", "PrismMesh", { { "left_to_right", 0.0 }, { "subdivide_width", 1 }, { "subdivide_height", 2 }, { "subdivide_depth", 1 } }, true, 4.0 },
		{ "prism beyond", "PrismMesh", { { "left_to_right", 2.0 }, { "size", Vector3(1, 3, 2) }, { "subdivide_height", 3 } }, true, 3.0 },
		{ "prism skewed", "PrismMesh", { { "left_to_right", -0.7 }, { "subdivide_width", 4 }, { "subdivide_depth", 2 } }, true, 4.0 },
		{ "quad", "QuadMesh", {}, false, 0 },
		{ "quad wide", "QuadMesh", { { "size", Vector2(3, -0.25f) } }, false, 0 },
		{ "sphere", "SphereMesh", {}, true, 4.0 / 3.0 * M_PI },
		{ "sphere hemisphere", "SphereMesh", { { "is_hemisphere", true }, { "height", 1.0 } }, true, 2.0 / 3.0 * M_PI },
		{ "sphere coarse", "SphereMesh", { { "rings", -3 }, { "radial_segments", 3 } }, true, 0 },
		{ "sphere ellipsoid", "SphereMesh", { { "radius", 2.0 }, { "height", 1.0 }, { "rings", 11 }, { "radial_segments", 9 } }, true, 0 },
	};

	std::string input;
	for (const Case &c : cases) {
		const Ref<PrimitiveMesh> m = make(c.cls);
		for (const auto &p : c.params) {
			m->set(p.first, p.second);
		}
		// The stored (clamped) values are the reference's parameters.
		List<PropertyInfo> list;
		m->get_property_list(&list);
		std::string params = "{";
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			const PropertyInfo &pi = e->get();
			// Leaves out what is not stored as well as the material and the custom box, which have
			// no part in the arrays.
			if (!(pi.usage & PROPERTY_USAGE_STORAGE) || pi.type == Variant::OBJECT || pi.type == Variant::AABB) {
				continue;
			}
			// A size above 1 means that something follows the opening brace, so a comma is due
			// before the next name.
			params += (params.size() > 1 ? ",\"" : "\"") + material_test::text(pi.name) + "\":" + param_json(m->get(pi.name));
		}
		params += "}";
		const Array a = built(m);
		const PoolVector3Array points = a[Mesh::ARRAY_VERTEX];
		const PoolVector3Array normals = a[Mesh::ARRAY_NORMAL];
		const PoolRealArray tangents = a[Mesh::ARRAY_TANGENT];
		const PoolVector2Array uvs = a[Mesh::ARRAY_TEX_UV];
		const PoolIntArray indices = a[Mesh::ARRAY_INDEX];
		std::string idx = "[";
		for (int i = 0; i < indices.size(); i++) {
			idx += (i ? "," : "") + std::to_string(indices[i]);
		}
		idx += "]";
		// One JSON object per line, in table order; the answers are matched to the cases by that
		// order alone. The temporaries returned by read() live until the end of this statement, so
		// the pointers passed to number_list stay valid while it runs.
		input += std::string("{\"name\":\"") + c.name + "\",\"class\":\"" + c.cls + "\",\"params\":" + params +
				",\"P\":" + number_list(&points.read().ptr()->x, points.size() * 3) +
				",\"N\":" + number_list(&normals.read().ptr()->x, normals.size() * 3) +
				",\"T\":" + number_list(tangents.read().ptr(), tangents.size()) +
				",\"U\":" + number_list(&uvs.read().ptr()->x, uvs.size() * 2) + ",\"I\":" + idx + "}\n";
	}

	const std::string script_path = std::string(ZARVO_SOURCE_DIR) + "/tests/scene/resources/primitive_meshes_reference.py";
	std::ifstream file(script_path);
	std::stringstream script;
	script << file.rdbuf();
	std::string out;
	// The reference reads its mode from the command line; run_python gives it none.
	const std::string wrapped = "import sys\nsys.argv = ['reference', 'check']\n" + script.str();
	// Nothing is compared in this case, so the test is reported as skipped rather than passed.
	if (!run_python(wrapped, input, out)) {
		GTEST_SKIP() << "python3-numpy is not installed";
	}
	std::istringstream lines(out);
	std::string line;
	size_t at = 0;
	while (std::getline(lines, line)) {
		// Checked before the table is indexed, as additional output lines would otherwise read
		// past its end.
		ASSERT_LT(at, sizeof(cases) / sizeof(cases[0])) << line;
		const Case &c = cases[at++];
		SCOPED_TRACE(c.name);
		// rfind with start 0 can match at the beginning only, so this is a test for the prefix.
		// The last word of the line is the signed volume.
		ASSERT_EQ(line.rfind("ok ", 0), 0u) << line;
		const double volume = std::stod(line.substr(line.rfind(' ') + 1));
		if (c.closed) {
			// Clockwise seen from outside: the signed volume of the triangles is negative.
			EXPECT_LT(volume, 0.0);
		}
		if (c.volume > 0) {
			// Flat facets enclose a little less than the round solid. The default cylinder has a
			// 64-sided base of area 3.1365 instead of pi, about 0.16 percent less, well within the
			// 2 percent allowed.
			EXPECT_NEAR(-volume, c.volume, c.volume * 0.02);
		}
	}
	// If the script stops early or prints nothing, the loop ends without a failure; this count is
	// what catches it.
	EXPECT_EQ(at, sizeof(cases) / sizeof(cases[0]));
}

} // namespace
