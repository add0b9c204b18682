// Animation: the "tracks/N/..." properties that store it, their list, the checks made
// before keys from a file are written, and a text file written by python3.

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/os/temp_dir.h"
#include "tests/core/python_runner.h"
#include "tests/scene/resources/animation_test_support.h"
#include "tests/scene/resources/scene_test_support.h"

namespace {

using animation_test::AnimationFixture;

// Drives Animation through its string-named properties and checks the result with the typed
// getters, so what set stores and what get returns are tested against each other. The valid flag
// tells whether a name was handled, and a refused list of keys must leave the old keys in place.
// ReportCapture collects the reports made while it is in scope, so their count and condition can
// be compared. Rows of a table often act on one animation in order and then depend on the rows
// before them. The last test sends the same properties through the text loader and saver.
class AnimationStoreTest : public AnimationFixture {
protected:
	static Dictionary value_keys(std::initializer_list<float> p_times, std::initializer_list<Variant> p_values) {
		PoolRealArray times;
		for (float t : p_times) {
			times.push_back(t);
		}
		Array values;
		for (const Variant &v : p_values) {
			values.push_back(v);
		}
		Dictionary d;
		d["times"] = times;
		d["values"] = values;
		return d;
	}
	// The numbers restart at 0 every twelve, so each full group has its time, the first number, at
	// 0. reals(36) is three keys at one time, and reals(25) is two groups with one number over.
	static PoolRealArray reals(int p_count) {
		PoolRealArray out;
		for (int i = 0; i < p_count; i++) {
			out.push_back(float(i % 12));
		}
		return out;
	}
	static std::string keys_of(const Dictionary &p_dict) {
		std::string out;
		const Array keys = p_dict.keys();
		for (int i = 0; i < keys.size(); i++) {
			out += (out.empty() ? "" : " ") + std_text(String(keys[i]));
		}
		return out;
	}
};

TEST_F(AnimationStoreTest, PropertyListNamesEveryTrackInStoredOrder) {
	const Ref<Animation> a = make();
	a->add_track(Animation::TYPE_VALUE);
	a->add_track(Animation::TYPE_BEZIER);
	List<PropertyInfo> list;
	a->get_property_list(&list);
	std::string names;
	bool after_category = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		if (String(p.name) == "Animation") {
			EXPECT_EQ(p.usage, uint32_t(PROPERTY_USAGE_CATEGORY));
			after_category = true;
			continue;
		}
		if (!after_category) {
			continue;
		}
		if (String(p.name) == "script") {
			continue;
		}
		names += (names.empty() ? "" : " ") + std_text(p.name);
		if (String(p.name).begins_with("tracks/")) {
			// 1048581 is 1048576 + 4 + 1, while the 7 required of the other names is 4 + 2 + 1: a
			// track property has the high bit and lacks the bit of value 2.
			EXPECT_EQ(p.usage, 1048581u) << std_text(p.name);
			EXPECT_EQ(p.hint, PROPERTY_HINT_NONE);
		} else {
			EXPECT_EQ(p.usage, 7u);
		}
	}
	EXPECT_EQ(names, "length loop step "
					 "tracks/0/type tracks/0/path tracks/0/interp tracks/0/loop_wrap tracks/0/imported tracks/0/enabled "
					 "tracks/0/keys tracks/1/type tracks/1/path tracks/1/interp tracks/1/loop_wrap tracks/1/imported "
					 "tracks/1/enabled tracks/1/keys");
}

// Writing tracks/N/type adds a track when N equals the current track count and the type name is
// known. The rows run in order on one animation: the first makes track 0, so a second type for it
// is refused; spline is no type; transform makes track 1; and index 5 would leave a gap after two
// tracks.
TEST_F(AnimationStoreTest, TypeCreatesTheNextTrackOnly) {
	const Ref<Animation> a = make();
	struct Case {
		const char *name;
		Variant value;
		bool handled;
		int count;
	};
	const Case cases[] = {
		{ "tracks/0/type", String("value"), true, 1 },
		{ "tracks/0/type", String("method"), false, 1 },
		{ "tracks/1/type", String("spline"), false, 1 },
		{ "tracks/1/type", String("transform"), true, 2 },
		{ "tracks/5/type", String("value"), false, 2 },
		{ "tracks/0/path", String("n:position"), true, 2 },
		{ "tracks/0/interp", 2, true, 2 },
		{ "tracks/0/interp", 7, true, 2 },
		{ "tracks/0/colour", 1, false, 2 },
		{ "tracks/0", 1, false, 2 },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		bool valid = false;
		a->set(c.name, c.value, &valid);
		EXPECT_EQ(valid, c.handled) << c.name;
		EXPECT_EQ(a->get_track_count(), c.count) << c.name;
	}
	EXPECT_EQ(a->track_get_type(0), Animation::TYPE_VALUE);
	EXPECT_EQ(a->track_get_path(0), NodePath("n:position"));
	// The last interp written was 7, reported as handled, yet the track reads cubic: the number is
	// accepted but not kept as it is.
	EXPECT_EQ(a->track_get_interpolation_type(0), Animation::INTERPOLATION_CUBIC);
	bool valid = false;
	EXPECT_EQ(String(a->get("tracks/1/type", &valid)), "transform");
	EXPECT_TRUE(valid);
	// key_values is a name that set accepts, as the animation track further down shows, but get
	// does not answer it.
	a->get("tracks/0/key_values", &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(float(a->get("length")), 1.0f);
}

TEST_F(AnimationStoreTest, TransformKeysAreTwelveRealsEach) {
	const Ref<Animation> a = with_keys(Animation::TYPE_TRANSFORM, { 0, 1 });
	const PoolRealArray stored = a->get("tracks/0/keys");
	// Two keys make 2 * 12 = 24 reals, so the second starts at 12. A key is its time, its
	// transition, three reals of location, four of rotation and three of scale, which puts
	// rotation w at 12 + 8 = 20.
	ASSERT_EQ(stored.size(), 24);
	EXPECT_EQ(stored[12], 1.0f); // time
	EXPECT_EQ(stored[13], 1.0f); // transition
	EXPECT_EQ(stored[14], 1.0f); // location x of the second key
	EXPECT_EQ(stored[20], 1.0f); // rotation w

	struct Case {
		Variant value;
		bool handled;
		int keys;
		const char *condition;
	};
	// The rows share one animation, so the key count shows what each write did. The refused ones
	// leave the two keys; 25 % 12 is 1. The 36 reals replace the old keys instead of adding to
	// them, and all three are kept although their times are equal. An empty array is a valid list
	// and clears the track.
	const Case cases[] = {
		{ reals(25), false, 2, "Condition \"vcount % 12\" is true. Returned: false" },
		// Something that is no array names no keys: the old ones stay.
		{ 5, false, 2, "Condition \"!p_value.is_array()\" is true. Returned: false" },
		{ Variant(), false, 2, "Condition \"!p_value.is_array()\" is true. Returned: false" },
		{ reals(36), true, 3, nullptr },
		{ Array(), true, 0, nullptr },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		bool valid = false;
		a->set("tracks/0/keys", c.value, &valid);
		EXPECT_EQ(valid, c.handled);
		EXPECT_EQ(a->track_get_key_count(0), c.keys);
		if (c.condition) {
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().condition, c.condition);
		} else {
			EXPECT_EQ(capture.count(), 0u);
		}
	}
}

TEST_F(AnimationStoreTest, ValueKeysAndTheirUpdateMode) {
	const Ref<Animation> a = with_keys(Animation::TYPE_VALUE, { 0, 1 });
	a->track_set_key_transition(0, 1, 0.5f);
	Dictionary stored = a->get("tracks/0/keys");
	EXPECT_EQ(keys_of(stored), "times transitions values update");
	EXPECT_EQ(PoolRealArray(stored["transitions"])[1], 0.5f);

	struct Mode {
		const char *key;
		Variant value;
		Animation::UpdateMode mode;
	};
	// Update numbers outside the range are pulled to its nearest end: 9 gives capture and -2 gives
	// continuous. The boolean cont chooses between discrete and continuous.
	const Mode modes[] = {
		{ "update", 9, Animation::UPDATE_CAPTURE },
		{ "update", -2, Animation::UPDATE_CONTINUOUS },
		{ "cont", false, Animation::UPDATE_DISCRETE },
		{ "cont", true, Animation::UPDATE_CONTINUOUS },
	};
	for (const Mode &m : modes) {
		Dictionary d = value_keys({ 0.25f }, { 3 });
		d[m.key] = m.value;
		bool valid = false;
		a->set("tracks/0/keys", d, &valid);
		EXPECT_TRUE(valid);
		EXPECT_EQ(a->value_track_get_update_mode(0), m.mode) << m.key;
	}
	// "update" wins over "cont".
	Dictionary both = value_keys({}, {});
	both["cont"] = false;
	// cont alone would give discrete, so reading trigger shows which entry decided. The mode
	// changes even though the empty lists bring no keys.
	both["update"] = 2;
	a->set("tracks/0/keys", both);
	EXPECT_EQ(a->value_track_get_update_mode(0), Animation::UPDATE_TRIGGER);
	// No times and values: the keys stay.
	ASSERT_EQ(a->track_get_key_count(0), 1);

	// A refused dictionary writes nothing: not the keys, not the mode.
	PoolRealArray short_transitions;
	short_transitions.push_back(1);
	Dictionary bad_transitions = value_keys({ 0, 1 }, { 5, 6 });
	bad_transitions["transitions"] = short_transitions;
	bad_transitions["update"] = 1;
	struct Bad {
		Variant value;
		const char *condition;
	};
	// Two times with one transition, two times with one value, and no dictionary at all. The
	// number 4 reads as a dictionary without entries, so the check for times refuses it. The first
	// row also holds an update of 1, which would show if the mode were written before the checks.
	const Bad bad[] = {
		{ bad_transitions, "Condition \"transitions.size() != valcount\" is true. Returned: false" },
		{ value_keys({ 0, 1 }, { 5 }), "Condition \"times.size() != values.size()\" is true. Returned: false" },
		{ 4, "Condition \"!d.has(\"times\")\" is true. Returned: false" },
	};
	for (const Bad &b : bad) {
		ReportCapture capture;
		bool valid = true;
		a->set("tracks/0/keys", b.value, &valid);
		EXPECT_FALSE(valid);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, b.condition);
		ASSERT_EQ(a->track_get_key_count(0), 1);
		EXPECT_EQ(int(a->track_get_key_value(0, 0)), 3);
		EXPECT_EQ(a->value_track_get_update_mode(0), Animation::UPDATE_TRIGGER);
	}
}

TEST_F(AnimationStoreTest, BezierAudioAnimationAndMethodKeys) {
	const Ref<Animation> a = make();
	for (const char *type : { "bezier", "audio", "animation", "method" }) {
		// The track count is the next free index, so the loop makes tracks 0 to 3, and the blocks
		// below address them by those numbers.
		a->set("tracks/" + String::from_int64(a->get_track_count()) + "/type", String(type));
	}
	ASSERT_EQ(a->get_track_count(), 4);

	// Bezier: five reals a key, read back in the same order, transitions 0.
	Dictionary bezier;
	PoolRealArray times;
	times.push_back(0);
	times.push_back(1);
	PoolRealArray points;
	// Ten numbers for two keys. The first key is 1, -0.5, 0.25, 0.5, 2, and the second and third
	// of these are its in handle.
	for (float f : { 1.0f, -0.5f, 0.25f, 0.5f, 2.0f, 3.0f, -1.0f, 0.0f, 1.0f, 0.0f }) {
		points.push_back(f);
	}
	bezier["times"] = times;
	bezier["points"] = points;
	bool valid = false;
	a->set("tracks/0/keys", bezier, &valid);
	EXPECT_TRUE(valid);
	ASSERT_EQ(a->track_get_key_count(0), 2);
	EXPECT_EQ(a->track_get_key_transition(0, 0), 1.0f) << "bezier transitions read as 1";
	EXPECT_EQ(a->bezier_track_get_key_in_handle(0, 0), Vector2(-0.5f, 0.25f));
	Dictionary bezier_back = a->get("tracks/0/keys");
	EXPECT_EQ(keys_of(bezier_back), "times points");
	EXPECT_TRUE(Variant(bezier_back["points"]).deep_equal(points));

	// Audio: a clip without a field refuses the whole list.
	Ref<SceneTestItem> stream;
	stream.create_new();
	Array clips;
	for (int i = 0; i < 3; i++) {
		Dictionary clip;
		clip["start_offset"] = 0.5f;
		clip["end_offset"] = 0.25f;
		// Only the middle clip is broken. If keys were written while the list was still being
		// checked, the first clip would remain; the count of 0 below rules that out.
		if (i != 1) {
			clip["stream"] = stream;
		}
		clips.push_back(clip);
	}
	Dictionary audio;
	PoolRealArray three;
	three.push_back(0);
	three.push_back(1);
	three.push_back(2);
	audio["times"] = three;
	audio["clips"] = clips;
	{
		ReportCapture capture;
		bool valid = true;
		a->set("tracks/1/keys", audio, &valid);
		EXPECT_FALSE(valid);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!clip.has(\"stream\")\" is true. Returned: false");
		EXPECT_EQ(a->track_get_key_count(1), 0);
	}
	// Copies of a Dictionary or an Array share their contents. Adding the stream here therefore
	// repairs the clip inside audio too, and the same audio can be written again.
	Dictionary fixed = clips[1];
	fixed["stream"] = stream;
	a->set("tracks/1/keys", audio, &valid);
	EXPECT_TRUE(valid);
	ASSERT_EQ(a->track_get_key_count(1), 3);
	EXPECT_EQ(a->audio_track_get_key_stream(1, 2), Ref<Resource>(stream));
	Dictionary audio_back = a->get("tracks/1/keys");
	EXPECT_EQ(keys_of(Dictionary(Array(audio_back["clips"])[0])), "start_offset end_offset stream");

	// Animation names.
	Dictionary anims;
	PoolRealArray two;
	two.push_back(0);
	two.push_back(0.5f);
	PoolStringArray names;
	names.push_back("idle");
	names.push_back("run");
	anims["times"] = two;
	anims["clips"] = names;
	a->set("tracks/2/key_values", anims, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(a->animation_track_get_key_animation(2, 1), StringName("run"));
	EXPECT_EQ(a->track_get_key_transition(2, 1), 1.0f);

	// Method keys go through the sorted insertion: one time twice gives one key, and a
	// transition past the last key is refused by the setter while the list is taken.
	Dictionary call;
	call["method"] = String("hit");
	call["args"] = Array();
	Array calls;
	calls.push_back(call);
	calls.push_back(call);
	Dictionary method;
	PoolRealArray twice;
	twice.push_back(1);
	twice.push_back(1);
	// Both calls are at time 1 and end up as one key. The first transition sets 0.5 on it; the
	// second addresses index 1 of a list of size 1, which is the single report expected below.
	PoolRealArray transitions;
	transitions.push_back(0.5f);
	transitions.push_back(2.0f);
	method["times"] = twice;
	method["values"] = calls;
	method["transitions"] = transitions;
	{
		ReportCapture capture;
		a->set("tracks/3/keys", method, &valid);
		EXPECT_TRUE(valid);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Index p_key_idx = 1 is out of bounds (mt->methods.size() = 1).");
	}
	ASSERT_EQ(a->track_get_key_count(3), 1);
	EXPECT_EQ(a->track_get_key_transition(3, 0), 0.5f);
	Dictionary method_back = a->get("tracks/3/keys");
	EXPECT_EQ(Array(method_back["values"])[0].get_type(), Variant::DICTIONARY);
}

TEST_F(AnimationStoreTest, BadTrackIndicesAreRefusedAndLeaveNothing) {
	const Ref<Animation> a = with_keys(Animation::TYPE_VALUE, { 0, 1 });
	struct Case {
		const char *name;
		const char *condition;
	};
	const char *not_a_number = "Condition \"kind == NAME_BAD_INDEX\" is true. Returned: false";
	// The first eight have no usable index: it is missing, holds something other than digits, or
	// is too large. -0 is refused although its value would be 0. The last two are proper numbers
	// past the one track, and 7 fails for type as well because only index 1 would add a track.
	const Case cases[] = {
		{ "tracks//keys", not_a_number },
		{ "tracks/x/keys", not_a_number },
		{ "tracks/1x/keys", not_a_number },
		{ "tracks/-1/keys", not_a_number },
		{ "tracks/-0/type", not_a_number },
		{ "tracks/ 0/keys", not_a_number },
		{ "tracks/99999999999/keys", not_a_number },
		{ "tracks/", not_a_number },
		{ "tracks/1/keys", "Index track = 1 is out of bounds (tracks.size() = 1)." },
		{ "tracks/7/type", "Index track = 7 is out of bounds (tracks.size() = 1)." },
	};
	const Variant keys = value_keys({ 5 }, { Array() });
	for (const Case &c : cases) {
		// Made before the blocks are counted and kept through both passes, so the memory of the
		// name itself does not enter the comparison.
		const StringName name = c.name;
		for (int pass = 0; pass < 2; pass++) {
			// Counted outside the inner scope, so the capture and its texts are released before
			// the second count.
			const uint64_t blocks = Memory::get_live_blocks();
			{
				ReportCapture capture;
				bool valid = true;
				a->set(name, String(c.name).ends_with("type") ? Variant(String("value")) : keys, &valid);
				EXPECT_FALSE(valid) << c.name;
				ASSERT_EQ(capture.count(), 1u) << c.name;
				EXPECT_EQ(capture.last().condition, c.condition) << c.name;
				EXPECT_EQ(capture.last().function, "_set");
				a->get(name, &valid);
				EXPECT_FALSE(valid) << c.name;
				EXPECT_EQ(capture.count(), 2u) << c.name;
				EXPECT_EQ(capture.last().function, "_get");
			}
			// The first pass may fill caches of the reporter; the second must add nothing.
			if (pass == 1) {
				EXPECT_EQ(Memory::get_live_blocks(), blocks) << c.name;
			}
		}
		ASSERT_EQ(a->get_track_count(), 1) << c.name;
		ASSERT_EQ(a->track_get_key_count(0), 2) << c.name;
		EXPECT_EQ(int(a->track_get_key_value(0, 1)), 1);
	}
}

TEST_F(AnimationStoreTest, TextFileFromPythonLoadsAndResavesInOrder) {
	TempDir dir;
	ProjectSettings *settings = new_object<ProjectSettings>();
	settings->set_resource_path(dir.path().c_str());
	Ref<ResourceFormatLoaderText> loader;
	loader.create_new();
	Ref<ResourceFormatSaverText> saver;
	saver.create_new();

	std::string text;
	// The transform list starts with two runs of twelve: times 0 and 1, the second with location
	// 2, 4, 6 and scale 3, 3, 3. The update value 9 must come out as capture, just as in a direct
	// set.
	ASSERT_TRUE(run_python(R"PY(import sys
reals = ", ".join(str(v) for v in [0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1] + [1, 1, 2, 4, 6, 0, 0, 0, 1, 3, 3, 3] + [9] * int(sys.stdin.read() or 0))
print('[zv_resource type="Animation" format=2]')
print()
print('[resource]')
print('length = 2.0')
print('tracks/0/type = "value"')
print('tracks/0/path = NodePath("n:modulate")')
print('tracks/0/interp = 1')
print('tracks/0/loop_wrap = true')
print('tracks/0/imported = false')
print('tracks/0/enabled = true')
print('tracks/0/keys = {')
print('"times": PoolRealArray( 0, 1 ),')
print('"transitions": PoolRealArray( 1, 0.5 ),')
print('"values": [ 1.0, 2.0 ],')
print('"update": 9')
print('}')
print('tracks/1/type = "transform"')
print('tracks/1/path = NodePath("n")')
print('tracks/1/interp = 1')
print('tracks/1/loop_wrap = true')
print('tracks/1/imported = false')
print('tracks/1/enabled = true')
print('tracks/1/keys = PoolRealArray( ' + reals + ' )')
)PY",
			"", text));
	dir.write("walk.tres", text);
	Error err = FAILED;
	Ref<Animation> loaded = Ref<Animation>::from_variant(loader->load("res://walk.tres", "res://walk.tres", &err));
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(loaded.is_valid());
	ASSERT_EQ(loaded->get_track_count(), 2);
	EXPECT_EQ(loaded->value_track_get_update_mode(0), Animation::UPDATE_CAPTURE);
	EXPECT_EQ(loaded->track_get_key_count(0), 2);
	EXPECT_EQ(loaded->track_get_key_transition(0, 1), 0.5f);
	EXPECT_EQ(loaded->track_get_key_count(1), 2);
	EXPECT_EQ(loaded->get_length(), 2.0f);

	ASSERT_EQ(saver->save("res://again.tres", loaded), OK);
	std::string order;
	// Collects property names from the start of lines in the saved file; dictionary entries begin
	// with a quote and do not match. loop and step are searched for too, so their absence from the
	// expected string shows that the saver left them out.
	ASSERT_TRUE(run_python(R"PY(import re, sys
text = sys.stdin.read()
names = re.findall(r"^(tracks/\d+/\w+|length|loop|step) = ", text, re.M)
print(" ".join(names))
)PY",
			dir.read("again.tres"), order));
	EXPECT_EQ(order, "length tracks/0/type tracks/0/path tracks/0/interp tracks/0/loop_wrap tracks/0/imported "
					 "tracks/0/enabled tracks/0/keys tracks/1/type tracks/1/path tracks/1/interp tracks/1/loop_wrap "
					 "tracks/1/imported tracks/1/enabled tracks/1/keys\n");
	// The writer sorts the entries of a dictionary; reading the track gives them in order.
	Ref<Animation> again = Ref<Animation>::from_variant(loader->load("res://again.tres", "res://again.tres", &err));
	ASSERT_TRUE(again.is_valid());
	EXPECT_EQ(keys_of(again->get("tracks/0/keys")), "times transitions values update");
	EXPECT_EQ(again->value_track_get_update_mode(0), Animation::UPDATE_CAPTURE);
	EXPECT_EQ(std_text(again->get("tracks/1/keys")), std_text(loaded->get("tracks/1/keys")));
	again.unref();

	// One real too many in the transform keys: the track loads without them, reported.
	std::string bad;
	// Adds a 9 to the end of the transform list, which makes 25 reals. end='' keeps print from
	// adding a newline to the copied text.
	ASSERT_TRUE((run_python("print(open(0).read().replace('1, 3, 3, 3 )', '1, 3, 3, 3, 9 )'), end='')", text, bad)));
	dir.write("bad.tres", bad);
	{
		ReportCapture capture;
		Ref<Animation> partial = Ref<Animation>::from_variant(loader->load("res://bad.tres", "res://bad.tres", &err));
		EXPECT_TRUE(capture.has_condition("Condition \"vcount % 12\" is true. Returned: false"));
		// Whether the load as a whole succeeds is left open; if it gives an animation, the
		// transform track must be empty rather than hold the first two keys.
		if (partial.is_valid()) {
			EXPECT_EQ(partial->track_get_key_count(1), 0);
		}
	}
	// The animation, the loader and the saver are released before the class defaults are cleaned
	// up, and the settings object, held by a raw pointer, is freed by hand at the end.
	loaded.unref();
	loader.unref();
	saver.unref();
	ClassDB::cleanup_defaults();
	free_object(settings);
}

} // namespace
