// The CSG nodes in a running tree: deferred rebuilds on the root, the mesh surfaces and
// their normals, the primitives' and the polygon's geometry, setter refusals, the mesh
// conversion of outside data, the collision body on both 3D servers, and the class tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/csg/csg_shape.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_direct_space_state.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/modules/csg/csg_test_support.h"
#include "tests/test_utils.h"

using namespace csg_test;

namespace {

// A mesh whose arrays a test writes freely, as a file or a script could.
class CSGRawTestMesh : public Mesh {
	ZARVO_CLASS(CSGRawTestMesh, Mesh);

public:
	// Runs parallel to types: a test must push one entry to both for every surface, because the
	// getters index them without a check.
	std::vector<Array> surfaces;
	std::vector<PrimitiveType> types;

	int get_surface_count() const override { return int(surfaces.size()); }
	// The length queries answer 0 whatever the arrays hold, so the real sizes can be learnt only
	// from surface_get_arrays().
	int surface_get_array_len(int) const override { return 0; }
	int surface_get_array_index_len(int) const override { return 0; }
	Array surface_get_arrays(int p_surface) const override { return surfaces[p_surface]; }
	Array surface_get_blend_shape_arrays(int) const override { return Array(); }
	uint32_t surface_get_format(int) const override { return 0; }
	PrimitiveType surface_get_primitive_type(int p_idx) const override { return types[p_idx]; }
	void surface_set_material(int, const Ref<Material> &) override {}
	Ref<Material> surface_get_material(int) const override { return Ref<Material>(); }
	int get_blend_shape_count() const override { return 0; }
	StringName get_blend_shape_name(int) const override { return StringName(); }
	void set_blend_shape_name(int, const StringName &) override {}
	AABB get_aabb() const override { return AABB(); }
};

// The servers and a running tree whose root has a 3D world.
struct CSGNodeEnvironment {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	// Stays null when an engine singleton already existed, so stop() frees an engine only if
	// start() made it.
	Engine *own_engine = nullptr;
	VisualServerRaster *vs = nullptr;
	PhysicsServer *physics = nullptr;
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;

	// Takes ownership of p_physics, which stop() finishes and frees. The message queue and both
	// servers exist before the tree is built, because nodes entering it queue calls and create
	// server objects at once.
	void start(PhysicsServer *p_physics) {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		if (!Engine::get_singleton()) {
			own_engine = new_object<Engine>();
		}
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		physics = p_physics;
		physics->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
	}
	// Undoes start() in reverse. The tree goes first, while the servers that hold its nodes'
	// bodies and meshes are still alive, and the queue goes after everything that may still push a
	// call to it.
	void stop() {
		tree->finish();
		free_object(tree);
		physics->finish();
		free_object(physics);
		vs->finish();
		free_object(vs);
		if (own_engine) {
			free_object(own_engine);
		}
		free_object(queue);
		free_object(settings);
	}
};

class CSGNodeFixture : public ::testing::Test, public CSGNodeEnvironment {
protected:
	// Numbers the nodes that make() creates within one test ("N0", "N1", ...), so siblings do not
	// compete for a name.
	int next_name = 0;

	// Chooses the physics server for a suite. It is called from SetUp(), not from a constructor,
	// so an override in a derived fixture is reached.
	virtual PhysicsServer *make_server() { return new_object<PhysicsServerSW>(); }

	// Class registration and the servers' first-use caches stay allocated; one small
	// tree is built and taken down before any test's leak check.
	static void SetUpTestSuite() {
		// gtest runs this once for each suite built on the fixture, before that suite's first
		// test, so it must bear being repeated in one process.
		register_csg_types();
		new_material();
		CSGNodeEnvironment warm;
		warm.start(new_object<PhysicsServerSW>());
		CSGBox *box = new_object<CSGBox>();
		box->post_initialize();
		box->set_name("Warm");
		// Collision is switched on and a sphere is put below the box so that the flush goes
		// through the body, the boolean operation and the mesh, not just a plain node.
		box->set_use_collision(true);
		CSGSphere *sphere = new_object<CSGSphere>();
		sphere->post_initialize();
		sphere->set_name("Sphere");
		box->add_child(sphere);
		warm.root->add_child(box);
		warm.queue->flush();
		// The path never enters the tree, so warm.stop() would not free it; it is freed here by
		// hand.
		Path *path = new_object<Path>();
		path->post_initialize();
		Ref<Curve3D> curve;
		curve.create_new();
		path->set_curve(curve);
		free_object(path);
		Ref<CSGRawTestMesh> raw;
		raw.create_new();
		warm.stop();
	}

	void SetUp() override { start(make_server()); }
	void TearDown() override { stop(); }

	// Adds the node to p_parent before returning it, so setters called afterwards act on a shape
	// that is already in the tree and queue updates there. Without a parent the node belongs to
	// the caller, who must free it.
	template <class T>
	T *make(Node *p_parent = nullptr) {
		T *node = new_object<T>();
		node->post_initialize();
		node->set_name("N" + String::from_int64(next_name++));
		if (p_parent) {
			p_parent->add_child(node);
		}
		return node;
	}

	void flush() { queue->flush(); }
	// One frame as the main loop runs it: the tree (with the message queue), then physics.
	void frame() {
		// The physics step comes last, so that what the nodes send to the server during the tree's
		// iteration is already there when the space is stepped.
		physics->flush_queries();
		tree->iteration(1.0f / 60);
		physics->step(1.0f / 60);
	}
	// Bytes of queued calls: zero when nothing is queued, unchanged when nothing is added.
	uint32_t pending() const { return queue->get_buffer_usage(); }

	// get_meshes() gives either an empty array or a transform followed by the mesh. Any size other
	// than 2, as before the first rebuild or on a shape that is not a root, gives a null
	// reference, so callers check is_valid() where that can happen.
	static Ref<ArrayMesh> mesh_of(const CSGShape *p_shape) {
		const Array meshes = p_shape->get_meshes();
		if (meshes.size() != 2) {
			return Ref<ArrayMesh>();
		}
		return Ref<ArrayMesh>(Object::cast_to<ArrayMesh>(meshes[1].operator Object *()));
	}

	// The CSG meshes repeat their corners for every triangle, so this sum is three times the
	// number of faces: a box of 12 triangles counts 36.
	static int vertex_count(const Ref<ArrayMesh> &p_mesh) {
		int count = 0;
		for (int s = 0; s < p_mesh->get_surface_count(); s++) {
			count += PoolVector<Vector3>(p_mesh->surface_get_arrays(s)[Mesh::ARRAY_VERTEX]).size();
		}
		return count;
	}

	// get_brush_faces() is a flat list of corners, three to a triangle. The brush rebuilt from it
	// has no materials, UVs or flags, so it serves for measuring volume and closedness, not for
	// comparing attributes. Call it after flush(), or it shows the state before the last changes.
	static CSGBrush brush_of(CSGShape *p_shape) {
		const PoolVector3Array faces = p_shape->get_brush_faces();
		std::vector<Vector3> points;
		for (int i = 0; i < faces.size(); i++) {
			points.push_back(faces[i]);
		}
		return make_brush(points);
	}
};

class CSGShapeTree : public CSGNodeFixture {};

TEST_F(CSGShapeTree, BoxRootBuildsItsMeshOneFlushLater) {
	CSGBox *box = make<CSGBox>(root);
	// Entering the tree only queues the rebuild; there is no mesh until the queue is flushed.
	EXPECT_EQ(box->get_meshes().size(), 0);
	flush();
	const Array meshes = box->get_meshes();
	ASSERT_EQ(meshes.size(), 2);
	EXPECT_EQ(Transform(meshes[0]), Transform());
	const Ref<ArrayMesh> mesh = mesh_of(box);
	ASSERT_TRUE(mesh.is_valid());
	ASSERT_EQ(mesh->get_surface_count(), 1);
	EXPECT_EQ(vertex_count(mesh), 36);
	// Masking first and then comparing with the whole constant demands every default compression
	// bit, while other bits of the format may be set as well.
	EXPECT_EQ(mesh->surface_get_format(0) & Mesh::ARRAY_COMPRESS_DEFAULT, uint32_t(Mesh::ARRAY_COMPRESS_DEFAULT));
	EXPECT_EQ(box->get_aabb().position, Vector3(-1, -1, -1));
	EXPECT_EQ(box->get_aabb().size, Vector3(2, 2, 2));
	EXPECT_EQ(box->get_base(), mesh->get_rid());

	// Tangents: w is -1 exactly where (n x t) . b > 0; for this box's UVs every face is
	// mirrored the same way, and all w are +-1.
	const Array arrays = mesh->surface_get_arrays(0);
	const PoolVector<real_t> tangents = arrays[Mesh::ARRAY_TANGENT];
	// Four numbers to a vertex: the tangent's x, y, z and then w, the sign of the binormal. For
	// vertex i, w sits at i * 4 + 3.
	ASSERT_EQ(tangents.size(), 36 * 4);
	for (int i = 0; i < 36; i++) {
		EXPECT_TRUE(tangents[i * 4 + 3] == 1 || tangents[i * 4 + 3] == -1);
	}
	// The +x side's first face: u runs down y and v down z, so t = (0, -1, 0) and
	// b = (0, 0, -1); (n x t) . b = 1 > 0 gives w = -1.
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(tangents[i * 4 + 0], 0, 1e-2);
		EXPECT_NEAR(tangents[i * 4 + 1], -1, 1e-2);
		EXPECT_NEAR(tangents[i * 4 + 2], 0, 1e-2);
		EXPECT_EQ(tangents[i * 4 + 3], -1);
	}
	box->set_calculate_tangents(false);
	flush();
	// The mesh is fetched again because a rebuild makes a new one. With tangents off the slot
	// holds no array at all, not an empty one.
	EXPECT_EQ(mesh_of(box)->surface_get_arrays(0)[Mesh::ARRAY_TANGENT].get_type(), Variant::NIL);
}

TEST_F(CSGShapeTree, ChangesClimbToTheRootAndQueueOneUpdate) {
	CSGCombiner *top = make<CSGCombiner>(root);
	CSGBox *child = make<CSGBox>(top);
	CSGSphere *grandchild = make<CSGSphere>(child);
	flush();
	const Ref<ArrayMesh> first = mesh_of(top);
	ASSERT_TRUE(first.is_valid());
	// Shapes below the root hand their brushes upwards and offer no mesh of their own.
	EXPECT_FALSE(child->get_meshes().size());
	EXPECT_TRUE(top->is_root_shape());
	EXPECT_FALSE(grandchild->is_root_shape());

	// Several changes, one update.
	grandchild->set_radius(2);
	// Usage is measured in bytes, so an equal figure after the next setter proves that the second
	// change, made on a different shape, found the root's update already queued and added no call.
	const uint32_t one_update = pending();
	EXPECT_GT(one_update, 0u);
	child->set_width(3);
	EXPECT_EQ(pending(), one_update);
	flush();
	const Ref<ArrayMesh> second = mesh_of(top);
	// Each rebuild makes a new mesh object, so comparing references tells whether one took place:
	// the first flush replaces the mesh, the second has nothing queued and leaves it.
	EXPECT_NE(second, first);
	flush();
	EXPECT_EQ(mesh_of(top), second);

	// snap alone marks nothing dirty.
	top->set_snap(0.01f);
	EXPECT_EQ(pending(), 0u);

	// Moving a child rebuilds; a hidden child contributes nothing.
	grandchild->set_translation(Vector3(10, 0, 0));
	EXPECT_GT(pending(), 0u);
	flush();
	// The sphere below the hidden box drops out with it although it was not hidden itself. The
	// combiner has no other child, so no faces remain.
	child->hide();
	flush();
	EXPECT_EQ(top->get_brush_faces().size(), 0);
	child->show();
	flush();
	EXPECT_GT(top->get_brush_faces().size(), 0);
}

TEST_F(CSGShapeTree, ShapesUnderPlainNodesAreRootsOfTheirOwn) {
	CSGBox *outer = make<CSGBox>(root);
	Spatial *plain = make<Spatial>(outer);
	CSGBox *inner = make<CSGBox>(plain);
	inner->set_translation(Vector3(5, 0, 0));
	flush();
	EXPECT_TRUE(inner->is_root_shape());
	// 36 points are the outer box's own 12 triangles: the search for a parent shape stops at the
	// plain Spatial, so the inner box was not combined into it.
	EXPECT_EQ(outer->get_brush_faces().size(), 36);
	EXPECT_EQ(inner->get_meshes().size(), 2);

	// A child that leaves marks its old parent and queues its own update as a root.
	CSGBox *child = make<CSGBox>(outer);
	child->set_translation(Vector3(1, 0, 0));
	flush();
	// The two boxes overlap, so the union has to split faces where they meet and ends with more
	// triangles than the 12 of a single box.
	EXPECT_GT(outer->get_brush_faces().size(), 36);
	outer->remove_child(child);
	// The child is freed before the flush, so the flush also covers calls that may still be queued
	// for an object that is gone.
	free_object(child);
	flush();
	EXPECT_EQ(outer->get_brush_faces().size(), 36);
}

TEST_F(CSGShapeTree, CollisionOnAChildWaitsUntilItIsARoot) {
	CSGBox *outer = make<CSGBox>(root);
	CSGBox *child = make<CSGBox>(outer);
	child->set_use_collision(true);
	EXPECT_TRUE(child->is_using_collision());
	// On a child the setting is remembered but has no body behind it, since the collision
	// triangles belong to the root's combined brush.
	EXPECT_FALSE(child->get_collision_body().is_valid());
	outer->remove_child(child);
	root->add_child(child);
	// There is no flush in between: the body is made as the shape enters the tree as a root, from
	// the setting kept through the move, and does not wait for the deferred rebuild.
	EXPECT_TRUE(child->get_collision_body().is_valid());
	flush();
	root->remove_child(child);
	// Leaving the tree frees the body.
	EXPECT_FALSE(child->get_collision_body().is_valid());
	free_object(child);
	flush();
}

TEST_F(CSGShapeTree, CombinerFirstChildTakesItsOwnOperation) {
	CSGCombiner *combiner = make<CSGCombiner>(root);
	CSGBox *first = make<CSGBox>(combiner);
	// A combiner has no brush of its own, so this box is subtracted from nothing and nothing is
	// left. The first child is not taken as a starting solid whatever its operation.
	first->set_operation(CSGShape::OPERATION_SUBTRACTION);
	flush();
	EXPECT_EQ(combiner->get_brush_faces().size(), 0);
	// An empty brush still gives a mesh, with no surfaces.
	ASSERT_TRUE(mesh_of(combiner).is_valid());
	EXPECT_EQ(mesh_of(combiner)->get_surface_count(), 0);
}

TEST_F(CSGShapeTree, BooleanVolumesThroughNodes) {
	struct Case {
		const char *name;
		// Adds the second operand as a child of the box it is given; that box, 2 units to a side,
		// is the first operand.
		std::function<void(CSGBox *)> build;
		// A negative count means it is not checked: where faces are cut, the number of pieces
		// depends on how they are split, while the volume does not.
		int faces;
		double volume;
	};
	const Case cases[] = {
		{ "box minus sphere",
				[this](CSGBox *p_box) {
					CSGSphere *sphere = make<CSGSphere>(p_box);
					// With radius 0.5 the sphere lies wholly inside the box and cuts none of its
					// faces, so the count is exact: 12 faces of the box plus 120 of the sphere
					// give 132.
					sphere->set_radius(0.5f);
					sphere->set_operation(CSGShape::OPERATION_SUBTRACTION);
				},
				132, 7.5334936 },
		{ "box minus bar",
				[this](CSGBox *p_box) {
					CSGBox *bar = make<CSGBox>(p_box);
					bar->set_width(1);
					bar->set_height(1);
					// At depth 4 the bar stands out one unit on either side of the box, so their
					// end faces do not coincide. It removes 1 x 1 x 2 from the volume of 8, which
					// leaves 6.
					bar->set_depth(4);
					bar->set_operation(CSGShape::OPERATION_SUBTRACTION);
				},
				-1, 6.0 },
		{ "union with an offset box",
				[this](CSGBox *p_box) { make<CSGBox>(p_box)->set_translation(Vector3(1, 0.5f, 0.25f)); }, -1,
				13.375 },
		{ "intersection with an offset box",
				[this](CSGBox *p_box) {
					CSGBox *other = make<CSGBox>(p_box);
					// The boxes overlap by 1 x 1.5 x 1.75 = 2.625. The union with the same offset,
					// in the case above, is 8 + 8 - 2.625 = 13.375.
					other->set_translation(Vector3(1, 0.5f, 0.25f));
					other->set_operation(CSGShape::OPERATION_INTERSECTION);
				},
				-1, 2.625 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		CSGBox *box = make<CSGBox>(root);
		c.build(box);
		flush();
		const CSGBrush brush = brush_of(box);
		if (c.faces >= 0) {
			EXPECT_EQ(brush.faces.size(), c.faces);
		}
		EXPECT_NEAR(brush_volume(brush), c.volume, 1e-5);
		EXPECT_TRUE(is_closed(brush));
		root->remove_child(box);
		free_object(box);
		flush();
	}
}

TEST_F(CSGShapeTree, SurfacesPerMaterialAndInvertedFaces) {
	Ref<Material> m = new_material();
	CSGCombiner *combiner = make<CSGCombiner>(root);
	CSGBox *plain = make<CSGBox>(combiner);
	CSGBox *coloured = make<CSGBox>(combiner);
	coloured->set_material(m);
	coloured->set_translation(Vector3(5, 0, 0));
	flush();
	Ref<ArrayMesh> mesh = mesh_of(combiner);
	// One surface for m, then the last one for faces without material.
	ASSERT_EQ(mesh->get_surface_count(), 2);
	// The order of surfaces does not follow the order of children: the box without material was
	// added first, yet its faces come last.
	EXPECT_EQ(mesh->surface_get_material(0), m);
	EXPECT_TRUE(mesh->surface_get_material(1).is_null());

	// Remove the material-less box: the empty last surface is not added.
	combiner->remove_child(plain);
	free_object(plain);
	flush();
	mesh = mesh_of(combiner);
	ASSERT_EQ(mesh->get_surface_count(), 1);

	// Inverted faces: corners 0, 2, 1 and the normal negated; collision triangles alike.
	CSGBox *box = make<CSGBox>(root);
	box->set_calculate_tangents(false);
	flush();
	const Array before = mesh_of(box)->surface_get_arrays(0);
	box->set_invert_faces(true);
	flush();
	const Array after = mesh_of(box)->surface_get_arrays(0);
	// Corners are not shared between triangles, so face f begins at vertex f * 3 in both meshes
	// and can be compared corner by corner.
	const PoolVector<Vector3> v0 = before[Mesh::ARRAY_VERTEX], v1 = after[Mesh::ARRAY_VERTEX];
	const PoolVector<Vector3> n0 = before[Mesh::ARRAY_NORMAL], n1 = after[Mesh::ARRAY_NORMAL];
	for (int f = 0; f < 12; f++) {
		EXPECT_EQ(v1[f * 3 + 0], v0[f * 3 + 0]);
		EXPECT_EQ(v1[f * 3 + 1], v0[f * 3 + 2]);
		EXPECT_EQ(v1[f * 3 + 2], v0[f * 3 + 1]);
		// Corner 0 keeps its place when the winding is turned, so comparing the normal there is
		// enough for these flat faces. Negation loses no precision, so exact equality holds.
		EXPECT_EQ(n1[f * 3], -n0[f * 3]);
	}
	// The box's outward normal of its first face (+x).
	EXPECT_EQ(n0[0], Vector3(1, 0, 0));
}

TEST_F(CSGShapeTree, SmoothNormalsAreSummedByExactPosition) {
	CSGSphere *sphere = make<CSGSphere>(root);
	sphere->set_calculate_tangents(false);
	flush();
	const Array arrays = mesh_of(sphere)->surface_get_arrays(0);
	const PoolVector<Vector3> vertices = arrays[Mesh::ARRAY_VERTEX];
	const PoolVector<Vector3> normals = arrays[Mesh::ARRAY_NORMAL];
	ASSERT_EQ(vertices.size(), 360);
	// Every vertex of the smooth sphere points away from the centre, within the faceting.
	for (int i = 0; i < vertices.size(); i++) {
		// The sphere is centred on the origin, so a normalized position is the ideal normal. A dot
		// product above 0.95 allows about 18 degrees between the two.
		EXPECT_GT(normals[i].dot(vertices[i].normalized()), 0.95f);
		// Equal positions share one normal.
		for (int j = i + 1; j < vertices.size(); j++) {
			// Compares every pair of corners, also those of different triangles, because the sum
			// must gather all faces that meet at a position. The test is exact equality, as a
			// tolerance would also pair corners that are merely close.
			if (vertices[i] == vertices[j]) {
				EXPECT_EQ(normals[i], normals[j]);
			}
		}
	}
}

TEST_F(CSGShapeTree, PrimitiveAndPolygonVertexCounts) {
	struct Case {
		const char *name;
		// Called inside the loop, so a shape is made just before it is measured and is gone before
		// the next one.
		std::function<CSGShape *()> make_shape;
		int vertices; // -1: a mesh without surfaces
	};
	const Case cases[] = {
		{ "sphere", [this] { return make<CSGSphere>(root); }, 360 },
		{ "sphere of one ring",
				[this] {
					CSGSphere *s = make<CSGSphere>(root);
					// A segment gives two triangles for a ring, less one at either pole. With one
					// ring that is 2 - 2 = 0, so nothing is left to draw.
					s->set_rings(1);
					return s;
				},
				-1 },
		{ "sphere with rings of 0 stored as 1",
				[this] {
					CSGSphere *s = make<CSGSphere>(root);
					s->set_rings(-3);
					return s;
				},
				-1 },
		{ "sphere of 2 segments stored as 4",
				[this] {
					CSGSphere *s = make<CSGSphere>(root);
					// Two segments would enclose no volume; the count shows that 4 were used. Four
					// segments of 2 x 6 - 2 = 10 triangles make 40 triangles, or 120 vertices.
					s->set_radial_segments(2);
					return s;
				},
				(6 * 4 - 4) * 2 * 3 },
		{ "cylinder", [this] { return make<CSGCylinder>(root); }, 96 },
		{ "cone",
				[this] {
					CSGCylinder *c = make<CSGCylinder>(root);
					// A cone has one side triangle and one base triangle for each of its 8 sides:
					// 16 triangles, 48 vertices. The cylinder above has two side triangles and two
					// cap triangles for each side, hence 96.
					c->set_cone(true);
					return c;
				},
				48 },
		{ "torus", [this] { return make<CSGTorus>(root); }, 8 * 6 * 2 * 3 },
		{ "torus of equal radii",
				[this] {
					CSGTorus *t = make<CSGTorus>(root);
					// With both radii equal the tube has no thickness, so the torus gives no faces
					// rather than a collapsed surface.
					t->set_inner_radius(3);
					return t;
				},
				-1 },
		{ "polygon in depth", [this] { return make<CSGPolygon>(root); }, 36 },
		{ "polygon spun 180 degrees",
				[this] {
					CSGPolygon *p = make<CSGPolygon>(root);
					p->set_mode(CSGPolygon::MODE_SPIN);
					// 8 spin steps times 4 edges of the square times 2 triangles are 64. A half
					// turn leaves two open ends, each closed by a cap of 2 triangles, which makes
					// 68.
					p->set_spin_degrees(180);
					return p;
				},
				68 * 3 },
		{ "polygon spun 360 degrees",
				[this] {
					CSGPolygon *p = make<CSGPolygon>(root);
					// The default angle is a full turn, where the last ring meets the first: the
					// same 64 side triangles and no caps.
					p->set_mode(CSGPolygon::MODE_SPIN);
					return p;
				},
				64 * 3 },
		{ "polygon of two points",
				[this] {
					CSGPolygon *p = make<CSGPolygon>(root);
					PoolVector<Vector2> line;
					line.push_back(Vector2());
					line.push_back(Vector2(1, 1));
					p->set_polygon(line);
					return p;
				},
				-1 },
		{ "polygon mode 3",
				[this] {
					CSGPolygon *p = make<CSGPolygon>(root);
					// The cast lets through a value that is none of depth, spin or path. Such a
					// mode must build an empty brush, not fall through to one of the others.
					p->set_mode(CSGPolygon::Mode(3));
					return p;
				},
				-1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		CSGShape *shape = c.make_shape();
		flush();
		const Ref<ArrayMesh> mesh = mesh_of(shape);
		// A shape without faces still has a mesh after a rebuild, so it has to be valid in the
		// cases marked -1 too.
		ASSERT_TRUE(mesh.is_valid());
		if (c.vertices < 0) {
			EXPECT_EQ(mesh->get_surface_count(), 0);
		} else {
			EXPECT_EQ(vertex_count(mesh), c.vertices);
			// Every closed primitive encloses a positive volume with outward normals.
			const CSGBrush brush = brush_of(shape);
			// brush_volume() is signed: a closed shape wound inside out would give a negative
			// figure, so this checks the winding as well as the size.
			EXPECT_GT(brush_volume(brush), 0);
			EXPECT_TRUE(is_closed(brush));
		}
		root->remove_child(shape);
		free_object(shape);
	}
}

TEST_F(CSGShapeTree, PolygonDepthWindingAndUVs) {
	CSGPolygon *polygon = make<CSGPolygon>(root);
	flush();
	const CSGBrush brush = brush_of(polygon);
	for (int i = 0; i < brush.faces.size(); i++) {
		for (int k = 0; k < 3; k++) {
			// The extrusion runs from the drawing plane at z = 0 towards negative z. With the
			// default depth of 1 it ends at z = -1.
			EXPECT_GE(brush.faces[i].vertices[k].z, -1.0f);
			EXPECT_LE(brush.faces[i].vertices[k].z, 0.0f);
		}
	}
	EXPECT_NEAR(brush_volume(brush), 1.0, 1e-6);

	// The same square counter-clockwise is reversed: the same solid.
	PoolVector<Vector2> ccw;
	for (const Vector2 &p : { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }) {
		ccw.push_back(p);
	}
	polygon->set_polygon(ccw);
	flush();
	const CSGBrush reversed = brush_of(polygon);
	// If the counter-clockwise outline were taken as it is, the solid would be inside out and
	// measure -1 instead of 1.
	EXPECT_NEAR(brush_volume(reversed), 1.0, 1e-6);

	// A polygon without height: UVs of 0 for that direction, never NaN.
	PoolVector<Vector2> flat;
	// Three points on one line give the polygon a bounding height of 0. Scaling v by that height
	// would be 0 / 0, which is NaN.
	for (const Vector2 &p : { Vector2(0, 0), Vector2(1, 0), Vector2(2, 0) }) {
		flat.push_back(p);
	}
	CSGPolygon *thin = make<CSGPolygon>(root);
	thin->set_polygon(flat);
	thin->set_calculate_tangents(false);
	flush();
	const Ref<ArrayMesh> mesh = mesh_of(thin);
	for (int s = 0; s < mesh->get_surface_count(); s++) {
		const PoolVector<Vector2> uvs = mesh->surface_get_arrays(s)[Mesh::ARRAY_TEX_UV];
		for (int i = 0; i < uvs.size(); i++) {
			EXPECT_FALSE(std::isnan(uvs[i].x) || std::isnan(uvs[i].y));
		}
	}
}

TEST_F(CSGShapeTree, CylinderCapUVsFollowTheirOwnAngles) {
	CSGCylinder *cylinder = make<CSGCylinder>(root);
	cylinder->set_calculate_tangents(false);
	flush();
	const Array arrays = mesh_of(cylinder)->surface_get_arrays(0);
	const PoolVector<Vector3> vertices = arrays[Mesh::ARRAY_VERTEX];
	const PoolVector<Vector2> uvs = arrays[Mesh::ARRAY_TEX_UV];
	int cap_corners = 0;
	for (int i = 0; i < vertices.size(); i++) {
		// Cap faces are the ones with a corner on the axis; their rim corners map onto the
		// circle of radius 0.5 around (0.5, 0.5) at the corner's own angle.
		const int f = i / 3;
		bool cap = false;
		for (int k = 0; k < 3; k++) {
			const Vector3 &v = vertices[f * 3 + k];
			// The comparison with 0 is exact: a cap's centre lies right on the axis, while side
			// triangles have all their corners on the rim.
			cap = cap || (v.x == 0 && v.z == 0);
		}
		const Vector3 &v = vertices[i];
		if (!cap || (v.x == 0 && v.z == 0)) {
			continue;
		}
		cap_corners++;
		// The mesh keeps UVs in half precision.
		EXPECT_NEAR(uvs[i].x, 0.5f + 0.5f * v.x, 1e-3);
		EXPECT_NEAR(uvs[i].y, 0.5f + 0.5f * v.z, 1e-3);
	}
	// 8 sides times 2 caps times 2 rim corners to a triangle. The count makes sure that the loop
	// did find the caps, since the checks above would pass if it had skipped everything.
	EXPECT_EQ(cap_corners, 8 * 2 * 2);
}

TEST_F(CSGShapeTree, SetterRefusals) {
	CSGSphere *sphere = make<CSGSphere>(root);
	CSGCylinder *cylinder = make<CSGCylinder>(root);
	CSGTorus *torus = make<CSGTorus>(root);
	CSGPolygon *polygon = make<CSGPolygon>(root);
	// Empties the queue first, so the check for zero pending bytes below sees only what the
	// refused setters add.
	flush();
	// As a float 0.01 is about 0.0099999998, which is less than the double 0.01 in the condition.
	// The value that looks like the lower limit is therefore refused.
	const float nearest_to_hundredth = 0.01f;
	struct Case {
		const char *text;
		std::function<void()> call;
		// Compares the property with its default, so a setter that reports but stores the value
		// anyway is caught.
		std::function<bool()> unchanged;
	};
	const Case cases[] = {
		{ "Condition \"p_radius <= 0\" is true.", [&] { sphere->set_radius(0); },
				[&] { return sphere->get_radius() == 1.0f; } },
		{ "Condition \"p_sides < 3\" is true.", [&] { cylinder->set_sides(2); },
				[&] { return cylinder->get_sides() == 8; } },
		{ "Condition \"p_sides < 3\" is true.", [&] { torus->set_sides(2); }, [&] { return torus->get_sides() == 8; } },
		{ "Condition \"p_ring_sides < 3\" is true.", [&] { torus->set_ring_sides(2); },
				[&] { return torus->get_ring_sides() == 6; } },
		{ "Condition \"p_depth < 0.001\" is true.", [&] { polygon->set_depth(0.0005f); },
				[&] { return polygon->get_depth() == 1.0f; } },
		{ "Condition \"p_spin_degrees < 0.01 || p_spin_degrees > 360\" is true.",
				[&] { polygon->set_spin_degrees(nearest_to_hundredth); },
				[&] { return polygon->get_spin_degrees() == 360.0f; } },
		{ "Condition \"p_spin_degrees < 0.01 || p_spin_degrees > 360\" is true.",
				[&] { polygon->set_spin_degrees(360.1f); }, [&] { return polygon->get_spin_degrees() == 360.0f; } },
		{ "Condition \"p_spin_sides < 3\" is true.", [&] { polygon->set_spin_sides(2); },
				[&] { return polygon->get_spin_sides() == 8; } },
		{ "Condition \"p_interval < 0.001\" is true.", [&] { polygon->set_path_interval(0); },
				[&] { return polygon->get_path_interval() == 1.0f; } },
		{ "The snap distance must be greater than zero.", [&] { sphere->set_snap(0); },
				[&] { return sphere->get_snap() == 0.001f; } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		ReportCapture capture;
		c.call();
		ASSERT_EQ(capture.count(), 1u);
		// Some refusals are reported by their condition and others by a written message, so the
		// expected text may stand in either field.
		EXPECT_TRUE(capture.last().condition == c.text || capture.last().message == c.text);
		EXPECT_TRUE(c.unchanged());
		// A refused value queues no rebuild.
		EXPECT_EQ(pending(), 0u);
	}
	ReportCapture capture;
	// The upper limit itself is allowed; 360.1 in the table above is just past it.
	polygon->set_spin_degrees(360);
	EXPECT_EQ(capture.count(), 0u);
}

TEST_F(CSGShapeTree, CollisionBitsOutsideTheThirtyTwoAreRefused) {
	// These shapes are made without a parent and never enter the tree, so the loop frees them
	// itself.
	const std::vector<CSGShape *> shapes = { make<CSGBox>(), make<CSGCylinder>(), make<CSGSphere>(), make<CSGTorus>(),
		make<CSGPolygon>(), make<CSGMesh>(), make<CSGCombiner>() };
	for (CSGShape *shape : shapes) {
		SCOPED_TRACE(shape->get_class().utf8().get_data());
		// Bit 31 is the highest valid one. It is set beforehand so that an index of -1 wrapped to
		// 31 would clear it and show up in the comparison at the end.
		shape->set_collision_layer_bit(31, true);
		shape->set_collision_mask_bit(31, true);
		EXPECT_TRUE(shape->get_collision_layer_bit(31));
		EXPECT_TRUE(shape->get_collision_mask_bit(31));
		const uint32_t layer = shape->get_collision_layer();
		const uint32_t mask = shape->get_collision_mask();
		// The first neighbours on either side of 0 to 31, then the extremes of int.
		for (int bit : { -1, 32, INT32_MIN, INT32_MAX }) {
			SCOPED_TRACE(bit);
			ReportCapture capture;
			shape->set_collision_layer_bit(bit, false);
			shape->set_collision_mask_bit(bit, false);
			EXPECT_FALSE(shape->get_collision_layer_bit(bit));
			EXPECT_FALSE(shape->get_collision_mask_bit(bit));
			// Two setters and two getters, with one report from each. The getters must also answer
			// false, not the value of some other bit.
			EXPECT_EQ(capture.count(), 4u);
			EXPECT_EQ(capture.last().condition,
					"Index p_bit = " + std::to_string(bit) + " is out of bounds (32 = 32).");
		}
		EXPECT_EQ(shape->get_collision_layer(), layer);
		EXPECT_EQ(shape->get_collision_mask(), mask);
		free_object(shape);
	}
}

TEST_F(CSGShapeTree, FaceCountsBeyondTheLimitAreRefused) {
	CSGSphere *sphere = make<CSGSphere>(root);
	// 65536 x 65536 rings and segments: far more faces than 32 bits count.
	sphere->set_radial_segments(65536);
	sphere->set_rings(65536);
	// The setters accept both numbers; the refusal comes with the rebuild, so the capture starts
	// just before the flush. 65536 x 65536 is 2 to the power of 32, which a 32-bit product would
	// turn into 0.
	ReportCapture capture;
	flush();
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(sphere->get_brush_faces().size(), 0);
}

TEST_F(CSGShapeTree, MeshConversionSkipsBadTrianglesAndShortLists) {
	Ref<CSGRawTestMesh> raw;
	raw.create_new();
	PoolVector<Vector3> vertices;
	for (const Vector3 &v : { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1) }) {
		vertices.push_back(v);
	}
	PoolVector<int> indices;
	// One good triangle, one naming vertex 9, one naming -1, then a partial tail.
	for (int i : { 0, 1, 2, 0, 9, 1, -1, 0, 1, 2, 3 }) {
		indices.push_back(i);
	}
	PoolVector<Vector3> short_normals;
	// One normal for four vertices: the list is too short to be indexed by vertex, and the good
	// triangle must still come through without it.
	short_normals.push_back(Vector3(0, 0, 1));
	Array surface;
	surface.resize(Mesh::ARRAY_MAX);
	surface[Mesh::ARRAY_VERTEX] = vertices;
	surface[Mesh::ARRAY_NORMAL] = short_normals;
	surface[Mesh::ARRAY_INDEX] = indices;
	raw->surfaces.push_back(surface);
	raw->types.push_back(Mesh::PRIMITIVE_TRIANGLES);
	// A line surface is skipped.
	raw->surfaces.push_back(surface);
	raw->types.push_back(Mesh::PRIMITIVE_LINES);

	CSGMesh *node = make<CSGMesh>(root);
	node->set_mesh(raw);
	ReportCapture capture;
	flush();
	// Two triangles have bad indices, yet there is one report for the whole conversion.
	EXPECT_EQ(capture.count(), 1u);
	const PoolVector3Array faces = node->get_brush_faces();
	ASSERT_EQ(faces.size(), 3);
	EXPECT_EQ(faces[1], Vector3(0, 1, 0));

	// Changing the mesh rebuilds through its "changed" signal.
	raw->emit_changed();
	EXPECT_GT(pending(), 0u);
	flush();
	node->set_mesh(Ref<Mesh>());
	// Replacing the mesh must drop the connection to the old one, or later changes to it would go
	// on rebuilding a node that no longer uses it.
	EXPECT_FALSE(raw->is_connected("changed", node, "_mesh_changed"));
	flush();
}

TEST_F(CSGShapeTree, PathModeSweepsAlongTheCurveAndFollowsThePath) {
	Path *path = make<Path>(root);
	path->set_name("Track");
	Ref<Curve3D> curve;
	curve.create_new();
	curve->add_point(Vector3(0, 0, 0));
	// A straight curve of length 3. At the default interval of 1 it is swept in 3 steps, each with
	// 4 edges of 2 triangles.
	curve->add_point(Vector3(0, 0, -3));
	path->set_curve(curve);
	CSGPolygon *polygon = make<CSGPolygon>(root);
	polygon->set_mode(CSGPolygon::MODE_PATH);
	// The path is relative to the polygon itself: up to the shared parent, then to the sibling.
	// The cutter below sits one level deeper and needs one more "..".
	polygon->set_path_node(NodePath("../Track"));
	flush();
	ASSERT_EQ(polygon->get_tracked_path(), path);
	const CSGBrush brush = brush_of(polygon);
	// 3 splits of the square plus two caps of two triangles.
	EXPECT_EQ(brush.faces.size(), 8 * 3 + 4);
	// Wound as the other modes: the unit square swept 3 along has volume +3.
	EXPECT_NEAR(brush_volume(brush), 3.0, 1e-4);
	EXPECT_TRUE(is_closed(brush));

	// A box minus the swept bar is smaller by the overlap, so the bar is not inside out.
	CSGBox *box = make<CSGBox>(root);
	box->set_width(4);
	box->set_height(4);
	box->set_depth(1);
	CSGPolygon *cutter = make<CSGPolygon>(box);
	cutter->set_mode(CSGPolygon::MODE_PATH);
	cutter->set_path_node(NodePath("../../Track"));
	cutter->set_operation(CSGShape::OPERATION_SUBTRACTION);
	cutter->set_translation(Vector3(0, 0, 1));
	flush();
	// The box spans z from -0.5 to 0.5 and the curve runs from 0 to -3, so the bar takes 1 x 1 x
	// 0.5 out of 16. The cutter's own shift by 1 does not carry the sweep along: from z = 1 to -2
	// it would pass right through and remove 1.
	EXPECT_NEAR(brush_volume(brush_of(box)), 16 - 0.5, 1e-4);

	// The curve's change rebuilds; the path leaving disconnects both signals, and coming
	// back connects them once.
	curve->add_point(Vector3(0, 0, -4));
	EXPECT_GT(pending(), 0u);
	flush();
	root->remove_child(path);
	// Checked without a flush: the pointer must be dropped as soon as the path leaves, since the
	// node could be freed before the next rebuild.
	EXPECT_EQ(polygon->get_tracked_path(), nullptr);
	EXPECT_FALSE(path->is_connected("curve_changed", polygon, "_path_changed"));
	EXPECT_FALSE(path->is_connected("tree_exited", polygon, "_path_exited"));
	root->add_child(path);
	// Changing the depth serves to queue a rebuild, in which the path node is looked up and
	// connected again.
	polygon->set_depth(2);
	flush();
	EXPECT_EQ(polygon->get_tracked_path(), path);
	// A second connection from the polygon would run its handler twice for one change. The cutter
	// used this path as well, but nothing has rebuilt its box since the path came back, so it does
	// not count here.
	EXPECT_EQ(Array(path->call("get_signal_connection_list", "curve_changed")).size(), 1);
	EXPECT_EQ(Array(path->call("get_signal_connection_list", "tree_exited")).size(), 1);
}

TEST_F(CSGShapeTree, ClassTreeAndProperties) {
	{
		// The braces end the capture before the rest of the test. Both classes are abstract to
		// ClassDB: asking for an instance gives null and one report each.
		ReportCapture capture;
		EXPECT_EQ(ClassDB::instance("CSGShape"), nullptr);
		EXPECT_EQ(ClassDB::instance("CSGPrimitive"), nullptr);
		EXPECT_EQ(capture.count(), 2u);
	}
	CSGTorus *torus = make<CSGTorus>();
	EXPECT_EQ(torus->get_class(), "CSGTorus");
	for (const char *name :
			{ "CSGTorus", "CSGPrimitive", "CSGShape", "GeometryInstance", "VisualInstance", "Spatial", "Node", "Object" }) {
		EXPECT_TRUE(torus->is_class(name)) << name;
	}
	EXPECT_FALSE(torus->is_class("CSGCombiner"));
	free_object(torus);

	Object *box = ClassDB::instance("CSGBox");
	ASSERT_NE(box, nullptr);
	List<PropertyInfo> list;
	box->get_property_list(&list);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		names.push_back(String(e->get().name).utf8().get_data());
	}
	// The list mixes category and group headings with the properties, in order from base class to
	// derived class. Renaming or moving a binding in any of the three classes changes it.
	const std::vector<std::string> tail = { "CSGShape", "operation", "snap", "calculate_tangents", "Collision",
		"use_collision", "collision_layer", "collision_mask", "CSGPrimitive", "invert_faces", "CSGBox", "width",
		"height", "depth", "material" };
	// Object's own "script" closes every list.
	ASSERT_FALSE(names.empty());
	EXPECT_EQ(names.back(), "script");
	names.pop_back();
	ASSERT_GE(names.size(), tail.size());
	// Only the end of the list is compared, so the properties of Node, Spatial and the other bases
	// may change without touching this test.
	EXPECT_EQ(std::vector<std::string>(names.end() - tail.size(), names.end()), tail);
	free_object(box);
}

TEST_F(CSGShapeTree, PropertyValidationHidesWhatDoesNotApply) {
	// Returns -1 for a property that is not listed, to keep it apart from one that is listed with
	// usage 0.
	auto usage_of = [](Object *p_object, const char *p_name) {
		List<PropertyInfo> list;
		p_object->get_property_list(&list);
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().name == p_name) {
				return int(e->get().usage);
			}
		}
		return -1;
	};
	CSGBox *top = make<CSGBox>(root);
	CSGPolygon *child = make<CSGPolygon>(top);
	// A root without collision: the collision_ properties stored, not shown, and flagged.
	EXPECT_EQ(usage_of(top, "use_collision"), int(PROPERTY_USAGE_DEFAULT));
	// 1048581 is 5 + 1048576: the value expected below for a child, plus one more flag at bit 20.
	EXPECT_EQ(usage_of(top, "collision_layer"), 1048581);
	top->set_use_collision(true);
	EXPECT_EQ(usage_of(top, "collision_layer"), int(PROPERTY_USAGE_DEFAULT));
	// A child inside the tree: all of them stored, not shown.
	EXPECT_EQ(usage_of(child, "use_collision"), 5);
	EXPECT_EQ(usage_of(child, "collision_mask"), 5);
	// The polygon shows the properties of its mode only.
	EXPECT_EQ(usage_of(child, "depth"), int(PROPERTY_USAGE_DEFAULT));
	// A usage of 0 has no flag set, so a property of another mode is neither shown nor stored,
	// unlike the collision properties at 5.
	EXPECT_EQ(usage_of(child, "spin_degrees"), 0);
	EXPECT_EQ(usage_of(child, "path_interval"), 0);
	// Validation depends on the current mode, so the list must be read again after the change:
	// depth and path interval swap roles.
	child->set_mode(CSGPolygon::MODE_PATH);
	EXPECT_EQ(usage_of(child, "depth"), 0);
	EXPECT_EQ(usage_of(child, "path_interval"), int(PROPERTY_USAGE_DEFAULT));
	flush();
}

// ---- Outside check: the same operands through OpenSCAD, measured by admesh ----

std::string scad_polyhedron(const CSGBrush &p_brush) {
	// OpenSCAD wants faces clockwise seen from outside, which is the brushes' winding.
	std::ostringstream out;
	// Nine significant digits are enough to restore any 32-bit float exactly, so the outside tool
	// works on the same coordinates as the brush.
	out.precision(9);
	out << "polyhedron(points=[";
	for (int i = 0; i < p_brush.faces.size(); i++) {
		for (int k = 0; k < 3; k++) {
			const Vector3 &v = p_brush.faces[i].vertices[k];
			out << (i || k ? "," : "") << "[" << v.x << "," << v.y << "," << v.z << "]";
		}
	}
	out << "],faces=[";
	for (int i = 0; i < p_brush.faces.size(); i++) {
		// Points are not shared between faces, so face i simply uses points 3i to 3i + 2; face 2
		// is [6,7,8].
		out << (i ? "," : "") << "[" << i * 3 << "," << i * 3 + 1 << "," << i * 3 + 2 << "]";
	}
	out << "]);";
	return out.str();
}

// The volume admesh reports for an STL file, or NaN when it reports none.
double admesh_volume(const std::string &p_stl) {
	const std::string command = "admesh '" + p_stl + "' 2>&1";
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe) {
		// NaN makes EXPECT_NEAR fail, since no comparison with it holds. A tool that cannot be run
		// therefore shows up as a failed check, not as a volume of 0.
		return NAN;
	}
	std::string text;
	char buffer[512];
	while (fgets(buffer, sizeof(buffer), pipe)) {
		// The whole output is gathered before the search, so a line longer than the buffer cannot
		// hide the label.
		text += buffer;
	}
	pclose(pipe);
	const size_t at = text.find("Volume   :");
	// The label is 10 characters long, so atof starts right behind the colon and skips the blanks
	// before the number.
	return at == std::string::npos ? NAN : std::atof(text.c_str() + at + 10);
}

void write_stl(const CSGBrush &p_brush, const std::string &p_path) {
	std::ofstream out(p_path);
	out.precision(9);
	out << "solid csg\n";
	for (int i = 0; i < p_brush.faces.size(); i++) {
		out << "facet normal 0 0 0\nouter loop\n";
		// STL faces run counter-clockwise seen from outside.
		for (int k : { 0, 2, 1 }) {
			const Vector3 &v = p_brush.faces[i].vertices[k];
			out << "vertex " << v.x << " " << v.y << " " << v.z << "\n";
		}
		out << "endloop\nendfacet\n";
	}
	out << "endsolid csg\n";
}

TEST_F(CSGShapeTree, OpenSCADAndAdmeshAgreeOnTheVolumes) {
	// mkdtemp() writes the final name over the X's, so this has to be a writable array and not a
	// pointer to a literal.
	char dir_template[] = "/tmp/csg_outside_XXXXXX";
	ASSERT_NE(mkdtemp(dir_template), nullptr);
	const std::string dir = dir_template;
	struct Case {
		const char *name;
		const char *scad_operation;
		// Adds the second operand and returns it, because its own brush and its transform are
		// needed apart from the combined result.
		std::function<CSGShape *(CSGBox *)> second;
		double volume;
	};
	const Case cases[] = {
		{ "box minus sphere", "difference",
				[this](CSGBox *p_box) {
					CSGSphere *sphere = make<CSGSphere>(p_box);
					sphere->set_radius(0.5f);
					sphere->set_operation(CSGShape::OPERATION_SUBTRACTION);
					return sphere;
				},
				7.5334936 },
		{ "box minus bar", "difference",
				[this](CSGBox *p_box) {
					CSGBox *bar = make<CSGBox>(p_box);
					bar->set_width(1);
					bar->set_height(1);
					bar->set_depth(4);
					bar->set_operation(CSGShape::OPERATION_SUBTRACTION);
					return bar;
				},
				6.0 },
		{ "union", "union",
				[this](CSGBox *p_box) {
					CSGBox *other = make<CSGBox>(p_box);
					other->set_translation(Vector3(1, 0.5f, 0.25f));
					return other;
				},
				13.375 },
		{ "intersection", "intersection",
				[this](CSGBox *p_box) {
					CSGBox *other = make<CSGBox>(p_box);
					other->set_translation(Vector3(1, 0.5f, 0.25f));
					other->set_operation(CSGShape::OPERATION_INTERSECTION);
					return other;
				},
				2.625 },
	};
	int n = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// The operands on their own, then combined.
		CSGBox *lone = make<CSGBox>(root);
		flush();
		// Taken before the second operand is added: after that the same call on this box gives the
		// combined result.
		const CSGBrush first = brush_of(lone);
		CSGShape *second = c.second(lone);
		const Transform placed = second->get_transform();
		flush();
		CSGBrush second_brush;
		// The child's brush is in its own space, while the result is in the box's space. Without
		// the child's transform OpenSCAD would combine both operands at the origin.
		second_brush.copy_transformed(second->_get_combined_brush(), placed);
		const CSGBrush ours = brush_of(lone);

		const std::string base = dir + "/case" + std::to_string(n++);
		{
			std::ofstream scad(base + ".scad");
			// The order matters for the difference, which subtracts the second solid from the
			// first.
			scad << c.scad_operation << "() {\n" << scad_polyhedron(first) << "\n" << scad_polyhedron(second_brush)
				 << "\n}\n";
		}
		const std::string command = "openscad -o '" + base + ".stl' '" + base + ".scad' > /dev/null 2>&1";
		// A missing openscad also ends here, because the shell then returns a non-zero status.
		ASSERT_EQ(std::system(command.c_str()), 0) << command;
		write_stl(ours, base + "_ours.stl");

		// Three figures are held against the expected one: OpenSCAD's solid and ours, both
		// measured by admesh, and ours by brush_volume(). Which of them is off tells whether the
		// expected volume, the boolean operation or the test's own measurement is wrong.
		const double theirs = admesh_volume(base + ".stl");
		const double ours_by_admesh = admesh_volume(base + "_ours.stl");
		EXPECT_NEAR(brush_volume(ours), c.volume, 1e-5);
		EXPECT_NEAR(theirs, c.volume, 1e-5);
		EXPECT_NEAR(ours_by_admesh, c.volume, 1e-5);

		root->remove_child(lone);
		free_object(lone);
		flush();
		// rmdir() removes only an empty directory, so all three files of a case have to go before
		// the end of the test.
		for (const char *suffix : { ".scad", ".stl", "_ours.stl" }) {
			unlink((base + suffix).c_str());
		}
	}
	rmdir(dir.c_str());
}

// The collision body on both 3D servers: a ray straight down onto a 2-unit box.
class CSGShapeCollision : public CSGNodeFixture, public ::testing::WithParamInterface<bool> {
protected:
	PhysicsServer *make_server() override {
		// True stands for Bullet and false for the built-in server, matching the names given to
		// the instances at the end.
		if (GetParam()) {
			return new_object<BulletPhysicsServer>();
		}
		return new_object<PhysicsServerSW>();
	}
};

TEST_P(CSGShapeCollision, BodyHoldsTheTrianglesAndFollowsTheRoot) {
	CSGBox *box = make<CSGBox>(root);
	// Set before the body exists, so the layer read back from the server shows that a new body
	// takes over the stored value.
	box->set_collision_layer(4);
	box->set_use_collision(true);
	const RID body = box->get_collision_body();
	ASSERT_TRUE(body.is_valid());
	frame();
	EXPECT_EQ(physics->body_get_collision_layer(body), 4u);
	EXPECT_EQ(physics->body_get_space(body), root->get_world()->get_space());
	ASSERT_EQ(physics->body_get_shape_count(body), 1);
	const PoolVector<Vector3> triangles = physics->shape_get_data(physics->body_get_shape(body, 0));
	// All 12 triangles are in the body's single shape as a flat list of 36 corners.
	EXPECT_EQ(triangles.size(), 36);

	// The same body is read after the move: it has to follow the node through its transform and is
	// not made anew.
	box->set_translation(Vector3(0, -2, 0));
	frame();
	EXPECT_EQ(Transform(physics->body_get_state(body, PhysicsServer::BODY_STATE_TRANSFORM)).origin,
			Vector3(0, -2, 0));

	// Rays: the Bullet server's space queries answer nothing yet, so the ray is cast on the
	// built-in server only.
	if (!GetParam()) {
		PhysicsDirectSpaceState *state = physics->space_get_direct_state(root->get_world()->get_space());
		ASSERT_NE(state, nullptr);
		PhysicsDirectSpaceState::RayResult hit;
		ASSERT_TRUE(state->intersect_ray(Vector3(0, 5, 0), Vector3(0, -5, 0), hit));
		// The box is centred at y = -2 with a half height of 1, so a ray from above meets its top
		// at -1. Back at the origin, further down, the top is at 1.
		EXPECT_NEAR(hit.position.y, -1.0f, 1e-4);
		EXPECT_NEAR(hit.position.x, 0.0f, 1e-4);
		// The hit must name the CSG node itself, because the body is made on the server and has no
		// node of its own.
		EXPECT_EQ(hit.collider_id, box->get_instance_id());
		box->set_translation(Vector3());
		frame();
		ASSERT_TRUE(state->intersect_ray(Vector3(0, 5, 0), Vector3(0, -5, 0), hit));
		EXPECT_NEAR(hit.position.y, 1.0f, 1e-4);
	}

	box->set_use_collision(false);
	// Switching collision off frees the body at once, without waiting for a flush or a frame.
	EXPECT_FALSE(box->get_collision_body().is_valid());
}

INSTANTIATE_TEST_SUITE_P(BothServers, CSGShapeCollision, ::testing::Values(false, true),
		[](const ::testing::TestParamInfo<bool> &p_info) { return std::string(p_info.param ? "Bullet" : "Builtin"); });

} // namespace
