/*
 * Checks curve editing, sampling, baking and storage, and the texture that bakes a curve into a
 * row of float pixels. The curve tests build point lists, compare exact floats, and count signals
 * with a CurveTestCounter, which is disconnected before it is freed. One test recomputes a whole
 * baked table in a Python process with numpy and compares the bits. The texture tests run against
 * a visual server from the shared fixture and read the pixels back, so they see what was uploaded
 * after a change to the curve, width or reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "scene/resources/curve.h"
#include "tests/core/python_runner.h"
#include "tests/scene/resources/curve_test_support.h"
#include "tests/test_utils.h"

namespace {

// Both fixtures call this from their suite setup, so it runs twice when both suites run in one
// process.
void register_curve_classes() {
	curve_test_register_classes();
	curve_test_register<Curve>();
	curve_test_register<CurveTexture>();
}

class CurveValues : public ::testing::Test {
protected:
	static void SetUpTestSuite() { register_curve_classes(); }

	// Points go in one at a time in list order, with default tangents and modes. The order matters
	// when two offsets are equal, since the place of the later point depends on those already
	// present.
	static Ref<Curve> curve(std::initializer_list<Vector2> p_points) {
		Ref<Curve> c;
		c.create_new();
		for (const Vector2 &p : p_points) {
			c->add_point(p);
		}
		return c;
	}

	static std::vector<float> offsets(const Ref<Curve> &p_curve) {
		std::vector<float> out;
		for (int i = 0; i < p_curve->get_point_count(); i++) {
			out.push_back(p_curve->get_point_position(i).x);
		}
		return out;
	}
};

} // namespace

TEST_F(CurveValues, InsertionIndices) {
	Ref<Curve> c;
	c.create_new();
	EXPECT_EQ(c->interpolate(0.5f), 0.0f);
	EXPECT_EQ(c->interpolate_baked(0.5f), 0.0f);
	EXPECT_TRUE(c->get_baked_table().empty());

	// Offsets are clamped to 0 to 1 on insertion: 1.5 is stored as 1 and -0.2 as 0.
	EXPECT_EQ(c->add_point(Vector2(1.5f, 2)), 0);
	EXPECT_EQ(c->get_point_position(0).x, 1.0f);
	EXPECT_EQ(c->add_point(Vector2(-0.2f, 2)), 0);
	EXPECT_EQ(c->get_point_position(0).x, 0.0f);

	Ref<Curve> d;
	d.create_new();
	EXPECT_EQ(d->add_point(Vector2(0.5f, 0)), 0);
	EXPECT_EQ(d->add_point(Vector2(0.2f, 0)), 0);
	EXPECT_EQ(d->add_point(Vector2(0.8f, 0)), 2);

	Ref<Curve> one = curve({ Vector2(0.5f, 0) });
	EXPECT_EQ(one->add_point(Vector2(0.5f, 1)), 0); // equal to the only one: in front
	Ref<Curve> two = curve({ Vector2(0.2f, 0), Vector2(0.5f, 0) });
	// The place of an equal offset depends on the neighbours: here the new point lands in front of
	// the equal last point, while in the three-point curve below it lands behind the equal middle
	// one.
	EXPECT_EQ(two->add_point(Vector2(0.5f, 1)), 1);
	Ref<Curve> three = curve({ Vector2(0.2f, 0), Vector2(0.5f, 0), Vector2(0.8f, 0) });
	EXPECT_EQ(three->add_point(Vector2(0.5f, 1)), 2);

	// Moving a point keeps its tangents and modes.
	Ref<Curve> m = curve({ Vector2(0.2f, 0), Vector2(0.5f, 0), Vector2(0.8f, 0) });
	m->set_point_right_tangent(0, 3.0f);
	m->set_point_left_tangent(0, -2.0f);
	CurveTestCounter *counter = new_object<CurveTestCounter>();
	m->connect("changed", counter, "hit");
	// Moving 0.2 to 0.9 passes both other points, so the returned index is 2 and index 0 now names
	// a different point. Callers must go on with the returned index. The single move emits
	// "changed" twice.
	EXPECT_EQ(m->set_point_offset(0, 0.9f), 2);
	EXPECT_EQ(counter->hits, 2);
	EXPECT_EQ(m->get_point_right_tangent(2), 3.0f);
	EXPECT_EQ(m->get_point_left_tangent(2), -2.0f);
	EXPECT_EQ(offsets(m), (std::vector<float>{ 0.5f, 0.8f, 0.9f }));
	m->disconnect("changed", counter, "hit");
	free_object(counter);
}

TEST_F(CurveValues, ExactSampling) {
	Ref<Curve> c = curve({ Vector2(0, 0), Vector2(1, 1) });
	// With flat tangents the inner control values are 0 and 1, so at 0.5 the cubic gives 3 * 0.5 *
	// 0.25 + 0.125 = 0.5. Offsets outside the points take the nearest end value.
	EXPECT_EQ(c->interpolate(0.5f), 0.5f);
	EXPECT_EQ(c->interpolate(-1.0f), 0.0f);
	EXPECT_EQ(c->interpolate(2.0f), 1.0f);

	Ref<Curve> lin;
	lin.create_new();
	// The tangents passed in are 0, but linear mode replaces them with the slope to the neighbour,
	// here (1 - 0) / (1 - 0) = 1. For this first point that can happen only once the second one is
	// added.
	lin->add_point(Vector2(0, 0), 0, 0, Curve::TANGENT_FREE, Curve::TANGENT_LINEAR);
	lin->add_point(Vector2(1, 1), 0, 0, Curve::TANGENT_LINEAR, Curve::TANGENT_FREE);
	EXPECT_FLOAT_EQ(lin->get_point_right_tangent(0), 1.0f);
	EXPECT_FLOAT_EQ(lin->get_point_left_tangent(1), 1.0f);
	for (float x : { 0.1f, 0.25f, 0.7f }) {
		EXPECT_NEAR(lin->interpolate(x), x, 1e-6f) << x;
	}

	// Offsets no more than 1e-5 apart: the second point's value.
	Ref<Curve> near = curve({ Vector2(0.5f, 1), Vector2(0.500004f, 3) });
	// The gap is about 0.000004, too small to divide by, so the segment is not interpolated.
	EXPECT_EQ(near->interpolate(0.500002f), 3.0f);
}

TEST_F(CurveValues, BakeTableAndLookup) {
	Ref<Curve> c = curve({ Vector2(0, 0), Vector2(1, 1) });
	c->bake();
	const Vector<real_t> &table = c->get_baked_table();
	ASSERT_EQ(table.size(), 100);
	EXPECT_EQ(table[0], 0.0f);
	EXPECT_EQ(table[99], 1.0f);
	// Inner entries sample at index / resolution, so entry 50 of 100 is offset 0.5. The end
	// entries take the values of the first and last points.
	EXPECT_EQ(table[50], c->interpolate(0.5f));
	// 0.995 * 100 is 99.5, which falls on the last entry, 99.
	EXPECT_EQ(c->interpolate_baked(0.995f), 1.0f);
	// Lookups far outside the table, and NaN, stay inside it.
	EXPECT_EQ(c->interpolate_baked(-1e30f), 0.0f);
	EXPECT_EQ(c->interpolate_baked(1e30f), 1.0f);
	EXPECT_EQ(c->interpolate_baked(NAN), 0.0f);

	Ref<Curve> r = curve({ Vector2(0, 2), Vector2(1, 5) });
	r->set_bake_resolution(1);
	// With one entry, the first and last slots are the same and the last point's value wins.
	EXPECT_EQ(r->interpolate_baked(0.0f), 5.0f);
	EXPECT_EQ(r->interpolate_baked(0.9f), 5.0f);
	r->set_bake_resolution(2);
	EXPECT_EQ(r->interpolate_baked(0.0f), 2.0f);
	// The table is now 2 and 5, and 0.5 * 2 selects entry 1.
	EXPECT_EQ(r->interpolate_baked(0.5f), 5.0f);

	ReportCapture capture;
	r->set_bake_resolution(0);
	r->set_bake_resolution(1001);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"p_resolution < 1\" is true.");
	EXPECT_EQ(capture.reports[1].condition, "Condition \"p_resolution > 1000\" is true.");
	// Both refused values leave the last accepted resolution in place.
	EXPECT_EQ(r->get_bake_resolution(), 2);
}

TEST_F(CurveValues, RangeKeepsItsMargin) {
	Ref<Curve> c;
	c.create_new();
	CurveTestCounter *counter = new_object<CurveTestCounter>();
	c->connect("range_changed", counter, "hit");
	c->set_max_value(-5.0f);
	EXPECT_EQ(c->get_max_value(), -5.0f);
	c->set_min_value(3.0f);
	// The minimum is held 0.01 below the maximum, so asking for 3 gives -5.01. The expected value
	// is computed in double and then narrowed, because a subtraction in float could round
	// differently.
	EXPECT_EQ(c->get_min_value(), float(-5.0 - 0.01));
	EXPECT_EQ(counter->hits, 2);
	c->disconnect("range_changed", counter, "hit");
	free_object(counter);
}

TEST_F(CurveValues, CleanDupesAndSignals) {
	Ref<Curve> c = curve({ Vector2(0.3f, 0), Vector2(0.3f, 1), Vector2(0.6f, 0) });
	CurveTestCounter *counter = new_object<CurveTestCounter>();
	c->connect("changed", counter, "hit");
	c->clean_dupes();
	EXPECT_EQ(offsets(c), (std::vector<float>{ 0.3f, 0.6f }));
	EXPECT_EQ(counter->hits, 1);
	c->disconnect("changed", counter, "hit");

	Ref<Curve> d = curve({ Vector2(0.2f, 0), Vector2(0.5f, 0), Vector2(0.8f, 0) });
	// The counter is shared with the first curve and already stands at 1, so an unchanged 1 means
	// that cleaning a curve without duplicates emits nothing.
	d->connect("changed", counter, "hit");
	d->clean_dupes();
	EXPECT_EQ(counter->hits, 1);
	d->set_bake_resolution(50); // dirty, no signal
	EXPECT_EQ(counter->hits, 1);
	d->disconnect("changed", counter, "hit");
	free_object(counter);
}

TEST_F(CurveValues, StoredDataChecks) {
	Ref<Curve> c = curve({ Vector2(0.1f, 1), Vector2(0.9f, 2) });
	c->set_point_left_mode(1, Curve::TANGENT_LINEAR);
	const Array stored = c->_get_data();
	// Five elements are stored per point, in this order: position, left tangent, right tangent,
	// left mode, right mode. Two points give 10.
	ASSERT_EQ(stored.size(), 10);
	EXPECT_EQ(stored[0].get_type(), Variant::VECTOR2);
	EXPECT_EQ(stored[1].get_type(), Variant::REAL);
	EXPECT_EQ(stored[3].get_type(), Variant::INT);
	// Baked beforehand so that the lookups after the refused calls can show that the table
	// survived.
	c->bake();
	const real_t baked_before = c->interpolate_baked(0.5f);

	// Builds the record of one point from variants, so that a case can put a wrong type in any
	// position.
	auto group = [](const Variant &p_pos, const Variant &p_left, const Variant &p_right, const Variant &p_lmode, const Variant &p_rmode) {
		Array a;
		a.push_back(p_pos);
		a.push_back(p_left);
		a.push_back(p_right);
		a.push_back(p_lmode);
		a.push_back(p_rmode);
		return a;
	};
	struct Case {
		Array data;
		const char *text;
	};
	Array seven = group(Vector2(), 0.0f, 0.0f, 0, 0);
	seven.push_back(1);
	seven.push_back(2);
	// Each case breaks one rule. The tangents differ: the left accepts any number, while the right
	// must be a real, so an integer 1 is refused there. Seven elements fail because 7 % 5 leaves
	// 2.
	const Case cases[] = {
		{ seven, "Condition \"input.size() % ELEMS != 0\" is true." },
		{ group(1, 0.0f, 0.0f, 0, 0), "Condition \"input[i].get_type() != Variant::VECTOR2\" is true." },
		{ group(Vector2(), "x", 0.0f, 0, 0), "Condition \"!input[i + 1].is_num()\" is true." },
		{ group(Vector2(), 0.0f, 1, 0, 0), "Condition \"input[i + 2].get_type() != Variant::REAL\" is true." },
		{ group(Vector2(), 0.0f, 0.0f, 0.0f, 0), "Condition \"input[i + 3].get_type() != Variant::INT\" is true." },
		{ group(Vector2(), 0.0f, 0.0f, 2, 0), "Condition \"left_mode < 0 || left_mode >= TANGENT_MODE_COUNT\" is true." },
		{ group(Vector2(), 0.0f, 0.0f, 0, "1"), "Condition \"input[i + 4].get_type() != Variant::INT\" is true." },
		{ group(Vector2(), 0.0f, 0.0f, 0, -1), "Condition \"right_mode < 0 || right_mode >= TANGENT_MODE_COUNT\" is true." },
	};
	CurveTestCounter *counter = new_object<CurveTestCounter>();
	c->connect("changed", counter, "hit");
	for (const Case &k : cases) {
		ReportCapture capture;
		c->_set_data(k.data);
		// Exactly one report means that loading stopped at the first bad element.
		ASSERT_EQ(capture.count(), 1u) << k.text;
		EXPECT_EQ(capture.last().function, "set_data");
		EXPECT_EQ(capture.last().condition, k.text);
		// Refused before anything changed: points, table and flag as they were.
		EXPECT_EQ(c->get_point_count(), 2) << k.text;
		EXPECT_EQ(c->interpolate_baked(0.5f), baked_before);
	}
	EXPECT_EQ(counter->hits, 0);

	// An int left tangent is taken; unsorted, out-of-range offsets stay as given.
	Array odd = group(Vector2(0.8f, 1), 2, 0.5f, 1, 0);
	odd.append_array(group(Vector2(-3.0f, 4), 0.0f, 0.0f, 0, 1));
	// Unlike add_point, loading neither clamps nor sorts: -3 stays at index 1, after 0.8.
	c->_set_data(odd);
	EXPECT_EQ(counter->hits, 1);
	ASSERT_EQ(c->get_point_count(), 2);
	EXPECT_EQ(c->get_point_position(1).x, -3.0f);
	EXPECT_EQ(c->get_point_left_tangent(0), 2.0f);
	EXPECT_EQ(c->get_point_left_mode(0), 1);

	Ref<Curve> round;
	round.create_new();
	round->_set_data(stored);
	// Comparing the stored arrays covers positions, tangents and modes together.
	EXPECT_TRUE(Variant(round->_get_data()) == Variant(stored));
	c->disconnect("changed", counter, "hit");
	free_object(counter);
}

// The bake recomputed with numpy from the same formulas, bit for bit.
TEST_F(CurveValues, BakeMatchesNumpy) {
	Ref<Curve> c;
	c.create_new();
	c->add_point(Vector2(0.0f, 0.3f), 0.0f, 1.7f);
	c->add_point(Vector2(0.37f, -0.6f), -2.5f, 0.4f);
	c->add_point(Vector2(0.61f, 0.9f), 3.3f, -1.25f);
	c->add_point(Vector2(1.0f, 0.2f), 0.75f, 0.0f);
	c->set_bake_resolution(257);
	c->bake();

	std::ostringstream in;
	// Nine significant digits are enough for a float to survive the trip through text unchanged.
	in.precision(9);
	for (int i = 0; i < c->get_point_count(); i++) {
		in << c->get_point_position(i).x << " " << c->get_point_position(i).y << " " << c->get_point_left_tangent(i) << " "
		   << c->get_point_right_tangent(i) << "\n";
	}
	// The script wraps each step in float32 to reproduce single-precision rounding; the
	// multiplications by 3 and the final sum stay in double. Reordering the arithmetic on either
	// side can change the last bit and fail the test. Entries are sampled at i / 257, not i / 256,
	// so entry 128 is at about 0.498.
	const std::string script = R"(
import sys
import numpy as np
f = np.float32
pts = [tuple(f(v) for v in line.split()) for line in sys.stdin if line.strip()]
def sample(x):
    x = f(x)
    lo, hi = 0, len(pts) - 1
    i = None
    while hi - lo > 1:
        m = (lo + hi) // 2
        a, b = pts[m][0], pts[m + 1][0]
        if a < x and b < x: lo = m
        elif a > x: hi = m
        else:
            i = m
            break
    if i is None:
        i = hi if x > pts[hi][0] else lo
    if i == len(pts) - 1: return pts[i][1]
    local = f(x - pts[i][0])
    if i == 0 and local <= 0: return pts[0][1]
    a, b = pts[i], pts[i + 1]
    d = f(b[0] - a[0])
    if abs(float(d)) <= 1e-5: return b[1]
    t = f(local / d); d3 = f(d / f(3))
    c1 = f(a[1] + f(d3 * a[3])); c2 = f(b[1] - f(d3 * b[2]))
    s = f(1 - t); s2 = f(s * s); s3 = f(s2 * s); t2 = f(t * t); t3 = f(t2 * t)
    total = float(f(f(c1 * s2) * t)) * 3.0 + float(f(a[1] * s3)) + float(f(f(c2 * s) * t2)) * 3.0 + float(f(b[1] * t3))
    return f(total)
r = 257
table = [f(0)] * r
for i in range(1, r - 1):
    table[i] = sample(f(i) / f(r))
table[0] = pts[0][1]; table[r - 1] = pts[-1][1]
print(" ".join(str(np.array(v, dtype=np.float32).view(np.uint32)) for v in table))
)";
	std::string out;
	ASSERT_TRUE(run_python(script, in.str(), out));
	std::istringstream got(out);
	const Vector<real_t> &table = c->get_baked_table();
	for (int i = 0; i < table.size(); i++) {
		uint32_t expect = 0;
		ASSERT_TRUE(bool(got >> expect));
		uint32_t bits;
		// The script prints the bit patterns as integers, so the float's bytes are copied into an
		// integer to compare them without any tolerance.
		memcpy(&bits, &table[i], 4);
		EXPECT_EQ(bits, expect) << i;
	}
}

// ---- CurveTexture ----

class CurveTextureTest : public CurveServerFixture {
protected:
	// This hides the base fixture's static function of the same name, and gtest calls just this
	// one, so the base setup has to be called explicitly.
	static void SetUpTestSuite() {
		CurveServerFixture::SetUpTestSuite();
		register_curve_classes();
	}

	// Reads the pixels back from the server as floats, 4 bytes per pixel. Returns an empty vector
	// if the server has no image, so callers check the size before indexing.
	std::vector<float> row(const Ref<CurveTexture> &p_texture) {
		std::vector<float> out;
		Ref<Image> img = vs->texture_get_data(p_texture->get_rid(), 0);
		if (img.is_null()) {
			return out;
		}
		EXPECT_EQ(img->get_format(), Image::FORMAT_RF);
		PoolVector<uint8_t> data = img->get_data();
		out.resize(size_t(data.size()) / 4);
		PoolVector<uint8_t>::Read r = data.read();
		memcpy(out.data(), r.ptr(), out.size() * 4);
		return out;
	}
};

TEST_F(CurveTextureTest, BakesAtOnce) {
	Ref<CurveTexture> t;
	t.create_new();
	EXPECT_EQ(t->get_width(), 2048);
	EXPECT_EQ(t->get_height(), 1);
	EXPECT_FALSE(t->has_alpha());
	EXPECT_EQ(t->get_flags(), 4u);
	EXPECT_TRUE(t->get_curve().is_null());
	EXPECT_TRUE(t->get_data().is_null());
	EXPECT_EQ(t->base_extension(), "curvetex");
	{
		ReportCapture capture;
		// 31 and 4097 lie just outside the allowed range; the limits 4096 and 32 are both accepted
		// further down.
		t->set_width(31);
		t->set_width(4097);
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.last().condition, "Condition \"p_width < 32 || p_width > 4096\" is true.");
	}
	EXPECT_EQ(t->get_width(), 2048);
	t->set_width(4096);
	EXPECT_EQ(row(t).size(), 4096u);
	t->set_width(32);

	Ref<Curve> c;
	c.create_new();
	c->add_point(Vector2(0, 0));
	c->add_point(Vector2(1, 1));
	CurveTestCounter *counter = new_object<CurveTestCounter>();
	t->connect("changed", counter, "hit");
	t->set_curve(c);
	EXPECT_EQ(counter->hits, 1);
	// Width 100 makes pixel 50 fall at offset 0.5 exactly.
	t->set_width(100);
	std::vector<float> px = row(t);
	ASSERT_EQ(px.size(), 100u);
	EXPECT_EQ(px[0], 0.0f);
	EXPECT_EQ(px[50], c->interpolate(0.5f));
	// The last pixel holds the end point's value. Sampling at 99 / 100 would give about 0.9997
	// instead.
	EXPECT_EQ(px[99], 1.0f);

	c->add_point(Vector2(0.5f, 3.0f)); // rebaked before add_point returns
	EXPECT_EQ(row(t)[50], 3.0f);
	const int hits = counter->hits;
	t->set_curve(Ref<Curve>());
	EXPECT_EQ(counter->hits, hits + 1);
	EXPECT_EQ(row(t)[50], 0.0f);
	// Assigning the same null curve again is no change, so no further signal is emitted.
	t->set_curve(Ref<Curve>());
	EXPECT_EQ(counter->hits, hits + 1);
	t->disconnect("changed", counter, "hit");
	free_object(counter);
}

TEST_F(CurveTextureTest, DefaultCurve) {
	Ref<CurveTexture> t;
	t.create_new();
	t->set_up_default_curve(0, 1);
	Ref<Curve> c = t->get_curve();
	ASSERT_TRUE(c.is_valid());
	EXPECT_EQ(c->get_min_value(), 0.0f);
	EXPECT_EQ(c->get_max_value(), 1.0f);
	// The default curve is flat at the maximum, so an offset between its ends also gives 1.
	EXPECT_EQ(c->interpolate(0.3f), 1.0f);
	// A texture that already has a curve keeps it; the new range of 5 to 6 is ignored.
	t->set_up_default_curve(5, 6);
	EXPECT_EQ(t->get_curve(), c);
}
