// Animation: the key search, the keys of a playback step, and the value of a track at a
// time, checked against numpy where there is an outside answer.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/array.h"
#include "core/dictionary.h"
#include "scene/resources/animation_key_search.h"
#include "tests/core/python_runner.h"
#include "tests/scene/resources/animation_test_support.h"
#include "tests/scene/resources/scene_test_support.h"

namespace {

using animation_test::AnimationFixture;

// Tests that sample an Animation and check the result against fixed numbers, against numpy run in
// python3, or against a second animation holding the same keys. The numpy tests share one path:
// each sample time is printed into a text input and sampled in C++, the whole input goes to a
// script through oracle, and the printed numbers are compared by position. Tests of failing calls
// open a ReportCapture first and then read its reports in call order. The last two tests edit one
// animation step by step, so each step there starts from the state the earlier ones left.
class AnimationSamplingTest : public AnimationFixture {
protected:
	// The numbers python3 prints for p_input, one a line.
	static std::vector<double> oracle(const std::string &p_script, const std::string &p_input) {
		std::string out;
		// EXPECT rather than ASSERT, because gtest's fatal macros cannot be used in a function
		// that returns a value. After a failed run the code goes on with whatever out holds, so
		// each caller asserts the number of values before indexing into them.
		EXPECT_TRUE(run_python(p_script, p_input, out)) << "python3 with numpy is needed";
		std::vector<double> values;
		std::istringstream lines(out);
		double v;
		// Reading stops at the first token that does not parse as a number, so stray text in the
		// output shortens the result and trips the caller's size check.
		while (lines >> v) {
			values.push_back(v);
		}
		return values;
	}
};

TEST_F(AnimationSamplingTest, KeySearchFindsTheKeyAtOrBefore) {
	Vector<Animation::KeyRecord> keys;
	// The times go in ascending order, which a search for the key at or before a time depends on.
	for (float t : { 0.0f, 1.0f, 2.0f }) {
		Animation::KeyRecord k;
		k.time = t;
		keys.push_back(k);
	}
	// The expected index is -1 when the time lies before the first key; the empty list, checked
	// after the table, gives -2 instead.
	struct Case {
		float time;
		int found;
	};
	// 0.999995 is just short of the key at 1 s yet still finds it, since times within the
	// tolerance count as equal. NAN gives the last key, so the search must end with a usable index
	// even when comparisons with the time are all false.
	const Case cases[] = {
		{ 1.0f, 1 },
		{ 1.000005f, 1 },
		{ 0.999995f, 1 },
		{ 1.5f, 1 },
		{ -0.5f, -1 },
		{ 5.0f, 2 },
		{ NAN, 2 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Animation::_find_key_index(keys, c.time), c.found) << c.time;
	}
	EXPECT_EQ(Animation::_find_key_index(Vector<Animation::KeyRecord>(), 0.0f), -2);
	// The tolerance grows with the time searched: 0.01 near 1000 s.
	Vector<Animation::KeyRecord> far;
	for (float t : { 0.0f, 1000.0f }) {
		Animation::KeyRecord k;
		k.time = t;
		far.push_back(k);
	}
	// 999.995 is 0.005 short of the key and inside the tolerance of 0.01, so it finds key 1;
	// 999.98 is 0.02 short and falls back to key 0.
	EXPECT_EQ(Animation::_find_key_index(far, 999.995f), 1);
	EXPECT_EQ(Animation::_find_key_index(far, 999.98f), 0);
}

TEST_F(AnimationSamplingTest, WindowsOfAPlaybackStep) {
	// time is where the step ends and delta how far it moved, so a step covers time - delta to
	// time. indices is the expected list as joined writes it, in playback order.
	struct Case {
		Animation::TrackType type;
		bool loop;
		float time;
		float delta;
		const char *indices;
	};
	// For a method track the end of the step is left out, so a key on the border of two steps
	// fires once: time 1, delta 1 covers 0 to 1 and gives only key 0. The end counts when it is
	// the animation's length, so time 2 gives keys 1 and 2. When looping, time 0.5 with delta 1
	// starts at -0.5, which wraps to 1.5: key 2 comes first, then key 0.
	const Case cases[] = {
		{ Animation::TYPE_METHOD, false, 1, 1, "[0]" },
		{ Animation::TYPE_METHOD, false, 2, 1, "[1 2]" },
		{ Animation::TYPE_METHOD, false, 1, -1, "[1 2]" },
		{ Animation::TYPE_METHOD, true, 0.5f, 1, "[2 0]" },
		{ Animation::TYPE_METHOD, true, 1, 0.5f, "[]" },
		{ Animation::TYPE_VALUE, false, 1, 0, "[1]" },
		{ Animation::TYPE_METHOD, false, 1, 0, "[]" },
		{ Animation::TYPE_METHOD, true, 2, 0.5f, "[2]" },
		{ Animation::TYPE_VALUE, true, 2, 0.5f, "[2 0]" },
		{ Animation::TYPE_METHOD, false, 3, 0.5f, "[]" },
		{ Animation::TYPE_VALUE, false, 3, 0.5f, "[2]" },
		{ Animation::TYPE_VALUE, false, 0.5f, 1, "[0]" },
		{ Animation::TYPE_METHOD, true, 4.5f, 1, "[2 0]" },
	};
	for (const Case &c : cases) {
		const Ref<Animation> a = with_keys(c.type, { 0, 1, 2 });
		a->set_length(2);
		a->set_loop(c.loop);
		// A fresh list for each row, because the queries append and never clear.
		List<int> indices;
		if (c.type == Animation::TYPE_METHOD) {
			a->method_track_get_key_indices(0, c.time, c.delta, &indices);
		} else {
			a->value_track_get_key_indices(0, c.time, c.delta, &indices);
		}
		EXPECT_EQ(joined(indices), c.indices) << c.type << " loop " << c.loop << " at " << c.time << " by " << c.delta;
		// The generic query treats every kind as the method query does.
		List<int> generic;
		a->track_get_key_indices_in_range(0, c.time, c.delta, &generic);
		// Only method rows are compared, as value tracks have rules of their own: with delta 0 at
		// 1 s the value query gives key 1, the method query nothing.
		if (c.type == Animation::TYPE_METHOD) {
			EXPECT_EQ(joined(generic), c.indices);
		}
	}

	// Results append after what the list holds; failures leave it alone.
	const Ref<Animation> a = with_keys(Animation::TYPE_METHOD, { 0, 1, 2 });
	a->set_length(2);
	List<int> indices;
	indices.push_back(9);
	ReportCapture capture;
	// Track 0 is a method track, so the value query reports the wrong type; the next call names
	// track 1, which does not exist. The 9 must survive both.
	a->value_track_get_key_indices(0, 1, 1, &indices);
	a->method_track_get_key_indices(1, 1, 1, &indices);
	EXPECT_EQ(joined(indices), "[9]");
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"t->type != TYPE_VALUE\" is true.");
	// A valid query on the same list: keys 1 and 2 land behind the 9.
	a->method_track_get_key_indices(0, 2, 1, &indices);
	EXPECT_EQ(joined(indices), "[9 1 2]");
	// The script form is a pooled int array.
	const Variant script = a->call("method_track_get_key_indices", 0, 2.0f, 1.0f);
	EXPECT_EQ(script.get_type(), Variant::POOL_INT_ARRAY);
	EXPECT_EQ(PoolIntArray(script).size(), 2);
}

TEST_F(AnimationSamplingTest, LinearTracksMatchNumpyInterp) {
	// Looping, length 4, keys at 1 s = 0 and 3 s = 10: the seam blends through the end.
	const Ref<Animation> a = make();
	a->add_track(Animation::TYPE_VALUE);
	a->set_length(4);
	a->set_loop(true);
	a->track_insert_key(0, 1, 0.0f);
	a->track_insert_key(0, 3, 10.0f);
	// The key after 3 s is the one at 1 s moved on by the length, at 5 s. 3.5 is a quarter of the
	// way from 3 to 5, so 10 falls to 7.5. At 0.5 the key before is 3 - 4 = -1, three quarters of
	// the way back, which leaves 2.5.
	EXPECT_EQ(float(a->value_track_interpolate(0, 3.5f)), 7.5f);
	EXPECT_EQ(float(a->value_track_interpolate(0, 0.5f)), 2.5f);

	// Not looping, uneven keys.
	const Ref<Animation> b = make();
	b->add_track(Animation::TYPE_VALUE);
	b->set_length(3);
	const float times[] = { 0, 0.5f, 2, 3 };
	const float values[] = { 0, 2, -3, 7 };
	for (int i = 0; i < 4; i++) {
		b->track_insert_key(0, times[i], values[i]);
	}

	std::string input;
	std::vector<float> looped;
	std::vector<float> plain;
	// 41 times from 0 to 4 s. They run past the plain animation's length of 3, where it must hold
	// its last value, just as np.interp holds the end value outside its range.
	for (int i = 0; i <= 40; i++) {
		const float t = i * 0.1f;
		input += std::to_string(t) + "\n";
		looped.push_back(float(a->value_track_interpolate(0, t)));
		plain.push_back(float(b->value_track_interpolate(0, t)));
	}
	const std::vector<double> expected = oracle(R"PY(import sys
import numpy as np
ts = np.array([float(l) for l in sys.stdin.read().split()], dtype=np.float32)
# The loop as an extended key list: the last key before 0, the first after the length.
loop = np.interp(ts, np.array([3 - 4, 1, 3, 1 + 4], np.float32), np.array([10, 0, 10, 0], np.float32))
plain = np.interp(ts, np.array([0, 0.5, 2, 3], np.float32), np.array([0, 2, -3, 7], np.float32))
for v in list(loop) + list(plain):
    print(repr(float(v)))
)PY",
			input);
	// Two lists of 41 values, all looped ones first and then the plain ones, hence the offset of
	// 41 below. The assert keeps the loop from reading past the end after a failed script.
	ASSERT_EQ(expected.size(), 82u);
	for (int i = 0; i <= 40; i++) {
		EXPECT_NEAR(looped[i], expected[i], 1e-5) << "looped at " << i * 0.1f;
		EXPECT_NEAR(plain[i], expected[41 + i], 1e-5) << "plain at " << i * 0.1f;
	}
}

TEST_F(AnimationSamplingTest, CubicRealsFollowTheFourPointFormula) {
	const Ref<Animation> a = with_keys(Animation::TYPE_VALUE, { 0, 1, 2, 3 });
	a->set_length(3);
	a->track_set_interpolation_type(0, Animation::INTERPOLATION_CUBIC);
	const float values[] = { 0, 0, 10, 10 };
	for (int i = 0; i < 4; i++) {
		a->track_set_key_value(0, i, values[i]);
	}
	// Halfway between keys 1 and 2 the four points are 0, 0, 10, 10 and the weight 0.5: 0.5 * (10
	// * 0.5 + 30 * 0.25 - 20 * 0.125) = 0.5 * (5 + 7.5 - 2.5) = 5.
	EXPECT_EQ(float(a->value_track_interpolate(0, 1.5f)), 5.0f);
	std::string input;
	std::vector<float> got;
	for (int i = 0; i <= 30; i++) {
		const float t = i * 0.1f;
		input += std::to_string(t) + "\n";
		got.push_back(float(a->value_track_interpolate(0, t)));
	}
	// The script adds 1e-6 before taking the floor, so a time that rounding left a hair under a
	// key still counts as that key. From the last key on it prints the last value, as there is no
	// next key to blend to.
	const std::vector<double> expected = oracle(R"PY(import sys
import numpy as np
f = np.float32
keys = [f(0), f(0), f(10), f(10)]
for line in sys.stdin.read().split():
    t = f(float(line))
    i = min(int(np.floor(t + f(1e-6))), 3)
    if i >= 3:
        print(10.0)
        continue
    c = t - f(i)
    # Neighbours clamp at both ends.
    p0, p1, p2, p3 = keys[max(i - 1, 0)], keys[i], keys[i + 1], keys[min(i + 2, 3)]
    v = f(0.5) * (f(2) * p1 + (p2 - p0) * c + (f(2) * p0 - f(5) * p1 + f(4) * p2 - p3) * c * c
                  + (-p0 + f(3) * p1 - f(3) * p2 + p3) * c * c * c)
    print(repr(float(v)))
)PY",
			input);
	ASSERT_EQ(expected.size(), got.size());
	for (size_t i = 0; i < got.size(); i++) {
		EXPECT_NEAR(got[i], expected[i], 1e-5) << "at " << i * 0.1f;
	}

	// Kinds of values: mixed numbers give a real, four ints blend linearly as an int,
	// mixed other types give the earlier key.
	struct Case {
		// Values for the four keys at 0, 1, 2 and 3 s. The sample at 1.5 s lies between the second
		// and the third, with the outer two as cubic neighbours.
		Variant keys[4];
		Variant::Type type;
		double value;
	};
	// A straight blend from 0 to 10 also gives 5 at the middle, so in the two number rows it is
	// the resulting type that tells them apart.
	const Case cases[] = {
		{ { 0, 0.0f, 10, 10 }, Variant::REAL, 5.0 },
		{ { 0, 0, 10, 10 }, Variant::INT, 5.0 },
		{ { 0, String("a"), Vector2(10, 0), 10 }, Variant::STRING, 0 },
	};
	for (const Case &c : cases) {
		for (int i = 0; i < 4; i++) {
			a->track_set_key_value(0, i, c.keys[i]);
		}
		const Variant v = a->value_track_interpolate(0, 1.5f);
		EXPECT_EQ(v.get_type(), c.type);
		// The string row's value is only a filler; its type already shows that the earlier key,
		// "a", was returned.
		if (c.type != Variant::STRING) {
			EXPECT_EQ(double(v), c.value);
		}
	}
	// Vectors through their own cubic.
	for (int i = 0; i < 4; i++) {
		a->track_set_key_value(0, i, Vector2(values[i], -values[i]));
	}
	EXPECT_EQ(Vector2(a->value_track_interpolate(0, 1.5f)), Vector2(5, -5));
}

TEST_F(AnimationSamplingTest, KeyPairRulesAtTheEdges) {
	// Not looping, keys at 1 s and 2 s: nothing before the first key, the last after it.
	const Ref<Animation> a = with_keys(Animation::TYPE_VALUE, { 1, 2 });
	a->set_length(3);
	// NIL tells a caller that the track has no value yet, which is different from a value of zero.
	EXPECT_EQ(a->value_track_interpolate(0, 0.5f).get_type(), Variant::NIL);
	// The fixture gives each key its index as value, so the last of the two keys answers 1.
	EXPECT_EQ(int(a->value_track_interpolate(0, 3)), 1);
	const Ref<Animation> tr = with_keys(Animation::TYPE_TRANSFORM, { 1, 2 });
	tr->set_length(3);
	Vector3 loc(7, 7, 7);
	Quat rot;
	Vector3 scale;
	// A transform track has no NIL to return, so the error code carries the same news, and loc
	// must keep the 7s it came in with.
	EXPECT_EQ(tr->transform_track_interpolate(0, 0.5f, &loc, &rot, &scale), ERR_UNAVAILABLE);
	EXPECT_EQ(loc, Vector3(7, 7, 7));
	// Looping without loop wrap: the first key before it.
	a->set_loop(true);
	a->track_set_interpolation_loop_wrap(0, false);
	// With the wrap off, a time before the first key is not blended from the last key, yet looping
	// still gives the first key's value, 0, where the same track answered NIL without looping.
	EXPECT_EQ(int(a->value_track_interpolate(0, 0.5f)), 0);

	// One usable key answers at every time; a key after the end does not count.
	const Ref<Animation> one = with_keys(Animation::TYPE_VALUE, { 0.5f, 3 });
	EXPECT_EQ(int(one->value_track_interpolate(0, 0)), 0);
	EXPECT_EQ(int(one->value_track_interpolate(0, 2)), 0);
	const Ref<Animation> late = with_keys(Animation::TYPE_VALUE, { 2 });
	// The only key lies after the end, so the track counts as empty even when sampled exactly at
	// that key.
	EXPECT_EQ(late->value_track_interpolate(0, 2).get_type(), Variant::NIL);

	// Transition 0 holds; another eases the weight; discrete tracks jump.
	const Ref<Animation> e = with_keys(Animation::TYPE_VALUE, { 0, 1 });
	// Real values replace the fixture's integers, so that blending gives fractions.
	e->track_set_key_value(0, 1, 10.0f);
	e->track_set_key_value(0, 0, 0.0f);
	EXPECT_EQ(float(e->value_track_interpolate(0, 0.5f)), 5.0f);
	e->track_set_key_transition(0, 0, 0);
	EXPECT_EQ(float(e->value_track_interpolate(0, 0.99f)), 0.0f);
	e->track_set_key_transition(0, 0, 2.0f);
	// Transition 2 squares the weight: 0.5 becomes 0.25, and 0.25 * 10 is 2.5.
	EXPECT_EQ(float(e->value_track_interpolate(0, 0.5f)), 2.5f);
	e->track_set_key_transition(0, 0, 1.0f);
	e->value_track_set_update_mode(0, Animation::UPDATE_DISCRETE);
	EXPECT_EQ(float(e->value_track_interpolate(0, 0.9f)), 0.0f);
	e->value_track_set_update_mode(0, Animation::UPDATE_CAPTURE);
	// When sampled, capture mode blends just like continuous mode.
	EXPECT_EQ(float(e->value_track_interpolate(0, 0.5f)), 5.0f);

	// Keys closer than the divisor limit give the earlier key (a stored file may hold them).
	const Ref<Animation> close = make();
	// The keys go in through the stored form because an insert this near to an existing key
	// replaces it instead of adding a second one.
	close->add_track(Animation::TYPE_VALUE);
	Dictionary keys;
	PoolRealArray times;
	times.push_back(0.5f);
	times.push_back(0.500001f);
	Array values;
	values.push_back(1.0f);
	values.push_back(2.0f);
	keys["times"] = times;
	keys["values"] = values;
	close->set("tracks/0/keys", keys);
	EXPECT_EQ(float(close->value_track_interpolate(0, 0.5000005f)), 1.0f);

	ReportCapture capture;
	// A track index out of range answers the integer 0, while a wrong track type, two lines on,
	// answers NIL.
	const Variant bad = a->value_track_interpolate(4, 0);
	EXPECT_EQ(bad.get_type(), Variant::INT);
	EXPECT_EQ(int(bad), 0);
	EXPECT_EQ(tr->value_track_interpolate(0, 0).get_type(), Variant::NIL);
	EXPECT_EQ(a->transform_track_interpolate(0, 0, &loc, &rot, &scale), ERR_INVALID_PARAMETER);
	EXPECT_EQ(a->bezier_track_interpolate(0, 0), 0.0f);
	// The reports come in call order: bad index, value query on a transform track, transform query
	// on a value track, bezier query on a value track.
	ASSERT_EQ(capture.count(), 4u);
	EXPECT_EQ(capture.reports[1].condition, "Condition \"t->type != TYPE_VALUE\" is true. Returned: Variant()");
	EXPECT_EQ(capture.reports[2].condition,
			"Condition \"t->type != TYPE_TRANSFORM\" is true. Returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(capture.reports[3].condition, "Condition \"track->type != TYPE_BEZIER\" is true. Returned: 0");
	// The script form answers its starting values when the track cannot give any.
	const Array script = a->call("transform_track_interpolate", 0, 0.5f);
	ASSERT_EQ(script.size(), 3);
	EXPECT_EQ(Vector3(script[0]), Vector3());
	EXPECT_EQ(Quat(script[1]), Quat());
	EXPECT_EQ(Vector3(script[2]), Vector3());
}

TEST_F(AnimationSamplingTest, BezierCurveMatchesNumpyRoots) {
	const Ref<Animation> a = make();
	a->add_track(Animation::TYPE_BEZIER);
	// Handles are offsets from their key, so (0.5, 0) after the key at 0 s and (-0.5, 0) before
	// the key at 1 s both land at 0.5 s.
	a->bezier_track_insert_key(0, 0, 0, Vector2(), Vector2(0.5f, 0));
	a->bezier_track_insert_key(0, 1, 1, Vector2(-0.5f, 0), Vector2());
	// The curve has to be solved for time first: x(s) = 0.25 at s of about 0.202, and there y =
	// 3s^2 - 2s^3 is about 0.1059. Using the time itself as s would give 0.156.
	EXPECT_NEAR(a->bezier_track_interpolate(0, 0.25f), 0.10589, 1e-5);
	EXPECT_NEAR(a->bezier_track_interpolate(0, 0.5f), 0.5, 1e-6);
	std::string input;
	std::vector<float> got;
	// Starts at 1 and stops before 20, leaving out both ends; that is why the message further down
	// adds 1 to i.
	for (int i = 1; i < 20; i++) {
		const float t = i * 0.05f;
		input += std::to_string(t) + "\n";
		got.push_back(a->bezier_track_interpolate(0, t));
	}
	const std::vector<double> expected = oracle(R"PY(import sys
import numpy as np
# Control points (0, 0), (0.5, 0), (0.5, 1), (1, 1): x(s) = s^3 - 1.5 s^2 + 1.5 s.
for line in sys.stdin.read().split():
    u = float(line)
    roots = np.roots([1, -1.5, 1.5, -u])
    s = [r.real for r in roots if abs(r.imag) < 1e-9 and -1e-9 <= r.real <= 1 + 1e-9][0]
    y = 3 * (1 - s) * s * s + s ** 3
    print(repr(y))
)PY",
			input);
	ASSERT_EQ(expected.size(), got.size());
	for (size_t i = 0; i < got.size(); i++) {
		EXPECT_NEAR(got[i], expected[i], 1e-4) << "at " << (i + 1) * 0.05f;
	}
	// Outside the keys: the nearest end. With both handles zero the curve is the line.
	EXPECT_EQ(a->bezier_track_interpolate(0, -1), 0.0f);
	EXPECT_EQ(a->bezier_track_interpolate(0, 2), 1.0f);
	const Ref<Animation> line = with_keys(Animation::TYPE_BEZIER, { 0, 1 });
	// Zero handles put the control points on the keys, so x(s) and y(s) are the same function and
	// the value equals the time.
	EXPECT_NEAR(line->bezier_track_interpolate(0, 0.3f), 0.3f, 1e-4);

	// Two keys at one time (only a stored file makes them) leave no curve: the first key.
	const Ref<Animation> same = make();
	same->add_track(Animation::TYPE_BEZIER);
	Dictionary keys;
	PoolRealArray times;
	times.push_back(0.5f);
	times.push_back(0.5f);
	PoolRealArray points;
	// Five numbers a key: the value, the in handle's x and y, then the out handle's x and y. The
	// first key is thus 3 with out handle (0.25, 4), the second 8 with in handle (-0.25, 1).
	for (float f : { 3.0f, 0.0f, 0.0f, 0.25f, 4.0f, 8.0f, -0.25f, 1.0f, 0.0f, 0.0f }) {
		points.push_back(f);
	}
	keys["times"] = times;
	keys["points"] = points;
	same->set("tracks/0/keys", keys);
	// Proves that loading kept both keys; with only one left, the sample below would not test the
	// zero time span.
	ASSERT_EQ(same->track_get_key_count(0), 2);
	const float v = same->bezier_track_interpolate(0, 0.5f);
	// A time span of zero invites a division of zero by zero, so NaN is checked on its own before
	// the value.
	EXPECT_FALSE(std::isnan(v));
	EXPECT_EQ(v, 3.0f);
}

TEST_F(AnimationSamplingTest, TransformTracksSlerpAsNumpyDoes) {
	const Ref<Animation> a = make();
	a->add_track(Animation::TYPE_TRANSFORM);
	const Quat q0(0, 0, 0, 1);
	// A quarter turn about Y: the sine and cosine of 45 degrees, half the turn. The angle between
	// the two quaternions is therefore 45 degrees.
	const Quat q1(0, 0.70710677f, 0, 0.70710677f);
	a->transform_track_insert_key(0, 0, Vector3(0, 0, 0), q0, Vector3(1, 1, 1));
	a->transform_track_insert_key(0, 1, Vector3(2, 4, 6), q1, Vector3(3, 3, 3));
	std::string input;
	std::vector<Quat> rots;
	for (int i = 0; i <= 10; i++) {
		const float t = i * 0.1f;
		Vector3 loc;
		Quat rot;
		Vector3 scale;
		// Asserted, because a failed call leaves the outputs alone and the checks below would then
		// compare starting values.
		ASSERT_EQ(a->transform_track_interpolate(0, t, &loc, &rot, &scale), OK);
		EXPECT_NEAR(loc.y, 4 * t, 1e-5);
		EXPECT_NEAR(scale.x, 1 + 2 * t, 1e-5);
		input += std::to_string(t) + "\n";
		rots.push_back(rot);
	}
	const std::vector<double> expected = oracle(R"PY(import sys
import numpy as np
a = np.array([0, 0, 0, 1], np.float64)
b = np.array([0, np.float32(0.70710677), 0, np.float32(0.70710677)], np.float64)
theta = np.arccos(np.dot(a, b))
for line in sys.stdin.read().split():
    t = float(line)
    q = a * np.sin((1 - t) * theta) / np.sin(theta) + b * np.sin(t * theta) / np.sin(theta)
    print(" ".join(repr(float(x)) for x in q))
)PY",
			input);
	// Each sample prints four numbers in the order x, y, z, w, so sample i starts at i * 4.
	ASSERT_EQ(expected.size(), rots.size() * 4);
	for (size_t i = 0; i < rots.size(); i++) {
		EXPECT_NEAR(rots[i].x, expected[i * 4 + 0], 1e-6);
		EXPECT_NEAR(rots[i].y, expected[i * 4 + 1], 1e-6);
		EXPECT_NEAR(rots[i].z, expected[i * 4 + 2], 1e-6);
		EXPECT_NEAR(rots[i].w, expected[i * 4 + 3], 1e-6);
	}
	// Cubic: the ends are the keys themselves.
	a->track_set_interpolation_type(0, Animation::INTERPOLATION_CUBIC);
	Vector3 loc;
	Quat rot;
	Vector3 scale;
	ASSERT_EQ(a->transform_track_interpolate(0, 0.5f, &loc, &rot, &scale), OK);
	// With the missing neighbours clamped, the z points are 0, 0, 6, 6, and the cubic passes
	// through 3 at the middle.
	EXPECT_NEAR(loc.z, 3.0f, 1e-5);
	a->track_set_interpolation_type(0, Animation::INTERPOLATION_NEAREST);
	ASSERT_EQ(a->transform_track_interpolate(0, 0.9f, &loc, &rot, &scale), OK);
	// Nearest holds the earlier key until the next one is reached: at 0.9 s the location is still
	// that of 0 s, though the key at 1 s is closer.
	EXPECT_EQ(loc, Vector3());
}

// After every kind of key edit and a change of the length, samples answer as an
// animation given the same keys whole: edits keep the keys sorted and counted right.
TEST_F(AnimationSamplingTest, SamplesFollowEveryKeyEdit) {
	const Ref<Animation> a = make();
	a->set_length(2.0f);
	a->add_track(Animation::TYPE_VALUE);
	a->add_track(Animation::TYPE_BEZIER);
	a->add_track(Animation::TYPE_TRANSFORM);
	// Builds a new animation from the current keys, length and loop flag and samples both. Nothing
	// else is copied, so a test step that changes another setting, such as the interpolation type,
	// must add it here. A failing ASSERT leaves only this lambda, and the test carries on with the
	// next edit.
	auto same_as_whole = [&](const char *p_edit) {
		const Ref<Animation> b = make();
		b->set_length(a->get_length());
		b->set_loop(a->has_loop());
		for (int t = 0; t < 3; t++) {
			b->add_track(a->track_get_type(t));
			const String name = "tracks/" + String::from_int64(t) + "/keys";
			b->set(name, a->get(name));
		}
		// From -0.2 to 2.2 s, which reaches before the start and, at the first length of 2, past
		// the end.
		for (int i = -4; i <= 44; i++) {
			const float time = i * 0.05f;
			const Variant va = a->value_track_interpolate(0, time);
			const Variant vb = b->value_track_interpolate(0, time);
			ASSERT_EQ(va.get_type(), vb.get_type()) << p_edit << " at " << time;
			if (va.get_type() == Variant::REAL) {
				// Exact equality is right here: both sides run the same code on the same keys, so
				// any difference comes from what the edits left behind.
				ASSERT_EQ(float(va), float(vb)) << p_edit << " at " << time;
			}
			ASSERT_EQ(a->bezier_track_interpolate(1, time), b->bezier_track_interpolate(1, time)) << p_edit << " at " << time;
			Vector3 la, lb, sa, sb;
			Quat ra, rb;
			ASSERT_EQ(a->transform_track_interpolate(2, time, &la, &ra, &sa),
					b->transform_track_interpolate(2, time, &lb, &rb, &sb))
					<< p_edit << " at " << time;
			// Only locations are compared, since insert gives each transform key the same rotation
			// and scale. Where both calls fail, both locations are still at their defaults and
			// match.
			ASSERT_EQ(la, lb) << p_edit << " at " << time;
		}
	};
	auto insert = [&](float p_time, float p_value) {
		a->track_insert_key(0, p_time, p_value);
		a->bezier_track_insert_key(1, p_time, p_value);
		a->transform_track_insert_key(2, p_time, Vector3(p_value, 0, 0), Quat(), Vector3(1, 1, 1));
	};
	same_as_whole("empty");
	insert(0.5f, 1.0f);
	same_as_whole("one key");
	insert(1.5f, 3.0f);
	// This key lies past the length of 2, so it is stored but must not take part in sampling.
	insert(2.5f, 9.0f);
	same_as_whole("appended, one after the end");
	insert(0.1f, -2.0f);
	same_as_whole("inserted in front");
	// Within the tolerance of the key at 1.5 s, so that key takes the value 4 and the number of
	// keys stays at four.
	insert(1.500004f, 4.0f);
	same_as_whole("replaced within the tolerance");
	for (int t = 0; t < 3; t++) {
		// Key 1 is the one at 0.5 s, since the insert at 0.1 s pushed it back by one. Left are
		// 0.1, 1.5 and 2.5 s.
		a->track_remove_key(t, 1);
	}
	same_as_whole("removed");
	for (int t = 0; t < 3; t++) {
		// Moves the key from 2.5 to 0.3 s. It has to be sorted in between 0.1 and 1.5 s, and now
		// lies within the length, so it starts to count.
		a->track_set_key_time(t, 2, 0.3f);
	}
	same_as_whole("retimed to the front");
	// No key is touched, yet the one at 1.5 s now lies past the end and must drop out of sampling.
	a->set_length(1.0f);
	same_as_whole("shortened");
	a->set_loop(true);
	// The key at 1.5 s counts again, and the loop now has to wrap at 3 s rather than 1 s.
	a->set_length(3.0f);
	same_as_whole("lengthened, looping");
	for (int t = 0; t < 3; t++) {
		a->track_remove_key_at_position(t, 0.3f);
	}
	same_as_whole("removed by position");

	// A stored list holds its times in the order given, sorted or not.
	Dictionary keys;
	PoolRealArray times;
	Array values;
	for (float t : { 1.0f, 0.2f, 1.7f }) {
		times.push_back(t);
		values.push_back(t * 2.0f);
	}
	keys["times"] = times;
	keys["values"] = values;
	// This checks only that both animations answer alike for the same unsorted list, not which
	// values they give.
	a->set("tracks/0/keys", keys);
	same_as_whole("stored out of order");
}

// Every change of a key, a setting or the tracks' order shows in the next sample.
TEST_F(AnimationSamplingTest, SamplesFollowValuesSettingsAndTrackOrder) {
	const Ref<Animation> a = make();
	a->set_length(2.0f);
	a->add_track(Animation::TYPE_VALUE);
	a->track_insert_key(0, 0.0f, 0.0f);
	a->track_insert_key(0, 1.0f, 10.0f);
	// Samples afresh at each call, so the checks below see the animation as the last edit left it.
	auto at = [&](int p_track, float p_time) { return a->value_track_interpolate(p_track, p_time); };
	EXPECT_EQ(float(at(0, 0.25f)), 2.5f);

	a->track_set_key_value(0, 1, 20.0f);
	EXPECT_EQ(float(at(0, 0.25f)), 5.0f) << "a new value";
	a->track_set_key_transition(0, 0, 0.0f);
	EXPECT_EQ(float(at(0, 0.25f)), 0.0f) << "transition 0 holds the key";
	a->track_set_key_transition(0, 0, 1.0f);

	// Between this line and the next the two keys have different types; the sample is taken once
	// both are vectors. A quarter of the way to (4, 8) is (1, 2).
	a->track_set_key_value(0, 0, Vector2(0, 0));
	a->track_set_key_value(0, 1, Vector2(4, 8));
	ASSERT_EQ(at(0, 0.25f).get_type(), Variant::VECTOR2) << "no longer float keys";
	EXPECT_EQ(Vector2(at(0, 0.25f)), Vector2(1, 2));
	a->track_set_key_value(0, 0, 0.0f);
	a->track_set_key_value(0, 1, 20.0f);
	EXPECT_EQ(float(at(0, 0.25f)), 5.0f) << "float keys again";

	a->value_track_set_update_mode(0, Animation::UPDATE_DISCRETE);
	EXPECT_EQ(float(at(0, 0.25f)), 0.0f) << "discrete";
	EXPECT_EQ(a->value_track_get_update_mode(0), Animation::UPDATE_DISCRETE);
	a->value_track_set_update_mode(0, Animation::UPDATE_CONTINUOUS);
	a->track_set_interpolation_type(0, Animation::INTERPOLATION_NEAREST);
	EXPECT_EQ(float(at(0, 0.25f)), 0.0f) << "nearest";
	a->track_set_interpolation_type(0, Animation::INTERPOLATION_LINEAR);

	a->set_loop(true);
	// The first key comes round again at 2 s, so 1.5 is halfway from 20 back to 0.
	EXPECT_EQ(float(at(0, 1.5f)), 10.0f) << "wrapping round to the first key";
	a->track_set_interpolation_loop_wrap(0, false);
	EXPECT_EQ(float(at(0, 1.5f)), 20.0f) << "without the wrap";
	a->set_loop(false);
	a->track_set_enabled(0, false);
	EXPECT_FALSE(a->track_is_enabled(0));
	a->track_set_enabled(0, true);

	// Another track in front, then swapped, then the first removed.
	ASSERT_EQ(a->add_track(Animation::TYPE_BEZIER, 0), 0);
	a->bezier_track_insert_key(0, 0.0f, 7.0f);
	EXPECT_EQ(a->track_get_type(0), Animation::TYPE_BEZIER);
	EXPECT_EQ(float(at(1, 0.25f)), 5.0f);
	EXPECT_EQ(a->track_get_key_count(0), 1);
	EXPECT_EQ(a->track_get_key_count(1), 2);
	a->track_swap(0, 1);
	EXPECT_EQ(float(at(0, 0.25f)), 5.0f);
	EXPECT_EQ(a->bezier_track_interpolate(1, 0.25f), 7.0f);
	// The target counts positions before the move: 2 is behind both tracks, so the value track
	// goes last and the bezier track becomes track 0.
	a->track_move_to(0, 2);
	EXPECT_EQ(a->track_get_type(0), Animation::TYPE_BEZIER);
	a->remove_track(0);
	EXPECT_EQ(a->track_get_type(0), Animation::TYPE_VALUE);
	// Removes the key worth 20. The one left, worth 0, then answers at every time.
	a->track_remove_key(0, 1);
	EXPECT_EQ(a->track_get_key_count(0), 1);
	EXPECT_EQ(float(at(0, 0.25f)), 0.0f);
	a->clear();
	EXPECT_EQ(a->get_track_count(), 0);
}

} // namespace
