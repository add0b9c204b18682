/*
 * Runs a Tween against a probe object and compares what the probe logs with exact expected text.
 * The tween writes properties, calls methods and emits signals; the probe turns all of these into
 * lines in one shared event list, so both values and their order are pinned. Most tests build
 * records, start the tween and let the fixture run tree frames, which hand back one joined line
 * per frame. Others use seek, which writes without any frame. The classes have to be registered
 * before a fixture creates its objects, which a global test environment takes care of.
 */
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/math/quat.h"
#include "core/math/vector2.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "core/reference.h"
#include "scene/animation/tween.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/test_utils.h"

namespace {

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

// Numbers take the engine's own text form, which the expected lines rely on: 10.0 reads as 10 and
// a third as 0.333333.
std::string text(const Variant &p_value) {
	return text(String(p_value));
}

// An object a tween drives: any property name holds a value once written (a name must be
// set before it can be read), every write is logged, and its methods log their arguments.
class TweenProbe : public Object {
	ZARVO_CLASS(TweenProbe, Object);

	// Joins the arguments to the given word with spaces. Nil gets a word of its own so that it
	// holds a visible place: Nil and 5 passed to take give "take nil 5". The Nil result lets
	// callers return this call directly.
	Variant log_call(const char *p_what, const Variant **p_args, int p_argcount) {
		std::string line = p_what;
		for (int i = 0; i < p_argcount; i++) {
			line += " " + (p_args[i]->get_type() == Variant::NIL ? std::string("nil") : text(*p_args[i]));
		}
		events.push_back(line);
		return Variant();
	}

protected:
	// The methods are bound as vararg, so they receive whatever number of arguments the tween
	// sends, and the log shows that number instead of a fixed signature forcing it.
	static void register_methods() {
		ClassDB::bind_vararg_method<TweenProbe>("take", &TweenProbe::take, MethodSignature("take"));
		ClassDB::bind_vararg_method<TweenProbe>("goal", &TweenProbe::goal, MethodSignature("goal"));
		ClassDB::bind_vararg_method<TweenProbe>("on_started", &TweenProbe::on_started, MethodSignature("on_started"));
		ClassDB::bind_vararg_method<TweenProbe>("on_step", &TweenProbe::on_step, MethodSignature("on_step"));
		ClassDB::bind_vararg_method<TweenProbe>("on_completed", &TweenProbe::on_completed,
				MethodSignature("on_completed"));
		ClassDB::bind_vararg_method<TweenProbe>("on_all_completed", &TweenProbe::on_all_completed,
				MethodSignature("on_all_completed"));
		ClassDB::bind_vararg_method<TweenProbe>("on_step_object", &TweenProbe::on_step_object,
				MethodSignature("on_step_object"));
	}

	bool _set(const StringName &p_name, const Variant &p_value) {
		const std::string name = text(String(p_name));
		if (name.rfind("ro_", 0) == 0) {
			return false;
		}
		values[name] = p_value;
		events.push_back("set " + name + " " + text(p_value));
		return true;
	}

	// Returning false is what makes a name such as missing unreadable in the refusal tests. It is
	// also why tests seed a property in values before building a record on it.
	bool _get(const StringName &p_name, Variant &r_ret) const {
		const auto it = values.find(text(String(p_name)));
		if (it == values.end()) {
			return false;
		}
		r_ret = it->second;
		return true;
	}

public:
	std::map<std::string, Variant> values;
	std::vector<std::string> events;
	// Read anew at each call of goal, so a test can move the end of a followed method between
	// frames.
	Variant goal_value = 4.0f;
	// Runs inside the tween_step handler, while the tween is still walking its records. Tests use
	// it to build, remove or free from within a step.
	std::function<void()> step_hook;

	Variant take(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		return log_call("take", p_args, p_argcount);
	}
	// Logs nothing, so reading a followed end leaves no line between the writes a test compares.
	Variant goal(const Variant **, int, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		return goal_value;
	}
	// The object argument is left out: which one it is the tests check by the key.
	Variant on_started(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		// Skips the first argument, the object, and logs the rest. The key prints with a colon for
		// methods as well as properties, giving "started :value" and "started :take".
		return log_call("started", p_args + 1, p_argcount - 1);
	}
	Variant on_step(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		// Logged before the hook runs, so the step's own line comes ahead of anything the hook
		// causes.
		log_call("step", p_args + 1, p_argcount - 1);
		// A copy: the hook may clear itself.
		const std::function<void()> hook = step_hook;
		if (hook) {
			hook();
		}
		return Variant();
	}
	Variant on_completed(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		return log_call("completed", p_args + 1, p_argcount - 1);
	}
	Variant on_all_completed(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		// This signal carries no object, so the arguments are not shifted as in the handlers
		// above.
		return log_call("all completed", p_args, p_argcount);
	}

	// The ids of the objects "tween_step" names, 0 for none.
	std::vector<ObjectID> step_objects;
	// Connected only by the test that needs it, beside on_step, which throws the object argument
	// away. It stores ids, not pointers, so the list can still be compared once an object is gone.
	Variant on_step_object(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		Object *object = p_argcount > 0 ? p_args[0]->get_validated_object() : nullptr;
		step_objects.push_back(object ? object->get_instance_id() : ObjectID(0));
		return Variant();
	}
	// The swap leaves the log empty, so a call returns just what happened since the one before it.
	std::vector<std::string> take_events() {
		std::vector<std::string> out;
		out.swap(events);
		return out;
	}
};

// A driven object with a reference count: any property name reads and writes one value.
class TweenCountedProbe : public Reference {
	ZARVO_CLASS(TweenCountedProbe, Reference);

protected:
	// The name is ignored, so any property can be read from the start and a builder accepts this
	// object without seeding.
	bool _set(const StringName &, const Variant &p_value) {
		value = p_value;
		return true;
	}
	bool _get(const StringName &, Variant &r_ret) const {
		r_ret = value;
		return true;
	}

public:
	Variant value = 0.0f;
};

// Registers the classes once for the whole test program. Base classes go first: Object before
// Node, Node before Tween, and Reference before the counted probe.
class TweenEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Object>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Tween>();
		ClassDB::register_class<TweenProbe>();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<TweenCountedProbe>();
		Node::init_node_hrcr();
	}
	void TearDown() override {
		ClassDB::cleanup_defaults();
		ClassDB::cleanup();
	}
};

// Initialising this constant registers the environment before main runs the tests. GoogleTest
// takes ownership of the object and deletes it, so nothing here frees it.
const ::testing::Environment *const tween_environment = ::testing::AddGlobalTestEnvironment(new TweenEnvironment);

typedef std::vector<std::string> Lines;

// A tween under the root of a running tree, driving a probe that also receives its four
// signals. Frames are the tree's own idle frames, which flush the deferred calls after
// the tween has stepped.
class TweenInTree : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	SceneTree *tree = nullptr;
	// Belongs to the tree once SetUp has added it, so TearDown does not free it separately. A test
	// that frees it early also clears this pointer.
	Tween *tween = nullptr;
	// Not a node, so the fixture owns it and frees it itself.
	TweenProbe *probe = nullptr;

	// Settings and queue are created before the tree, and TearDown frees them after it, so both
	// exist for as long as the tree does.
	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		tween = new_object<Tween>();
		tween->post_initialize();
		tree->get_root()->add_child(tween);
		probe = new_object<TweenProbe>();
		probe->post_initialize();
		// Seeded because builders refuse a property they cannot read, and nearly all the tests
		// drive this one.
		probe->values["value"] = 0.0f;
		for (const char *signal : { "tween_started", "tween_step", "tween_completed", "tween_all_completed" }) {
			// Skips the six characters of "tween_", so tween_step is connected to on_step. A
			// handler's name has to follow this pattern to be found.
			const std::string method = std::string("on_") + (signal + 6);
			ASSERT_EQ(tween->connect(signal, probe, StringName(method.c_str())), OK) << signal;
		}
	}

	void TearDown() override {
		// The tree goes first because it holds the tween, whose signals are connected to the
		// probe. The probe is freed only after the sender is gone.
		tree->finish();
		free_object(tree);
		if (probe) {
			free_object(probe);
		}
		free_object(queue);
		free_object(settings);
	}

	// Runs p_frames idle frames of p_step seconds; the events of each frame, joined by " | ".
	Lines frames(int p_frames, float p_step = 0.25f) {
		Lines out;
		for (int i = 0; i < p_frames; i++) {
			// One call covers the tween's step and the deferred calls flushed after it, so both
			// land in the same entry. The default step of 0.25 is exact in binary, which keeps
			// sums such as 0.75 exact in the log.
			tree->idle(p_step);
			std::string joined;
			for (const std::string &e : probe->take_events()) {
				joined += (joined.empty() ? "" : " | ") + e;
			}
			out.push_back(joined);
		}
		return out;
	}
};

// ---- Builders ----

TEST_F(TweenInTree, BuildersRefuseBadArgumentsWithTheirConditions) {
	// A readable String is needed twice below: as a follow target of the wrong type, and as a
	// property that passes the type check but cannot be interpolated.
	probe->values["text"] = String("a");
	struct Case {
		// Wrapped in a function so that the builder runs inside the loop, under its own capture,
		// and not while the table is being filled.
		std::function<bool()> call;
		const char *function;
		const char *condition;
	};
	const Case cases[] = {
		{ [&] { return tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 1, 11); },
				"_build_interpolation", "Condition \"p_trans_type < 0 || p_trans_type >= TRANS_COUNT\" is true. Returned: false" },
		{ [&] { return tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 1, -1); },
				"_build_interpolation", "Condition \"p_trans_type < 0 || p_trans_type >= TRANS_COUNT\" is true. Returned: false" },
		{ [&] { return tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 1, 0, 4); },
				"_build_interpolation", "Condition \"p_ease_type < 0 || p_ease_type >= EASE_COUNT\" is true. Returned: false" },
		{ [&] { return tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, -1); },
				"_build_interpolation", "Condition \"p_duration < 0\" is true. Returned: false" },
		{ [&] { return tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 1, 0, 0, -0.5f); },
				"_build_interpolation", "Condition \"p_delay < 0\" is true. Returned: false" },
		{ [&] { return tween->interpolate_property(nullptr, NodePath(":value"), 0.0f, 1.0f, 1); },
				"interpolate_property", "Condition \"p_object == nullptr\" is true. Returned: false" },
		// A bool and an int stay apart; only ints become floats.
		{ [&] { return tween->interpolate_property(probe, NodePath(":value"), true, 1, 1); },
				"_build_interpolation", "Condition \"p_initial_val.get_type() != p_final_val.get_type()\" is true. Returned: false" },
		{ [&] { return tween->interpolate_property(probe, NodePath(":missing"), 0.0f, 1.0f, 1); },
				"_build_interpolation", "Condition \"!prop_valid\" is true. Returned: false" },
		// With a Nil initial value an unreadable property reads Nil: a type mismatch.
		{ [&] { return tween->interpolate_property(probe, NodePath(":missing"), Variant(), 1.0f, 1); },
				"_build_interpolation", "Condition \"p_initial_val.get_type() != p_final_val.get_type()\" is true. Returned: false" },
		{ [&] { return tween->interpolate_method(probe, "take", Variant(), 1.0f, 1); },
				"_build_interpolation", "Condition \"p_initial_val.get_type() != p_final_val.get_type()\" is true. Returned: false" },
		{ [&] { return tween->interpolate_method(probe, "nothing", 0.0f, 1.0f, 1); },
				"_build_interpolation", "Condition \"!p_object->has_method(*p_method)\" is true. Returned: false" },
		{ [&] { return tween->interpolate_callback(probe, 1, "nothing"); },
				"_interpolate_callback", "Condition \"!p_object->has_method(p_callback)\" is true. Returned: false" },
		{ [&] { return tween->follow_property(probe, NodePath(":value"), 0.0f, nullptr, NodePath(":value"), 1); },
				"follow_property", "Condition \"p_target == nullptr\" is true. Returned: false" },
		{ [&] { return tween->follow_property(probe, NodePath(":value"), 0.0f, probe, NodePath(":text"), 1); },
				"follow_property", "Condition \"target_val.get_type() != p_initial_val.get_type()\" is true. Returned: false" },
		{ [&] { return tween->follow_method(probe, "take", 0.0f, probe, "nothing", 1); },
				"follow_method", "Condition \"!p_target->has_method(p_target_method)\" is true. Returned: false" },
		{ [&] { return tween->targeting_property(probe, NodePath(":value"), probe, NodePath(":missing"), 1.0f, 1); },
				"targeting_property", "Condition \"!initial_prop_valid\" is true. Returned: false" },
		{ [&] { return tween->targeting_method(probe, "take", nullptr, "goal", 1.0f, 1); },
				"targeting_method", "Condition \"p_initial == nullptr\" is true. Returned: false" },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		EXPECT_FALSE(c.call()) << c.condition;
		// Exactly one report means the builder gave up at its first failed condition instead of
		// running on into later ones.
		ASSERT_EQ(capture.count(), 1u) << c.condition;
		EXPECT_EQ(capture.last().function, c.function);
		EXPECT_EQ(capture.last().condition, c.condition);
	}
	EXPECT_EQ(tween->get_runtime(), 0.0f) << "nothing was appended";

	// A String can be read but not interpolated.
	ReportCapture capture;
	// Both ends are Strings, so the check for equal types passes. The refusal comes one stage
	// later, where the change between the two ends is worked out.
	EXPECT_FALSE(tween->interpolate_property(probe, NodePath(":text"), String("a"), String("b"), 1));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "_calc_delta_val");
	EXPECT_EQ(capture.last().condition, "Invalid parameter type. Supported types are: bool, int, float, Vector2, Rect2, "
										"Vector3, Transform2D, Quat, AABB, Basis, Transform, Color.");
}

TEST_F(TweenInTree, TheLastTransitionAndEaseAndZeroTimesAreAccepted) {
	ReportCapture capture;
	// TRANS_BACK is 10 and EASE_OUT_IN is 3, one below the 11 and 4 refused above. Duration and
	// delay are refused only below zero, so 0 passes for both.
	EXPECT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 0, Tween::TRANS_BACK,
			Tween::EASE_OUT_IN, 0));
	// An int end and a float end are both reals.
	EXPECT_TRUE(tween->interpolate_property(probe, NodePath("value"), 0, 2.5f, 1));
	// Also shows that the path is accepted without its leading colon, and that int 0 with float
	// 2.5 is no type mismatch.
	EXPECT_EQ(capture.count(), 0u);
}

TEST_F(TweenInTree, UidsCountFromOneAgainAfterRemoveAll) {
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 3));
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 2));
	tween->_remove_by_uid(1);
	// The runtime is that of the longest record. With 3 and 2 seconds built, a result of 2 proves
	// that the first record is the one removed.
	EXPECT_EQ(tween->get_runtime(), 2.0f) << "uid 1 was the first";
	// A uid that no record has must change nothing.
	tween->_remove_by_uid(7);
	EXPECT_EQ(tween->get_runtime(), 2.0f);
	ASSERT_TRUE(tween->remove_all());
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 5));
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 4));
	// Had the count gone on after remove_all, the new records would be 3 and 4, this call would
	// find nothing and the runtime would stay 5.
	tween->_remove_by_uid(1);
	EXPECT_EQ(tween->get_runtime(), 4.0f);
}

// ---- Frames ----

TEST_F(TweenInTree, ALinearFloatStepsAndCompletesAFrameBeforeTheWholeTween) {
	// Ten units in one second at 0.25 a frame makes 2.5 per frame, so each expected value can be
	// read straight off the elapsed time.
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 10.0f, 1, Tween::TRANS_LINEAR));
	EXPECT_FALSE(tween->is_active()) << "building does not start";
	ASSERT_TRUE(tween->start());
	EXPECT_TRUE(tween->is_processing_internal());
	// In the fourth frame the elapsed time equals the duration but has not passed it, so the
	// record is still only stepped. The fifth frame goes past the end, is clamped to 1 and
	// completes it.
	const Lines expected = {
		"set value 0 | started :value | set value 2.5 | step :value 0.25 2.5",
		"set value 5 | step :value 0.5 5",
		"set value 7.5 | step :value 0.75 7.5",
		"set value 10 | step :value 1 10",
		// Clamped to the end; the final value is written after the step, once.
		"set value 10 | step :value 1 10 | set value 10 | completed :value",
		// The finished record was removed after the frame, so this frame finds the list
		// empty and completes the tween.
		"all completed",
		"",
	};
	EXPECT_EQ(frames(7), expected);
	EXPECT_FALSE(tween->is_active());
	// The record has been removed, so there is no elapsed time left to report.
	EXPECT_EQ(tween->tell(), 0.0f);
}

TEST_F(TweenInTree, ADelayedRecordStartsInTheFramePassingItsDelay) {
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 10.0f, 1, Tween::TRANS_LINEAR,
			Tween::EASE_IN_OUT, 0.6f));
	ASSERT_TRUE(tween->start());
	const Lines got = frames(3);
	EXPECT_EQ(got[0], "");
	EXPECT_EQ(got[1], "");
	// Elapsed time runs 0.25, 0.5, 0.75, and only the third is past 0.6. The value is (0.75 - 0.6)
	// * 10 = 1.5, while the signal reports 0.75, the time with the delay included. Even the
	// initial value is not written before the delay ends.
	EXPECT_EQ(got[2], "set value 0 | started :value | set value 1.5 | step :value 0.75 1.5");
	EXPECT_FLOAT_EQ(tween->tell(), 0.75f);
}

TEST_F(TweenInTree, BuildersAndRemovalsFromAStepHandlerWaitForTheWalk) {
	probe->values["other"] = 0.0f;
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 2));
	ASSERT_TRUE(tween->start());
	bool queued = false;
	bool removed = false;
	probe->step_hook = [&] {
		// Clears itself first so that it runs in one step only. The handler works on a copy, so
		// the running function stays alive.
		probe->step_hook = nullptr;
		queued = tween->interpolate_property(probe, NodePath(":other"), 0.0f, 8.0f, 1, Tween::TRANS_LINEAR, Tween::EASE_IN_OUT);
		// This key matches the record built with the path :value; the colon is not needed to
		// select it.
		removed = tween->remove(probe, "value");
		// A queued call answers true, whatever it later does.
		EXPECT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, -1));
	};
	EXPECT_EQ(frames(1)[0], "set value 0 | started :value | set value 0.125 | step :value 0.25 0.125");
	EXPECT_TRUE(queued);
	EXPECT_TRUE(removed);
	// Zero shows two things at once: the running record of 2 seconds is gone, and the queued one
	// of 1 second is not in the list yet.
	EXPECT_EQ(tween->get_runtime(), 0.0f) << "the removal ran after the frame, the builder not yet";

	ReportCapture capture;
	// The queued builder runs at the start of this frame, and its record is started and stepped in
	// the same frame: 8 * 0.25 = 2.
	EXPECT_EQ(frames(1)[0], "set other 0 | started :other | set other 2 | step :other 0.25 2");
	ASSERT_EQ(capture.count(), 1u) << "the refused queued call reports when it runs";
	EXPECT_EQ(capture.last().condition, "Condition \"p_duration < 0\" is true. Returned: false");
}

TEST_F(TweenInTree, AHandlerThatFreesTheTweenEndsTheStep) {
	probe->values["other"] = 0.0f;
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 1, Tween::TRANS_LINEAR));
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":other"), 0.0f, 1.0f, 1, Tween::TRANS_LINEAR));
	ASSERT_TRUE(tween->start());
	probe->step_hook = [&] {
		probe->step_hook = nullptr;
		free_object(tween);
		// The pointer is dead from here on. TearDown frees only the tree and the probe, so
		// clearing it is enough.
		tween = nullptr;
	};
	ReportCapture capture;
	// Two records were running, yet the log holds nothing for other. After emitting, the step must
	// notice that the tween is gone and must not touch its records again.
	EXPECT_EQ(frames(1)[0], "set value 0 | started :value | set value 0.25 | step :value 0.25 0.25")
			<< "the second record is not reached";
	EXPECT_EQ(frames(1)[0], "");
	// This report is expected, since the object dies inside its own signal, so the capture was
	// opened before the frame that causes it.
	EXPECT_TRUE(capture.count() == 1 && capture.last().function == "~Object")
			<< "the engine reports an object freed while it emits";
}

TEST_F(TweenInTree, CallbacksPassTheirCountedArgumentsNilsIncluded) {
	// The Nil comes first and a real argument follows, so treating Nil as the end of the list
	// would lose the 5.
	ASSERT_TRUE(tween->interpolate_callback(probe, 0.5f, "take", Variant(), 5));
	ASSERT_TRUE(tween->interpolate_deferred_callback(probe, 0.5f, "take", Variant(), 5));
	ASSERT_TRUE(tween->interpolate_deferred_callback(probe, 0.5f, "take", 1, 2, 3));
	ASSERT_TRUE(tween->start());
	const Lines got = frames(4);
	EXPECT_EQ(got[0], "started :take | started :take | started :take");
	EXPECT_EQ(got[1], "");
	// The direct call comes in the step; the deferred ones after the frame, with the same
	// arguments. No step signal is sent for callbacks.
	EXPECT_EQ(got[2], "take nil 5 | completed :take | completed :take | completed :take | take nil 5 | take 1 2 3");
	EXPECT_EQ(got[3], "all completed");
}

TEST_F(TweenInTree, ARecordWhoseObjectIsFreedLeavesQuietlyAndTheTweenCompletes) {
	// A probe of its own keeps a separate event list, so none of its writes appear in the frames
	// compared below.
	TweenProbe *other = new_object<TweenProbe>();
	other->post_initialize();
	other->values["value"] = 0.0f;
	ASSERT_TRUE(tween->interpolate_property(other, NodePath(":value"), 0.0f, 1.0f, 10));
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 0.5f));
	ASSERT_TRUE(tween->start());
	// One frame gets both records going before the object is freed, so the loss hits a record that
	// is already running.
	frames(1);
	free_object(other);
	ReportCapture capture;
	const Lines got = frames(4);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(got[0], "set value 1 | step :value 0.5 1");
	EXPECT_EQ(got[1], "set value 1 | step :value 0.5 1 | set value 1 | completed :value");
	// The lost record had nearly 10 seconds left. Completing now shows that it was dropped from
	// the list and not waited for.
	EXPECT_EQ(got[2], "all completed");
	EXPECT_EQ(tween->get_runtime(), 0.0f);
}

TEST_F(TweenInTree, StepSignalsNameTheDrivenObjectAndHoldNoCountOfIt) {
	Ref<TweenCountedProbe> counted;
	counted.create_new();
	// Kept because the object is looked up after it has been freed, when its pointer may no longer
	// be used.
	const ObjectID counted_id = counted->get_instance_id();
	// A second connection on the same signal: on_step still receives it, and on_step_object
	// records which object it names.
	ASSERT_EQ(tween->connect("tween_step", probe, "on_step_object"), OK);
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 10));
	ASSERT_TRUE(tween->interpolate_property(counted.ptr(), NodePath(":value"), 0.0f, 1.0f, 10));
	ASSERT_TRUE(tween->start());
	frames(2);
	// Two frames with two records each, reported in the order in which the records were built.
	EXPECT_EQ(probe->step_objects,
			(std::vector<ObjectID>{ probe->get_instance_id(), counted_id, probe->get_instance_id(), counted_id }));
	EXPECT_EQ(float(counted->value), 0.05f);
	// The only count is the handle's: dropping it frees the object under the running tween.
	counted.unref();
	// If the tween or its signal arguments held a count, the object would still be found here.
	EXPECT_EQ(ObjectDB::get_instance(counted_id), nullptr);
	probe->step_objects.clear();
	frames(1);
	// The record of the freed object sends no further step, while the probe's record carries on.
	EXPECT_EQ(probe->step_objects, (std::vector<ObjectID>{ probe->get_instance_id() }));
}

TEST_F(TweenInTree, AZeroDurationWritesTheFinalValueNeverNan) {
	// Goes through all transitions and eases, because each has its own formula and a duration of
	// zero could turn any of them into a division of 0 by 0.
	for (int trans = 0; trans < Tween::TRANS_COUNT; trans++) {
		for (int ease = 0; ease < Tween::EASE_COUNT; ease++) {
			ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 2.0f, 6.0f, 0, trans, ease, 0.3f));
			// Seeks exactly to the end of the delay, where the record's own elapsed time and its
			// duration are both zero.
			ASSERT_TRUE(tween->seek(0.3f));
			EXPECT_EQ(float(probe->values["value"]), 6.0f) << trans << " " << ease;
			// Leaves a single record for the next round, so that round's value cannot come from an
			// earlier one.
			ASSERT_TRUE(tween->remove_all());
		}
	}
	// Drops the writes of all those seeks before the next log is compared.
	probe->take_events();
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 2.0f, 6.0f, 0, Tween::TRANS_QUAD));
	ASSERT_TRUE(tween->start());
	// With no duration, the first frame already lies past the end. The record is started, stepped
	// and completed in one frame, and the final value is written by both the step and the
	// completion.
	EXPECT_EQ(frames(1)[0], "set value 2 | started :value | set value 6 | step :value 0 6 | set value 6 | completed :value");
}

TEST_F(TweenInTree, ValueTypesInterpolateByTheirOwnRules) {
	probe->values["flag"] = false;
	probe->values["count"] = 0;
	probe->values["rot"] = Quat();
	probe->values["pos"] = Vector2();
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":flag"), false, true, 1, Tween::TRANS_LINEAR));
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":count"), 0, 10, 1, Tween::TRANS_LINEAR));
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":rot"), Quat(), Quat(0, 0, 1, 0), 1, Tween::TRANS_LINEAR));
	// A sub-name path drives one component of a compound property.
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":pos:y"), 0.0f, 4.0f, 1, Tween::TRANS_LINEAR));

	// At 0.45 a rounding mistake would show: the bool is still below its switch point, and the
	// converted count gives 4.5, which an int could not hold.
	ASSERT_TRUE(tween->seek(0.45f));
	EXPECT_EQ(bool(probe->values["flag"]), false);
	EXPECT_EQ(probe->values["count"].get_type(), Variant::REAL) << "int ends became floats";
	EXPECT_FLOAT_EQ(float(probe->values["count"]), 4.5f);
	const Quat half = probe->values["rot"];
	// From (0, 0, 0, 1) to (0, 0, 1, 0), z rises to 0.45 while w falls to 0.55. The length is then
	// about 0.71; a spherical blend would have kept it at 1.
	EXPECT_FLOAT_EQ(half.z, 0.45f);
	EXPECT_FLOAT_EQ(half.w, 0.55f);
	EXPECT_LT(std::sqrt(half.z * half.z + half.w * half.w), 0.99f) << "components blend separately, unnormalised";
	// Only y moves, 4 * 0.45 = 1.8; the x of the stored vector is read and written back unchanged.
	EXPECT_EQ(Vector2(probe->values["pos"]), Vector2(0, 1.8f));
	ASSERT_TRUE(tween->seek(0.5f));
	EXPECT_EQ(bool(probe->values["flag"]), true) << "a bool is true from 0.5 on";

	// An int base value only comes from a targeting read, and its result is truncated.
	ASSERT_TRUE(tween->remove_all());
	probe->values["source"] = 0;
	ASSERT_TRUE(tween->targeting_property(probe, NodePath(":count"), probe, NodePath(":source"), 9, 1,
			Tween::TRANS_LINEAR));
	// Changed after the record was built. The 5 below starts from this 1, so the initial value is
	// read when the record is evaluated; the old 0 would give 4.5, truncated to 4.
	probe->values["source"] = 1;
	ASSERT_TRUE(tween->seek(0.5f));
	EXPECT_EQ(probe->values["count"].get_type(), Variant::INT);
	EXPECT_EQ(int(probe->values["count"]), 5) << "1 + (9 - 1) * 0.5";
	// Seeking back works because the value is computed from the elapsed time, not added to the
	// last one written.
	ASSERT_TRUE(tween->seek(0.3f));
	EXPECT_EQ(int(probe->values["count"]), 3) << "1 + 2.4, truncated";
}

TEST_F(TweenInTree, FollowReadsItsEndEveryFrameAndAMissingTargetIsReported) {
	TweenProbe *target = new_object<TweenProbe>();
	target->post_initialize();
	target->values["value"] = 4.0f;
	ASSERT_TRUE(tween->follow_property(probe, NodePath(":value"), 0.0f, target, NodePath(":value"), 1,
			Tween::TRANS_LINEAR));
	ASSERT_TRUE(tween->follow_method(probe, "take", 1.0f, target, "goal", 1, Tween::TRANS_LINEAR));
	ASSERT_TRUE(tween->start());
	// The property goes from 0 towards 4, so a quarter is 1. The method goes from 1 towards 4, so
	// a quarter is 1 + 3 * 0.25 = 1.75.
	EXPECT_EQ(frames(1)[0], "set value 0 | started :value | set value 1 | step :value 0.25 1 | take 1 | started :take | "
							"take 1.75 | step :take 0.25 1.75");
	target->values["value"] = 8.0f;
	target->goal_value = 0.0f;
	// Both ends moved between the frames. The property is now halfway to 8. The method is halfway
	// from 1 to 0, which is 1 - 0.5 = 0.5.
	EXPECT_EQ(frames(1)[0], "set value 4 | step :value 0.5 4 | take 0.5 | step :take 0.5 0.5");
	// Only the object being read is freed. The driven probe lives on, so the records stay in the
	// list and keep stepping.
	free_object(target);
	ReportCapture capture;
	// Without the target the initial value serves as the change: 0 + 0 and 1 + 0.75.
	EXPECT_EQ(frames(1)[0], "set value 0 | step :value 0.75 0 | take 1.75 | step :take 0.75 1.75");
	// One report for each of the two records, and neither is ended by it.
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().function, "_get_delta_val");
	EXPECT_EQ(capture.last().condition, "Condition \"target == nullptr\" is true. Returned: p_data.initial_val");
}

TEST_F(TweenInTree, SeekWritesQuietlyAndTheNextFrameCompletes) {
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 10.0f, 1, Tween::TRANS_LINEAR));
	probe->values["late"] = 0.0f;
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":late"), 0.0f, 1.0f, 1, Tween::TRANS_LINEAR,
			Tween::EASE_IN, 5));
	ASSERT_TRUE(tween->seek(0.5f));
	EXPECT_EQ(probe->take_events(), Lines{ "set value 5" }) << "nothing is written inside a delay";
	// The time is clamped for each record: value stops at 1, and late stops at 6, its delay of 5
	// plus its duration of 1. That 6 is what tell gives below.
	ASSERT_TRUE(tween->seek(10));
	EXPECT_EQ(probe->take_events(), (Lines{ "set value 10", "set late 1" }));
	EXPECT_EQ(tween->tell(), 6.0f);
	ASSERT_TRUE(tween->start());
	// The frame finds all records already finished, so it neither steps them nor sends
	// tween_completed for them.
	EXPECT_EQ(frames(1)[0], "all completed");
	EXPECT_FALSE(tween->is_active());
	EXPECT_EQ(tween->get_runtime(), 6.0f) << "records sought to their end stay";

	// With repeat on, the next frame restarts them instead.
	tween->set_repeat(true);
	ASSERT_TRUE(tween->start());
	// The first write is the restart putting value back and the second is its normal start. The
	// late record, with its delay of 5, is written by neither.
	EXPECT_EQ(frames(1)[0], "set value 0 | set value 0 | started :value | set value 2.5 | step :value 0.25 2.5");
}

TEST_F(TweenInTree, RepeatRestartsOnlyWhenEveryRecordHasFinished) {
	tween->set_repeat(true);
	probe->values["long"] = 0.0f;
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 0.25f, Tween::TRANS_LINEAR));
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":long"), 0.0f, 1.0f, 0.5f, Tween::TRANS_LINEAR));
	ASSERT_TRUE(tween->start());
	const Lines got = frames(4);
	// value has finished here, but long has only reached its end without passing it, so value has
	// to wait.
	EXPECT_EQ(got[1], "set value 1 | step :value 0.25 1 | set value 1 | completed :value | set long 1 | step :long 0.5 1");
	EXPECT_EQ(got[2], "set long 1 | step :long 0.5 1 | set long 1 | completed :long");
	// Both initial values are written back first, then each record starts and steps as if new. No
	// tween_all_completed is sent between the rounds.
	EXPECT_EQ(got[3], "set value 0 | set long 0 | set value 0 | started :value | set value 1 | step :value 0.25 1 | "
					  "set long 0 | started :long | set long 0.5 | step :long 0.25 0.5");
	EXPECT_EQ(tween->get_runtime(), 0.5f) << "repeating records are kept";
}

TEST_F(TweenInTree, SpeedScaleScalesTimeAndZeroStillRunsPendingCalls) {
	// A delay of 1 and a duration of 1 give 2 seconds of tween time. That is 1 second at double
	// speed, and infinite at speed zero, where the time is divided by 0.
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 1, Tween::TRANS_LINEAR, 0, 1));
	tween->set_speed_scale(2);
	EXPECT_EQ(tween->get_runtime(), 1.0f);
	tween->set_speed_scale(0);
	EXPECT_TRUE(std::isinf(tween->get_runtime()));
	ASSERT_TRUE(tween->remove_all());
	tween->set_speed_scale(1);

	probe->values["queued"] = 0.0f;
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 1, Tween::TRANS_LINEAR));
	ASSERT_TRUE(tween->start());
	probe->step_hook = [&] {
		probe->step_hook = nullptr;
		// Called in the middle of a step, so the builder is only queued. The speed set next takes
		// effect before it gets to run.
		EXPECT_TRUE(tween->interpolate_property(probe, NodePath(":queued"), 0.0f, 1.0f, 3, Tween::TRANS_LINEAR));
		tween->set_speed_scale(0);
	};
	EXPECT_EQ(frames(1)[0], "set value 0 | started :value | set value 0.25 | step :value 0.25 0.25");
	EXPECT_EQ(frames(1)[0], "") << "no time passes";
	EXPECT_EQ(tween->tell(), 0.25f);
	// The speed is put back before the runtime is read, since at zero the answer would be infinite
	// whatever the records are.
	tween->set_speed_scale(1);
	EXPECT_EQ(tween->get_runtime(), 3.0f) << "the queued builder ran in the frozen frame";

	// A frame of 0.25 now counts as 1 second. value goes from 0.25 past its end and completes,
	// while the 3 second record reaches one third in its first frame.
	tween->set_speed_scale(4);
	EXPECT_EQ(frames(1)[0], "set value 1 | step :value 1 1 | set value 1 | completed :value | set queued 0 | "
							"started :queued | set queued 0.333333 | step :queued 1 0.333333");
}

TEST_F(TweenInTree, StoppedRecordsStayStoppedUntilResumed) {
	probe->values["other"] = 0.0f;
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 1, Tween::TRANS_LINEAR));
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":other"), 0.0f, 1.0f, 1, Tween::TRANS_LINEAR));
	ASSERT_TRUE(tween->start());
	frames(1);
	ASSERT_TRUE(tween->stop(probe, "other"));
	// Only value is written; the stopped record stays in the list and leaves no trace in the log.
	EXPECT_EQ(frames(1)[0], "set value 0.5 | step :value 0.5 0.5");
	ASSERT_TRUE(tween->stop_all());
	EXPECT_FALSE(tween->is_active());
	ASSERT_TRUE(tween->start());
	EXPECT_EQ(frames(2), (Lines{ "", "" })) << "start does not resume the records";
	ASSERT_TRUE(tween->resume(probe, "other"));
	// It was stopped at 0.25 and three frames have passed since. Reading 0.5 now shows that none
	// of them counted.
	EXPECT_EQ(frames(1)[0], "set other 0.5 | step :other 0.5 0.5") << "a stopped record keeps its time";
	// An empty key selects every record of the object.
	ASSERT_TRUE(tween->reset(probe));
	// Reset writes the initial values back at once, without waiting for a frame, and does so for
	// the stopped record as well.
	EXPECT_EQ(probe->take_events(), (Lines{ "set value 0", "set other 0" }));
	EXPECT_EQ(tween->tell(), 0.0f);
}

TEST_F(TweenInTree, StartOutsideTheTreeIsRefused) {
	Tween *loose = new_object<Tween>();
	loose->post_initialize();
	ReportCapture capture;
	EXPECT_FALSE(loose->start());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "start");
	EXPECT_EQ(capture.last().condition, "Condition \"!is_inside_tree()\" is true. Returned: false");
	// A refused start must leave the tween inactive, or it would begin stepping as soon as it
	// entered a tree.
	EXPECT_FALSE(loose->is_active());
	EXPECT_EQ(loose->tell(), 0.0f);
	// This tween was added to no tree, so the test has to free it.
	free_object(loose);

	// An active tween with nothing to do completes in its next frame.
	ASSERT_TRUE(tween->start());
	// With an empty list the tween counts as complete, the same rule that ends a tween whose last
	// record was removed a frame earlier.
	EXPECT_EQ(frames(1)[0], "all completed");
	EXPECT_FALSE(tween->is_active());
}

TEST_F(TweenInTree, PhysicsModeStepsOnPhysicsFramesOnly) {
	// Set before start, which turns on the kind of processing that the current mode asks for.
	tween->set_tween_process_mode(Tween::TWEEN_PROCESS_PHYSICS);
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 1, Tween::TRANS_LINEAR));
	ASSERT_TRUE(tween->start());
	EXPECT_TRUE(tween->is_physics_processing_internal());
	EXPECT_FALSE(tween->is_processing_internal());
	frames(2);
	EXPECT_EQ(tween->tell(), 0.0f);
	tree->iteration(0.5f);
	EXPECT_EQ(tween->tell(), 0.5f);
	// Switching the mode leaves the running processing alone, and it is then ignored.
	tween->set_tween_process_mode(Tween::TWEEN_PROCESS_IDLE);
	// The physics step still arrives but no longer matches the mode, and the idle frame below is
	// not listened to. The time therefore stays at 0.5 until processing is set up again.
	tree->iteration(0.5f);
	frames(1);
	EXPECT_EQ(tween->tell(), 0.5f);
}

TEST_F(TweenInTree, LeavingTheTreeStopsEverything) {
	ASSERT_TRUE(tween->interpolate_property(probe, NodePath(":value"), 0.0f, 1.0f, 1));
	ASSERT_TRUE(tween->start());
	// Leaving the tree stops the tween and its records too, which is why start alone brings no
	// events further down.
	tree->get_root()->remove_child(tween);
	EXPECT_FALSE(tween->is_active());
	tree->get_root()->add_child(tween);
	EXPECT_FALSE(tween->is_active()) << "entering never starts";
	ASSERT_TRUE(tween->start());
	EXPECT_EQ(frames(1)[0], "") << "the records stay stopped";
	// The records need their own resume; after it the next frame writes again.
	ASSERT_TRUE(tween->resume_all());
	EXPECT_NE(frames(1)[0], "");
}

// ---- Persistence and registration ----

TEST_F(TweenInTree, PlaybackPropertiesAreStoredThroughTheHooks) {
	// The int 3 is converted to a float. The speed can be set under playback/speed or plain speed,
	// and either reaches the same value.
	tween->set("playback/speed", 3);
	EXPECT_EQ(tween->get_speed_scale(), 3.0f);
	tween->set("speed", 0.5);
	EXPECT_EQ(float(tween->get("playback/speed")), 0.5f);
	tween->set("playback/repeat", true);
	EXPECT_TRUE(tween->is_repeat());
	EXPECT_TRUE(bool(tween->get("repeat")));
	// Setting the property acts like calling start: the tween, which is inside the tree, becomes
	// active.
	tween->set("playback/active", true);
	EXPECT_TRUE(tween->is_active());
	EXPECT_TRUE(bool(tween->get("playback/active")));
	tween->set("playback_process_mode", 0);
	EXPECT_EQ(tween->get_tween_process_mode(), Tween::TWEEN_PROCESS_PHYSICS);
	bool valid = true;
	// valid begins as true, so the check below passes only if the lookup itself reports failure.
	tween->get("speed", &valid);
	EXPECT_FALSE(valid) << "\"speed\" is accepted only for setting";

	struct Expected {
		const char *name;
		Variant::Type type;
		PropertyHint hint;
		const char *hint_string;
	};
	// The order counts, because the list is walked in step with the properties. Those bound on the
	// class come first and the ones added by the hooks follow.
	const Expected expected[] = {
		{ "repeat", Variant::BOOL, PROPERTY_HINT_NONE, "" },
		{ "playback_process_mode", Variant::INT, PROPERTY_HINT_ENUM, "Physics,Idle" },
		{ "playback_speed", Variant::REAL, PROPERTY_HINT_RANGE, "-64,64,0.01" },
		{ "playback/active", Variant::BOOL, PROPERTY_HINT_NONE, "" },
		{ "playback/repeat", Variant::BOOL, PROPERTY_HINT_NONE, "" },
		{ "playback/speed", Variant::REAL, PROPERTY_HINT_RANGE, "-64,64,0.01" },
	};
	List<PropertyInfo> properties;
	tween->get_property_list(&properties);
	const List<PropertyInfo>::Element *e = properties.front();
	// Skips the inherited properties up to the category entry named Tween; the class's own begin
	// right after it.
	while (e && !(e->get().name == "Tween" && e->get().usage == PROPERTY_USAGE_CATEGORY)) {
		e = e->next();
	}
	// Ends the test here if the category is missing, since the next line would otherwise go
	// through a null pointer.
	ASSERT_NE(e, nullptr);
	e = e->next();
	for (const Expected &x : expected) {
		ASSERT_NE(e, nullptr) << x.name;
		EXPECT_EQ(text(e->get().name), x.name);
		EXPECT_EQ(e->get().type, x.type) << x.name;
		EXPECT_EQ(e->get().hint, x.hint) << x.name;
		EXPECT_EQ(text(e->get().hint_string), x.hint_string) << x.name;
		EXPECT_EQ(e->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT)) << x.name;
		e = e->next();
	}
}

// Needs no tree or tween: it asks only the class registry, which the global environment filled
// before the tests ran.
TEST(TweenRegistration, MethodsSignalsAndConstants) {
	EXPECT_EQ(String(ClassDB::get_parent_class("Tween")), String("Node"));
	EXPECT_TRUE(ClassDB::can_instance("Tween"));
	for (const char *signal : { "tween_started", "tween_step", "tween_completed", "tween_all_completed" }) {
		EXPECT_TRUE(ClassDB::has_signal("Tween", signal)) << signal;
	}
	MethodBind *property = ClassDB::get_method("Tween", "interpolate_property");
	ASSERT_NE(property, nullptr);
	ASSERT_EQ(property->get_default_argument_count(), 3);
	// The index counts all arguments from zero: object, property, initial value, final value,
	// duration, transition, then the ease at 6.
	EXPECT_EQ(int(property->get_default_argument(6)), int(Tween::EASE_IN_OUT));
	MethodBind *callback = ClassDB::get_method("Tween", "interpolate_deferred_callback");
	ASSERT_NE(callback, nullptr);
	EXPECT_EQ(callback->get_default_argument_count(), 5);
	// The numbers are checked along with the names. The process mode's choices, "Physics,Idle",
	// are matched by position, so physics has to be 0 and idle 1.
	const std::pair<const char *, int> constants[] = { { "TWEEN_PROCESS_PHYSICS", 0 }, { "TWEEN_PROCESS_IDLE", 1 },
		{ "TRANS_LINEAR", 0 }, { "TRANS_EXPO", 5 }, { "TRANS_BACK", 10 }, { "EASE_IN", 0 }, { "EASE_OUT_IN", 3 } };
	for (const auto &c : constants) {
		bool found = false;
		EXPECT_EQ(ClassDB::get_integer_constant("Tween", c.first, &found), c.second) << c.first;
		EXPECT_TRUE(found) << c.first;
	}
	// Begins as true, the opposite of the loop above, so the check holds only if the lookup clears
	// it. TRANS_COUNT is a bound for the range check, not a transition to choose.
	bool found = true;
	ClassDB::get_integer_constant("Tween", "TRANS_COUNT", &found);
	EXPECT_FALSE(found);
}

} // namespace
