// Animation: the track list and its notifications, the sorted key insertion, the key
// forms and the typed key accessors.

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/dictionary.h"
#include "tests/scene/resources/animation_test_support.h"
#include "tests/scene/resources/scene_test_support.h"

namespace {

using animation_test::AnimationFixture;

// The tests lean on the fixture's watcher: take returns the signals seen since the last take,
// joined by blanks, and starts afresh. Edits made before watch are not in the trace.
class AnimationTracksTest : public AnimationFixture {};

TEST_F(AnimationTracksTest, NewAnimationAndTrackDefaults) {
	const Ref<Animation> a = make();
	EXPECT_EQ(a->get_length(), 1.0f);
	EXPECT_EQ(a->get_step(), 0.1f);
	EXPECT_FALSE(a->has_loop());
	EXPECT_EQ(a->get_track_count(), 0);
	EXPECT_EQ(a->get_class(), "Animation");
	EXPECT_TRUE(a->is_class("Resource"));
	EXPECT_EQ(a->base_extension(), "anim");

	// add_track answers with the index of the new track, which is 0 here and is what the getters
	// below use.
	EXPECT_EQ(a->add_track(Animation::TYPE_VALUE), 0);
	EXPECT_EQ(a->track_get_interpolation_type(0), Animation::INTERPOLATION_LINEAR);
	EXPECT_TRUE(a->track_get_interpolation_loop_wrap(0));
	EXPECT_TRUE(a->track_is_enabled(0));
	EXPECT_FALSE(a->track_is_imported(0));
	EXPECT_EQ(a->value_track_get_update_mode(0), Animation::UPDATE_CONTINUOUS);
	EXPECT_EQ(a->track_get_path(0), NodePath());
	EXPECT_EQ(a->track_get_key_count(0), 0);
}

TEST_F(AnimationTracksTest, AddTrackPositionsAndUnknownTypes) {
	const Ref<Animation> a = make();
	a->add_track(Animation::TYPE_VALUE);
	a->add_track(Animation::TYPE_METHOD);
	watcher->watch(a);
	// A position outside the list means the end: with two tracks, 99 lands at 2, and then -5 lands
	// at 3. Position 0 is a real insertion and pushes the first value track to index 1.
	EXPECT_EQ(a->add_track(Animation::TYPE_BEZIER, 99), 2);
	EXPECT_EQ(a->add_track(Animation::TYPE_AUDIO, -5), 3);
	EXPECT_EQ(a->add_track(Animation::TYPE_ANIMATION, 0), 0);
	EXPECT_EQ(a->track_get_type(0), Animation::TYPE_ANIMATION);
	EXPECT_EQ(a->track_get_type(1), Animation::TYPE_VALUE);
	// Three additions give three pairs, so each one announces itself separately and sends
	// "changed" first.
	EXPECT_EQ(watcher->take(), "changed tracks_changed changed tracks_changed changed tracks_changed");

	// An unknown type creates nothing, announces nothing and names no track.
	for (int type : { 6, 7, -1 }) {
		// A capture for each round keeps the count of 1 to the type being tried. Types 0 to 5
		// exist, so 6 is the first one past the end and -1 lies below the start.
		ReportCapture capture;
		EXPECT_EQ(a->add_track(Animation::TrackType(type)), -1) << type;
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().message, "Unknown track type");
		// The report quotes the source text of the failed check, so renaming the variable in
		// add_track would break this expectation.
		EXPECT_EQ(capture.last().condition, "Condition \"!track\" is true. Returned: -1");
	}
	EXPECT_EQ(a->get_track_count(), 5);
	EXPECT_EQ(watcher->take(), "");
}

TEST_F(AnimationTracksTest, EachEditSendsItsNotifications) {
	const Ref<Animation> a = make();
	a->add_track(Animation::TYPE_VALUE);
	a->add_track(Animation::TYPE_VALUE);
	watcher->watch(a);
	// The cases share one animation and run in table order, so each starts from what the earlier
	// ones left. Remove takes track 1 of two, and clear then works on the single track that
	// remains.
	struct Case {
		const char *what;
		// A plain function pointer is enough because the lambdas capture nothing; one with a
		// capture would not convert.
		void (*edit)(Animation *);
		const char *trace;
	};
	const char *both = "changed tracks_changed";
	// A move target is a gap counted before the track is taken out, so with two tracks, moving 0
	// to 1 changes nothing and stays silent, while 2 means the end. Moving up from -1 reports no
	// error and still announces. The imported flag and the update mode change without any signal.
	const Case cases[] = {
		{ "set_path", [](Animation *p) { p->track_set_path(0, NodePath("a:x")); }, both },
		{ "move_up last", [](Animation *p) { p->track_move_up(1); }, both },
		{ "move_down first", [](Animation *p) { p->track_move_down(0); }, both },
		{ "move_up -1", [](Animation *p) { p->track_move_up(-1); }, both },
		{ "move_to same", [](Animation *p) { p->track_move_to(0, 1); }, "" },
		{ "move_to end", [](Animation *p) { p->track_move_to(0, 2); }, both },
		{ "swap self", [](Animation *p) { p->track_swap(1, 1); }, "" },
		{ "swap", [](Animation *p) { p->track_swap(0, 1); }, both },
		{ "enabled", [](Animation *p) { p->track_set_enabled(0, false); }, "changed" },
		{ "interp", [](Animation *p) { p->track_set_interpolation_type(0, Animation::INTERPOLATION_CUBIC); }, "changed" },
		{ "loop_wrap", [](Animation *p) { p->track_set_interpolation_loop_wrap(0, false); }, "changed" },
		{ "imported", [](Animation *p) { p->track_set_imported(0, true); }, "" },
		{ "update mode", [](Animation *p) { p->value_track_set_update_mode(0, Animation::UPDATE_CAPTURE); }, "" },
		{ "length", [](Animation *p) { p->set_length(3); }, "changed" },
		{ "loop", [](Animation *p) { p->set_loop(true); }, "changed" },
		{ "step", [](Animation *p) { p->set_step(-1); }, "changed" },
		{ "remove", [](Animation *p) { p->remove_track(1); }, both },
		{ "clear", [](Animation *p) { p->clear(); }, both },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		// The trace is taken right after its own edit, so a signal cannot be credited to the next
		// case.
		c.edit(a.ptr());
		EXPECT_EQ(watcher->take(), c.trace) << c.what;
		EXPECT_EQ(capture.count(), 0u) << c.what;
	}
	// clear keeps the step, restores the rest.
	EXPECT_EQ(a->get_step(), -1.0f);
	// The table set the length to 3 and the loop to true, so the defaults seen here come from
	// clear.
	EXPECT_EQ(a->get_length(), 1.0f);
	EXPECT_FALSE(a->has_loop());
	EXPECT_EQ(a->get_track_count(), 0);
}

TEST_F(AnimationTracksTest, MoveToAndSwapOrders) {
	struct Case {
		int from;
		int to;
		const char *order;
	};
	// The start is WXYZ, and the target counts gaps before the removal. From 1 to 3, X is taken
	// out and lands in front of Z, giving WYXZ; from 0 to 4, W goes behind Z. The targets from and
	// from + 1 both leave the order alone, as the last two rows show.
	const Case cases[] = {
		{ 0, 4, "XYZW" },
		{ 3, 0, "ZWXY" },
		{ 1, 3, "WYXZ" },
		{ 1, 1, "WXYZ" },
		{ 1, 2, "WXYZ" },
	};
	for (const Case &c : cases) {
		const Ref<Animation> a = make();
		for (const char *name : { "W", "X", "Y", "Z" }) {
			// The path is set on the index add_track returns, so the loop does not depend on where
			// a new track lands.
			a->track_set_path(a->add_track(Animation::TYPE_VALUE), NodePath(name));
		}
		a->track_move_to(c.from, c.to);
		std::string order;
		for (int i = 0; i < 4; i++) {
			order += std_text(String(a->track_get_path(i)));
		}
		EXPECT_EQ(order, c.order) << c.from << " to " << c.to;
	}
	const Ref<Animation> a = make();
	a->track_set_path(a->add_track(Animation::TYPE_VALUE), NodePath("W"));
	// Both tracks carry the same path but differ in type, so the search shows that the lower index
	// wins, and the type shows which track is where after the move.
	a->track_set_path(a->add_track(Animation::TYPE_METHOD), NodePath("W"));
	EXPECT_EQ(a->find_track(NodePath("W")), 0);
	EXPECT_EQ(a->find_track(NodePath("V")), -1);
	// Up means towards the higher index: track 0 changes places with track 1, which brings the
	// method track to the front.
	a->track_move_up(0);
	EXPECT_EQ(a->track_get_type(0), Animation::TYPE_METHOD);
	watcher->watch(a);
	ReportCapture capture;
	// With two tracks, move_to takes targets 0 to 2, since 2 is the end, while a swap needs an
	// existing track, 0 or 1. The values 3 and 2 are the first beyond each range, and both calls
	// are refused without a signal.
	a->track_move_to(0, 3);
	a->track_swap(0, 2);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Index p_to_index = 3 is out of bounds (tracks.size() + 1 = 3).");
	EXPECT_EQ(capture.reports[1].condition, "Index p_with_track = 2 is out of bounds (tracks.size() = 2).");
	EXPECT_EQ(watcher->take(), "");
}

TEST_F(AnimationTracksTest, BadTrackIndicesReportAndAnswerTheirFallbacks) {
	const Ref<Animation> a = make();
	a->add_track(Animation::TYPE_VALUE);
	watcher->watch(a);
	ReportCapture capture;
	// Some fallbacks, such as this track type, are also valid answers, so the report is what tells
	// a bad index from a real result.
	EXPECT_EQ(a->track_get_type(-1), Animation::TYPE_TRANSFORM);
	EXPECT_EQ(a->track_get_interpolation_type(1), Animation::INTERPOLATION_NEAREST);
	EXPECT_FALSE(a->track_is_enabled(1));
	EXPECT_FALSE(a->track_is_imported(1));
	EXPECT_FALSE(a->track_get_interpolation_loop_wrap(1));
	EXPECT_EQ(a->track_get_key_count(1), -1);
	EXPECT_EQ(a->track_get_key_time(1, 0), -1.0f);
	EXPECT_EQ(a->track_find_key(1, 0), -1);
	EXPECT_EQ(a->transform_track_insert_key(1, 0, Vector3(), Quat(), Vector3()), -1);
	a->remove_track(1);
	a->track_set_path(1, NodePath("x"));
	// Nine calls that return a value and two that do not have used a bad track index, with one
	// report for each.
	ASSERT_EQ(capture.count(), 11u);
	EXPECT_EQ(capture.reports[0].condition, "Index p_track = -1 is out of bounds (tracks.size() = 1).");
	EXPECT_EQ(capture.reports[0].function, "track_get_type");
	EXPECT_EQ(capture.reports[10].condition, "Index p_track = 1 is out of bounds (tracks.size() = 1).");

	a->track_set_interpolation_type(0, Animation::InterpolationType(3));
	// The report prints the text of the limit and then its value. The limit is a literal here,
	// hence "3 = 3".
	EXPECT_EQ(capture.last().condition, "Index p_interp = 3 is out of bounds (3 = 3).");
	EXPECT_EQ(a->track_get_interpolation_type(0), Animation::INTERPOLATION_LINEAR);
	// The mode is checked as an int, and the cast is part of the quoted text. The limit is 4, one
	// more than for the interpolation types.
	a->value_track_set_update_mode(0, Animation::UpdateMode(4));
	EXPECT_EQ(capture.last().condition, "Index (int)p_mode = 4 is out of bounds (4 = 4).");
	EXPECT_EQ(watcher->take(), "");

	// Zero and negative lengths both become 0.001, so the length stays above zero.
	a->set_length(0);
	EXPECT_EQ(a->get_length(), 0.001f);
	a->set_length(-3);
	EXPECT_EQ(a->get_length(), 0.001f);
}

class AnimationKeysTest : public AnimationFixture {};

TEST_F(AnimationKeysTest, InsertionMergesWithinTheToleranceOfTheExistingKey) {
	struct Case {
		float existing;
		float inserted;
		bool merges;
	};
	// The tolerance grows with the time. At 1 a gap of 0.000005 merges and one of 0.00002 does
	// not; at 100 a gap of 0.0005 merges and one of 0.002 does not. It does not shrink to nothing
	// at time 0, where 0.000009 still merges.
	const Case cases[] = {
		{ 1.0f, 1.000005f, true },
		{ 1.0f, 1.00002f, false },
		{ 100.0f, 100.0005f, true },
		{ 100.0f, 100.002f, false },
		{ 0.0f, 0.000009f, true },
		{ -2.0f, -2.00001f, true },
	};
	for (const Case &c : cases) {
		const Ref<Animation> a = make();
		a->add_track(Animation::TYPE_VALUE);
		// The two keys differ in value and transition, so after a merge each part shows which key
		// it came from.
		a->track_insert_key(0, c.existing, 1, 0.25f);
		a->track_insert_key(0, c.inserted, 2, 0.75f);
		EXPECT_EQ(a->track_get_key_count(0), c.merges ? 1 : 2) << c.inserted;
		if (c.merges) {
			// The whole key is replaced, the old transition stays.
			EXPECT_EQ(int(a->track_get_key_value(0, 0)), 2);
			EXPECT_EQ(a->track_get_key_transition(0, 0), 0.25f);
			// The surviving key sits at the inserted time, not at the time of the key it replaced.
			EXPECT_EQ(a->track_get_key_time(0, 0), c.inserted);
		}
	}

	// Keys out of order go to their places; a later key appends.
	const Ref<Animation> a = with_keys(Animation::TYPE_VALUE, { 2, 0, 1 });
	// The times were inserted as 2, 0, 1 and read back in ascending order, so key i has time i.
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(a->track_get_key_time(0, i), float(i));
	}
	{
		ReportCapture capture;
		EXPECT_EQ(a->bezier_track_insert_key(0, 5, 1), -1);
		EXPECT_EQ(capture.last().condition, "Condition \"t->type != TYPE_BEZIER\" is true. Returned: -1");
	}
	const Ref<Animation> b = with_keys(Animation::TYPE_BEZIER, { 0, 1 });
	// The result is the index of the key: time 3 goes behind 0 and 1 to index 2, and time -1 then
	// goes in front of all three to index 0. Negative times are accepted.
	EXPECT_EQ(b->bezier_track_insert_key(0, 3, 1), 2);
	EXPECT_EQ(b->bezier_track_insert_key(0, -1, 1), 0);
}

TEST_F(AnimationKeysTest, TypedInsertsClampHandlesAndOffsets) {
	const Ref<Animation> a = make();
	a->add_track(Animation::TYPE_BEZIER);
	a->add_track(Animation::TYPE_AUDIO);
	a->add_track(Animation::TYPE_ANIMATION);
	// An in handle may not point forward in time and an out handle may not point back, so the x
	// values 0.3 and -0.3 both become 0 while y is kept.
	a->bezier_track_insert_key(0, 0, 1, Vector2(0.3f, 2), Vector2(-0.3f, -2));
	EXPECT_EQ(a->bezier_track_get_key_in_handle(0, 0), Vector2(0, 2));
	EXPECT_EQ(a->bezier_track_get_key_out_handle(0, 0), Vector2(0, -2));
	// The setters apply the same limits as the insertion.
	a->bezier_track_set_key_in_handle(0, 0, Vector2(0.25f, 1));
	a->bezier_track_set_key_out_handle(0, 0, Vector2(-0.25f, 1));
	EXPECT_EQ(a->bezier_track_get_key_in_handle(0, 0), Vector2(0, 1));
	EXPECT_EQ(a->bezier_track_get_key_out_handle(0, 0), Vector2(0, 1));

	// A start offset below zero is raised to 0, here and in the setter further down, while the end
	// offset of 0.5 stays as given.
	EXPECT_EQ(a->audio_track_insert_key(1, 0, Ref<Resource>(), -1, 0.5f), 0);
	EXPECT_EQ(a->audio_track_get_key_start_offset(1, 0), 0.0f);
	EXPECT_EQ(a->audio_track_get_key_end_offset(1, 0), 0.5f);
	a->audio_track_set_key_start_offset(1, 0, -2);
	EXPECT_EQ(a->audio_track_get_key_start_offset(1, 0), 0.0f);

	EXPECT_EQ(a->animation_track_insert_key(2, 0.5f, "run"), 0);
	EXPECT_EQ(a->animation_track_get_key_animation(2, 0), StringName("run"));

	ReportCapture capture;
	// A typed getter used on a track of another type reports it and answers with an empty value.
	// The first three calls show this; the fourth has the right type but asks for key 4 of a track
	// that has one key.
	EXPECT_EQ(a->bezier_track_get_key_value(1, 0), 0.0f);
	EXPECT_EQ(a->audio_track_get_key_stream(0, 0), Ref<Resource>());
	EXPECT_EQ(a->method_track_get_name(0, 0), StringName());
	EXPECT_EQ(a->bezier_track_get_key_in_handle(0, 4), Vector2());
	ASSERT_EQ(capture.count(), 4u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"t->type != TYPE_BEZIER\" is true. Returned: 0");
	EXPECT_EQ(capture.reports[1].condition, "Condition \"t->type != TYPE_AUDIO\" is true. Returned: RES()");
	EXPECT_EQ(capture.reports[2].condition, "Condition \"t->type != TYPE_METHOD\" is true. Returned: StringName()");
	EXPECT_EQ(capture.reports[3].condition, "Index p_index = 4 is out of bounds (bt->values.size() = 1).");
}

TEST_F(AnimationKeysTest, RetimingMovesMergesAndAnnounces) {
	const Ref<Animation> a = with_keys(Animation::TYPE_VALUE, { 0, 1, 2 });
	// Distinct transitions on the first and last key make it visible later which one outlives a
	// merge.
	a->track_set_key_transition(0, 0, 0.5f);
	a->track_set_key_transition(0, 2, 3.0f);
	watcher->watch(a);
	// Key 0 moves from time 0 to 5 and so behind the others. The times are now 1, 2 and 5, and the
	// moved key has index 2, which the next retiming has to use.
	a->track_set_key_time(0, 0, 5);
	EXPECT_EQ(watcher->take(), "changed");
	EXPECT_EQ(a->track_get_key_time(0, 2), 5.0f);
	EXPECT_EQ(int(a->track_get_key_value(0, 2)), 0);

	// Onto another key: one key fewer, the moved payload with the other key's transition.
	a->track_set_key_time(0, 2, 2);
	EXPECT_EQ(a->track_get_key_count(0), 2);
	EXPECT_EQ(int(a->track_get_key_value(0, 1)), 0);
	// The value 3 was set on the key at time 2, and the moved key had 0.5, so the transition
	// belongs to the place and not to the payload.
	EXPECT_EQ(a->track_get_key_transition(0, 1), 3.0f);

	ReportCapture capture;
	a->track_set_key_time(0, 7, 1);
	EXPECT_EQ(capture.last().condition, "Index p_key_idx = 7 is out of bounds (vt->values.size() = 2).");
	// The trace was last emptied before the merge, so this single "changed" covers the merge and
	// the refused index 7 together.
	EXPECT_EQ(watcher->take(), "changed");
	// Taken by itself, a key index out of range announces nothing.
	a->track_set_key_time(0, -1, 1);
	EXPECT_EQ(watcher->take(), "");
}

TEST_F(AnimationKeysTest, FindAndRemoveByTime) {
	const Ref<Animation> a = with_keys(Animation::TYPE_METHOD, { 0, 1, 2 });
	struct Case {
		float time;
		bool exact;
		int found;
	};
	// Without exact, the answer is the last key at or before the time: 1.5 gives key 1, 9 gives
	// the last key, and -0.5 lies before the first and gives -1. With exact, 1.000005 does not
	// match the key at 1, although an insertion at that time would merge with it.
	const Case cases[] = {
		{ 1.0f, false, 1 },
		{ 1.5f, false, 1 },
		{ -0.5f, false, -1 },
		{ 1.000005f, false, 1 },
		{ 1.000005f, true, -1 },
		{ 2.0f, true, 2 },
		{ 9.0f, false, 2 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(a->track_find_key(0, c.time, c.exact), c.found) << c.time << " " << c.exact;
	}
	ReportCapture capture;
	// Removal by time searches exactly, so this near miss removes nothing and is reported.
	a->track_remove_key_at_position(0, 1.000005f);
	EXPECT_EQ(capture.last().condition, "Condition \"idx < 0\" is true.");
	EXPECT_EQ(a->track_get_key_count(0), 3);
	a->track_remove_key_at_position(0, 1);
	EXPECT_EQ(a->track_get_key_count(0), 2);
	a->track_remove_key(0, 5);
	EXPECT_EQ(capture.last().condition, "Index p_idx = 5 is out of bounds (mt->methods.size() = 2).");
	a->track_remove_key_at_position(3, 0);
	// The missed time and the index 5 account for one report each, and track 3 for the other two.
	EXPECT_EQ(capture.count(), 4u) << "a bad track reports in the search and at the position";
	const Ref<Animation> empty = make();
	empty->add_track(Animation::TYPE_AUDIO);
	EXPECT_EQ(empty->track_find_key(0, 0), -1);
	// A track without keys counts 0, whereas a bad track index is answered with -1.
	EXPECT_EQ(empty->track_get_key_count(0), 0);
}

TEST_F(AnimationKeysTest, TransitionsOfKindsThatNeverEase) {
	const Ref<Animation> a = with_keys(Animation::TYPE_BEZIER, { 0 });
	watcher->watch(a);
	// A bezier track has no transition to give, so the answer is 1 and the key index is not
	// checked: 12 is accepted though the track has one key. Setting one sends the signal but
	// leaves the reading at 1.
	EXPECT_EQ(a->track_get_key_transition(0, 12), 1.0f);
	a->track_set_key_transition(0, 12, 0.5f);
	EXPECT_EQ(watcher->take(), "changed");
	EXPECT_EQ(a->track_get_key_transition(0, 0), 1.0f);
	// The bezier form ignores the transition given.
	ReportCapture capture;
	a->track_insert_key(0, 1, Array(), 3);
	Array form;
	// The five numbers are the value, the in handle's x and y, and the out handle's x and y. This
	// form means value 1, in handle (0.5, 0) and out handle (-0.5, 0).
	for (float f : { 1.0f, 0.5f, 0.0f, -0.5f, 0.0f }) {
		form.push_back(f);
	}
	a->track_insert_key(0, 1, form, 3);
	EXPECT_EQ(capture.count(), 1u) << "the empty form is refused";
	EXPECT_EQ(capture.reports[0].condition, "Condition \"arr.size() != 5\" is true.");
	// One key at time 0 and the one from the full form; the refused form has left nothing behind
	// at time 1.
	EXPECT_EQ(a->track_get_key_count(0), 2);
	// The form stores handles as given.
	EXPECT_EQ(a->bezier_track_get_key_in_handle(0, 1), Vector2(0.5f, 0));
	// These x values lie on the sides that bezier_track_insert_key would clamp to 0, which makes
	// the difference between the two ways of inserting visible.
	EXPECT_EQ(a->bezier_track_get_key_out_handle(0, 1), Vector2(-0.5f, 0));
	PoolRealArray pooled;
	for (float f : { 2.0f, 0.0f, 0.0f, 0.0f, 0.0f }) {
		pooled.push_back(f);
	}
	// A pooled array of reals serves as the same five-number form, not just a plain Array.
	a->track_insert_key(0, 2, pooled);
	EXPECT_EQ(a->bezier_track_get_key_value(0, 2), 2.0f);
}

TEST_F(AnimationKeysTest, KeyFormsRoundTripAndTheirChecks) {
	const Ref<Animation> a = make();
	// Adding the types in numeric order makes each track's index equal to its type: 0 value, 1
	// transform, 2 method, 3 bezier, 4 audio, 5 animation. The tables below use the index in that
	// sense.
	for (int type = 0; type < 6; type++) {
		a->add_track(Animation::TrackType(type));
	}
	Dictionary method;
	method["method"] = String("hit");
	PoolStringArray args;
	args.push_back("a");
	method["args"] = args;
	Dictionary clip;
	clip["start_offset"] = 0.25f;
	clip["end_offset"] = 0.5f;
	// The stream may be null, but the entry itself has to be there, as the no_stream case below
	// shows.
	clip["stream"] = Variant();
	Dictionary transform;
	transform["scale"] = Vector3(2, 2, 2);
	Array bezier;
	for (float f : { 1.0f, -0.5f, 0.25f, 0.5f, -0.25f }) {
		bezier.push_back(f);
	}
	const Variant forms[6] = { Vector2(1, 2), transform, method, bezier, clip, String("walk") };
	for (int type = 0; type < 6; type++) {
		a->track_insert_key(type, 0.5f, forms[type], 0.5f);
		ASSERT_EQ(a->track_get_key_count(type), 1) << type;
		// The form read from a key is written straight back and must read the same again, so what
		// the getter returns has to be acceptable to the setter.
		const Variant back = a->track_get_key_value(type, 0);
		a->track_set_key_value(type, 0, back);
		EXPECT_EQ(std_text(a->track_get_key_value(type, 0)), std_text(back)) << type;
	}
	// Transform: missing entries start from zero location and scale, identity rotation.
	Dictionary t = a->track_get_key_value(1, 0);
	EXPECT_EQ(Vector3(t["location"]), Vector3());
	EXPECT_EQ(Quat(t["rotation"]), Quat());
	EXPECT_EQ(Vector3(t["scale"]), Vector3(2, 2, 2));
	EXPECT_EQ(a->track_get_key_transition(1, 0), 0.5f);
	// A transform key inserted again at its time takes the new transition, a value key not.
	a->track_insert_key(1, 0.5f, Dictionary(), 0.25f);
	a->track_insert_key(0, 0.5f, 1, 0.25f);
	EXPECT_EQ(a->track_get_key_transition(1, 0), 0.25f);
	EXPECT_EQ(a->track_get_key_transition(0, 0), 0.5f);
	// Method: the name as text, the pooled arguments as an array of strings.
	Dictionary m = a->track_get_key_value(2, 0);
	EXPECT_EQ(m["method"].get_type(), Variant::STRING);
	EXPECT_EQ(a->method_track_get_params(2, 0).size(), 1);
	EXPECT_EQ(a->track_get_key_value(5, 0).get_type(), Variant::STRING);
	// Only the scale changes.
	Dictionary scale_only;
	scale_only["scale"] = Vector3(3, 3, 3);
	// Writing a form with one entry to an existing key leaves the others as they were, unlike an
	// insertion, where missing entries start from their defaults.
	a->track_set_key_value(1, 0, scale_only);
	Dictionary t2 = a->track_get_key_value(1, 0);
	EXPECT_EQ(Vector3(t2["scale"]), Vector3(3, 3, 3));
	EXPECT_EQ(Quat(t2["rotation"]), Quat());

	struct Bad {
		int track;
		Variant form;
		const char *condition;
	};
	Dictionary numeric_method;
	numeric_method["method"] = 5;
	numeric_method["args"] = Array();
	Dictionary no_args;
	no_args["method"] = String("x");
	Dictionary dict_args;
	dict_args["method"] = String("x");
	dict_args["args"] = Dictionary();
	Dictionary no_stream;
	no_stream["start_offset"] = 0;
	no_stream["end_offset"] = 0;
	Dictionary start_only;
	start_only["start_offset"] = 0;
	// Each form breaks one rule while meeting those checked before it. The numeric name comes with
	// valid arguments, and no_stream has both offsets. The form start_only lacks the end offset as
	// well as the stream and reports the offset, which shows that it is checked first.
	const Bad bad[] = {
		{ 2, 5, "Condition \"p_key.get_type() != Variant::DICTIONARY\" is true." },
		{ 2, numeric_method, "Condition \"!d.has(\"method\") || d[\"method\"].get_type() != Variant::STRING\" is true." },
		{ 2, no_args, "Condition \"!d.has(\"args\") || !d[\"args\"].is_array()\" is true." },
		{ 2, dict_args, "Condition \"!d.has(\"args\") || !d[\"args\"].is_array()\" is true." },
		{ 4, no_stream, "Condition \"!k.has(\"stream\")\" is true." },
		{ 4, start_only, "Condition \"!k.has(\"end_offset\")\" is true." },
	};
	for (const Bad &b : bad) {
		ReportCapture capture;
		// Time 2 is far from the key at 0.5, so a bad form that got through would add a second
		// key, and the count below would show it.
		a->track_insert_key(b.track, 2, b.form);
		ASSERT_EQ(capture.count(), 1u) << b.condition;
		EXPECT_EQ(capture.last().condition, b.condition);
		EXPECT_EQ(a->track_get_key_count(b.track), 1);
	}
}

TEST_F(AnimationKeysTest, CopyTrackOntoItselfAppendsAnEqualTrack) {
	const Ref<Animation> a = with_keys(Animation::TYPE_VALUE, { 0, 0.5f, 1 });
	// Every setting from here on differs from what a new track starts with, so a field the copy
	// left out would show its default on track 1.
	a->track_set_path(0, NodePath("n:modulate"));
	a->track_set_enabled(0, false);
	a->track_set_imported(0, true);
	a->track_set_interpolation_type(0, Animation::INTERPOLATION_CUBIC);
	a->track_set_interpolation_loop_wrap(0, false);
	a->value_track_set_update_mode(0, Animation::UPDATE_DISCRETE);
	a->track_set_key_transition(0, 1, 2.0f);
	// Source and target are the same animation, so the track list grows during the copy. The new
	// track goes to the end at index 1, and track 0 stays in place.
	a->copy_track(0, a);
	ASSERT_EQ(a->get_track_count(), 2);
	EXPECT_EQ(a->track_get_path(1), NodePath("n:modulate"));
	EXPECT_FALSE(a->track_is_enabled(1));
	EXPECT_TRUE(a->track_is_imported(1));
	EXPECT_EQ(a->track_get_interpolation_type(1), Animation::INTERPOLATION_CUBIC);
	EXPECT_FALSE(a->track_get_interpolation_loop_wrap(1));
	EXPECT_EQ(a->value_track_get_update_mode(1), Animation::UPDATE_DISCRETE);
	ASSERT_EQ(a->track_get_key_count(1), 3);
	EXPECT_EQ(a->track_get_key_transition(1, 1), 2.0f);
	// The fixture gives each key its position in the time list as its value, so the key at time 1
	// holds 2.
	EXPECT_EQ(int(a->track_get_key_value(1, 2)), 2);

	ReportCapture capture;
	a->copy_track(0, Ref<Animation>());
	a->copy_track(5, a);
	// A null target and a missing source track are each refused with one report; the second report
	// still shows two tracks, so the null target added nothing.
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"p_to_animation.is_null()\" is true.");
	EXPECT_EQ(capture.reports[1].condition, "Index p_track = 5 is out of bounds (get_track_count() = 2).");
}

} // namespace
