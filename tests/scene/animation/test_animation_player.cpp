/*
 * Steps an animation player by hand and checks what it writes to a target node, which signals it
 * sends and which errors it reports. The target keeps written properties in a map and puts both
 * method calls and signals into one log, so tests empty that log just before the step they check.
 * Tests build small animations, add them to the player, play them, then call advance or seek and
 * compare the result. Where a scene tree is needed, the fixture's parent is attached to a new tree
 * and removed again before that tree is freed, because the fixture still owns the parent. The last
 * test uses a separate audio fixture and drives three kinds of sound player by name.
 */
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "scene/3d/skeleton.h"
#include "scene/animation/animation_player.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/animation.h"
#include "tests/core/python_runner.h"
#include "tests/scene/audio/audio_scene_test_support.h"
#include "tests/test_utils.h"

namespace {

// The result is copied into a std::string before the temporary UTF-8 buffer dies at the end of the
// statement, so callers can keep it.
std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

// A node the animations drive: any property name holds a float once written, and the
// method "hit" logs its arguments.
class AnimTarget : public Node {
	ZARVO_CLASS(AnimTarget, Node);

protected:
	static void register_methods() {
		ClassDB::bind_vararg_method<AnimTarget>("hit", &AnimTarget::hit, MethodSignature("hit"));
		ClassDB::bind_vararg_method<AnimTarget>("on_signal", &AnimTarget::on_signal, MethodSignature("on_signal"));
	}
	bool _set(const StringName &p_name, const Variant &p_value) {
		// Returning false marks the name as not handled here. Properties animated on this node
		// therefore need names that start with p, such as px or p1023.
		if (!String(p_name).begins_with("p")) {
			return false;
		}
		props[text(p_name)] = p_value;
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		// A property is unknown until its first write; there is no default. The capture test
		// depends on this and writes px before it starts playing.
		const auto it = props.find(text(p_name));
		if (it == props.end()) {
			return false;
		}
		r_ret = it->second;
		return true;
	}

public:
	std::map<std::string, Variant> props;
	std::vector<std::string> log;

	// NAN stands for a property that was not written, which keeps it apart from a written 0. It
	// also makes a float comparison fail, since NAN equals nothing.
	float value(const char *p_name) const {
		const auto it = props.find(p_name);
		return it == props.end() ? NAN : float(it->second);
	}
	Variant hit(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		std::string line = "hit";
		for (int i = 0; i < p_argcount; i++) {
			line += " " + text(String(*p_args[i]));
		}
		log.push_back(line);
		// The hook runs after the line is logged, so a call that clears the player's caches from
		// inside the hook still shows up in the log.
		if (hit_hook) {
			hit_hook();
		}
		return Variant();
	}
	std::function<void()> hit_hook;
	// The signal's own arguments come first and the name bound in SetUp comes last, giving lines
	// such as "once animation_finished" or "a b animation_changed".
	Variant on_signal(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		std::string line;
		for (int i = 0; i < p_argcount; i++) {
			line += (i ? " " : "") + text(String(*p_args[i]));
		}
		log.push_back(line);
		return Variant();
	}
};

class AnimationPlayerClasses : public AudioSceneClasses {
public:
	// The base set-up runs before the classes of these tests are added. AnimTarget has to be
	// registered as well, so that its bound methods can be called by name from tracks and signals.
	void SetUp() override {
		AudioSceneClasses::SetUp();
		ClassDB::register_class<Resource>();
		ClassDB::register_class<Animation>();
		ClassDB::register_class<AnimationPlayer>();
		ClassDB::register_class<AnimTarget>();
		ClassDB::register_class<Skeleton>();
	}
};

// Initialising this constant makes the call run before main, so the classes are registered before
// the first test starts. GoogleTest takes ownership of the environment and deletes it.
const ::testing::Environment *const animation_player_classes =
		::testing::AddGlobalTestEnvironment(new AnimationPlayerClasses);

// A one-track animation of the property p_prop of "Target".
Ref<Animation> value_animation(const char *p_prop, const std::vector<std::pair<float, float>> &p_keys,
		float p_length = 1.0f, bool p_loop = false) {
	Ref<Animation> a;
	a.create_new();
	a->set_length(p_length);
	a->set_loop(p_loop);
	const int t = a->add_track(Animation::TYPE_VALUE);
	// Target is a sibling of the player, so the path is resolved from the player's parent. The
	// part after the colon names the property.
	a->track_set_path(t, NodePath(String("Target:") + p_prop));
	// An empty key list is allowed and leaves a track without keys, which is enough for tests that
	// deal with names or links alone.
	for (const auto &k : p_keys) {
		a->track_insert_key(t, k.first, k.second);
	}
	return a;
}

// A player and a target under a plain parent that is not in a tree: the player is driven
// by advance and seek only.
class AnimationPlayerDetached : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	// Parent owns the player and the target once they are added as children. The pointers below
	// are for access and are not freed separately.
	Node *parent = nullptr;
	AnimationPlayer *player = nullptr;
	AnimTarget *target = nullptr;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		parent = new_object<Node>();
		parent->post_initialize();
		player = new_object<AnimationPlayer>();
		player->post_initialize();
		player->set_name("Player");
		target = new_object<AnimTarget>();
		target->post_initialize();
		target->set_name("Target");
		parent->add_child(player);
		parent->add_child(target);
		// The signal name is bound as an extra argument because the three signals share one
		// handler, and the log could not tell them apart otherwise.
		for (const char *signal : { "animation_finished", "animation_changed", "animation_started" }) {
			ASSERT_EQ(player->connect(signal, target, "on_signal", Vector<Variant>{ Variant(String(signal)) }), OK);
		}
	}
	// Frees in the reverse order of creation, nodes before the queue and settings. The children go
	// with the parent, so a test that takes a child out must free it itself.
	void TearDown() override {
		free_object(parent);
		free_object(queue);
		free_object(settings);
	}
	std::vector<std::string> take_log() {
		std::vector<std::string> out;
		// Swapping with an empty vector hands over the lines and clears the log in one step, so
		// the next call returns just what was logged since.
		out.swap(target->log);
		return out;
	}
};

TEST_F(AnimationPlayerDetached, FadeWeightsShrinkByTheScaledStep) {
	player->add_animation("A", value_animation("px", { { 0, 1.0f } }));
	player->add_animation("B", value_animation("px", { { 0, 0.0f } }));
	player->play("A");
	player->advance(0.1f);
	EXPECT_FLOAT_EQ(target->value("px"), 1.0f);
	player->play("B", 0.5f);
	// The weight is taken before the step shrinks it, so the first step still shows A in full.
	// With 0.5 to fade and steps of 0.125 the weights are 1, 0.75, 0.5, 0.25 and 0, and since A is
	// 1 and B is 0 the value equals the weight.
	for (float expected : { 1.0f, 0.75f, 0.5f, 0.25f, 0.0f }) {
		player->advance(0.125f);
		EXPECT_FLOAT_EQ(target->value("px"), expected);
	}
	// The fade ended below 0 and is gone: only B is left.
	target->props["px"] = 9.0f;
	// The fifth step used weight 0 and left -0.125, which removed the fade. The 9 written by hand
	// must be replaced by B's 0.
	player->advance(0.125f);
	EXPECT_FLOAT_EQ(target->value("px"), 0.0f);
}

// Two overlapping fades under a third animation, stepped unevenly: numpy replays the
// weights (fade_left / fade_time, newest fade first, the current value unweighted) in
// float32 and must agree step by step.
TEST_F(AnimationPlayerDetached, OverlappingFadesMatchNumpy) {
	const float values[3] = { 4.0f, -2.0f, 10.0f };
	const char *names[3] = { "A", "B", "C" };
	for (int i = 0; i < 3; i++) {
		// A length of 100 keeps the cursor far from the end, so no animation finishes during the
		// uneven steps.
		player->add_animation(names[i], value_animation("px", { { 0, values[i] } }, 100.0f));
	}
	// Both fades have 0.3 left when these steps begin. The first four add up to 0.26, so both run
	// out after the fifth, and the last three steps give C's plain 10.
	const float steps[] = { 0.05f, 0.07f, 0.11f, 0.03f, 0.2f, 0.13f, 0.17f, 0.4f };
	player->play("A");
	player->advance(0.1f);
	player->play("B", 0.4f);
	player->advance(0.1f);
	// On the next step B has weight 1 and A has 0.3 / 0.4 = 0.75. Starting from 10, B gives 10 +
	// (-2 - 10) * 1 = -2, then A gives -2 + (4 + 2) * 0.75 = 2.5. The newest fade has to be
	// applied first, as the other order gives a different result.
	player->play("C", 0.3f);
	std::ostringstream input;
	std::vector<float> got;
	for (float step : steps) {
		player->advance(step);
		got.push_back(target->value("px"));
		// The steps go to the script as text. They have two decimals at most, so the default
		// stream precision loses nothing and both sides start from the same float32 values.
		input << step << "\n";
	}
	const std::string script = R"(
import sys, numpy as np
f = np.float32
steps = [f(x) for x in sys.stdin.read().split()]
# Fading entries, oldest first: [value, fade_time, fade_left]; A fades into B over 0.4,
# after one step of 0.1 B fades into C over 0.3.
fades = [[f(4), f(0.4), f(0.4) - f(0.1)], [f(-2), f(0.3), f(0.3)]]
for st in steps:
    v = f(10)
    keep = []
    for e in reversed(fades):
        w = f(e[2] / e[1])
        v = f(v + f(f(e[0] - v) * w))
        e[2] = f(e[2] - abs(f(1) * st))
    fades = [e for e in fades if e[2] >= 0]
    print("%.9g" % v)
)";
	std::string output;
	ASSERT_TRUE(run_python(script, input.str(), output));
	std::istringstream result(output);
	for (size_t i = 0; i < got.size(); i++) {
		// Starting from NAN makes a missing output line fail the comparison instead of passing on
		// a leftover value.
		float expected = NAN;
		result >> expected;
		EXPECT_NEAR(got[i], expected, 1e-5f) << "step " << i;
	}
}

TEST_F(AnimationPlayerDetached, PropertyOnlyInAFadeTakesItsValueUnweighted) {
	player->add_animation("A", value_animation("py", { { 0, 5.0f } }));
	player->add_animation("B", value_animation("px", { { 0, 0.0f } }));
	player->play("A");
	player->advance(0.1f);
	player->play("B", 1.0f);
	// A is still fading during this step. B has no py track, so there is no current value to blend
	// with and A's 5 is taken whole.
	player->advance(0.5f);
	EXPECT_FLOAT_EQ(target->value("py"), 5.0f);
}

TEST_F(AnimationPlayerDetached, BlendLookupOrderAndWildcards) {
	struct Case {
		// The two expected values belong to two steps of 0.15. A pair time of 0.3 gives weights 1
		// and 0.15 / 0.3 = 0.5. With the pair erased, the ("*", B) time of 0.5 applies and gives 1
		// and 0.35 / 0.5 = 0.7.
		float pair_time; // (A, B); 0 erases it
		float expected[2];
	};
	for (const Case &c : { Case{ 0.3f, { 1.0f, 0.5f } }, Case{ 0.0f, { 1.0f, 0.7f } } }) {
		player->stop();
		player->add_animation("A", value_animation("px", { { 0, 1.0f } }));
		player->add_animation("B", value_animation("px", { { 0, 0.0f } }));
		// set_blend_time reports a first name that is not in the set, so the wildcard needs an
		// animation that is really called "*".
		player->add_animation("*", value_animation("pz", { { 0, 0.0f } }));
		player->set_blend_time("A", "B", c.pair_time);
		player->set_blend_time("*", "B", 0.5f);
		player->play("A");
		player->advance(0.1f);
		player->play("B");
		for (float expected : c.expected) {
			player->advance(0.15f);
			EXPECT_NEAR(target->value("px"), expected, 1e-6) << c.pair_time;
		}
	}
	// (previous, "*") is the last resort; a custom blend of 0 never fades, even with a default.
	player->stop();
	// With both entries that end in B set to 0, and so erased, the lookup falls through to (A,
	// "*"). Its 0.2 gives weight 1 and then 0.1 / 0.2 = 0.5.
	player->set_blend_time("A", "*", 0.2f);
	player->set_blend_time("*", "B", 0.0f);
	player->set_blend_time("A", "B", 0.0f);
	// A default of 1 would give 0.9 on the second step below, so the expected 0.5 shows that the
	// wildcard entry wins over it.
	player->set_default_blend_time(1.0f);
	player->play("A");
	player->advance(0.1f);
	player->play("B");
	player->advance(0.1f);
	EXPECT_NEAR(target->value("px"), 1.0f, 1e-6);
	player->advance(0.05f);
	EXPECT_NEAR(target->value("px"), 0.5f, 1e-6);
	player->stop();
	player->play("A");
	player->advance(0.1f);
	// An explicit 0 is a real choice and not a request for the lookup. The first step already
	// shows B's 0, although (A, "*") still holds 0.2 and the default is 1.
	player->play("B", 0);
	player->advance(0.1f);
	EXPECT_FLOAT_EQ(target->value("px"), 0.0f);
}

TEST_F(AnimationPlayerDetached, CursorEndsWrapsAndSignalsOnce) {
	player->add_animation("once", value_animation("px", { { 0, 0.0f }, { 1, 1.0f } }, 1.0f));
	player->add_animation("loop", value_animation("px", { { 0, 0.0f } }, 2.0f, true));

	player->play("once");
	player->seek(0.9f);
	// Drops the animation_started line, so the check below sees what the step itself sent.
	take_log();
	// The cursor would reach 1.1 and is held at the length of 1. Finishing also switches
	// processing off, and a further step sends no second signal.
	player->advance(0.2f);
	EXPECT_FLOAT_EQ(player->get_current_animation_position(), 1.0f);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "once animation_finished" }));
	EXPECT_FALSE(player->is_playing());
	EXPECT_FALSE(player->is_process_enabled());
	player->advance(0.2f);
	EXPECT_EQ(take_log(), std::vector<std::string>());

	player->play_backwards("once");
	player->seek(0.1f);
	take_log();
	// Playing backwards, 0.1 - 0.2 falls below zero and is held at 0. That end counts as finished
	// in the same way as the far one.
	player->advance(0.2f);
	EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.0f);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "once animation_finished" }));

	player->play("loop");
	player->seek(1.75f);
	// Landing exactly on the length does not wrap: 1.75 + 0.25 stays at 2. Going past it does, so
	// 1.75 + 0.5 = 2.25 becomes 0.25.
	player->advance(0.25f);
	EXPECT_FLOAT_EQ(player->get_current_animation_position(), 2.0f);
	player->seek(1.75f);
	player->advance(0.5f);
	EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.25f);
	EXPECT_TRUE(player->is_playing());
}

TEST_F(AnimationPlayerDetached, QueueAndNextLinks) {
	player->add_animation("a", value_animation("px", { { 0, 1.0f } }, 0.5f));
	player->add_animation("b", value_animation("px", { { 0, 2.0f } }, 0.5f));
	player->animation_set_next("a", "b");
	player->play("a");
	// Playing "a" has already put its linked successor into the queue, before "a" gets anywhere
	// near its end.
	EXPECT_EQ(player->get_queue().size(), 1);
	take_log();
	player->advance(0.6f);
	// The start of "b" is logged before the change from "a" to "b", and there is no
	// animation_finished, because that signal is left for the case where nothing follows.
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "b animation_started", "a b animation_changed" }));
	EXPECT_EQ(text(player->get_current_animation()), "b");
	EXPECT_EQ(player->get_queue().size(), 0);
}

TEST_F(AnimationPlayerDetached, CaptureBlendsFromTheValueAtStart) {
	// The value has to exist before play, since the capture reads it from the target as the
	// starting point of the blend.
	target->props["px"] = 4.0f;
	Ref<Animation> a = value_animation("px", { { 1.0f, 8.0f } }, 2.0f);
	a->value_track_set_update_mode(0, Animation::UPDATE_CAPTURE);
	player->add_animation("cap", a);
	player->play("cap");
	// Halfway to the first key at 1.0 the result is 4 + (8 - 4) * 0.5 = 6. The next step ends at
	// 1.25, past that key, where the captured value no longer counts.
	player->advance(0.5f);
	EXPECT_FLOAT_EQ(target->value("px"), 6.0f);
	player->advance(0.75f);
	EXPECT_FLOAT_EQ(target->value("px"), 8.0f);
}

TEST_F(AnimationPlayerDetached, DiscreteKeysSetOncePlayingAndShowTheKeyWhenSeeking) {
	Ref<Animation> a = value_animation("px", { { 0.25f, 1.0f }, { 0.75f, 2.0f } }, 1.0f);
	a->value_track_set_update_mode(0, Animation::UPDATE_DISCRETE);
	player->add_animation("d", a);
	player->play("d");
	player->advance(0.1f);
	// The cursor is at 0.1 and has passed no key yet, so the property has not been written at all.
	EXPECT_TRUE(std::isnan(target->value("px")));
	player->advance(0.2f);
	EXPECT_FLOAT_EQ(target->value("px"), 1.0f);
	target->props["px"] = 7.0f;
	// Moving from 0.3 to 0.5 crosses no key, so the 7 written by hand stays. A discrete track
	// writes when a key is passed, not on each step.
	player->advance(0.2f);
	EXPECT_FLOAT_EQ(target->value("px"), 7.0f);
	// A seek with update shows the key in force at the new position, here the one at 0.75,
	// although playback did not cross it.
	player->seek(0.8f, true);
	EXPECT_FLOAT_EQ(target->value("px"), 2.0f);
}

TEST_F(AnimationPlayerDetached, LibraryRenameFollowsEveryReference) {
	ReportCapture reports;
	player->add_animation("walk", value_animation("px", { { 0, 1.0f } }));
	player->add_animation("run", value_animation("px", { { 0, 2.0f } }));
	player->set_blend_time("walk", "run", 0.3f);
	player->set_blend_time("run", "walk", 0.2f);
	// In this entry both names are the renamed one, so the two halves of the pair have to change
	// together.
	player->set_blend_time("walk", "walk", 0.1f);
	player->animation_set_next("run", "walk");
	player->set_autoplay("walk");
	player->play("walk");
	player->stop(false);

	// The two refused renames must leave "walk" as it was, since the valid rename further down
	// starts from it.
	player->rename_animation("walk", "a/b");
	EXPECT_TRUE(reports.has_condition(
			"Condition \"String(p_new_name).find(\"/\") != -1 || String(p_new_name).find(\":\") != -1\" is true."));
	player->rename_animation("walk", "run");
	EXPECT_TRUE(reports.has_condition("Condition \"animation_set.has(p_new_name)\" is true."));

	player->rename_animation("walk", "stroll");
	EXPECT_FALSE(player->has_animation("walk"));
	EXPECT_FLOAT_EQ(player->get_blend_time("stroll", "run"), 0.3f);
	EXPECT_FLOAT_EQ(player->get_blend_time("run", "stroll"), 0.2f);
	EXPECT_FLOAT_EQ(player->get_blend_time("stroll", "stroll"), 0.1f);
	// The entry under the old name must be gone, not just copied. A pair without an entry reads as
	// 0.
	EXPECT_EQ(player->get_blend_time("walk", "run"), 0.0f);
	EXPECT_EQ(text(player->get_autoplay()), "stroll");
	// The assigned name and the next link follow, so an empty play and the link still work.
	EXPECT_EQ(text(player->get_assigned_animation()), "stroll");
	EXPECT_EQ(text(player->animation_get_next("run")), "stroll");
	// The refused renames have already been reported, so the count is compared with its value
	// before play and not with zero.
	const size_t before = reports.count();
	player->play();
	EXPECT_EQ(reports.count(), before);
	EXPECT_EQ(text(player->get_current_animation()), "stroll");
}

TEST_F(AnimationPlayerDetached, AddRefusesNamesThatCannotBeStored) {
	ReportCapture reports;
	EXPECT_EQ(player->add_animation("a/b", value_animation("px", {})), ERR_INVALID_PARAMETER);
	EXPECT_EQ(player->add_animation("a:b", value_animation("px", {})), ERR_INVALID_PARAMETER);
	// The name is fine here; it is the null reference that is refused. None of the three calls may
	// leave an entry behind.
	EXPECT_EQ(player->add_animation("ok", Ref<Animation>()), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(reports.has_condition("Condition \"p_animation.is_null()\" is true. Returned: ERR_INVALID_PARAMETER"));
	EXPECT_EQ(player->get_animation_list().size(), 0);
}

TEST_F(AnimationPlayerDetached, StoredFormSortsAndChecksTriples) {
	ReportCapture reports;
	// The names are added out of order so that the sorted results below cannot come from insertion
	// order.
	for (const char *name : { "b", "z", "a" }) {
		player->add_animation(name, value_animation("px", {}));
	}
	player->set_blend_time("b", "a", 0.25f);
	player->set_blend_time("a", "z", 0.5f);
	player->set_blend_time("a", "b", 0.75f);
	player->animation_set_next("b", "a");
	Variant triples;
	ASSERT_TRUE(player->get("blend_times").get_type() == Variant::ARRAY);
	triples = player->get("blend_times");
	const Array arr = triples;
	std::string joined;
	for (int i = 0; i < arr.size(); i++) {
		joined += (i ? "," : "") + text(String(arr[i]));
	}
	// Triples are sorted by the first name, then by the second: (a, b), (a, z), (b, a). This keeps
	// the stored form independent of the order in which the times were set.
	EXPECT_EQ(joined, "a,b,0.75,a,z,0.5,b,a,0.25");

	List<PropertyInfo> props;
	player->get_property_list(&props);
	std::vector<std::string> dynamic;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		const std::string name = text(e->get().name);
		// Calling rfind with position 0 can match only at the start, which makes it a prefix test.
		if (name.rfind("anims/", 0) == 0 || name.rfind("next/", 0) == 0 || name == "blend_times") {
			dynamic.push_back(name + " " + std::to_string(e->get().usage));
		}
		if (name == "current_animation") {
			EXPECT_EQ(text(e->get().hint_string), "[stop],a,b,z");
		}
	}
	// Only "b" has a successor, so "next/b" is the one link listed. Animations come first, then
	// links, then the blend times.
	EXPECT_EQ(dynamic, (std::vector<std::string>{ "anims/a 3145733", "anims/b 3145733", "anims/z 3145733", "next/b 1048581", "blend_times 1048581" }));

	Array bad;
	bad.push_back("a");
	bad.push_back("b");
	bad.push_back(1.0f);
	bad.push_back("a");
	// Four elements leave 4 % 3 = 1, so the array is refused before anything is read from it. The
	// a to b time stays 0.75 although the first three elements form a complete triple with 1.0.
	player->set("blend_times", bad);
	EXPECT_FLOAT_EQ(player->get_blend_time("a", "b"), 0.75f);
	EXPECT_TRUE(reports.has_condition("Condition \"len % 3\" is true. Returned: false"));
	Array mixed;
	for (const Variant &v : { Variant("nope"), Variant("a"), Variant(1.0f), Variant("z"), Variant("b"), Variant(2.0f) }) {
		mixed.push_back(v);
	}
	// Here the length is right, so each triple is handled separately: the one with the unknown
	// name is reported and the z to b time after it is still stored.
	player->set("blend_times", mixed);
	EXPECT_FLOAT_EQ(player->get_blend_time("z", "b"), 2.0f);
	EXPECT_TRUE(reports.has_condition("Condition \"!animation_set.has(p_animation1)\" is true."));
	// Editors are offered the names, quoted and sorted, for the first argument only.
	List<String> options;
	player->list_argument_options("queue", 0, &options);
	player->list_argument_options("play", 1, &options);
	std::string offered;
	for (const List<String>::Element *e = options.front(); e; e = e->next()) {
		offered += text(e->get()) + " ";
	}
	EXPECT_EQ(offered, "\"a\" \"b\" \"z\" ");
	// A value that is no animation is refused by add and adds nothing.
	player->set("anims/q", 3);
	EXPECT_FALSE(player->has_animation("q"));
}

TEST_F(AnimationPlayerDetached, MethodKeysAreDeferredAndLongListsReported) {
	Ref<Animation> a;
	a.create_new();
	a->set_length(1);
	const int t = a->add_track(Animation::TYPE_METHOD);
	a->track_set_path(t, NodePath("Target"));
	Dictionary call;
	call["method"] = "hit";
	Array args;
	args.push_back(1);
	// The nil in the middle ends the argument list, so the 3 after it is not passed and the target
	// logs "hit 1".
	args.push_back(Variant());
	args.push_back(3);
	call["args"] = args;
	a->track_insert_key(t, 0.1f, call);
	Dictionary many;
	many["method"] = "hit";
	Array six;
	// Six arguments exceed the limit of five. Such a key is reported and skipped when the cursor
	// passes it, not when it is inserted.
	for (int i = 0; i < 6; i++) {
		six.push_back(i);
	}
	many["args"] = six;
	a->track_insert_key(t, 0.2f, many);
	player->add_animation("m", a);
	player->play("m");
	take_log();

	// Outside the tree nothing is called.
	player->advance(0.15f);
	// The flush shows that nothing was queued either, rather than a call merely waiting.
	queue->flush();
	EXPECT_EQ(take_log(), std::vector<std::string>());

	ReportCapture reports;
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	tree->get_root()->add_child(parent);
	player->play("m");
	// The first run left the cursor at 0.15, past the key at 0.1. Going back to 0 lets the next
	// step cross that key again.
	player->seek(0.0f);
	take_log();
	// The key is crossed but the call just waits in the message queue, so the log stays empty
	// until the flush.
	player->advance(0.15f);
	EXPECT_EQ(take_log(), std::vector<std::string>());
	queue->flush();
	// Only the arguments before the first nil one are passed.
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "hit 1" }));
	// Moves from 0.15 to 0.25 and so crosses the key at 0.2 with the long argument list.
	player->advance(0.1f);
	EXPECT_TRUE(reports.has_condition("Condition \"s > 5\" is true. Continuing."));
	queue->flush();
	EXPECT_EQ(take_log(), std::vector<std::string>());
	// Parent leaves the tree first because TearDown frees it. Freeing the tree while parent is
	// still attached would leave the fixture with a dead pointer.
	tree->get_root()->remove_child(parent);
	tree->finish();
	free_object(tree);
}

// An immediate call that clears the caches ends the track's keys for this step: the
// record the loop held is gone. The next step resolves again and goes on.
TEST_F(AnimationPlayerDetached, ImmediateCallThatClearsCachesEndsTheTrack) {
	Ref<Animation> a;
	a.create_new();
	a->set_length(1);
	const int t = a->add_track(Animation::TYPE_METHOD);
	a->track_set_path(t, NodePath("Target"));
	for (float at : { 0.1f, 0.2f, 0.6f }) {
		Dictionary call;
		call["method"] = "hit";
		Array args;
		args.push_back(at);
		call["args"] = args;
		a->track_insert_key(t, at, call);
	}
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	tree->get_root()->add_child(parent);
	// Immediate mode calls the target during the step, which is why this test reads the log
	// without flushing the queue.
	player->set_method_call_mode(AnimationPlayer::ANIMATION_METHOD_CALL_IMMEDIATE);
	player->add_animation("m", a);
	player->play("m");
	take_log();
	target->hit_hook = [this]() { player->clear_caches(); };
	// The step covers the keys at 0.1 and 0.2, but the hook clears the caches during the first
	// call, so the second one is dropped.
	player->advance(0.3f);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "hit 0.1" }));
	target->hit_hook = nullptr;
	// Moves from 0.3 to 0.7 and crosses the key at 0.6. The dropped key at 0.2 lies behind the
	// cursor and is not made up for.
	player->advance(0.4f);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "hit 0.6" }));
	tree->get_root()->remove_child(parent);
	tree->finish();
	free_object(tree);
}

TEST_F(AnimationPlayerDetached, SeekAndPlayReportWhatIsMissing) {
	ReportCapture reports;
	player->seek(1.0f);
	EXPECT_TRUE(reports.has_condition("Condition \"!playback.current.from\" is true."));
	player->play();
	EXPECT_TRUE(reports.has_condition("Condition \"!animation_set.has(name)\" is true."));
	EXPECT_EQ(player->get_current_animation_length(), 0.0f);
	EXPECT_TRUE(reports.has_condition("Condition \"!playback.current.from\" is true. Returned: 0"));
	// An assigned animation that was removed since cannot be sought.
	player->add_animation("gone", value_animation("px", {}));
	player->set_assigned_animation("gone");
	player->stop();
	player->remove_animation("gone");
	// The assigned name outlives both the stop and the removal, so seek has to look it up in the
	// set again instead of relying on it.
	player->seek(0.5f);
	EXPECT_EQ(text(player->get_assigned_animation()), "gone");
	EXPECT_TRUE(reports.has_condition("Condition \"!animation_set.has(playback.assigned)\" is true."));
}

TEST_F(AnimationPlayerDetached, CachesShareRecordsAndResolveAgainAfterRemoval) {
	ReportCapture reports;
	player->add_animation("A", value_animation("px", { { 0, 3.0f } }));
	Ref<Animation> b = value_animation("px", { { 0, 4.0f } });
	player->add_animation("missing", value_animation("px", {}));
	// No node has this name, so the track is reported and skipped while the step itself goes on.
	b->track_set_path(0, NodePath("Nobody:px"));
	player->add_animation("B", b);
	player->play("B");
	player->advance(0.1f);
	EXPECT_TRUE(reports.has_condition("Condition \"!child\" is true. Continuing."));

	player->play("A");
	player->advance(0.1f);
	EXPECT_FLOAT_EQ(target->value("px"), 3.0f);
	// Removing a resolved node from the tree clears every cache: a new node of the same
	// name is found by the next step.
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	tree->get_root()->add_child(parent);
	player->advance(0.1f);
	// The caches still hold this node from the step above. Without clearing them on removal, the
	// next step would write to the old node and leave the new one untouched.
	parent->remove_child(target);
	AnimTarget *second = new_object<AnimTarget>();
	second->post_initialize();
	second->set_name("Target");
	parent->add_child(second);
	player->advance(0.1f);
	EXPECT_FLOAT_EQ(second->value("px"), 3.0f);
	tree->get_root()->remove_child(parent);
	tree->finish();
	free_object(tree);
	// The old target is no longer a child of parent and has to be freed by hand. The fixture then
	// points at its replacement, which TearDown frees together with parent.
	free_object(target);
	target = second;
}

TEST_F(AnimationPlayerDetached, FullUpdateArrayDropsTheExcess) {
	ReportCapture reports;
	Ref<Animation> a;
	a.create_new();
	// The loop bound is inclusive, which makes one track more than the array holds. Each track
	// writes its own property, so none share an entry: p1023 takes the last place and p1024 is
	// dropped.
	for (int i = 0; i <= AnimationPlayer::NODE_CACHE_UPDATE_MAX; i++) {
		const int t = a->add_track(Animation::TYPE_VALUE);
		a->track_set_path(t, NodePath(String("Target:p") + String(std::to_string(i).c_str())));
		a->track_insert_key(t, 0, float(i));
	}
	player->add_animation("wide", a);
	player->play("wide");
	player->advance(0.1f);
	EXPECT_FLOAT_EQ(target->value("p1023"), 1023.0f);
	EXPECT_TRUE(std::isnan(target->value("p1024")));
	EXPECT_TRUE(reports.has_condition(
			"Condition \"cache_update_prop_size >= NODE_CACHE_UPDATE_MAX\" is true. Continuing."));
}

TEST_F(AnimationPlayerDetached, SkeletonBonesOnlyForTransformTracks) {
	Skeleton *skeleton = new_object<Skeleton>();
	skeleton->post_initialize();
	skeleton->set_name("Skel");
	parent->add_child(skeleton);
	skeleton->add_bone("arm");
	Ref<Animation> a;
	a.create_new();
	const int bone = a->add_track(Animation::TYPE_TRANSFORM);
	// The same path form means two things: in a transform track the part after the colon is a
	// bone, in a value track, as with "visible" below, it is a property. A transform track without
	// that part moves the skeleton node itself.
	a->track_set_path(bone, NodePath("Skel:arm"));
	a->transform_track_insert_key(bone, 0, Vector3(1, 2, 3), Quat(), Vector3(1, 1, 1));
	const int vis = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(vis, NodePath("Skel:visible"));
	a->track_insert_key(vis, 0, false);
	const int whole = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(whole, NodePath("Skel"));
	a->transform_track_insert_key(whole, 0, Vector3(0, 5, 0), Quat(), Vector3(2, 2, 2));
	player->add_animation("pose", a);
	player->play("pose");
	player->advance(0.1f);
	EXPECT_EQ(skeleton->get_bone_pose(0).origin, Vector3(1, 2, 3));
	EXPECT_EQ(skeleton->get_transform().origin, Vector3(0, 5, 0));
	EXPECT_FALSE(bool(skeleton->get("visible")));
}

TEST_F(AnimationPlayerDetached, NestedPlayersArePlacedAndStoppedOnlyWhenStartedHere) {
	AnimationPlayer *nested = new_object<AnimationPlayer>();
	nested->post_initialize();
	nested->set_name("Nested");
	parent->add_child(nested);
	nested->add_animation("inner", value_animation("pn", {}, 2.0f));
	Ref<Animation> a;
	a.create_new();
	a->set_length(10);
	const int t = a->add_track(Animation::TYPE_ANIMATION);
	a->track_set_path(t, NodePath("Nested"));
	a->animation_track_insert_key(t, 1.0f, "inner");
	a->animation_track_insert_key(t, 6.0f, "[stop]");
	player->add_animation("outer", a);
	player->play("outer");

	// The inner animation is placed by the time since its key: 1.5 - 1.0 = 0.5. At 4.0 that would
	// be 3.0, which is past its length of 2, so it is held at 2 and not left playing.
	player->seek(1.5f, true);
	EXPECT_FLOAT_EQ(nested->get_current_animation_position(), 0.5f);
	player->seek(4.0f, true);
	EXPECT_FLOAT_EQ(nested->get_current_animation_position(), 2.0f);
	EXPECT_FALSE(nested->is_playing());

	// Started by hand: a "[stop]" key played through leaves it playing.
	Ref<Animation> stopper;
	stopper.create_new();
	const int s = stopper->add_track(Animation::TYPE_ANIMATION);
	stopper->track_set_path(s, NodePath("Nested"));
	stopper->animation_track_insert_key(s, 0.5f, "[stop]");
	player->add_animation("stopper", stopper);
	nested->play("inner");
	player->play("stopper");
	player->advance(0.3f);
	// The first step ends at 0.3, and this one reaches 0.6 and crosses the "[stop]" key at 0.5.
	player->advance(0.3f);
	EXPECT_TRUE(nested->is_playing());
	// Started by the track: the "[stop]" key stops it.
	player->play("outer");
	// Crosses the key at 1.0, so this time the track starts the nested player. The next step goes
	// to 6.1 and crosses the "[stop]" key at 6.0, which may now stop it.
	player->advance(1.1f);
	EXPECT_TRUE(nested->is_playing());
	EXPECT_EQ(text(nested->get_assigned_animation()), "inner");
	player->advance(5.0f);
	EXPECT_FALSE(nested->is_playing());
}

// A stored animation whose track names the player itself, or two players that name each
// other, would step without end: the player in the middle of its step is passed over.
TEST_F(AnimationPlayerDetached, AnimationTrackCyclesAreRefused) {
	ReportCapture reports;
	AnimationPlayer *other = new_object<AnimationPlayer>();
	other->post_initialize();
	other->set_name("Other");
	parent->add_child(other);
	// The single key sits at time 0, so any forward position has already reached it and the track
	// acts on the named player.
	auto looped = [](const char *p_path, const char *p_name) {
		Ref<Animation> a;
		a.create_new();
		a->set_length(2);
		const int t = a->add_track(Animation::TYPE_ANIMATION);
		a->track_set_path(t, NodePath(p_path));
		a->animation_track_insert_key(t, 0.0f, p_name);
		return a;
	};
	player->add_animation("self", looped("Player", "self"));
	player->add_animation("ping", looped("Other", "pong"));
	other->add_animation("pong", looped("Player", "ping"));
	player->play("self");
	player->seek(0.5f, true);
	EXPECT_TRUE(reports.has_condition("Condition \"nested->step_depth > 0\" is true."));
	player->play("ping");
	player->seek(0.5f, true);
	player->advance(0.1f);
	// The seek to 0.5 and the step of 0.1 are counted once. Had the track of "Other" moved this
	// player as well, the cursor would be somewhere else.
	EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.6f);
}

TEST_F(AnimationPlayerDetached, ProcessingSwitchFollowsActiveAndMode) {
	player->add_animation("A", value_animation("px", { { 0, 1.0f } }));
	player->play("A");
	EXPECT_TRUE(player->is_processing_internal());
	player->set_active(false);
	EXPECT_FALSE(player->is_processing_internal());
	// Being inactive pauses the frame callbacks but does not end playback. The two states are
	// separate, so making the player active again resumes without another play.
	EXPECT_TRUE(player->is_process_enabled());
	player->set_active(true);
	EXPECT_TRUE(player->is_processing_internal());
	player->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_PHYSICS);
	EXPECT_FALSE(player->is_processing_internal());
	EXPECT_TRUE(player->is_physics_processing_internal());
	// Manual mode turns off both idle and physics processing, leaving advance as the way to move
	// the cursor.
	player->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_MANUAL);
	EXPECT_FALSE(player->is_physics_processing_internal());
	// Manual players still step by hand.
	player->advance(0.1f);
	EXPECT_FLOAT_EQ(target->value("px"), 1.0f);
	player->stop();
	EXPECT_FALSE(player->is_process_enabled());
}

// In a tree the player steps on the tree's idle frames, or on its physics frames, and
// starts its autoplay animation when it becomes ready.
TEST_F(AnimationPlayerDetached, TreeFramesStepAndAutoplayStarts) {
	player->add_animation("idle", value_animation("px", { { 0, 0.0f }, { 1, 1.0f } }, 1.0f));
	player->set_autoplay("idle");
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	{
		ReportCapture reports;
		tree->get_root()->add_child(parent);
		EXPECT_EQ(reports.count(), 0u);
		player->set_autoplay("idle");
		EXPECT_EQ(reports.count(), 1u);
		EXPECT_TRUE(reports.has_condition("Setting autoplay after the node has been added to the scene has no effect."));
	}
	EXPECT_TRUE(player->is_playing());
	// The start value is already written before the first frame, so the target does not show an
	// unanimated state in between.
	EXPECT_FLOAT_EQ(target->value("px"), 0.0f);
	tree->idle(0.25f);
	EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.25f);
	// A physics frame leaves an idle-mode player alone. After the mode is switched the roles are
	// reversed, so the four frames of 0.25 add up to just 0.5.
	tree->iteration(0.25f);
	EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.25f);
	player->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_PHYSICS);
	tree->iteration(0.25f);
	tree->idle(0.25f);
	EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.5f);
	EXPECT_FLOAT_EQ(target->value("px"), 0.5f);
	tree->get_root()->remove_child(parent);
	tree->finish();
	free_object(tree);
}

// Audio tracks drive the built players by name, mixing on the silent driver.
class AnimationPlayerAudio : public AudioSceneFixture {};

TEST_F(AnimationPlayerAudio, SeekAddsTheElapsedTimeAndTheEndOffsetLimitsPlay) {
	MessageQueue *queue = new_object<MessageQueue>();
	Node *holder = new_object<Node>();
	holder->post_initialize();
	tree->get_root()->add_child(holder);
	// The three sound players are kept as plain nodes and called by method name, which lets the
	// same checks run on all of them.
	Node *sounds[3] = { new_object<AudioStreamPlayer>(), new_object<AudioStreamPlayer2D>(),
		new_object<AudioStreamPlayer3D>() };
	const char *names[3] = { "Flat", "Plane", "Space" };
	AnimationPlayer *player = new_object<AnimationPlayer>();
	player->post_initialize();
	holder->add_child(player);
	// 44100 * 5 frames make five seconds. The times below depend on that length, so the test stops
	// here if it differs.
	Ref<AudioStreamSample> sample = audio_sample_constant(1000, 44100 * 5);
	ASSERT_FLOAT_EQ(sample->get_length(), 5.0f);
	Ref<Animation> a;
	a.create_new();
	a->set_length(10);
	for (int i = 0; i < 3; i++) {
		sounds[i]->post_initialize();
		sounds[i]->set_name(names[i]);
		holder->add_child(sounds[i]);
		const int t = a->add_track(Animation::TYPE_AUDIO);
		a->track_set_path(t, NodePath(names[i]));
		// The sound skips its first 2 seconds and ends 1 second before the end of the sample, so
		// it may play from 2 to 4.
		a->audio_track_insert_key(t, 0, sample, 2.0f, 1.0f);
	}
	// Manual mode keeps the tree frames, which are needed for the mixing, from moving the
	// animation as well.
	player->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_MANUAL);
	player->add_animation("talk", a);
	player->play("talk");
	player->seek(1.0f);
	// The seek takes effect on this step. The cursor is 1 + 1/1024 past the key, and adding the
	// start offset of 2 gives 3 + 1/1024 in the sample.
	player->advance(1.0f / 1024);
	EXPECT_FLOAT_EQ(float(sounds[0]->call("get_playback_position")), 3.0f + 1.0f / 1024);
	frame();
	step();
	for (Node *sound : sounds) {
		EXPECT_TRUE(bool(sound->call("is_playing"))) << text(sound->get_name());
		const float at = sound->call("get_playback_position");
		// Mixing has moved the sounds on by a small amount, so their position is checked against a
		// range and not for equality.
		EXPECT_GE(at, 3.0f + 1.0f / 1024) << text(sound->get_name());
		EXPECT_LT(at, 3.1f) << text(sound->get_name());
	}
	// Length 5 - start 3 - end 1 leaves under a second; one more second stops them.
	player->advance(0.5f);
	frame();
	step();
	EXPECT_TRUE(bool(sounds[0]->call("is_playing")));
	// The sounds began at 3 + 1/1024 and may run to 4, which leaves 1023/1024 of a second. One
	// half second stays within that; the two together pass it.
	player->advance(0.5f);
	frame();
	step();
	frame();
	for (Node *sound : sounds) {
		EXPECT_FALSE(bool(sound->call("is_playing"))) << text(sound->get_name());
	}
	tree->get_root()->remove_child(holder);
	// The holder takes the animation player and the three sound players with it. The queue is
	// freed after them.
	free_object(holder);
	free_object(queue);
}

} // namespace
