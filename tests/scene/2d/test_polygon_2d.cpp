// Polygon2D (triangles, internal vertices, the inverted outline, texture coordinates,
// bone weights) and the Skeleton2D and Bone2D it is skinned by.

#include <cmath>

#include <gtest/gtest.h>

#include "scene/2d/polygon_2d.h"
#include "scene/2d/skeleton_2d.h"
#include "tests/scene/2d/canvas_geometry_test_support.h"
#include "tests/test_utils.h"

namespace {

// Counts how often it is called. A test connects it to a skeleton's bone_setup_changed signal by
// method name, which is why on_setup is bound in ClassDB and why the suite registers the class
// before new_object makes one.
class SkeletonSignalLog : public Object {
	ZARVO_CLASS(SkeletonSignalLog, Object);

protected:
	static void register_methods() { ClassDB::bind_method("on_setup", &SkeletonSignalLog::on_setup); }

public:
	int setups = 0;
	void on_setup() { setups++; }
};

class Polygon2DTest : public CanvasGeometryFixture {
protected:
	// The checks let this suite share a run with others: a class that is already registered is
	// left as it is instead of being registered twice.
	static void SetUpTestSuite() {
		if (!ClassDB::class_exists("SkeletonSignalLog")) {
			ClassDB::register_class<SkeletonSignalLog>();
		}
		if (!ClassDB::class_exists("ProbeTexture")) {
			ClassDB::register_class<ProbeTexture>();
		}
	}

	static PoolVector2Array points(std::initializer_list<Vector2> p_points) {
		PoolVector2Array out;
		for (const Vector2 &p : p_points) {
			out.push_back(p);
		}
		return out;
	}

	// Adds the polygon to the tree before it gets its points and leaves the drawing pending, so a
	// test can still change invert, texture or bones before redraw() runs it.
	Polygon2D *drawn(const PoolVector2Array &p_polygon) {
		Polygon2D *polygon = make_node<Polygon2D>("polygon");
		root->add_child(polygon);
		polygon->set_polygon(p_polygon);
		return polygon;
	}

	// Empties the record and then flushes the deferred queue, so a result can only come from a
	// draw that was pending. Null means that the flush sent no triangles. The pointer leads into
	// the record itself and goes stale at the next redraw(), so take it again after each call.
	const GeometryCallLog::TriangleArray *redraw() {
		vs->triangle_arrays.clear();
		queue->flush();
		return vs->triangle_arrays.empty() ? nullptr : &vs->triangle_arrays.back();
	}
};

TEST_F(Polygon2DTest, TriangleAndTooFewPoints) {
	Polygon2D *polygon = drawn(points({ Vector2(0, 0), Vector2(100, 0) }));
	// Inverting adds points to the outline, yet two points must still give no draw call at all.
	polygon->set_invert(true);
	EXPECT_EQ(redraw(), nullptr);

	polygon->set_invert(false);
	polygon->set_polygon(points({ Vector2(0, 0), Vector2(100, 0), Vector2(0, 100) }));
	const GeometryCallLog::TriangleArray *a = redraw();
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a->indices.size(), 3);
	EXPECT_EQ(a->points.size(), 3);
	// One colour stands for the whole polygon here: three points, a single entry.
	ASSERT_EQ(a->colors.size(), 1);
	EXPECT_EQ(a->colors[0], Color(1, 1, 1, 1));
	// With neither texture nor skeleton, these arrays stay empty instead of being filled with
	// zeros.
	EXPECT_TRUE(a->uvs.empty());
	EXPECT_TRUE(a->bones.empty());
	EXPECT_TRUE(a->weights.empty());
	EXPECT_EQ(a->count, -1);
	EXPECT_FALSE(a->last_flag);
}

TEST_F(Polygon2DTest, InternalVerticesAreDroppedOnlyWithoutSubPolygons) {
	Polygon2D *polygon = drawn(points({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10), Vector2(3, 3),
			Vector2(6, 6) }));
	polygon->set_internal_vertex_count(2);
	const GeometryCallLog::TriangleArray *a = redraw();
	ASSERT_NE(a, nullptr);
	// Six points less the two internal ones leaves the outline of four.
	EXPECT_EQ(a->points.size(), 4);

	Array subs;
	PoolIntArray sub;
	sub.push_back(0);
	sub.push_back(1);
	// Index 4 is an internal vertex. Sub-polygons may refer to those, so once there are any, all
	// six points have to be sent.
	sub.push_back(4);
	subs.push_back(sub);
	PoolIntArray bad;
	bad.push_back(0);
	// Only 0 to 5 are valid with six points. The bad index is reported and the loop goes on, so
	// the corners become (0, 0), (0, 0) and (6, 6): a flat triangle that still counts three
	// indices.
	bad.push_back(9);
	bad.push_back(5);
	subs.push_back(bad);
	polygon->set_polygons(subs);
	ReportCapture capture;
	a = redraw();
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a->points.size(), 6);
	EXPECT_EQ(capture.last().condition, "Condition \"idx < 0 || idx >= points.size()\" is true. Continuing.");
	// Both sub-polygons are drawn, the bad one with (0, 0) in the missing place.
	EXPECT_EQ(a->indices.size(), 6);
}

TEST_F(Polygon2DTest, InvertedSquareRunsOutThroughASlitAtItsHighestPoint) {
	Polygon2D *polygon = drawn(points({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10) }));
	polygon->set_invert(true);
	const GeometryCallLog::TriangleArray *a = redraw();
	ASSERT_NE(a, nullptr);
	// The way back from the rectangle runs this small step beside the way out, so the outline does
	// not run over itself. The step survives as a float, since neighbouring floats near 10 lie
	// about 0.000001 apart.
	const float slit = float(10.0 - 0.00001);
	// The square spans 0 to 10 and the border adds 100 on each side, giving -100 to 110. The first
	// point with the greatest y is (10, 10). From there the outline goes out to (10, 110), round
	// the four corners, and back through the slit to (slit, 10), before the square's last point
	// follows. Seven added points and the square's four make 11.
	const Vector2 expected[] = { Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(10, 110), Vector2(110, 110),
		Vector2(110, -100), Vector2(-100, -100), Vector2(-100, 110), Vector2(slit, 110), Vector2(slit, 10),
		Vector2(0, 10) };
	ASSERT_EQ(a->points.size(), 11);
	for (int i = 0; i < 11; i++) {
		EXPECT_EQ(a->points[i], expected[i]) << i;
	}
	// The fill is the grown rectangle less the square.
	double area = 0;
	// Adds up half the absolute cross product of each triangle's edges. Without the absolute
	// value, triangles of opposite winding would cancel out. Overlapping triangles would make the
	// sum too large and gaps too small.
	for (int i = 0; i + 2 < a->indices.size(); i += 3) {
		const Vector2 p0 = a->points[a->indices[i]];
		const Vector2 p1 = a->points[a->indices[i + 1]];
		const Vector2 p2 = a->points[a->indices[i + 2]];
		area += std::fabs(double(p1.x - p0.x) * (p2.y - p0.y) - double(p2.x - p0.x) * (p1.y - p0.y)) * 0.5;
	}
	// 210 * 210 - 10 * 10 = 44000. The slit takes away about 100 * 0.00001 = 0.001, which the
	// tolerance covers.
	EXPECT_NEAR(area, 44000.0, 0.01);

	// The other winding reverses the run of eight points; its highest point is now the
	// first one at y 10, (0, 10).
	polygon->set_polygon(points({ Vector2(0, 0), Vector2(0, 10), Vector2(10, 10), Vector2(10, 0) }));
	a = redraw();
	ASSERT_NE(a, nullptr);
	ASSERT_EQ(a->points.size(), 11);
	// The slit now lies just left of x 0, beside (0, 10).
	const float slit0 = float(0.0 - 0.00001);
	// The run fills places 1 to 8. It starts on the slit side and ends on (0, 10) itself, the
	// reverse of the first case, while place 0 and places 9 and 10 keep the polygon's other
	// points.
	EXPECT_EQ(a->points[1], Vector2(slit0, 10));
	EXPECT_EQ(a->points[2], Vector2(slit0, 110));
	EXPECT_EQ(a->points[3], Vector2(-100, 110));
	EXPECT_EQ(a->points[7], Vector2(0, 110));
	EXPECT_EQ(a->points[8], Vector2(0, 10));
	EXPECT_EQ(a->points[9], Vector2(10, 10));
}

TEST_F(Polygon2DTest, TextureCoordinatesFollowTheMapping) {
	Polygon2D *polygon = drawn(points({ Vector2(0, 0), Vector2(64, 0), Vector2(0, 32) }));
	polygon->set_texture(ProbeTexture::make(64, 32));
	const GeometryCallLog::TriangleArray *a = redraw();
	ASSERT_NE(a, nullptr);
	ASSERT_EQ(a->uvs.size(), 3);
	// The polygon has no texture coordinates of its own, so positions serve as pixels and are
	// divided by the texture size: (64, 0) / (64, 32) = (1, 0), and (0, 32) becomes (0, 1).
	EXPECT_EQ(a->uvs[1], Vector2(1, 0));
	EXPECT_EQ(a->uvs[2], Vector2(0, 1));
	polygon->set_texture_scale(Vector2(2, 2));
	a = redraw();
	// The scale multiplies the position before the division: 64 * 2 / 64 = 2.
	EXPECT_EQ(a->uvs[1], Vector2(2, 0));
	polygon->set_texture_scale(Vector2(1, 1));
	polygon->set_texture_rotation_degrees(90);
	a = redraw();
	// The turn happens in pixels, before the division: (64, 0) becomes (0, 64), and 64 / 32 = 2.
	// Dividing first would give (0, 1). The comparison is approximate because the cosine of 90
	// degrees does not come out as exactly zero.
	EXPECT_TRUE(a->uvs[1].is_equal_approx(Vector2(0, 2))) << a->uvs[1].x << " " << a->uvs[1].y;
}

TEST_F(Polygon2DTest, EachVertexKeepsItsFourLargestWeights) {
	Skeleton2D *skeleton = make_node<Skeleton2D>("skel");
	root->add_child(skeleton);
	for (int i = 0; i < 5; i++) {
		Bone2D *bone = make_node<Bone2D>("b");
		// The bones need distinct names, as the polygon finds them by path.
		bone->set_name(String("b") + String::from_int64(i));
		skeleton->add_child(bone);
	}
	Polygon2D *polygon = drawn(points({ Vector2(0, 0), Vector2(100, 0), Vector2(0, 100) }));
	// This path starts at the polygon, whereas the bone paths added below start at the skeleton.
	polygon->set_skeleton(NodePath("../skel"));
	// One weight for each of the five bones, one more than a vertex can hold. Bone 4 has the
	// smallest, 0.1, and must drop out.
	const float first_vertex[] = { 0.2f, 0.4f, 0.4f, 0.6f, 0.1f };
	for (int i = 0; i < 5; i++) {
		PoolRealArray w;
		w.push_back(first_vertex[i]);
		w.push_back(0.0f);
		w.push_back(i == 4 ? 1.0f : 0.0f);
		polygon->add_bone(NodePath(String("b") + String::from_int64(i)), w);
	}
	PoolRealArray wrong_size;
	wrong_size.push_back(1.0f);
	// One weight for three vertices does not fit, so this entry must add nothing. If it counted,
	// its 1.0 would lead the first vertex's list ahead of 0.6.
	polygon->add_bone(NodePath("b0"), wrong_size);
	polygon->update();
	const GeometryCallLog::TriangleArray *a = redraw();
	ASSERT_NE(a, nullptr);
	// Each vertex takes four places, so vertex v starts at 4 * v: 3 * 4 = 12 in all.
	ASSERT_EQ(a->bones.size(), 12);
	const int bones0[] = { 3, 1, 2, 0 };
	// The kept weights are divided by their own sum, 0.6 + 0.4 + 0.4 + 0.2 = 1.6, so that they add
	// up to 1 again without the dropped one. Bones 1 and 2 tie at 0.4, and the one added first
	// stays in front.
	const float weights0[] = { 0.6f / 1.6f, 0.4f / 1.6f, 0.4f / 1.6f, 0.2f / 1.6f };
	for (int k = 0; k < 4; k++) {
		EXPECT_EQ(a->bones[k], bones0[k]) << k;
		EXPECT_NEAR(a->weights[k], weights0[k], 1e-6) << k;
		// The second vertex has no weight from any bone. Its places stay zero, which also means
		// that it is not divided by a sum of zero.
		EXPECT_EQ(a->bones[4 + k], 0);
		EXPECT_EQ(a->weights[4 + k], 0.0f);
	}
	EXPECT_EQ(a->bones[8], 4);
	EXPECT_EQ(a->weights[8], 1.0f);

	// A path that no longer resolves detaches the skeleton.
	vs->calls.clear();
	polygon->set_skeleton(NodePath("../nothing"));
	// The path is looked up when the polygon draws, so the detaching shows only after the flush.
	queue->flush();
	EXPECT_EQ(vs->with("canvas_item_attach_skeleton"), std::vector<std::string>{ "canvas_item_attach_skeleton #-" });
	// The old skeleton must no longer call the polygon when its bones change.
	EXPECT_FALSE(skeleton->is_connected("bone_setup_changed", polygon, "_skeleton_bone_setup_changed"));
}

TEST_F(Polygon2DTest, BonesStoreAsFlatPairs) {
	Polygon2D *polygon = make_node<Polygon2D>("polygon");
	Array flat;
	flat.push_back(NodePath("a"));
	flat.push_back(PoolRealArray());
	// A String is accepted in place of a NodePath, and a plain Array in place of a PoolRealArray.
	flat.push_back(String("b/c"));
	flat.push_back(Array());
	polygon->_set_bones(flat);
	ASSERT_EQ(polygon->get_bone_count(), 2);
	EXPECT_EQ(polygon->get_bone_path(1), NodePath("b/c"));
	// Path and weights alternate, so two bones are read back as four elements.
	EXPECT_EQ(polygon->_get_bones().size(), 4);
	flat.push_back(NodePath("odd"));
	ReportCapture capture;
	// Five elements cannot form pairs. The size is checked before anything is replaced, so the two
	// earlier bones survive.
	polygon->_set_bones(flat);
	EXPECT_EQ(capture.last().condition, "Condition \"p_bones.size() & 1\" is true.");
	EXPECT_EQ(polygon->get_bone_count(), 2);
	polygon->get_bone_path(2);
	EXPECT_EQ(capture.last().condition, "Index p_index = 2 is out of bounds (bone_weights.size() = 2).");
	free_object(polygon);
}

TEST_F(Polygon2DTest, ChainAtRestSendsIdentityTransforms) {
	Skeleton2D *skeleton = make_node<Skeleton2D>("skel");
	Bone2D *bones[3];
	Node *parent = skeleton;
	const Transform2D rests[] = { Transform2D(0.5f, Vector2(10, 0)), Transform2D(-0.25f, Vector2(20, 5)),
		Transform2D(1.0f, Vector2(0, 7)) };
	for (int i = 0; i < 3; i++) {
		bones[i] = make_node<Bone2D>("bone");
		bones[i]->set_rest(rests[i]);
		// Puts each bone into its rest pose. What a bone sends is its pose measured against its
		// rest, so only then does the identity come out.
		bones[i]->apply_rest();
		parent->add_child(bones[i]);
		parent = bones[i];
	}
	SkeletonSignalLog *log = new_object<SkeletonSignalLog>();
	skeleton->connect("bone_setup_changed", log, "on_setup");
	vs->bone_transforms.clear();
	// The bones were added while the skeleton was outside the tree. Entering it sets them up
	// together, hence one signal for three bones.
	root->add_child(skeleton);
	EXPECT_EQ(log->setups, 1);
	// Rests multiply from the root down, as each bone is the child of the one before.
	EXPECT_TRUE(bones[2]->get_skeleton_rest().is_equal_approx(rests[0] * rests[1] * rests[2]));
	ASSERT_EQ(vs->bone_transforms.size(), 3u);
	for (const auto &sent : vs->bone_transforms) {
		EXPECT_TRUE(sent.second.is_equal_approx(Transform2D())) << sent.first;
	}

	// Pose changes reach the server in one deferred update.
	vs->bone_transforms.clear();
	bones[0]->set_position(Vector2(1, 1));
	bones[1]->set_rotation(0.1f);
	EXPECT_TRUE(vs->bone_transforms.empty());
	queue->flush();
	// Two bones were changed, but bones[2] hangs below both and moves with them, so three
	// transforms are sent.
	EXPECT_EQ(vs->bone_transforms.size(), 3u);
	free_object(log);
}

TEST_F(Polygon2DTest, RebuildSortsBonesIntoTreeOrder) {
	Skeleton2D *skeleton = make_node<Skeleton2D>("skel");
	root->add_child(skeleton);
	Bone2D *late = make_node<Bone2D>("late");
	Bone2D *early = make_node<Bone2D>("early");
	skeleton->add_child(late);
	skeleton->add_child(early);
	// Moving the bone reverses the order in which the two were added. The indices must follow the
	// tree, not the order of arrival.
	skeleton->move_child(early, 0);
	EXPECT_EQ(skeleton->get_bone_count(), 2);
	EXPECT_EQ(skeleton->get_bone(0), early);
	EXPECT_EQ(late->get_index_in_skeleton(), 1);
	{
		ReportCapture capture;
		EXPECT_EQ(skeleton->get_bone(2), nullptr);
		EXPECT_EQ(capture.last().condition, "Index p_idx = 2 is out of bounds (bones.size() = 2).");
	}

	skeleton->remove_child(early);
	EXPECT_EQ(skeleton->get_bone_count(), 1);
	// Removing a bone closes the gap, so an index is not a lasting handle for a bone.
	EXPECT_EQ(late->get_index_in_skeleton(), 0);
	EXPECT_EQ(early->get_index_in_skeleton(), -1);

	// A bone under a plain node has no skeleton.
	Node2D *plain = make_node<Node2D>("plain");
	root->add_child(plain);
	plain->add_child(early);
	ReportCapture capture;
	EXPECT_EQ(early->get_index_in_skeleton(), -1);
	EXPECT_EQ(capture.last().condition, "Condition \"!skeleton\" is true. Returned: -1");
}

TEST_F(Polygon2DTest, EmptySkeletonStillAnnouncesItsSetup) {
	Skeleton2D *skeleton = make_node<Skeleton2D>("skel");
	SkeletonSignalLog *log = new_object<SkeletonSignalLog>();
	skeleton->connect("bone_setup_changed", log, "on_setup");
	vs->calls.clear();
	// The signal is connected first because the setup runs during this call.
	root->add_child(skeleton);
	EXPECT_EQ(vs->with("skeleton_allocate"), std::vector<std::string>{ "skeleton_allocate 0 true" });
	EXPECT_EQ(log->setups, 1);
	ReportCapture capture;
	Skeleton2D *outside = make_node<Skeleton2D>("outside");
	// Outside the tree the count is refused with an error and comes back as 0, the same number
	// that an empty skeleton gives.
	EXPECT_EQ(outside->get_bone_count(), 0);
	EXPECT_EQ(capture.last().condition, "Condition \"!is_inside_tree()\" is true. Returned: 0");
	free_object(outside);
	free_object(log);
}

} // namespace
