// Node2D: composing and lazily decomposing the transform, the zero scale guard, degrees,
// local moves, global setters, the z index range and the registered properties; numpy
// recomputes compose, decompose and the global product of random transforms.

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/math/math_defs.h"
#include "scene/2d/node_2d.h"
#include "tests/core/python_runner.h"
#include "tests/scene/2d/canvas_item_test_support.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

// node() creates its nodes outside the tree. rid() formats an id exactly as the call log does, so
// that expected log lines can be built as text.
class Node2DTest : public CanvasItemFixture {
protected:
	Node2D *node(const char *p_name = "n") { return make_node<Node2D>(p_name); }
	std::string rid(const RID &p_rid) const { return CanvasItemCallLog::str(p_rid); }
};

TEST_F(Node2DTest, ComposingSendsTheTransform) {
	Node2D *n = node();
	// Drops the calls made while the node was created, so the three counted below belong to the
	// three setters: each sends its transform at once.
	vs->calls.clear();
	n->set_scale(Vector2(2, 3));
	n->set_rotation(0.5f);
	n->set_position(Vector2(7, 8));
	// The float overloads of sin and cos are used on purpose. The comparisons are exact, and
	// values worked out in double could differ in the last bit.
	const float s = std::sin(0.5f), c = std::cos(0.5f);
	const Transform2D t = n->get_transform();
	EXPECT_EQ(t[0], Vector2(c * 2, s * 2));
	EXPECT_EQ(t[1], Vector2(-s * 3, c * 3));
	EXPECT_EQ(t[2], Vector2(7, 8));
	EXPECT_EQ(vs->with("canvas_item_set_transform").size(), 3u);
	EXPECT_EQ(vs->calls.back(), "canvas_item_set_transform " + rid(n->get_canvas_item()) + " " + CanvasItemCallLog::str(t));
	free_object(n);
}

TEST_F(Node2DTest, ASetTransformDecomposesWhenNextUsed) {
	struct Row {
		Transform2D t;
		float rotation;
		Vector2 scale;
	};
	// The sign of the determinant decides where a mirror goes. The first matrix has -1, so y gets
	// the negative scale and the rotation stays 0. The last one has +1, so two turned axes are
	// read as half a turn with scale (1, 1) and not as scale (-1, -1).
	const Row rows[] = {
		{ Transform2D(1, 0, 0, -1, 0, 0), 0.0f, Vector2(1, -1) },
		{ Transform2D(0, 2, -2, 0, 3, 4), float(Math_PI / 2), Vector2(2, 2) },
		{ Transform2D(-1, 0, 0, -1, 0, 0), float(Math_PI), Vector2(1, 1) },
	};
	for (const Row &r : rows) {
		Node2D *n = node();
		n->set_transform(r.t);
		// The matrix comes back exactly as it was set. The components are worked out from it
		// through a square root and an arc tangent, hence the tolerance for them.
		EXPECT_EQ(n->get_transform(), r.t);
		EXPECT_NEAR(n->get_rotation(), r.rotation, 1e-6);
		EXPECT_NEAR(n->get_scale().x, r.scale.x, 1e-6);
		EXPECT_NEAR(n->get_scale().y, r.scale.y, 1e-6);
		EXPECT_EQ(n->get_position(), r.t.get_origin());
		free_object(n);
	}
	// A skew is not kept by the components: the next change recomposes without it.
	Node2D *n = node();
	// The y axis (1, 1) leans by 45 degrees. It decomposes to rotation 0 and a y scale of sqrt(2),
	// so setting the rotation to the value it already has still changes the matrix: the axis
	// becomes (0, sqrt(2)).
	n->set_transform(Transform2D(1, 0, 1, 1, 0, 0));
	n->set_rotation(0);
	EXPECT_NEAR(n->get_transform()[1].x, 0, 1e-6);
	free_object(n);
}

TEST_F(Node2DTest, AMoveKeepsTheBasisOfTheCurrentRotationAndScale) {
	// Each change ends with a basis composed from the components it leaves, whatever
	// the basis was before: a move after a whole matrix recomposes it even when the
	// matrix decomposes to the very rotation and scale last composed.
	Node2D *n = node();
	n->set_rotation(0.5f);
	n->set_scale(Vector2(2, 3));
	n->set_position(Vector2(1, 1));
	// Added in the parent's space: (1, 1) + (2, 0) = (3, 1), although the node is turned and
	// scaled.
	n->translate(Vector2(2, 0));
	const float s = std::sin(0.5f), c = std::cos(0.5f);
	EXPECT_EQ(n->get_transform(), Transform2D(c * 2, s * 2, -s * 3, c * 3, 3, 1));

	n->set_rotation(0);
	n->set_scale(Vector2(1, 1));
	// A unit y axis leaning right: rotation 0 and scale (1, 1), as composed just before.
	n->set_transform(Transform2D(1, 0, 0.6f, 0.8f, 0, 0));
	n->set_position(Vector2(5, 5));
	// The leaning axis has length sqrt(0.36 + 0.64) = 1, so comparing components would find
	// nothing changed and keep the lean. The upright basis shows that the matrix itself was
	// composed anew.
	EXPECT_EQ(n->get_transform(), Transform2D(1, 0, 0, 1, 5, 5));

	// -0 turns the basis by a signed zero.
	n->set_rotation(-0.0f);
	// -0 and 0 compare equal, so only the sign bit can show which one was composed. A setter that
	// returned early on an equal rotation would leave the old sign here.
	EXPECT_TRUE(std::signbit(n->get_transform()[0].y));
	n->set_rotation(0.0f);
	EXPECT_FALSE(std::signbit(n->get_transform()[0].y));
	free_object(n);
}

// A zero axis would lose its direction and make the matrix impossible to invert, so each zero
// component is replaced on its own and the other is kept.
TEST_F(Node2DTest, ZeroScaleComponentsBecomeTiny) {
	Node2D *n = node();
	n->set_scale(Vector2(0, 2));
	EXPECT_EQ(n->get_scale(), Vector2(0.00001f, 2));
	n->set_scale(Vector2(3, 3));
	// The product (3 * 0, 3 * 1) = (0, 3) passes through the same guard as a scale set directly.
	n->apply_scale(Vector2(0, 1));
	EXPECT_EQ(n->get_scale(), Vector2(0.00001f, 3));
	// The guard looks for zero and not for a minimum, so a negative scale goes through unchanged.
	n->set_scale(Vector2(-2, 1));
	EXPECT_EQ(n->get_scale(), Vector2(-2, 1));
	free_object(n);
}

TEST_F(Node2DTest, DegreesConvertInDoublePrecision) {
	Node2D *n = node();
	n->set_rotation_degrees(90);
	// Compared exactly: the conversion runs in double and is rounded to float once. Reading the
	// degrees back starts from that rounded value, so it is only near 90.
	EXPECT_EQ(n->get_rotation(), float(90.0 * Math_PI / 180.0));
	EXPECT_NEAR(n->get_rotation_degrees(), 90, 1e-4);
	free_object(n);
}

TEST_F(Node2DTest, LocalMovesFollowTheAxes) {
	Node2D *n = node();
	n->set_scale(Vector2(2, 1));
	// By default the x axis is brought to unit length, so the node moves 10 units. With the flag
	// set the axis keeps its scale of 2 and the same call adds 20, from 10 to 30.
	n->move_x(10);
	EXPECT_EQ(n->get_position(), Vector2(10, 0));
	n->move_x(10, true);
	EXPECT_EQ(n->get_position(), Vector2(30, 0));
	n->translate(Vector2(0, 5));
	EXPECT_EQ(n->get_position(), Vector2(30, 5));
	free_object(n);
}

TEST_F(Node2DTest, GlobalSettersWorkThroughTheParent) {
	Node2D *parent = node("parent");
	Node2D *child = node("child");
	parent->add_child(child);
	root->add_child(parent);
	parent->set_position(Vector2(10, 0));
	parent->set_scale(Vector2(2, 2));
	// The parent's transform is undone first: ((20 - 10) / 2, 4 / 2) = (5, 2).
	child->set_global_position(Vector2(20, 4));
	EXPECT_EQ(child->get_position(), Vector2(5, 2));
	// Divided by the parent's scale per axis: (4 / 2, 1 / 2).
	child->set_global_scale(Vector2(4, 1));
	EXPECT_EQ(child->get_scale(), Vector2(2, 0.5f));
	child->set_global_rotation(0.25f);
	EXPECT_NEAR(child->get_global_rotation(), 0.25f, 1e-6);
	// to_local() has to invert to_global(). The inversion loses a few bits, hence the tolerance.
	const Vector2 back = child->to_local(child->to_global(Vector2(1, 1)));
	EXPECT_NEAR(back.x, 1, 1e-5);
	EXPECT_NEAR(back.y, 1, 1e-5);
	// A top-level node treats global setters as local ones.
	child->set_as_toplevel(true);
	// The parent's offset and scale are now left out, so the same call that gave (5, 2) above
	// gives (20, 4).
	child->set_global_position(Vector2(20, 4));
	EXPECT_EQ(child->get_position(), Vector2(20, 4));
}

TEST_F(Node2DTest, AngleToAndLookAt) {
	Node2D *n = node();
	root->add_child(n);
	n->set_position(Vector2(1, 1));
	// The target is straight along +y from (1, 1), a quarter turn from the x axis. The angle is
	// measured from the node's own facing, so it falls to 0 once look_at() has turned the node
	// there.
	EXPECT_NEAR(n->get_angle_to(Vector2(1, 5)), Math_PI / 2, 1e-6);
	n->look_at(Vector2(1, 5));
	EXPECT_NEAR(n->get_rotation(), Math_PI / 2, 1e-6);
	EXPECT_NEAR(n->get_angle_to(Vector2(1, 5)), 0, 1e-6);
}

TEST_F(Node2DTest, ZIndexRangeAndRelativeFlag) {
	Node2D *n = node();
	vs->calls.clear();
	// Three lines are expected from four calls. Setting the same z index again is sent again,
	// while the relative flag, already true by default, is not.
	n->set_z_index(4096);
	n->set_z_index(4096);
	n->set_z_index(-4096);
	n->set_z_as_relative(true);
	const std::string item = rid(n->get_canvas_item());
	EXPECT_EQ(vs->calls, (Lines{ "canvas_item_set_z_index " + item + " 4096", "canvas_item_set_z_index " + item + " 4096",
								 "canvas_item_set_z_index " + item + " -4096" }));
	{
		ReportCapture capture;
		// One step beyond either end is refused and not clamped, so the last valid value, -4096,
		// stays. Two reports come in, so both are searched for and not just the last.
		n->set_z_index(4097);
		n->set_z_index(-4097);
		EXPECT_TRUE(capture.has_condition("Condition \"p_z > VisualServer::CANVAS_ITEM_Z_MAX\" is true."));
		EXPECT_TRUE(capture.has_condition("Condition \"p_z < VisualServer::CANVAS_ITEM_Z_MIN\" is true."));
	}
	EXPECT_EQ(n->get_z_index(), -4096);
	n->set_z_as_relative(false);
	EXPECT_EQ(vs->calls.back(), "canvas_item_set_z_as_relative_to_parent " + item + " false");
	free_object(n);
}

TEST_F(Node2DTest, RelativeTransformToAnAncestor) {
	Node2D *a = node("a");
	Node2D *b = node("b");
	Node2D *c = node("c");
	a->add_child(b);
	b->add_child(c);
	b->set_position(Vector2(1, 0));
	c->set_position(Vector2(0, 2));
	// Relative to itself a node has the identity. Each further ancestor adds one local transform:
	// (0, 2) up to b, then (1, 0) + (0, 2) = (1, 2) up to a. None of this needs the nodes to be in
	// the tree.
	EXPECT_EQ(c->get_relative_transform_to_parent(c), Transform2D());
	EXPECT_EQ(c->get_relative_transform_to_parent(b).get_origin(), Vector2(0, 2));
	EXPECT_EQ(c->get_relative_transform_to_parent(a).get_origin(), Vector2(1, 2));
	Node *plain = make_node<Node>("plain");
	{
		ReportCapture capture;
		// The climb from a ends at once, as it has no parent, and the failure is answered with the
		// identity.
		EXPECT_EQ(a->get_relative_transform_to_parent(plain), Transform2D());
		EXPECT_TRUE(capture.has_condition("Condition \"!parent_2d\" is true. Returned: Transform2D()"));
	}
	free_object(plain);
	free_object(a);
}

TEST_F(Node2DTest, PropertiesStoreRotationButNotDegreesOrGlobals) {
	Node2D *n = node();
	List<PropertyInfo> props;
	n->get_property_list(&props);
	Lines stored;
	// The list runs through all the base classes, each under a heading entry. This flag opens at
	// Node2D's heading, so only the properties listed after it are collected.
	bool in = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const std::string name = String(E->get().name).utf8().get_data();
		if (name == "Node2D") {
			in = true;
			continue;
		}
		if (name == "script") {
			break; // Object's own, listed last.
		}
		// Degrees and global values restate the stored ones. Saving them too would let a loaded
		// scene set the same state twice, in an order that matters.
		if (in && (E->get().usage & PROPERTY_USAGE_STORAGE)) {
			stored.push_back(name);
		}
		if (name == "z_index") {
			// The editor's range has to match the limits that set_z_index() enforces.
			EXPECT_EQ(String(E->get().hint_string), String("-4096,4096,1"));
		}
	}
	// The order is compared too, as properties are listed in the order they were registered.
	EXPECT_EQ(stored, (Lines{ "position", "rotation", "scale", "z_index", "z_as_relative" }));
	free_object(n);
}

// numpy recomputes, in float32, what 10,000 random parent and child pairs give: the
// parent composed from position, rotation and scale (a zero component now and then),
// the child's matrix decomposed, the child composed again after a new rotation, and the
// child's global transform. sinf, cosf and atan2f are the C library's own, through
// ctypes, so every value must match bit for bit.
TEST_F(Node2DTest, NumpyRecomputesComposeAndDecomposeOfRandomTransforms) {
	// The test fails, and is not skipped, where Python is missing.
	ASSERT_TRUE(python_available());
	// A fixed seed, so a reported pair can be found again in the next run.
	std::mt19937 rng(113);
	std::uniform_real_distribution<float> position_dist(-1000.0f, 1000.0f);
	std::uniform_real_distribution<float> angle_dist(-10.0f, 10.0f);
	std::uniform_real_distribution<float> scale_dist(-4.0f, 4.0f);
	std::uniform_real_distribution<float> element_dist(-5.0f, 5.0f);
	std::uniform_int_distribution<int> zero_dist(0, 49);
	// About one component in 50 is exactly zero, which a continuous range would hardly ever give,
	// so that the zero scale guard is exercised.
	auto scale_component = [&]() { return zero_dist(rng) == 0 ? 0.0f : scale_dist(rng); };

	Node2D *parent = node("parent");
	Node2D *child = node("child");
	parent->add_child(child);
	std::ostringstream input;
	// Nine significant digits are enough for a float to come back unchanged from its text.
	input.precision(9);
	std::vector<float> got;
	const int count = 10000;
	for (int n = 0; n < count; n++) {
		// C++ leaves open which argument draws first. It makes no difference, since the script is
		// given the values that were drawn and not the seed.
		const Vector2 position(position_dist(rng), position_dist(rng));
		const float rotation = angle_dist(rng);
		const Vector2 scale(scale_component(), scale_component());
		Transform2D matrix;
		matrix[0] = Vector2(element_dist(rng), element_dist(rng));
		matrix[1] = Vector2(element_dist(rng), element_dist(rng));
		matrix[2] = Vector2(position_dist(rng), position_dist(rng));
		const float new_rotation = angle_dist(rng);

		parent->set_position(position);
		parent->set_rotation(rotation);
		parent->set_scale(scale);
		child->set_transform(matrix);
		const Transform2D composed = parent->get_transform();
		const Transform2D global = child->get_global_transform();
		// The components are read before the new rotation is set, as that recomposes the child
		// from them and drops the skew of the random matrix.
		const Vector2 child_position = child->get_position();
		const float child_rotation = child->get_rotation();
		const Vector2 child_scale = child->get_scale();
		child->set_rotation(new_rotation);
		const Transform2D recomposed = child->get_transform();

		for (const Transform2D *t : { &composed, &global, &recomposed }) {
			for (int i = 0; i < 3; i++) {
				got.push_back((*t)[i].x);
				got.push_back((*t)[i].y);
			}
		}
		// Each pair adds 3 * 6 matrix values and these 5, in the order in which the script prints
		// them.
		const float decomposed[] = { child_position.x, child_position.y, child_rotation, child_scale.x, child_scale.y };
		got.insert(got.end(), std::begin(decomposed), std::end(decomposed));

		// Twelve numbers a line: position, rotation, scale, the six matrix values and the new
		// rotation. The script slices them by index, so a change here needs one there. The scale
		// goes out with its zeros, and the script applies the guard itself.
		input << position.x << " " << position.y << " " << rotation << " " << scale.x << " " << scale.y;
		for (int i = 0; i < 3; i++) {
			input << " " << matrix[i].x << " " << matrix[i].y;
		}
		input << " " << new_rotation << "\n";
	}
	free_object(parent);

	// Every product and sum is rounded to float32 by itself, in the same order as in the C++ code,
	// since another grouping could change the last bit. repr() of the widened value prints enough
	// digits to bring it back exactly.
	const std::string script = R"(
import ctypes, ctypes.util, sys
import numpy as np
f = np.float32
libm = ctypes.CDLL(ctypes.util.find_library('m'))
for name in ('sinf', 'cosf'):
    getattr(libm, name).restype = ctypes.c_float
    getattr(libm, name).argtypes = [ctypes.c_float]
libm.atan2f.restype = ctypes.c_float
libm.atan2f.argtypes = [ctypes.c_float, ctypes.c_float]

def compose(pos, rot, sc):
    s, c = f(libm.sinf(float(rot))), f(libm.cosf(float(rot)))
    return [f(c * sc[0]), f(s * sc[0]), f(-s * sc[1]), f(c * sc[1]), pos[0], pos[1]]

def basis(t, v):
    return [f(f(t[0] * v[0]) + f(t[2] * v[1])), f(f(t[1] * v[0]) + f(t[3] * v[1]))]

def product(a, b):
    x, y, o = basis(a, b[0:2]), basis(a, b[2:4]), basis(a, b[4:6])
    return x + y + [f(o[0] + a[4]), f(o[1] + a[5])]

def decompose(t):
    det = f(f(t[0] * t[3]) - f(t[1] * t[2]))
    sx = np.sqrt(f(f(t[0] * t[0]) + f(t[1] * t[1])))
    sy = np.sqrt(f(f(t[2] * t[2]) + f(t[3] * t[3])))
    if det < 0:
        sy = -sy
    return [t[4], t[5], f(libm.atan2f(float(t[1]), float(t[0])))], [sx, sy]

for line in sys.stdin:
    v = [f(x) for x in line.split()]
    if not v:
        continue
    sc = [x if x != 0 else f(0.00001) for x in v[3:5]]
    parent = compose(v[0:2], v[2], sc)
    matrix = v[5:11]
    (px, py, rot), child_scale = decompose(matrix)
    out = parent + product(parent, matrix) + compose([px, py], v[11], child_scale)
    out += [px, py, rot] + child_scale
    print(' '.join(repr(float(x)) for x in out))
)";
	std::string output;
	ASSERT_TRUE(run_python(script, input.str(), output)) << "python3 with numpy is needed for this check";
	std::istringstream result(output);
	const char *what[] = { "composed", "global", "recomposed", "decomposed" };
	// Has to equal the number of values pushed for each pair, 18 + 5; it turns a flat index back
	// into a pair and an item.
	const size_t per_row = 23;
	int mismatches = 0;
	for (size_t k = 0; k < got.size(); k++) {
		double expected = 0;
		result >> expected;
		// Stops at the first missing value, so output that is cut short is not compared as a run
		// of zeros.
		ASSERT_TRUE(bool(result)) << "value " << k;
		// The counter moves only when the values differ, so all mismatches are counted but just
		// the first five are printed.
		if (got[k] != float(expected) && mismatches++ < 5) {
			const size_t item = k % per_row;
			// Items 0 to 17 fall into three matrices of six, the rest are components. Index 43 is
			// pair 1, item 20: the decomposed rotation.
			ADD_FAILURE() << "pair " << k / per_row << ", " << what[item < 18 ? item / 6 : 3] << " value " << item << ": "
						  << got[k] << " vs " << expected;
		}
	}
	EXPECT_EQ(mismatches, 0);
}

} // namespace
