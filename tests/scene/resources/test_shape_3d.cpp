// The 3D shape resources: what each sends to its server shape, the change protocol, the
// debug outlines (recomputed by numpy, hulls checked against qhull) and the debug mesh.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/os/os.h"
#include "scene/main/scene_tree.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/capsule_shape.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/cylinder_shape.h"
#include "scene/resources/height_map_shape.h"
#include "scene/resources/mesh.h"
#include "scene/resources/physics_material.h"
#include "scene/resources/plane_shape.h"
#include "scene/resources/ray_shape.h"
#include "scene/resources/sphere_shape.h"
#include "servers/physics/physics_server_sw.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/resources/packed_scene.h"
#include "tests/core/os/temp_dir.h"
#include "tests/core/python_runner.h"
#include "tests/scene/resources/scene_test_support.h"
#include "tests/scene/resources/spatial_material_test_support.h"
#include "tests/test_utils.h"

namespace {

// Records "changed" signals and owner notifications in one trace.
class ShapeWatcher : public Object {
	ZARVO_CLASS(ShapeWatcher, Object);

public:
	std::vector<std::string> trace;
	void on_changed() { trace.push_back("changed"); }
	void resource_changed(const Ref<Resource> &) { trace.push_back("owner"); }

protected:
	static void register_methods() {
		// trace_of connects this method by its name, so the string here has to stay the same as
		// the one it passes to connect().
		ClassDB::bind_method("on_changed", &ShapeWatcher::on_changed);
		ClassDB::bind_method("resource_changed", &ShapeWatcher::resource_changed);
	}
};

// One point per line with nine significant digits, enough to tell any two different floats apart.
// Tests compare these texts instead of the vectors, which makes the check exact and also tells -0
// from 0.
std::string points_text(const Vector<Vector3> &p_points) {
	std::string out;
	char line[128];
	for (int i = 0; i < p_points.size(); i++) {
		snprintf(line, sizeof(line), "%.9g %.9g %.9g\n", p_points[i].x, p_points[i].y, p_points[i].z);
		out += line;
	}
	return out;
}

PoolVector3Array pool(const std::vector<Vector3> &p_points) {
	PoolVector3Array a;
	for (const Vector3 &v : p_points) {
		a.push_back(v);
	}
	return a;
}

class ShapeResource3DTest : public spatial_material_test::SpatialFixture {
protected:
	// Belongs to the fixture: SetUp makes it and TearDown finishes and frees it. A test may put
	// another server here, but that one has to be initialised and must not be released by the test
	// itself.
	PhysicsServerSW *physics = nullptr;

	static void SetUpTestSuite() {
		spatial_material_test::SpatialFixture::SetUpTestSuite();
		// The registered classes outlive a test suite, and this function runs again for the
		// derived file suite, so registration happens only if they are not there yet. SphereShape
		// stands for the whole group.
		if (!ClassDB::class_exists("SphereShape")) {
			ClassDB::register_virtual_class<Shape>();
			ClassDB::register_class<RayShape>();
			ClassDB::register_class<SphereShape>();
			ClassDB::register_class<BoxShape>();
			ClassDB::register_class<CapsuleShape>();
			ClassDB::register_class<CylinderShape>();
			ClassDB::register_class<HeightMapShape>();
			ClassDB::register_class<PlaneShape>();
			ClassDB::register_class<ConvexPolygonShape>();
			ClassDB::register_class<ConcavePolygonShape>();
			ClassDB::register_class<PhysicsMaterial>();
		}
		if (!ClassDB::class_exists("ShapeWatcher")) {
			ClassDB::register_class<ShapeWatcher>();
		}
	}

	void SetUp() override {
		spatial_material_test::SpatialFixture::SetUp();
		physics = new_object<PhysicsServerSW>();
		physics->init();
	}
	void TearDown() override {
		// By now the shapes held by locals of the test body are gone, so they were released while
		// the server still ran. The server goes before the base fixture, the reverse of SetUp.
		physics->finish();
		free_object(physics);
		spatial_material_test::SpatialFixture::TearDown();
	}

	// T may be a base of the named class: make<Shape>("BoxShape") gives a box through a Shape
	// reference, which lets one loop test several kinds.
	template <class T>
	static Ref<T> make(const char *p_class) {
		Object *o = ClassDB::instance(StringName(p_class));
		return Ref<T>(Object::cast_to<T>(o));
	}

	// Asks the server, not the resource, so a test sees what was really sent.
	Variant data(const Ref<Shape> &p_shape) { return physics->shape_get_data(p_shape->get_rid()); }

	// The trace of one action on a shape that p_watcher listens to and is an owner of.
	static std::vector<std::string> trace_of(const Ref<Resource> &p_res, const std::function<void()> &p_action) {
		// One watcher gets both the signal and the owner call, so its single list also records
		// which came first. It is unhooked from the resource before it is freed, as the resource
		// lives on, and the trace is copied out while the watcher still exists.
		ShapeWatcher *w = new_object<ShapeWatcher>();
		p_res->connect("changed", w, "on_changed");
		p_res->add_owner(w);
		p_action();
		p_res->disconnect("changed", w, "on_changed");
		p_res->remove_owner(w);
		std::vector<std::string> t = w->trace;
		free_object(w);
		return t;
	}

	// numpy's points for p_request, or an empty string when the check cannot run.
	static std::string numpy_points(const std::string &p_request) {
		std::ifstream in(std::string(ZARVO_SOURCE_DIR) + "/tests/scene/resources/shape_3d_fixtures/outlines.py");
		std::stringstream script;
		script << in.rdbuf();
		std::string out;
		if (!run_python(script.str(), p_request + "\n", out)) {
			return std::string();
		}
		return out;
	}
};

// ---- Creators and server data ----

TEST_F(ShapeResource3DTest, CreatorsMakeTheServerShapeAndSendTheDefaults) {
	struct Case {
		const char *cls;
		PhysicsServer::ShapeType type;
		Variant sent;
	};
	// The order in which keys are added matters: the loop below compares the key lists as arrays,
	// so height before radius would fail.
	Dictionary capsule;
	capsule["radius"] = 1.0;
	capsule["height"] = 1.0;
	Dictionary cylinder;
	cylinder["radius"] = 1.0;
	cylinder["height"] = 2.0;
	Dictionary ray;
	ray["length"] = 1.0;
	ray["slips_on_slope"] = false;
	const Case cases[] = {
		{ "SphereShape", PhysicsServer::SHAPE_SPHERE, Variant(1.0) },
		{ "BoxShape", PhysicsServer::SHAPE_BOX, Variant(Vector3(1, 1, 1)) },
		{ "CapsuleShape", PhysicsServer::SHAPE_CAPSULE, capsule },
		{ "CylinderShape", PhysicsServer::SHAPE_CYLINDER, cylinder },
		{ "PlaneShape", PhysicsServer::SHAPE_PLANE, Variant(Plane(0, 1, 0, 0)) },
		{ "RayShape", PhysicsServer::SHAPE_RAY, ray },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.cls);
		const Ref<Shape> s = make<Shape>(c.cls);
		ASSERT_TRUE(s.is_valid());
		EXPECT_TRUE(s->get_rid().is_valid());
		// Asking twice must give the same shape, not a new one for each call.
		EXPECT_EQ(s->get_rid(), s->get_rid());
		EXPECT_EQ(physics->shape_get_type(s->get_rid()), c.type);
		EXPECT_FLOAT_EQ(s->get_margin(), 0.04f);
		EXPECT_EQ(s->get_saved_class(), "Shape");
		EXPECT_EQ(s->base_extension(), "shape");
		EXPECT_TRUE(s->is_class("Shape"));
		const Variant sent = data(s);
		if (sent.get_type() == Variant::DICTIONARY) {
			// The keys in the order they were sent.
			const Dictionary got = sent;
			const Dictionary want = c.sent;
			EXPECT_EQ(Variant(got.keys()), Variant(want.keys()));
			for (int i = 0; i < want.size(); i++) {
				EXPECT_EQ(got.get(want.keys()[i]), want.get(want.keys()[i]));
			}
		} else {
			EXPECT_EQ(sent, c.sent);
		}
	}
	// The polygon kinds send nothing: their server shapes are not configured yet.
	for (const char *cls : { "ConvexPolygonShape", "ConcavePolygonShape" }) {
		const Ref<Shape> s = make<Shape>(cls);
		// Asking the server about a shape without data is reported as an error. The capture counts
		// that one report and ends with each pass, so the count starts afresh for the second
		// class.
		ReportCapture capture;
		EXPECT_EQ(data(s).get_type(), Variant::NIL) << cls;
		EXPECT_EQ(capture.count(), 1u);
	}
	const Ref<HeightMapShape> hm = make<HeightMapShape>("HeightMapShape");
	Dictionary d = data(hm);
	EXPECT_EQ(int(d["width"]), 2);
	EXPECT_EQ(int(d["depth"]), 2);
	EXPECT_EQ(PoolRealArray(d["heights"]).size(), 4);
	EXPECT_EQ(ClassDB::get_parent_class("BoxShape"), StringName("Shape"));
}

TEST_F(ShapeResource3DTest, SettersSendTheirDataUncheckedAndEmitOnceBeforeTheOwners) {
	const Ref<SphereShape> sphere = make<SphereShape>("SphereShape");
	const std::vector<std::string> once = { "changed", "owner" };
	// A negative radius shows that neither the resource nor the server corrects the value, and the
	// expected trace shows that listeners hear of a change before owners do.
	EXPECT_EQ(trace_of(sphere, [&] { sphere->set_radius(-1); }), once);
	EXPECT_EQ(sphere->get_radius(), -1.0f);
	EXPECT_EQ(data(sphere), Variant(-1.0));
	// The same value again is sent and announced again.
	EXPECT_EQ(trace_of(sphere, [&] { sphere->set_radius(-1); }), once);

	const Ref<BoxShape> box = make<BoxShape>("BoxShape");
	EXPECT_EQ(trace_of(box, [&] { box->set_extents(Vector3(1, 2, 3)); }), once);
	EXPECT_EQ(data(box), Variant(Vector3(1, 2, 3)));

	const Ref<CapsuleShape> capsule = make<CapsuleShape>("CapsuleShape");
	EXPECT_EQ(trace_of(capsule, [&] { capsule->set_height(3); }), once);
	EXPECT_EQ(Dictionary(data(capsule))["height"], Variant(3.0));
	const Ref<CylinderShape> cylinder = make<CylinderShape>("CylinderShape");
	EXPECT_EQ(trace_of(cylinder, [&] { cylinder->set_radius(0.5f); }), once);
	// 0.5 is exact as a float and as a double, so the value read back equals the literal; 0.3f
	// widened to double would not equal 0.3.
	EXPECT_EQ(Dictionary(data(cylinder))["radius"], Variant(0.5));

	const Ref<PlaneShape> plane = make<PlaneShape>("PlaneShape");
	EXPECT_EQ(trace_of(plane, [&] { plane->set_plane(Plane(1, 0, 0, 2)); }), once);
	EXPECT_EQ(data(plane), Variant(Plane(1, 0, 0, 2)));

	const Ref<RayShape> ray = make<RayShape>("RayShape");
	EXPECT_EQ(trace_of(ray, [&] { ray->set_slips_on_slope(true); }), once);
	EXPECT_EQ(Dictionary(data(ray))["slips_on_slope"], Variant(true));

	// The margin reaches the server only, unclamped.
	for (float m : { 0.0f, 100.0f }) {
		EXPECT_TRUE(trace_of(box, [&] { box->set_margin(m); }).empty());
		EXPECT_EQ(box->get_margin(), m);
	}

	// Through the script interface too.
	sphere->call("set_radius", 2.5);
	EXPECT_EQ(sphere->get("radius"), Variant(2.5));
}

// ---- Outlines ----

TEST_F(ShapeResource3DTest, PrimitiveOutlinesStartWhereTheyShould) {
	const Ref<SphereShape> sphere = make<SphereShape>("SphereShape");
	const Vector<Vector3> s = sphere->get_debug_mesh_lines();
	// 2166 is 361 groups of six points. The last group begins at 360 * 6 = 2160 and lands on the
	// first again, apart from rounding, which the loop checks.
	ASSERT_EQ(s.size(), 2166);
	EXPECT_EQ(s[0], Vector3(0, 0, 1));
	for (int i = 0; i < 6; i++) {
		EXPECT_TRUE(s[2160 + i].is_equal_approx(s[i])) << i;
	}

	const Vector<Vector3> b = make<BoxShape>("BoxShape")->get_debug_mesh_lines();
	ASSERT_EQ(b.size(), 24);
	EXPECT_EQ(b[0], Vector3(1, -1, -1));
	EXPECT_EQ(b[1], Vector3(-1, -1, -1));
	// Each of the 12 edges joins two corners that differ on one axis.
	std::set<std::pair<std::string, std::string>> edges;
	for (int i = 0; i < 24; i += 2) {
		const Vector3 d = b[i] - b[i + 1];
		EXPECT_EQ(int(d.x != 0) + int(d.y != 0) + int(d.z != 0), 1) << i;
		// The smaller text goes first, so an edge gives the same pair whichever way it is drawn. A
		// repeated edge would leave fewer than 12 pairs in the set.
		std::string p = points_text({ b[i] }), q = points_text({ b[i + 1] });
		edges.insert(p < q ? std::make_pair(p, q) : std::make_pair(q, p));
	}
	EXPECT_EQ(edges.size(), 12u);

	const Vector<Vector3> c = make<CapsuleShape>("CapsuleShape")->get_debug_mesh_lines();
	ASSERT_EQ(c.size(), 2888);
	EXPECT_EQ(c[0], Vector3(0, 1, 0.5f));
	const Vector<Vector3> y = make<CylinderShape>("CylinderShape")->get_debug_mesh_lines();
	ASSERT_EQ(y.size(), 1448);
	EXPECT_EQ(y[0], Vector3(0, 1, 1));

	const Vector<Vector3> p = make<PlaneShape>("PlaneShape")->get_debug_mesh_lines();
	const Vector3 want[10] = { Vector3(10, 0, -10), Vector3(10, 0, 10), Vector3(10, 0, 10), Vector3(-10, 0, 10),
		Vector3(-10, 0, 10), Vector3(-10, 0, -10), Vector3(-10, 0, -10), Vector3(10, 0, -10), Vector3(0, 0, 0),
		Vector3(0, 3, 0) };
	ASSERT_EQ(p.size(), 10);
	for (int i = 0; i < 10; i++) {
		EXPECT_EQ(p[i], want[i]) << i;
	}
	// A normal along X falls back to p = (0, 1, 0): u = (0, 1, 0), w = (0, 0, 1).
	const Ref<PlaneShape> px = make<PlaneShape>("PlaneShape");
	px->set_plane(Plane(1, 0, 0, 2));
	const Vector<Vector3> q = px->get_debug_mesh_lines();
	// The plane's centre is normal * d = (2, 0, 0). The first corner adds 10u + 10w and gives (2,
	// 10, 10); the tip of the normal line adds 3 along X and gives (5, 0, 0).
	EXPECT_EQ(q[0], Vector3(2, 10, 10));
	EXPECT_EQ(q[8], Vector3(2, 0, 0));
	EXPECT_EQ(q[9], Vector3(5, 0, 0));

	const Ref<RayShape> ray = make<RayShape>("RayShape");
	ray->set_length(2);
	const Vector<Vector3> r = ray->get_debug_mesh_lines();
	ASSERT_EQ(r.size(), 2);
	EXPECT_EQ(r[1], Vector3(0, 0, 2));
}

TEST_F(ShapeResource3DTest, RoundAndGridOutlinesEqualNumpyPointForPoint) {
	if (!python_available()) {
		GTEST_SKIP() << "python3 is not installed";
	}
	const Ref<SphereShape> sphere = make<SphereShape>("SphereShape");
	// The requests below spell out the float nearest to the value: 1.7f prints as 1.70000005 with
	// nine digits. Changing a size here means changing its request text too, or numpy works with
	// another number.
	sphere->set_radius(1.7f);
	const Ref<CapsuleShape> capsule = make<CapsuleShape>("CapsuleShape");
	capsule->set_radius(0.3f);
	capsule->set_height(2.25f);
	const Ref<CylinderShape> cylinder = make<CylinderShape>("CylinderShape");
	cylinder->set_radius(3.1f);
	cylinder->set_height(0.7f);
	const Ref<HeightMapShape> hm = make<HeightMapShape>("HeightMapShape");
	// Width and depth come first because set_map_data takes only an array that fits the grid. The
	// grid grows from 2 x 2 to 4 x 3, so it needs the 12 heights made below.
	hm->set_map_width(4);
	hm->set_map_depth(3);
	PoolRealArray heights;
	std::string request = "heightmap 4 3";
	for (int i = 0; i < 12; i++) {
		heights.push_back(float(i * i) * 0.37f - 5.0f);
		char v[32];
		snprintf(v, sizeof(v), " %.9g", heights[i]);
		request += v;
	}
	hm->set_map_data(heights);

	const struct {
		std::string request;
		Ref<Shape> shape;
	} cases[] = {
		{ "sphere 1.70000005", sphere },
		{ "capsule 0.300000012 2.25", capsule },
		{ "cylinder 3.0999999 0.699999988", cylinder },
		{ request, hm },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.request.substr(0, 20));
		const std::string want = numpy_points(c.request);
		ASSERT_FALSE(want.empty()) << "numpy did not run";
		EXPECT_EQ(points_text(c.shape->get_debug_mesh_lines()), want);
	}
}

TEST_F(ShapeResource3DTest, ConvexOutlineUsesExactlyTheQhullVertices) {
	const Ref<ConvexPolygonShape> convex = make<ConvexPolygonShape>("ConvexPolygonShape");
	// Three points are sent (the server refuses a flat hull) but outline nothing.
	PoolVector3Array three = pool({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) });
	{
		ReportCapture capture;
		EXPECT_EQ(trace_of(convex, [&] { convex->set_points(three); }), std::vector<std::string>({ "changed", "owner" }));
		EXPECT_EQ(capture.count(), 1u);
	}
	EXPECT_TRUE(convex->get_debug_mesh_lines().empty());
	// The shape shares, and a caller's later change does not reach it.
	three.set(0, Vector3(9, 9, 9));
	EXPECT_EQ(convex->get_points()[0], Vector3());

	if (!python_available()) {
		GTEST_SKIP() << "python3 is not installed";
	}
	// Random clouds with clear extreme points: corners on a sphere of radius 10, at least
	// 30 degrees apart, around many points inside radius 1. (The hull builder leaves out
	// points within 0.3 % of the cloud's size of a face, where qhull would keep them.)
	std::mt19937 rng(85);
	std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
	for (int round = 0; round < 3; round++) {
		std::vector<Vector3> cloud;
		std::string input;
		std::vector<Vector3> corners;
		while (corners.size() < 16) {
			const Vector3 d = Vector3(dist(rng), dist(rng), dist(rng));
			if (d.length() < 0.1f || d.length() > 1.0f) {
				continue;
			}
			const Vector3 n = d.normalized();
			bool apart = true;
			for (const Vector3 &c : corners) {
				// Corners have length 10, so c / 10 is a unit vector and the dot product is the
				// cosine of the angle between the two directions. A cosine below about 0.866 means
				// more than 30 degrees.
				apart = apart && n.dot(c / 10.0f) < std::cos(30.0 * Math_PI / 180.0);
			}
			if (apart) {
				corners.push_back(n * 10.0f);
			}
		}
		for (int i = 0; i < 400; i++) {
			const Vector3 d = Vector3(dist(rng), dist(rng), dist(rng));
			if (d.length() <= 1.0f) {
				cloud.push_back(d);
			}
			// i runs to 399, so this holds for i = 0, 25, ..., 375 and adds the 16 corners once
			// each, scattered among the inner points. The number of corners and the number of
			// rounds have to change together.
			if (i % 25 == 0) {
				cloud.push_back(corners[i / 25]);
			}
		}
		EXPECT_EQ(trace_of(convex, [&] { convex->set_points(pool(cloud)); }), std::vector<std::string>({ "changed", "owner" }));
		EXPECT_EQ(PoolVector3Array(data(convex)).size(), int(cloud.size()));
		Vector<Vector3> cloud_points;
		for (const Vector3 &p : cloud) {
			cloud_points.push_back(p);
		}
		input = points_text(cloud_points);
		const Vector<Vector3> lines = convex->get_debug_mesh_lines();
		ASSERT_FALSE(lines.empty());
		std::set<std::string> ours;
		for (int i = 0; i < lines.size(); i++) {
			ours.insert(points_text({ lines[i] }));
		}
		std::string out;
		// qhull works in double, but the points were floats. Rounding to float32 before printing
		// with the format of points_text gives back the same text, so the two sets can be compared
		// as strings.
		ASSERT_TRUE(run_python("import sys\nimport numpy as np\nfrom scipy.spatial import ConvexHull\n"
							   "pts = np.loadtxt(sys.stdin, dtype=np.float64)\n"
							   "for i in sorted(ConvexHull(pts).vertices):\n"
							   "    print('%.9g %.9g %.9g' % tuple(np.float32(pts[i])))\n",
				input, out));
		std::set<std::string> hull;
		std::istringstream lines_in(out);
		std::string l;
		while (std::getline(lines_in, l)) {
			hull.insert(l + "\n");
		}
		// Confirms the setup first: if an inner point were a vertex of the hull as well, the count
		// would exceed 16.
		EXPECT_EQ(hull.size(), corners.size());
		EXPECT_EQ(ours, hull) << "round " << round;
		// A closed hull has at least 3/2 as many edges as vertices.
		EXPECT_GE(lines.size(), int(hull.size()) * 3);
	}
}

TEST_F(ShapeResource3DTest, ConcaveOutlineDrawsEachEdgeOnceInSetOrder) {
	const Ref<ConcavePolygonShape> concave = make<ConcavePolygonShape>("ConcavePolygonShape");
	{
		ReportCapture capture;
		EXPECT_EQ(concave->get_faces().size(), 0);
		EXPECT_EQ(capture.last().condition, "Condition \"!shape->is_configured()\" is true. Returned: Variant()");
	}
	// Two triangles sharing an edge, listed in opposite directions.
	const PoolVector3Array faces = pool({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 1, 0),
		Vector3(1, 0, 0), Vector3(1, 1, 0) });
	Ref<ArrayMesh> before;
	{
		ReportCapture capture;
		before = concave->get_debug_mesh();
	}
	EXPECT_EQ(trace_of(concave, [&] { concave->set_faces(faces); }), std::vector<std::string>({ "changed", "owner" }));
	// The mesh built before the faces is dropped with them.
	EXPECT_NE(concave->get_debug_mesh(), before);
	EXPECT_EQ(concave->get_faces().size(), 6);
	const Vector<Vector3> lines = concave->get_debug_mesh_lines();
	// Six sides less the shared one leave five edges, ten points. Within an edge the greater point
	// comes first, comparing x, then y, then z, and the edges are sorted by that pair: the shared
	// edge is (1, 0, 0), (0, 1, 0) whichever triangle names it.
	const Vector3 want[10] = { Vector3(0, 1, 0), Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 0),
		Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 0, 0) };
	ASSERT_EQ(lines.size(), 10);
	for (int i = 0; i < 10; i++) {
		EXPECT_EQ(lines[i], want[i]) << i;
	}

	// A larger random soup against python's set of sorted point pairs.
	if (python_available()) {
		std::mt19937 rng(7);
		std::uniform_int_distribution<int> grid(0, 4);
		PoolVector3Array soup;
		std::string input;
		for (int i = 0; i < 300; i++) {
			const Vector3 v(grid(rng), grid(rng) * 0.5f, grid(rng) - 2);
			soup.push_back(v);
			input += points_text({ v });
		}
		concave->set_faces(soup);
		std::string out;
		// max and min on tuples give the greater point first, and sorting the set gives the order
		// expected of the outline. An edge whose two ends coincide stays in the set, so the
		// outline has to draw it as well.
		ASSERT_TRUE(run_python("import sys\n"
							   "p = [tuple(float(x) for x in l.split()) for l in sys.stdin]\n"
							   "edges = set()\n"
							   "for t in range(0, len(p), 3):\n"
							   "    for j in range(3):\n"
							   "        a, b = p[t + j], p[t + (j + 1) % 3]\n"
							   "        edges.add((max(a, b), min(a, b)))\n"
							   "for a, b in sorted(edges):\n"
							   "    print('%.9g %.9g %.9g' % a)\n"
							   "    print('%.9g %.9g %.9g' % b)\n",
				input, out));
		EXPECT_EQ(points_text(concave->get_debug_mesh_lines()), out);
	}

	// Seven points reach the server, which refuses them and keeps the faces it had.
	const int had = concave->get_faces().size();
	ReportCapture capture;
	concave->set_faces(pool({ Vector3(), Vector3(), Vector3(), Vector3(), Vector3(), Vector3(), Vector3() }));
	EXPECT_EQ(capture.last().condition, "Condition \"src_face_count % 3\" is true.");
	// had is 300 after the random soup, or 6 where Python is not available, hence no fixed number.
	EXPECT_EQ(concave->get_faces().size(), had);
}

TEST_F(ShapeResource3DTest, HeightMapKeepsItsGridConsistent) {
	const Ref<HeightMapShape> hm = make<HeightMapShape>("HeightMapShape");
	// The default grid is one cell of side 1 centred on the origin: four edges, eight points,
	// heights 0.
	const Vector<Vector3> def = hm->get_debug_mesh_lines();
	const Vector3 want[8] = { Vector3(-0.5, 0, -0.5), Vector3(0.5, 0, -0.5), Vector3(-0.5, 0, -0.5),
		Vector3(-0.5, 0, 0.5), Vector3(0.5, 0, -0.5), Vector3(0.5, 0, 0.5), Vector3(-0.5, 0, 0.5), Vector3(0.5, 0, 0.5) };
	ASSERT_EQ(def.size(), 8);
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(def[i], want[i]) << i;
	}

	// 0 and -3 are refused and 2 is the size already set; the grid stays silent on both, where the
	// setters of the primitive shapes announce even an unchanged value.
	for (int w : { 0, -3, 2 }) {
		EXPECT_TRUE(trace_of(hm, [&] { hm->set_map_width(w); }).empty()) << w;
		EXPECT_TRUE(trace_of(hm, [&] { hm->set_map_depth(w); }).empty()) << w;
	}
	EXPECT_TRUE(trace_of(hm, [&] { hm->set_map_data(PoolRealArray()); }).empty());

	PoolRealArray five;
	for (float v : { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f }) {
		five.push_back(v);
	}
	EXPECT_TRUE(trace_of(hm, [&] { hm->set_map_data(five); }).empty());
	PoolRealArray four;
	for (float v : { 5.0f, -1.0f, 3.0f, 2.0f }) {
		four.push_back(v);
	}
	EXPECT_EQ(trace_of(hm, [&] { hm->set_map_data(four); }), std::vector<std::string>({ "changed", "owner" }));
	Dictionary d = data(hm);
	EXPECT_EQ(d.keys().size(), 5);
	EXPECT_EQ(float(d["min_height"]), -1.0f);
	EXPECT_EQ(float(d["max_height"]), 5.0f);
	// The shape keeps its own copy.
	four.set(0, 99.0f);
	EXPECT_EQ(hm->get_map_data()[0], 5.0f);

	// Growing keeps flat indices and zero-fills; the bounds follow the new cells.
	PoolRealArray grid;
	for (float v : { 1.0f, 2.0f, 3.0f, 4.0f }) {
		grid.push_back(v);
	}
	hm->set_map_data(grid);
	hm->set_map_width(3);
	const PoolRealArray grown = hm->get_map_data();
	// The flat list stays in place while the rows get longer: 1 2 / 3 4 becomes 1 2 3 / 4 0 0, so
	// the height 3 moves from the second row to the first.
	const float want_grown[6] = { 1, 2, 3, 4, 0, 0 };
	ASSERT_EQ(grown.size(), 6);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(grown[i], want_grown[i]) << i;
	}
	d = data(hm);
	EXPECT_EQ(int(d["width"]), 3);
	EXPECT_EQ(float(d["min_height"]), 0.0f);
	EXPECT_EQ(float(d["max_height"]), 4.0f);
	// Shrinking cuts the tail, and the bounds with it.
	hm->set_map_depth(1);
	// A 3 x 1 grid keeps the first three values, 1 2 3, so the minimum returns from 0 to 1.
	EXPECT_EQ(hm->get_map_data().size(), 3);
	EXPECT_EQ(hm->get_min_height(), 1.0f);
	EXPECT_EQ(hm->get_max_height(), 3.0f);
	// One row of three points has two segments and none across rows, hence four points.
	EXPECT_EQ(hm->get_debug_mesh_lines().size(), 4);

	// A grid whose cell count overflows 32 bits, or is merely huge, is refused.
	ReportCapture capture;
	// 3 * 2^26 is about 201 million cells, which fits 32 bits but is refused for its size.
	EXPECT_TRUE(trace_of(hm, [&] { hm->set_map_depth(1 << 26); }).empty());
	hm->set_map_width(1 << 20);
	EXPECT_EQ(hm->get_map_width(), 1 << 20);
	// 2^20 * 2^12 is 2^32, which wraps to 0 in 32 bits, so a check on the wrapped product would
	// let it through. The width of 2^20 was accepted on its own, as depth 1 makes only about a
	// million cells.
	EXPECT_TRUE(trace_of(hm, [&] { hm->set_map_depth(1 << 12); }).empty());
	EXPECT_EQ(hm->get_map_depth(), 1);
	EXPECT_EQ(capture.count(), 2u);
}

// ---- The debug mesh ----

TEST_F(ShapeResource3DTest, DebugMeshIsCachedUntilTheNextChange) {
	const Ref<BoxShape> box = make<BoxShape>("BoxShape");
	const Ref<ArrayMesh> m = box->get_debug_mesh();
	ASSERT_TRUE(m.is_valid());
	EXPECT_EQ(box->get_debug_mesh(), m);
	ASSERT_EQ(m->get_surface_count(), 1);
	EXPECT_EQ(m->surface_get_primitive_type(0), Mesh::PRIMITIVE_LINES);
	EXPECT_EQ(m->surface_get_array_len(0), 24);
	EXPECT_EQ(m->surface_get_format(0) & Mesh::ARRAY_COMPRESS_DEFAULT, uint32_t(Mesh::ARRAY_COMPRESS_DEFAULT));
	// Without a scene tree main loop the surface has no material.
	EXPECT_TRUE(m->surface_get_material(0).is_null());

	box->set_margin(0.5f);
	EXPECT_EQ(box->get_debug_mesh(), m);
	box->set_extents(Vector3(2, 2, 2));
	// m still holds the old mesh, so the new one cannot turn up at the same address and be taken
	// for it.
	EXPECT_NE(box->get_debug_mesh(), m);

	// An empty outline gives a mesh without surfaces, kept as well.
	const Ref<ConvexPolygonShape> convex = make<ConvexPolygonShape>("ConvexPolygonShape");
	const Ref<ArrayMesh> empty = convex->get_debug_mesh();
	EXPECT_EQ(empty->get_surface_count(), 0);
	EXPECT_EQ(convex->get_debug_mesh(), empty);

	// A ray's slip flag leaves its outline but still drops the mesh.
	const Ref<RayShape> ray = make<RayShape>("RayShape");
	const Ref<ArrayMesh> r = ray->get_debug_mesh();
	ray->set_slips_on_slope(true);
	EXPECT_NE(ray->get_debug_mesh(), r);
}

TEST_F(ShapeResource3DTest, UnderASceneTreeTheLinesGetTheCollisionMaterial) {
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	// The surface gets its material from the scene tree that is the OS main loop, so the tree is
	// installed before the shape builds its mesh.
	OS::get_singleton()->set_main_loop(tree);
	{
		// The inner scope releases the shape and the mesh, whose surface refers to the tree's
		// material, before the tree is finished and freed.
		const Ref<SphereShape> sphere = make<SphereShape>("SphereShape");
		const Ref<ArrayMesh> m = sphere->get_debug_mesh();
		ASSERT_EQ(m->get_surface_count(), 1);
		EXPECT_EQ(m->surface_get_array_len(0), 2166);
		EXPECT_EQ(m->surface_get_material(0), tree->collision_debug_material());
	}
	OS::get_singleton()->set_main_loop(nullptr);
	tree->finish();
	free_object(tree);
}

TEST_F(ShapeResource3DTest, MeshesMakeShapesByClassName) {
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	// Two triangles with a common side: six vertices, of which four are distinct. Both shapes keep
	// the six as given.
	arrays[Mesh::ARRAY_VERTEX] = pool({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 0),
		Vector3(0, 1, 0), Vector3(0, 0, 1) });
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);

	const Ref<ConcavePolygonShape> trimesh = mesh->create_trimesh_shape();
	ASSERT_TRUE(trimesh.is_valid());
	EXPECT_EQ(trimesh->get_faces().size(), 6);
	const Ref<ConvexPolygonShape> convex = mesh->create_convex_shape();
	ASSERT_TRUE(convex.is_valid());
	EXPECT_EQ(convex->get_points().size(), 6);
	// The four distinct points form a tetrahedron: 6 edges, 12 points.
	EXPECT_EQ(convex->get_debug_mesh_lines().size(), 12);
}

// ---- Stored forms ----

class ShapeResource3DFileTest : public ShapeResource3DTest {
protected:
	TempDir dir;

	void SetUp() override {
		ShapeResource3DTest::SetUp();
		settings->set_resource_path(dir.path().c_str());
	}
};

TEST_F(ShapeResource3DFileTest, SceneRefersToAnExternalBoxAsShape) {
	Ref<BoxShape> box = make<BoxShape>("BoxShape");
	box->set_extents(Vector3(1, 2, 3));
	ASSERT_EQ(ResourceSaver::save("res://box.tres", box), OK);
	// The path marks the box as a resource with a file of its own, so the saved scene refers to it
	// instead of storing its contents.
	box->set_path("res://box.tres");

	SceneTestNode *root = new_object<SceneTestNode>();
	root->post_initialize();
	root->set_name("Root");
	root->set_item(box);
	Ref<PackedScene> scene;
	scene.create_new();
	ASSERT_EQ(scene->pack(root), OK);
	free_object(root);
	ASSERT_EQ(ResourceSaver::save("res://scene.tscn", scene), OK);
	const std::string saved = dir.read("scene.tscn");
	// The stored type is Shape, the name get_saved_class gives, and not BoxShape.
	EXPECT_NE(saved.find("[ext_resource path=\"res://box.tres\" type=\"Shape\" id=1]"), std::string::npos) << saved;

	// Both load back: the box with its extents, sent to its new server shape.
	scene.unref();
	box.unref();
	const Ref<BoxShape> back = ResourceLoader::load("res://box.tres", "", true);
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(back->get_extents(), Vector3(1, 2, 3));
	EXPECT_EQ(data(back), Variant(Vector3(1, 2, 3)));
	EXPECT_TRUE(ResourceLoader::load("res://scene.tscn", "", true).is_valid());
}

// ---- PhysicsMaterial ----

TEST_F(ShapeResource3DTest, PhysicsMaterialDefaultsAndChangedPerSetter) {
	const Ref<PhysicsMaterial> m = make<PhysicsMaterial>("PhysicsMaterial");
	ASSERT_TRUE(m.is_valid());
	EXPECT_EQ(m->get_friction(), 1.0f);
	EXPECT_EQ(m->get_bounce(), 0.0f);
	EXPECT_FALSE(m->is_rough());
	EXPECT_FALSE(m->is_absorbent());
	EXPECT_EQ(m->base_extension(), "phymat");
	EXPECT_EQ(m->get_saved_class(), "PhysicsMaterial");

	const std::vector<std::string> once = { "changed" };
	// The list goes beyond 0 to 1 on both sides and repeats values: nothing is clamped, and
	// setting the same value again still counts as a change. The watcher is an owner here too, but
	// the expected trace holds the signal alone.
	const std::function<void()> actions[] = {
		[&] { m->set_friction(1.5f); },
		[&] { m->set_friction(-0.5f); },
		[&] { m->set_friction(-0.5f); },
		[&] { m->set_rough(true); },
		[&] { m->set_bounce(2.0f); },
		[&] { m->set_absorbent(true); },
		[&] { m->set_absorbent(true); },
	};
	for (const auto &a : actions) {
		EXPECT_EQ(trace_of(m, a), once);
	}
	EXPECT_EQ(m->get_friction(), -0.5f);
	EXPECT_EQ(m->get_bounce(), 2.0f);

	List<PropertyInfo> props;
	m->get_property_list(&props);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		if (e->get().name == "friction") {
			EXPECT_EQ(e->get().hint_string, "0,1,0.01,or_greater");
		}
		names.push_back(e->get().name.utf8().get_data());
	}
	// The list holds an entry with the class name itself, and the four properties follow it in
	// this order. The bound is asserted before five entries are read from there.
	const auto at = std::find(names.begin(), names.end(), "PhysicsMaterial");
	ASSERT_LE(at + 5, names.end());
	EXPECT_EQ(std::vector<std::string>(at, at + 5),
			std::vector<std::string>({ "PhysicsMaterial", "friction", "rough", "bounce", "absorbent" }));
}

} // namespace

namespace {

// Keeps whatever a shape is given and answers it back unchanged, as a server that does
// not check face arrays would: the resource's own checks are then the only ones.
class RecordingPhysicsServer : public PhysicsServerSW {
public:
	// Keyed by shape; shape_get_data prefers an entry here over the base server's own data.
	std::map<RID, Variant> kept;
	void shape_set_data(RID p_shape, const Variant &p_data) override {
		// The value is kept before the base server sees it, so data that the base refuses is still
		// there to be read back.
		kept[p_shape] = p_data;
		PhysicsServerSW::shape_set_data(p_shape, p_data);
	}
	Variant shape_get_data(RID p_shape) const override {
		const auto it = kept.find(p_shape);
		return it != kept.end() ? it->second : PhysicsServerSW::shape_get_data(p_shape);
	}
};

} // namespace

TEST_F(ShapeResource3DTest, ConcaveOutlineOfFacesNotInThreesIsReportedAndEmpty) {
	// The fixture's server is finished and freed before another is made. The new one goes into
	// physics as well, so TearDown releases it; recording is the same object with access to kept.
	physics->finish();
	free_object(physics);
	RecordingPhysicsServer *recording = new_object<RecordingPhysicsServer>();
	physics = recording;
	physics->init();
	const Ref<ConcavePolygonShape> concave = make<ConcavePolygonShape>("ConcavePolygonShape");
	std::vector<Vector3> points;
	for (int i = 0; i < 7; i++) {
		points.push_back(Vector3(float(i), float(i % 2), 0));
	}
	{
		// The base server still checks the seven points and reports them. That report stays in
		// this scope and does not mix with the one checked later.
		ReportCapture capture;
		concave->set_faces(pool(points));
	}
	EXPECT_EQ(recording->kept[concave->get_rid()].get_type(), Variant::POOL_VECTOR3_ARRAY);
	EXPECT_EQ(concave->get_faces().size(), 7);
	ReportCapture capture;
	// 7 % 3 is 1, so the resource does not draw even the two whole triangles and returns no
	// points.
	EXPECT_EQ(concave->get_debug_mesh_lines().size(), 0);
	ASSERT_FALSE(capture.reports.empty());
	EXPECT_EQ(capture.last().condition, "Condition \"(datalen % 3) != 0\" is true. Returned: Vector<Vector3>()");
	EXPECT_EQ(capture.last().function, "get_debug_mesh_lines");
	EXPECT_NE(capture.last().file.find("scene/resources/concave_polygon_shape"), std::string::npos);
}
