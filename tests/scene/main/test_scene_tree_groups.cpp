// The tree side of groups: the index and its lazy ordering, group calls, notifications
// and sets (at once, deferred, reversed, unique), the walk's guard against members that
// leave mid-walk, and the delivery of processing notifications by priority.

#include <gtest/gtest.h>

#include <map>

#include "core/array.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/scene/main/test_scene_tree_probe.h"
#include "tests/test_utils.h"

namespace {

std::vector<std::string> labels_of(const Array &p_nodes) {
	std::vector<std::string> labels;
	for (int i = 0; i < p_nodes.size(); i++) {
		Node *node = Object::cast_to<Node>(static_cast<Object *>(p_nodes[i]));
		labels.push_back(node ? String(node->get_name()).utf8().get_data() : "?");
	}
	return labels;
}

} // namespace

class SceneTreeGroupsTest : public SceneTreeFixture {
protected:
	// Root ─ A ─ A1
	//      │    └ A2
	//      └ B ─ B1
	TreeProbe *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr, *b1 = nullptr;

	void SetUp() override {
		SceneTreeFixture::SetUp();
		a = add_probe("A");
		a1 = add_probe("A1", a);
		a2 = add_probe("A2", a);
		b = add_probe("B");
		b1 = add_probe("B1", b);
		clear_tree_trace();
	}

	// Joins in an order unlike the tree's.
	void join_all(const char *p_group) {
		for (TreeProbe *probe : { b1, a2, b, a1, a }) {
			probe->add_to_group(p_group);
		}
	}
};

TEST_F(SceneTreeGroupsTest, IndexFollowsMembersInsideTheTree) {
	EXPECT_FALSE(tree->has_group("g"));
	TreeProbe *outside = new_probe("Outside");
	outside->add_to_group("g");
	EXPECT_TRUE(outside->is_in_group("g"));
	EXPECT_FALSE(tree->has_group("g"));

	a->add_child(outside);
	EXPECT_TRUE(tree->has_group("g"));
	EXPECT_EQ(labels_of(tree->get_nodes_in_group("g")), (std::vector<std::string>{ "Outside" }));

	a->remove_child(outside);
	EXPECT_FALSE(tree->has_group("g"));
	EXPECT_TRUE(outside->is_in_group("g"));
	EXPECT_TRUE(tree->get_nodes_in_group("g").empty());

	b->add_to_group("g");
	b->remove_from_group("g");
	EXPECT_FALSE(tree->has_group("g"));
	free_object(outside);
}

TEST_F(SceneTreeGroupsTest, RegistrationFaultsAreReportedAndChangeNothing) {
	b->add_to_group("g");
	ReportCapture capture;
	SceneGroup *group = tree->add_to_group("g", b);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"E->get().nodes.find(p_node) != -1\" is true. Returned: &E->get()");
	ASSERT_NE(group, nullptr);
	EXPECT_EQ(group->nodes.size(), 1);

	tree->remove_from_group("missing", b);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true.");

	// A node that is not listed changes nothing.
	tree->remove_from_group("g", a);
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(labels_of(tree->get_nodes_in_group("g")), (std::vector<std::string>{ "B" }));
}

TEST_F(SceneTreeGroupsTest, MembersAreListedInTreeOrder) {
	join_all("g");
	const std::vector<std::string> tree_order = { "A", "A1", "A2", "B", "B1" };
	EXPECT_EQ(labels_of(tree->get_nodes_in_group("g")), tree_order);
	EXPECT_EQ(labels_of(tree->get_nodes_in_group("g")), tree_order);
	EXPECT_TRUE(tree->get_nodes_in_group("unknown").empty());

	// The native listing appends after what the caller's list holds.
	List<Node *> listed;
	listed.push_back(tree->get_root());
	tree->get_nodes_in_group("g", &listed);
	tree->get_nodes_in_group("unknown", &listed);
	ASSERT_EQ(listed.size(), 6);
	EXPECT_EQ(listed.front()->get(), tree->get_root());
	EXPECT_EQ(listed.back()->get(), b1);

	// A moved child is re-sorted on the next use.
	b->move_child(b1, 0);
	a->move_child(a2, 0);
	EXPECT_EQ(labels_of(tree->get_nodes_in_group("g")), (std::vector<std::string>{ "A", "A2", "A1", "B", "B1" }));
}

// Leaving takes a member out of the middle of the list; the others keep tree order, and
// joining and leaving again still tell members from strangers.
TEST_F(SceneTreeGroupsTest, LeavingAndRejoiningKeepTreeOrder) {
	join_all("g");
	EXPECT_EQ(labels_of(tree->get_nodes_in_group("g")), (std::vector<std::string>{ "A", "A1", "A2", "B", "B1" }));
	a1->remove_from_group("g");
	EXPECT_EQ(labels_of(tree->get_nodes_in_group("g")), (std::vector<std::string>{ "A", "A2", "B", "B1" }));
	a->remove_from_group("g");
	b1->remove_from_group("g");
	a1->add_to_group("g");
	EXPECT_EQ(labels_of(tree->get_nodes_in_group("g")), (std::vector<std::string>{ "A1", "A2", "B" }));

	ReportCapture capture;
	tree->add_to_group("g", a2); // still a member after its slot moved
	EXPECT_EQ(capture.count(), 1u);
	tree->remove_from_group("g", b1); // left already: nothing changes
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(labels_of(tree->get_nodes_in_group("g")), (std::vector<std::string>{ "A1", "A2", "B" }));
	for (TreeProbe *probe : { a1, a2, b }) {
		probe->remove_from_group("g");
	}
	EXPECT_FALSE(tree->has_group("g"));
}

// Members keep their places in their own records of the group; one the tree lists without
// such a record (joined through the tree directly) is kept track of all the same, also
// once the node makes a record of its own, and also after a sort moved everyone.
TEST_F(SceneTreeGroupsTest, MembersWithAndWithoutTheirOwnRecordAreFoundWhereverTheyMove) {
	ReportCapture capture;
	tree->add_to_group("g", b); // No record of its own.
	a2->add_to_group("g");
	a1->add_to_group("g");
	EXPECT_EQ(labels_of(tree->get_nodes_in_group("g")), (std::vector<std::string>{ "A1", "A2", "B" }));
	// The record made now is newer than the membership: the tree refuses a second one.
	b->add_to_group("g");
	EXPECT_EQ(capture.count(), 1u);
	a2->remove_from_group("g"); // Moves the last member into its place.

	for (TreeProbe *member : { a1, b }) {
		tree->add_to_group("g", member);
	}
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_EQ(labels_of(tree->get_nodes_in_group("g")), (std::vector<std::string>{ "A1", "B" }));

	tree->remove_from_group("g", b);
	tree->remove_from_group("g", b); // Gone already: nothing changes.
	EXPECT_EQ(labels_of(tree->get_nodes_in_group("g")), (std::vector<std::string>{ "A1" }));
	// Its record stays, its membership does not.
	EXPECT_TRUE(b->is_in_group("g"));
	a1->remove_from_group("g");
	EXPECT_FALSE(tree->has_group("g"));
	EXPECT_EQ(capture.count(), 3u);

	// Leaving the tree and coming back lists it again from its record.
	tree->get_root()->remove_child(b);
	tree->get_root()->add_child(b);
	EXPECT_EQ(labels_of(tree->get_nodes_in_group("g")), (std::vector<std::string>{ "B" }));
}

// A node keeps its first two groups in itself and moves to a block of its own from the
// third: however many it has, it lists them in the order of their name records (as an
// ordered map of them did), with their persistence, and the tree lists it in each one
// while it is inside, also after leaving and coming back.
TEST_F(SceneTreeGroupsTest, ANodeListsItsGroupsInRecordOrderHoweverMany) {
	std::vector<StringName> names;
	for (int i = 0; i < 40; i++) {
		names.push_back(StringName(String("group_") + String::from_int64((i * 7919) % 40)));
	}
	TreeProbe *node = new_probe("Grouped");
	std::map<StringName, bool> expected; // Ordered by record, as the node must list them.
	uint32_t seed = 12345;
	const auto next = [&seed](uint32_t p_bound) {
		seed = seed * 1664525u + 1013904223u;
		return (seed >> 8) % p_bound;
	};
	for (int step = 0; step < 600; step++) {
		const StringName &name = names[next(uint32_t(names.size()))];
		const uint32_t action = next(10);
		if (action < 5) {
			const bool persistent = next(2) == 1;
			node->add_to_group(name, persistent);
			expected.emplace(name, persistent); // A second join keeps the first persistence.
		} else if (action < 9) {
			if (expected.count(name)) {
				node->remove_from_group(name);
				expected.erase(name);
			}
		} else if (node->is_inside_tree()) {
			a->remove_child(node);
		} else {
			a->add_child(node);
		}
		// Sweeps the count down to none and back now and then.
		if (step % 150 == 149) {
			while (!expected.empty()) {
				node->remove_from_group(expected.begin()->first);
				expected.erase(expected.begin());
			}
		}

		List<Node::GroupInfo> listed;
		node->list_groups(&listed);
		ASSERT_EQ(listed.size(), int(expected.size())) << "step " << step;
		auto want = expected.begin();
		for (List<Node::GroupInfo>::Element *E = listed.front(); E; E = E->next(), ++want) {
			ASSERT_TRUE(E->get().name == want->first) << "step " << step;
			ASSERT_EQ(E->get().persistent, want->second) << "step " << step;
		}
		for (const StringName &group : names) {
			const bool member = expected.count(group) > 0;
			ASSERT_EQ(node->is_in_group(group), member) << "step " << step;
			const Array in_tree = tree->get_nodes_in_group(group);
			ASSERT_EQ(in_tree.size(), member && node->is_inside_tree() ? 1 : 0) << "step " << step;
		}
	}
	if (node->is_inside_tree()) {
		a->remove_child(node);
	}
	free_object(node);
}

TEST_F(SceneTreeGroupsTest, CallsRunInTreeOrderOrReversed) {
	join_all("g");
	tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "g", "ping");
	EXPECT_EQ(tree_trace(), (std::vector<std::string>{ "A ping", "A1 ping", "A2 ping", "B ping", "B1 ping" }));

	clear_tree_trace();
	tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_REVERSE, "g", "ping");
	EXPECT_EQ(tree_trace(), (std::vector<std::string>{ "B1 ping", "B ping", "A2 ping", "A1 ping", "A ping" }));

	// Members without the method are passed over silently; the multi-level form calls the
	// native method too.
	clear_tree_trace();
	tree->get_root()->add_to_group("g");
	ReportCapture capture;
	tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_MULTILEVEL, "g", "ping");
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(tree_trace().size(), 5u);
}

TEST_F(SceneTreeGroupsTest, DeferredCallsNotificationsAndSetsWaitForTheQueue) {
	join_all("g");
	tree->call_group("g", "ping");
	tree->notify_group("g", Node::NOTIFICATION_APP_PAUSED);
	tree->set_group("g", "counter", 7);
	EXPECT_TRUE(tree_trace().empty());
	EXPECT_EQ(b->get_counter(), 0);

	queue->flush();
	EXPECT_EQ(tree_trace_with("ping").size(), 5u);
	EXPECT_EQ(tree_trace_with("n1015").size(), 5u);
	EXPECT_EQ(tree_trace().front(), "A ping");
	EXPECT_EQ(b1->get_counter(), 7);

	clear_tree_trace();
	tree->notify_group_flags(SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_REVERSE, "g",
			Node::NOTIFICATION_APP_PAUSED);
	tree->set_group_flags(SceneTree::GROUP_CALL_REALTIME, "g", "counter", 9);
	EXPECT_EQ(tree_trace().front(), "B1 n1015");
	EXPECT_EQ(a->get_counter(), 9);

	// The unique flag means nothing to notifications and sets.
	clear_tree_trace();
	tree->notify_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", Node::NOTIFICATION_APP_PAUSED);
	tree->notify_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", Node::NOTIFICATION_APP_PAUSED);
	tree->set_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", "counter", 3);
	queue->flush();
	EXPECT_EQ(tree_trace_with("n1015").size(), 10u);
	EXPECT_EQ(a1->get_counter(), 3);
}

TEST_F(SceneTreeGroupsTest, ArgumentsStopAtTheFirstNil) {
	a->add_to_group("g");
	tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "g", "record_args", 1, 2, Variant(), 4, 5);
	tree->call_group("g", "record_args", 1, Variant(), 3);
	tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", "record_args", Variant(), 2);
	EXPECT_EQ(tree_trace(), (std::vector<std::string>{ "A args 1 2 nil nil nil nil" }));
	tree->flush_unique_group_calls();
	queue->flush();
	EXPECT_EQ(tree_trace(), (std::vector<std::string>{ "A args 1 2 nil nil nil nil", "A args nil nil nil nil nil nil",
									 "A args 1 nil nil nil nil nil" }));
}

TEST_F(SceneTreeGroupsTest, UniqueCallsRunOncePerFlushWithTheFirstArguments) {
	join_all("g");
	tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", "record_args", 1);
	tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", "record_args", 2);
	// Not queued: the group has no member.
	tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "empty", "record_args", 3);
	EXPECT_TRUE(tree_trace().empty());

	tree->flush_unique_group_calls();
	EXPECT_EQ(tree_trace().size(), 5u);
	EXPECT_EQ(tree_trace_with("args 1").size(), 5u);

	clear_tree_trace();
	tree->flush_unique_group_calls();
	EXPECT_TRUE(tree_trace().empty());

	// A unique call made by a method the flush runs is refused.
	ReportCapture capture;
	a->on_ping = [&](TreeProbe *) { tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", "ping"); };
	tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", "ping");
	tree->flush_unique_group_calls();
	EXPECT_EQ(tree_trace_with("ping").size(), 5u);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"ugc_locked\" is true.");
	a->on_ping = nullptr;
	clear_tree_trace();
	tree->flush_unique_group_calls();
	EXPECT_TRUE(tree_trace().empty());
}

TEST_F(SceneTreeGroupsTest, AFlushInsideAFlushKeepsTheOuterOneLocked) {
	// A method the flush runs routes an input event, whose routing flushes the unique
	// calls again; the outer flush must still refuse new unique calls, or a method that
	// queues itself would run again and again within it.
	a->add_to_group("u");
	int runs = 0;
	Ref<InputEvent> event;
	event.create_new();
	a->on_ping = [&](TreeProbe *) {
		runs++;
		if (runs > 5) {
			return;
		}
		tree->input_event(event);
		tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "u", "ping");
	};
	ReportCapture capture;
	tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "u", "ping");
	tree->flush_unique_group_calls();
	EXPECT_EQ(runs, 1);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"ugc_locked\" is true.");
	a->on_ping = nullptr;
	// Once the outer flush is over, unique calls are taken again.
	tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "u", "ping");
	tree->flush_unique_group_calls();
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(tree_trace_with("A ping").size(), 2u);
}

TEST_F(SceneTreeGroupsTest, UniqueCallsRunOnTheirFramePoints) {
	join_all("g");
	tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", "ping");
	tree->iteration(0.1f);
	EXPECT_EQ(tree_trace_with("ping").size(), 5u);
	clear_tree_trace();
	tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", "ping");
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace_with("ping").size(), 5u);
	clear_tree_trace();
	tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", "ping");
	tree->finish();
	EXPECT_EQ(tree_trace_with("ping").size(), 5u);
	free_object(tree);
	tree = nullptr;
}

TEST_F(SceneTreeGroupsTest, MembersThatLeaveTheTreeMidWalkArePassedOver) {
	join_all("g");
	// A frees B1 (a later member) from the tree; A1 only leaves the group and still hears.
	a->on_ping = [&](TreeProbe *) {
		free_object(b1);
		b1 = nullptr;
		a1->remove_from_group("g");
	};
	tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "g", "ping");
	EXPECT_EQ(tree_trace_with("ping"), (std::vector<std::string>{ "A ping", "A1 ping", "A2 ping", "B ping" }));
}

TEST_F(SceneTreeGroupsTest, NestedWalksShareTheSkipList) {
	join_all("g");
	a2->add_to_group("inner");
	b->add_to_group("inner");
	// The inner walk, run from A's call, removes B; the outer walk must pass over it too.
	a->on_ping = [&](TreeProbe *) { tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "inner", "ping"); };
	a2->on_ping = [&](TreeProbe *) {
		if (b->get_parent()) {
			tree->get_root()->remove_child(b);
		}
	};
	tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "g", "ping");
	// Inner: A2 removes B, so the inner walk passes over B; outer: A1, A2, then not B, B1.
	EXPECT_EQ(tree_trace_with("ping"), (std::vector<std::string>{ "A ping", "A2 ping", "A1 ping", "A2 ping" }));
	free_object(b);
}

TEST_F(SceneTreeGroupsTest, ScriptEntriesCheckTheirArguments) {
	a->add_to_group("g");
	const Variant flags = SceneTree::GROUP_CALL_REALTIME;
	const Variant group = "g";
	const Variant method = "record_args";
	const Variant values[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
	const Variant *args[11] = { &flags, &group, &method };
	for (int i = 0; i < 8; i++) {
		args[3 + i] = &values[i];
	}
	Variant::CallError error;
	EXPECT_EQ(tree->call("call_group_flags", args, 11, error), Variant());
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	// Only five of the eight further values are passed.
	EXPECT_EQ(tree_trace(), (std::vector<std::string>{ "A args 1 2 3 4 5 nil" }));

	clear_tree_trace();
	const Variant *plain[4] = { &group, &method, &values[0], &values[1] };
	tree->call("call_group", plain, 4, error);
	EXPECT_TRUE(tree_trace().empty());
	queue->flush();
	EXPECT_EQ(tree_trace(), (std::vector<std::string>{ "A args 1 2 nil nil nil nil" }));

	const Variant real_flags = 2.0;
	const Variant number = 5;
	const struct {
		const char *method;
		std::vector<const Variant *> args;
		const char *condition;
	} refusals[] = {
		{ "call_group_flags", { &flags, &group }, "Condition \"p_argcount < 3\" is true. Returned: Variant()" },
		{ "call_group_flags", { &group, &group, &method }, "Condition \"!p_args[0]->is_num()\" is true. Returned: Variant()" },
		{ "call_group_flags", { &flags, &number, &method },
				"Condition \"p_args[1]->get_type() != Variant::STRING\" is true. Returned: Variant()" },
		{ "call_group_flags", { &real_flags, &group, &number },
				"Condition \"p_args[2]->get_type() != Variant::STRING\" is true. Returned: Variant()" },
		{ "call_group", { &group }, "Condition \"p_argcount < 2\" is true. Returned: Variant()" },
		{ "call_group", { &number, &method }, "Condition \"p_args[0]->get_type() != Variant::STRING\" is true. Returned: Variant()" },
		{ "call_group", { &group, &number }, "Condition \"p_args[1]->get_type() != Variant::STRING\" is true. Returned: Variant()" },
	};
	clear_tree_trace();
	for (const auto &refusal : refusals) {
		SCOPED_TRACE(refusal.condition);
		ReportCapture capture;
		EXPECT_EQ(tree->call(refusal.method, const_cast<const Variant **>(refusal.args.data()), int(refusal.args.size()), error),
				Variant());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, refusal.condition);
	}
	queue->flush();
	EXPECT_TRUE(tree_trace().empty());
}

// ---- Processing notifications ----

TEST_F(SceneTreeGroupsTest, ProcessingFollowsPriorityThenTreeOrder) {
	a1->set_process_priority(5);
	b1->set_process_priority(-1);
	b->set_process_priority(5);
	for (TreeProbe *probe : { b1, b, a1 }) {
		probe->set_process(true);
	}
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace_with("n17"), (std::vector<std::string>{ "B1 n17", "A1 n17", "B n17" }));

	// A priority change re-sorts on the next frame.
	clear_tree_trace();
	a1->set_process_priority(-5);
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace_with("n17"), (std::vector<std::string>{ "A1 n17", "B1 n17", "B n17" }));
}

TEST_F(SceneTreeGroupsTest, ProcessingKeepsPriorityAfterAGroupWalkSortedByTree) {
	// The group is used in tree order after it changed, before the next frame: the walk
	// sorts it by tree, and processing must sort it back by priority.
	a->set_process_priority(10);
	b1->set_process_priority(-10);
	a->set_process(true);
	b1->set_process(true);
	EXPECT_EQ(labels_of(tree->get_nodes_in_group("idle_process")), (std::vector<std::string>{ "A", "B1" }));
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace_with("n17"), (std::vector<std::string>{ "B1 n17", "A n17" }));

	// And the other way round: after processing sorted it by priority, listings and group
	// calls still see tree order.
	clear_tree_trace();
	EXPECT_EQ(labels_of(tree->get_nodes_in_group("idle_process")), (std::vector<std::string>{ "A", "B1" }));
	tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "idle_process", "ping");
	EXPECT_EQ(tree_trace(), (std::vector<std::string>{ "A ping", "B1 ping" }));
	clear_tree_trace();
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace_with("n17"), (std::vector<std::string>{ "B1 n17", "A n17" }));
}

TEST_F(SceneTreeGroupsTest, ProcessingNeedsTheSwitchAndTheRightToProcess) {
	// A member that joined the group by hand, with its switch off, is passed over.
	a->add_to_group("idle_process");
	b->set_process(true);
	b1->set_process_internal(true);
	a1->set_physics_process(true);
	a2->set_physics_process_internal(true);
	tree->idle(0.1f);
	tree->iteration(0.1f);
	EXPECT_EQ(tree_trace(), (std::vector<std::string>{ "B1 n25", "B n17", "A2 n26", "A1 n16" }));

	clear_tree_trace();
	tree->set_pause(true);
	EXPECT_EQ(tree_trace_with("n14").size(), 5u);
	clear_tree_trace();
	b1->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	tree->idle(0.1f);
	tree->iteration(0.1f);
	EXPECT_EQ(tree_trace(), (std::vector<std::string>{ "B1 n25" }));
}
