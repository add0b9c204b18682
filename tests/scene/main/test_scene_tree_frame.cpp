// The frame loop of SceneTree over simulated frames: the exact order of the work inside a
// physics step, an idle frame and an input event, the window-manager notifications, pausing
// and the batched transform notifications.

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/project_settings.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/scene/main/test_node_classes.h"
#include "tests/scene/main/test_scene_tree_probe.h"
#include "tests/test_utils.h"

namespace {

typedef std::vector<std::string> Trace;

void join_transform_list(SceneTree *p_tree, TreeProbe *p_probe) {
	if (!p_probe->transform_link.in_list()) {
		p_tree->get_transform_change_list().add(&p_probe->transform_link);
	}
}

} // namespace

class SceneTreeFrameTest : public SceneTreeFixture {
protected:
	// Hears tree signals; in "_viewports" to hear what the tree asks of viewports.
	TreeProbe *viewport = nullptr;

	void SetUp() override {
		SceneTreeFixture::SetUp();
		viewport = add_probe("V");
		viewport->add_to_group("_viewports");
		clear_tree_trace();
	}

	TreeProbe *listen(const char *p_signal, const char *p_name) {
		TreeProbe *listener = add_probe(p_name);
		tree->connect(p_signal, listener, "on_signal_no_args");
		return listener;
	}
};

TEST_F(SceneTreeFrameTest, PhysicsStepRunsItsWorkInOrder) {
	settings->set_setting("physics/common/enable_pause_aware_picking", true);
	listen("physics_frame", "Frame");
	TreeProbe *p = add_probe("P");
	p->set_physics_process_internal(true);
	p->set_physics_process(true);
	TreeProbe *unique = add_probe("U");
	unique->add_to_group("u");
	TreeProbe *deferred = add_probe("D");
	TreeProbe *before = add_probe("T");
	TreeProbe *during = add_probe("T2");
	TreeProbe *doomed = add_probe("X");
	float step_seen = 0.0f;
	p->on_notify = [&](TreeProbe *, int p_what) {
		if (p_what == Node::NOTIFICATION_PHYSICS_PROCESS) {
			step_seen = tree->get_physics_step_time();
			join_transform_list(tree, during);
		}
	};

	join_transform_list(tree, before);
	tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "u", "ping");
	deferred->call_deferred("ping");
	tree->queue_delete(doomed);
	EXPECT_TRUE(doomed->is_queued_for_deletion());
	clear_tree_trace();

	EXPECT_FALSE(tree->iteration(0.25f));
	EXPECT_EQ(tree_trace(), (Trace{ "T transform", "Frame signal", "P n26", "V picking True", "P n16", "U ping", "D ping",
									"T2 transform", "V update_worlds", "X freed" }));
	EXPECT_EQ(step_seen, 0.25f);
	EXPECT_EQ(tree->get_physics_step_time(), 0.25f);
	EXPECT_EQ(tree->get_frame(), 1);
}

// A viewport's own script still answers the per-frame calls made to every viewport, and
// a viewport without one still gets them.
TEST_F(SceneTreeFrameTest, AViewportsScriptAnswersThePerFrameViewportCalls) {
	settings->set_setting("physics/common/enable_pause_aware_picking", true);
	Viewport *scripted = new_object<Viewport>();
	scripted->set_name("W");
	attach_test_script(scripted, { "update_worlds", "_process_picking" });
	tree->get_root()->add_child(scripted);
	ASSERT_TRUE(scripted->is_in_group("_viewports"));
	clear_node_trace();
	clear_tree_trace();

	tree->iteration(0.1f);
	tree->idle(0.1f);
	EXPECT_EQ(node_trace(), (std::vector<std::string>{ "W script base _process_picking True", "W script base update_worlds",
									 "W script base update_worlds" }));
	EXPECT_EQ(tree_trace_with("update_worlds").size(), 2u);
	EXPECT_EQ(tree_trace_with("picking").size(), 1u);
}

TEST_F(SceneTreeFrameTest, FrameCountsPhysicsStepsOnly) {
	for (int i = 0; i < 3; i++) {
		tree->iteration(0.1f);
	}
	tree->idle(0.3f);
	EXPECT_EQ(tree->get_frame(), 3);
	tree->idle(0.1f);
	EXPECT_EQ(tree->get_frame(), 3);
	EXPECT_EQ(tree->get_idle_step_time(), 0.1f);
}

TEST_F(SceneTreeFrameTest, PickingWaitsForItsSetting) {
	tree->iteration(0.1f);
	settings->set_setting("physics/common/enable_pause_aware_picking", false);
	tree->iteration(0.1f);
	EXPECT_TRUE(tree_trace_with("picking").empty());
	EXPECT_EQ(tree_trace_with("update_worlds").size(), 2u);
}

TEST_F(SceneTreeFrameTest, PickingFollowsItsSettingFromFrameToFrame) {
	const char *const name = "physics/common/enable_pause_aware_picking";
	const struct {
		Variant value;
		size_t picking_seen;
	} steps[] = {
		{ false, 0 },
		{ true, 1 },
		{ true, 1 },
		{ false, 0 },
		{ true, 1 },
		// Removed: the default (off) again.
		{ Variant(), 0 },
	};
	for (const auto &step : steps) {
		settings->set_setting(name, step.value);
		clear_tree_trace();
		tree->iteration(0.1f);
		EXPECT_EQ(tree_trace_with("picking").size(), step.picking_seen) << step.value.operator String().utf8().get_data();
	}
}

// A frame that found every member of a processing group switched on may skip reading the
// switches; each of these changes must bring the reading back.
TEST_F(SceneTreeFrameTest, ProcessingSeesEverySwitchChange) {
	enum Change {
		JOINED_BY_NAME_SWITCHED_OFF,
		SWITCHED_OFF_BY_AN_EARLIER_HANDLER,
		SWITCHED_OFF_AND_ON_BY_AN_EARLIER_HANDLER,
		OTHER_SWITCH_OFF_FOR_A_WALK_WITH_ITS_NOTIFICATION,
	};
	const struct {
		Change change;
		Trace expected;
	} cases[] = {
		{ JOINED_BY_NAME_SWITCHED_OFF, { "A n17", "B n17" } },
		{ SWITCHED_OFF_BY_AN_EARLIER_HANDLER, { "A n17" } },
		{ SWITCHED_OFF_AND_ON_BY_AN_EARLIER_HANDLER, { "A n17", "B n17" } },
		{ OTHER_SWITCH_OFF_FOR_A_WALK_WITH_ITS_NOTIFICATION, { "A n16" } },
	};
	for (const auto &c : cases) {
		TreeProbe *a = add_probe("A");
		TreeProbe *b = add_probe("B");
		TreeProbe *c_node = add_probe("C");
		for (TreeProbe *n : { a, b }) {
			n->set_process(true);
			n->set_physics_process(true);
		}
		// Two frames: the second runs on what the first found.
		const bool other_walk = c.change == OTHER_SWITCH_OFF_FOR_A_WALK_WITH_ITS_NOTIFICATION;
		for (int i = 0; i < 2; i++) {
			if (other_walk) {
				tree->notify_processing_group("idle_process", Node::NOTIFICATION_PHYSICS_PROCESS);
			} else {
				tree->idle(0.1f);
			}
		}
		switch (c.change) {
			case JOINED_BY_NAME_SWITCHED_OFF:
				c_node->add_to_group("idle_process");
				break;
			case SWITCHED_OFF_BY_AN_EARLIER_HANDLER:
			case SWITCHED_OFF_AND_ON_BY_AN_EARLIER_HANDLER:
				a->on_notify = [&](TreeProbe *, int p_what) {
					if (p_what == Node::NOTIFICATION_PROCESS) {
						b->set_process(false);
						if (c.change == SWITCHED_OFF_AND_ON_BY_AN_EARLIER_HANDLER) {
							b->set_process(true);
						}
					}
				};
				break;
			case OTHER_SWITCH_OFF_FOR_A_WALK_WITH_ITS_NOTIFICATION:
				// It stays in "idle_process": only its other switch goes off.
				b->set_physics_process(false);
				break;
		}
		clear_tree_trace();
		if (other_walk) {
			tree->notify_processing_group("idle_process", Node::NOTIFICATION_PHYSICS_PROCESS);
			EXPECT_EQ(tree_trace_with(" n16"), c.expected) << int(c.change);
		} else {
			tree->idle(0.1f);
			EXPECT_EQ(tree_trace_with(" n17"), c.expected) << int(c.change);
		}
		for (TreeProbe *n : { a, b, c_node }) {
			free_object(n);
		}
	}
}

// A processing walk run by a handler of another walk passes over the members that left
// the tree during the outer one, even when they are back: it has not seen their switches.
TEST_F(SceneTreeFrameTest, ANestedProcessingWalkDoesNotVouchForMembersItPassedOver) {
	TreeProbe *a = add_probe("A");
	TreeProbe *b = add_probe("B");
	TreeProbe *caller = add_probe("Caller");
	a->set_process(true);
	b->add_to_group("idle_process"); // Its switch stays off.
	caller->add_to_group("g");
	caller->on_ping = [&](TreeProbe *) {
		tree->get_root()->remove_child(b);
		tree->get_root()->add_child(b);
		tree->notify_processing_group("idle_process", Node::NOTIFICATION_PROCESS);
	};
	clear_tree_trace();
	tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "g", "ping");
	EXPECT_EQ(tree_trace_with(" n17"), (Trace{ "A n17" }));

	clear_tree_trace();
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace_with(" n17"), (Trace{ "A n17" }));
}

TEST_F(SceneTreeFrameTest, IdleFrameRunsItsWorkInOrder) {
	listen("idle_frame", "Frame");
	TreeProbe *p = add_probe("P");
	p->set_process_internal(true);
	p->set_process(true);
	TreeProbe *unique = add_probe("U");
	unique->add_to_group("u");
	TreeProbe *early = add_probe("D");
	TreeProbe *late = add_probe("D2");
	TreeProbe *before = add_probe("T");
	TreeProbe *during = add_probe("T2");
	TreeProbe *after_timer = add_probe("T3");
	TreeProbe *doomed = add_probe("X");
	TreeProbe *timer_listener = add_probe("Tm");
	Ref<SceneTreeTimer> timer = tree->create_timer(0.0f);
	timer->connect("timeout", timer_listener, "ping");
	timer_listener->on_ping = [&](TreeProbe *) { join_transform_list(tree, after_timer); };
	float delta_seen = 0.0f;
	p->on_notify = [&](TreeProbe *, int p_what) {
		if (p_what != Node::NOTIFICATION_PROCESS) {
			return;
		}
		delta_seen = tree->get_idle_step_time();
		// A call deferred during processing runs in this same frame, before the worlds
		// update.
		late->call_deferred("ping");
		tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "u", "ping");
		join_transform_list(tree, during);
		tree->queue_delete(doomed);
	};

	early->call_deferred("ping");
	join_transform_list(tree, before);
	clear_tree_trace();

	EXPECT_FALSE(tree->idle(0.5f));
	EXPECT_EQ(tree_trace(), (Trace{ "Frame signal", "D ping", "T transform", "P n25", "P n17", "U ping", "D2 ping",
									"T2 transform", "V update_worlds", "X freed", "Tm ping", "T3 transform" }));
	EXPECT_EQ(delta_seen, 0.5f);
}

TEST_F(SceneTreeFrameTest, InputRoutingStopsAtTheHandledMark) {
	Ref<InputEvent> event;
	event.create_new();
	TreeProbe *unique = add_probe("U");
	unique->add_to_group("u");
	viewport->on_input = [&](TreeProbe *) { tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "u", "ping"); };
	TreeProbe *deferred = add_probe("D");
	deferred->call_deferred("ping");

	tree->input_event(event);
	// Unique calls run after each pass; the message queue waits for the frame.
	EXPECT_EQ(tree_trace(), (Trace{ "V input InputEvent", "U ping", "V unhandled InputEvent" }));
	EXPECT_FALSE(tree->is_input_handled());

	clear_tree_trace();
	viewport->on_input = [&](TreeProbe *) { tree->set_input_as_handled(); };
	tree->input_event(event);
	EXPECT_EQ(tree_trace(), (Trace{ "V input InputEvent" }));
	EXPECT_TRUE(tree->is_input_handled());

	// Each event starts unhandled.
	clear_tree_trace();
	viewport->on_input = nullptr;
	tree->input_event(event);
	EXPECT_EQ(tree_trace(), (Trace{ "V input InputEvent", "V unhandled InputEvent" }));

	clear_tree_trace();
	tree->input_text("hi");
	EXPECT_EQ(tree_trace(), (Trace{ "V text hi" }));
	queue->flush();
}

TEST_F(SceneTreeFrameTest, DroppedFilesAndMenuActionsBecomeSignals) {
	TreeProbe *listener = add_probe("L");
	tree->connect("files_dropped", listener, "on_signal");
	tree->connect("global_menu_action", listener, "on_signal");
	Vector<String> files;
	files.push_back("a.png");
	tree->drop_files(files, 2);
	tree->global_menu_action(7, "meta");
	EXPECT_EQ(tree_trace(), (Trace{ "L signal [a.png] 2", "L signal 7 meta" }));
}

TEST_F(SceneTreeFrameTest, WindowManagerRequestsReachEveryNodeAndMayEndTheLoop) {
	TreeProbe *a = add_probe("A");
	add_probe("A1", a);

	tree->set_auto_accept_quit(false);
	tree->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
	EXPECT_EQ(tree_trace_with("n1006"), (Trace{ "V n1006", "A n1006", "A1 n1006" }));
	EXPECT_FALSE(tree->idle(0.1f));

	tree->set_quit_on_go_back(false);
	tree->notification(MainLoop::NOTIFICATION_WM_GO_BACK_REQUEST);
	EXPECT_EQ(tree_trace_with("n1007").size(), 3u);
	EXPECT_FALSE(tree->iteration(0.1f));

	// Numbers outside 1002 to 1015 are not relayed.
	clear_tree_trace();
	tree->notification(1016);
	tree->notification(1001);
	EXPECT_TRUE(tree_trace().empty());
	tree->notification(MainLoop::NOTIFICATION_APP_PAUSED);
	tree->notification(MainLoop::NOTIFICATION_WM_FOCUS_IN);
	EXPECT_EQ(tree_trace().size(), 6u);

	// The unfocus request goes to the "input" group at once, then down the tree.
	clear_tree_trace();
	a->add_to_group("input");
	tree->notification(MainLoop::NOTIFICATION_WM_UNFOCUS_REQUEST);
	EXPECT_EQ(tree_trace(), (Trace{ "A n1008", "V n1008", "A n1008", "A1 n1008" }));

	tree->set_quit_on_go_back(true);
	tree->notification(MainLoop::NOTIFICATION_WM_GO_BACK_REQUEST);
	EXPECT_TRUE(tree->idle(0.1f));
	EXPECT_TRUE(tree->iteration(0.1f));
}

TEST_F(SceneTreeFrameTest, QuitRequestEndsTheLoopByDefault) {
	tree->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
	EXPECT_TRUE(tree->is_quit_requested());
	EXPECT_TRUE(tree->iteration(0.1f));
}

TEST_F(SceneTreeFrameTest, PauseSwitchNotifiesOnlyOnChange) {
	add_probe("A");
	tree->set_pause(false);
	EXPECT_TRUE(tree_trace().empty());
	tree->set("paused", true);
	EXPECT_TRUE(tree->is_paused());
	EXPECT_EQ(tree_trace(), (Trace{ "V n14", "A n14" }));
	clear_tree_trace();
	tree->set_pause(true);
	EXPECT_TRUE(tree_trace().empty());
	tree->set_pause(false);
	EXPECT_EQ(tree_trace(), (Trace{ "V n15", "A n15" }));
}

TEST_F(SceneTreeFrameTest, PauseSwitchStopsAndRestartsThePhysicsServers) {
	PhysicsServerSW *physics = new_object<PhysicsServerSW>();
	Physics2DServerSW *physics_2d = new_object<Physics2DServerSW>();
	ASSERT_EQ(PhysicsServer::get_singleton(), physics);
	ASSERT_EQ(Physics2DServer::get_singleton(), physics_2d);

	tree->set_pause(true);
	EXPECT_FALSE(physics->is_active());
	EXPECT_FALSE(physics_2d->is_active());
	tree->set_pause(false);
	EXPECT_TRUE(physics->is_active());
	EXPECT_TRUE(physics_2d->is_active());

	// The current value again leaves the servers alone.
	physics->set_active(false);
	physics_2d->set_active(false);
	tree->set_pause(false);
	EXPECT_FALSE(physics->is_active());
	EXPECT_FALSE(physics_2d->is_active());

	free_object(physics_2d);
	free_object(physics);
}

TEST_F(SceneTreeFrameTest, TransformChangesAreBatchedPerFlush) {
	TreeProbe *a = add_probe("A");
	TreeProbe *b = add_probe("B");
	TreeProbe *c = add_probe("C");
	join_transform_list(tree, a);
	join_transform_list(tree, a);
	join_transform_list(tree, b);
	join_transform_list(tree, c);
	// The latest to join comes first. C leaves before the flush reaches it; B's handler
	// queues C again, which then waits for the next flush.
	c->transform_link.remove_from_list();
	b->on_transform = [&](TreeProbe *) { join_transform_list(tree, c); };
	tree->flush_transform_changes();
	EXPECT_EQ(tree_trace(), (Trace{ "B transform", "A transform" }));
	clear_tree_trace();
	b->on_transform = nullptr;
	tree->flush_transform_changes();
	EXPECT_EQ(tree_trace(), (Trace{ "C transform" }));
	clear_tree_trace();
	tree->flush_transform_changes();
	EXPECT_TRUE(tree_trace().empty());
}

TEST_F(SceneTreeFrameTest, AFlushFromAHandlerReachesOnlyTheNodesThatJoinedSince) {
	TreeProbe *a = add_probe("A");
	TreeProbe *b = add_probe("B");
	TreeProbe *c = add_probe("C");
	TreeProbe *d = add_probe("D");
	join_transform_list(tree, b);
	join_transform_list(tree, a);
	// A's handler queues C and flushes: C is notified there, B still waits for the outer
	// flush, and D, queued by C's handler, for the next flush.
	a->on_transform = [&](TreeProbe *) {
		join_transform_list(tree, c);
		tree->flush_transform_changes();
	};
	c->on_transform = [&](TreeProbe *) { join_transform_list(tree, d); };
	clear_tree_trace();
	tree->flush_transform_changes();
	EXPECT_EQ(tree_trace(), (Trace{ "A transform", "C transform", "B transform" }));
	clear_tree_trace();
	a->on_transform = nullptr;
	c->on_transform = nullptr;
	tree->flush_transform_changes();
	EXPECT_EQ(tree_trace(), (Trace{ "D transform" }));
	EXPECT_TRUE(tree->get_transform_change_list().empty());
	// Joins after the flushes are kept again.
	join_transform_list(tree, a);
	clear_tree_trace();
	tree->flush_transform_changes();
	EXPECT_EQ(tree_trace(), (Trace{ "A transform" }));
}

TEST_F(SceneTreeFrameTest, ANodeThatLeavesOrIsFreedDuringAFlushIsNotNotified) {
	TreeProbe *a = add_probe("A");
	TreeProbe *b = add_probe("B");
	TreeProbe *c = add_probe("C");
	TreeProbe *d = add_probe("D");
	join_transform_list(tree, a);
	join_transform_list(tree, b);
	join_transform_list(tree, c);
	join_transform_list(tree, d);
	// The flush meets D, C, B, A in that order. D's handler takes C off the list and
	// frees B, both still waiting.
	d->on_transform = [&](TreeProbe *) {
		c->transform_link.remove_from_list();
		free_object(b);
	};
	ReportCapture capture;
	clear_tree_trace();
	tree->flush_transform_changes();
	EXPECT_EQ(tree_trace(), (Trace{ "D transform", "B freed", "A transform" }));
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_FALSE(c->transform_link.in_list());
	EXPECT_TRUE(tree->get_transform_change_list().empty());
}

// ---- Window size, in a child process whose platform object answers a size it is given ----

namespace {

int run_resize_case() {
	ResizableOS *os = install_resizable_os();
	bool ok = true;
	{
		ProjectSettings settings;
		MessageQueue queue;
		SceneTree *tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		TreeProbe *listener = new_probe("R");
		tree->get_root()->add_child(listener);
		tree->connect("screen_resized", listener, "on_signal_no_args");
		ok = ok && tree->get_root()->get_size() == Size2(640, 480);

		clear_tree_trace();
		tree->idle(0.1f);
		ok = ok && tree_trace().empty();

		set_window_size(os, Size2(640, 200));
		tree->idle(0.1f);
		ok = ok && tree_trace() == Trace{ "R signal" };
		ok = ok && tree->get_root()->get_size() == Size2(640, 200);
		tree->idle(0.1f);
		ok = ok && tree_trace().size() == 1;

		tree->finish();
		free_object(tree);
	}
	remove_resizable_os(os);
	return ok ? 0 : 1;
}

} // namespace

TEST(SceneTreeWindowDeathTest, OnlyAChangedWindowSizeResizesTheRoot) {
	EXPECT_EXIT(std::exit(run_resize_case()), ::testing::ExitedWithCode(0), "");
}
