// Processing switches, priorities and pause modes; group memberships on the node's side;
// queued deletion.

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/project_settings.h"
#include "scene/2d/node_2d.h"
#include "scene/3d/spatial.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/scene/main/test_node_classes.h"
#include "tests/test_utils.h"

namespace {

// Checks which nodes the tree calls each frame, in what order, and how groups and queued deletion
// behave as nodes enter and leave. The fixture starts a SceneTree per test; recorder nodes and
// scripts append lines to a shared trace, and a test drives a frame with idle() or iteration() and
// compares the filtered trace. Since the trace accumulates, it has to be cleared before a frame
// whose lines are to be judged alone. Nodes left under the root are freed in TearDown, while a
// node that ends up detached must be freed by its test or through the deletion queue.
typedef std::vector<std::string> Lines;

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

Lines group_names(const Node *p_node) {
	Lines names;
	Array groups = p_node->get_groups();
	for (int i = 0; i < groups.size(); i++) {
		names.push_back(text(groups[i]));
	}
	return names;
}

// Looks for one name among the rest, for tests where the node is in several groups and the order
// of the list does not matter.
bool has_group_name(const Node *p_node, const std::string &p_name) {
	for (const std::string &name : group_names(p_node)) {
		if (name == p_name) {
			return true;
		}
	}
	return false;
}

// The cast result is used unchecked, so the array may hold nothing but live nodes.
Lines node_names(const Array &p_nodes) {
	Lines names;
	for (int i = 0; i < p_nodes.size(); i++) {
		names.push_back(text(Object::cast_to<Node>(static_cast<Object *>(p_nodes[i]))->get_name()));
	}
	return names;
}

// A running tree; nodes added under its root are freed with it.
class NodeInTreeFixture : public ::testing::Test {
protected:
	// As a member it is constructed before SetUp creates the tree and destroyed after TearDown has
	// freed it, so the settings are there for the tree's whole life.
	ProjectSettings settings;
	SceneTree *tree = nullptr;

	void SetUp() override {
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		// Drops whatever earlier code left in the trace, so a test starts from an empty one.
		clear_node_trace();
	}

	void TearDown() override {
		// The tree is finished first and freed second; the trace is cleared last, which also drops
		// lines written by nodes during shutdown.
		tree->finish();
		free_object(tree);
		clear_node_trace();
	}

	Node *root() const { return tree->get_root(); }

	// The returned pointer is borrowed: once attached, the node belongs to its parent.
	NodeRecorder *add(Node *p_parent, const char *p_name) {
		NodeRecorder *n = new_recorder(p_name);
		p_parent->add_child(n);
		return n;
	}
};

// Classes built on the 2D and 3D bases whose own level hears the idle notification too.
class ProcessHearingNode2D : public Node2D {
	ZARVO_CLASS(ProcessHearingNode2D, Node2D);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PROCESS) {
			// The " native" ending tells this line from the script's line for the same node and
			// lets a trace filter pick it out.
			node_trace().push_back(text(get_name()) + " native");
		}
	}
};

// The 3D counterpart, writing the same ending so that one filter catches both classes.
class ProcessHearingSpatial : public Spatial {
	ZARVO_CLASS(ProcessHearingSpatial, Spatial);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PROCESS) {
			node_trace().push_back(text(get_name()) + " native");
		}
	}
};

// Registered before the tests, whose leak check would count a first registration.
class ProcessHearingClasses : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<ProcessHearingNode2D>();
		ClassDB::register_class<ProcessHearingSpatial>();
	}
};

// Initialized before main() runs, which is early enough for googletest to call SetUp ahead of the
// first test. Googletest takes ownership of the environment and deletes it.
const ::testing::Environment *const process_hearing_classes = ::testing::AddGlobalTestEnvironment(new ProcessHearingClasses);

// TEST_F takes the suite name from the fixture's name, so these aliases give four separately named
// suites over one fixture.
typedef NodeInTreeFixture NodeProcessTest;
typedef NodeInTreeFixture NodePauseTest;
typedef NodeInTreeFixture NodeGroupTest;
typedef NodeInTreeFixture NodeQueueDeleteTest;

} // namespace

TEST_F(NodeProcessTest, SwitchesAreGroupMembershipsKeptAcrossTrees) {
	NodeRecorder *n = new_recorder("N");
	n->set_process(true);
	EXPECT_TRUE(n->is_processing());
	EXPECT_EQ(group_names(n), (Lines{ "idle_process" }));
	// The membership is held by the node while it is detached; the tree learns of the group when
	// the node enters.
	EXPECT_FALSE(tree->has_group("idle_process"));

	root()->add_child(n);
	tree->idle(0.1f);
	EXPECT_EQ(node_trace_filtered({ "n17" }), (Lines{ "N n17" }));

	// Out and in again: the switch stays on.
	root()->remove_child(n);
	root()->add_child(n);
	// Without this the line from the first frame would still be there and the filter would return
	// two.
	clear_node_trace();
	tree->idle(0.1f);
	EXPECT_EQ(node_trace_filtered({ "n17" }), (Lines{ "N n17" }));

	{
		ReportCapture capture;
		n->set_process(true); // Already on: nothing, not even a report.
		// Only the first of these two calls changes anything. Switching off twice stays quiet,
		// unlike remove_from_group(), which reports a group the node is not in.
		n->set_process(false);
		n->set_process(false);
		EXPECT_EQ(capture.count(), 0u);
	}
	EXPECT_TRUE(group_names(n).empty());
	clear_node_trace();
	tree->idle(0.1f);
	EXPECT_TRUE(node_trace_filtered({ "n17" }).empty());
}

TEST_F(NodeProcessTest, EachSwitchDeliversItsOwnNotification) {
	NodeRecorder *idle = add(root(), "I");
	NodeRecorder *idle_internal = add(root(), "II");
	NodeRecorder *physics = add(root(), "P");
	NodeRecorder *physics_internal = add(root(), "PI");
	idle->set_process(true);
	idle_internal->set_process_internal(true);
	physics->set_physics_process(true);
	physics_internal->set_physics_process_internal(true);
	EXPECT_EQ(group_names(idle_internal), (Lines{ "idle_process_internal" }));
	EXPECT_EQ(group_names(physics_internal), (Lines{ "physics_process_internal" }));
	EXPECT_TRUE(physics->is_physics_processing());
	EXPECT_TRUE(physics_internal->is_physics_processing_internal());

	// Internal processing runs ahead of the ordinary kind: "II" is heard before "I" although it
	// was added later. The physics step below shows the same, "PI" before "P", and neither step
	// triggers the other's notifications.
	tree->idle(0.1f);
	EXPECT_EQ(node_trace_filtered({ "n17", "n25", "n16", "n26" }), (Lines{ "II n25", "I n17" }));
	clear_node_trace();
	tree->iteration(0.1f);
	EXPECT_EQ(node_trace_filtered({ "n17", "n25", "n16", "n26" }), (Lines{ "PI n26", "P n16" }));
}

TEST_F(NodeProcessTest, ScriptsAndTheClassLevelsBuiltOnTheBasesBothHearTheProcessCall) {
	// The plain node and the plain 2D and 3D bases answer the notification by their
	// script alone; a class built on one of them may answer it itself, after the script.
	Node *nodes[] = { new_object<Node>(), new_object<Node2D>(), new_object<ProcessHearingNode2D>(), new_object<Spatial>(),
		new_object<ProcessHearingSpatial>(), new_object<Node2D>() };
	const char *const names[] = { "N", "A", "B", "S", "T", "C" };
	// The bound matches the six entries of both arrays; a node added to one needs a name in the
	// other.
	for (int i = 0; i < 6; i++) {
		nodes[i]->post_initialize();
		nodes[i]->set_name(names[i]);
		attach_test_script(nodes[i], { "_process" });
		root()->add_child(nodes[i]);
		nodes[i]->set_process(true);
	}
	// Both frames must give the same lines: nodes in tree order, and for B and T the script's line
	// directly before the native one.
	for (int frame = 0; frame < 2; frame++) {
		clear_node_trace();
		tree->idle(0.5f);
		EXPECT_EQ(node_trace_filtered({ "script", "native" }),
				(Lines{ "N script base _process 0.5", "A script base _process 0.5", "B script base _process 0.5", "B native",
						"S script base _process 0.5", "T script base _process 0.5", "T native", "C script base _process 0.5" }))
				<< "frame " << frame;
	}
}

TEST_F(NodeProcessTest, InputSwitchesFollowTheViewport) {
	NodeRecorder *n = new_recorder("N");
	n->set_process_input(true);
	n->set_process_unhandled_key_input(true);
	// Outside a tree only the flags change.
	EXPECT_TRUE(n->is_processing_input());
	EXPECT_TRUE(group_names(n).empty());

	root()->add_child(n);
	// Input groups belong to a viewport: their name is a fixed prefix followed by that viewport's
	// instance id, here the root's.
	const std::string root_id = std::to_string(root()->get_instance_id());
	EXPECT_TRUE(has_group_name(n, "_vp_input" + root_id));
	EXPECT_TRUE(has_group_name(n, "_vp_unhandled_key_input" + root_id));
	// Inside the tree the switch joins or leaves the viewport's group at once, with no need to
	// enter again.
	n->set_process_unhandled_input(true);
	EXPECT_TRUE(has_group_name(n, "_vp_unhandled_input" + root_id));
	n->set_process_unhandled_input(false);
	EXPECT_FALSE(has_group_name(n, "_vp_unhandled_input" + root_id));

	// Under another viewport the memberships move with the node.
	Viewport *other = new_object<Viewport>();
	other->post_initialize();
	other->set_name("Other");
	root()->add_child(other);
	// Removing the node takes it out of the root's input groups; adding it under the other
	// viewport joins groups carrying that one's id.
	root()->remove_child(n);
	other->add_child(n);
	const std::string other_id = std::to_string(other->get_instance_id());
	EXPECT_EQ(n->get_viewport(), other);
	EXPECT_TRUE(has_group_name(n, "_vp_input" + other_id));
	EXPECT_FALSE(has_group_name(n, "_vp_input" + root_id));

	// Leaving empties the group list but keeps the flags, which is what lets the next entry
	// restore the memberships.
	other->remove_child(n);
	EXPECT_TRUE(group_names(n).empty());
	EXPECT_TRUE(n->is_processing_input());
	free_object(n);
}

TEST_F(NodeProcessTest, PrioritiesOrderProcessingWhateverTheTreeOrder) {
	NodeRecorder *a = add(root(), "A");
	NodeRecorder *b = add(root(), "B");
	a->set_process(true);
	b->set_process(true);
	a->set_process_priority(10);
	b->set_process_priority(-10);
	// Lower values go first, so B at -10 precedes A at 10 despite coming later in the tree.
	tree->idle(0.1f);
	EXPECT_EQ(node_trace_filtered({ "n17" }), (Lines{ "B n17", "A n17" }));

	// A change inside the tree counts from the next frame.
	b->set_process_priority(20);
	clear_node_trace();
	tree->idle(0.1f);
	EXPECT_EQ(node_trace_filtered({ "n17" }), (Lines{ "A n17", "B n17" }));
}

TEST_F(NodeProcessTest, EqualPrioritiesFallBackToTreeOrder) {
	NodeRecorder *left = add(root(), "L");
	NodeRecorder *right = add(root(), "R");
	NodeRecorder *deep_right = add(right, "RR");
	NodeRecorder *deep_left = add(left, "LL");
	// Enabled in an order that is neither the tree's nor the expected one, so the result cannot
	// come from the order of joining.
	for (NodeRecorder *n : { deep_right, deep_left, right }) {
		n->set_physics_process(true);
	}
	deep_right->set_process_priority(5);
	deep_left->set_process_priority(5);
	right->set_process_priority(-1);
	// R runs first with -1. LL and RR tie at 5, and the tree order L, LL, R, RR puts LL ahead.
	tree->iteration(0.1f);
	EXPECT_EQ(node_trace_filtered({ "n16" }), (Lines{ "R n16", "LL n16", "RR n16" }));
}

TEST_F(NodeProcessTest, ProcessingKeepsPriorityOrderAfterAGroupCallSortedTheGroup) {
	NodeRecorder *a = add(root(), "A");
	NodeRecorder *b = add(root(), "B");
	a->set_process(true);
	b->set_process(true);
	a->set_process_priority(3);
	b->set_process_priority(-3);
	// A group walk in tree order re-sorts the group the other way.
	tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "idle_process", "foo");
	EXPECT_EQ(node_trace_filtered({ "foo" }), (Lines{ "A foo", "B foo" }));
	EXPECT_EQ(node_names(tree->get_nodes_in_group("idle_process")), (Lines{ "A", "B" }));
	clear_node_trace();
	// The group was just left in tree order A, B, so this frame has to sort by priority again to
	// put B at -3 before A at 3.
	tree->idle(0.1f);
	EXPECT_EQ(node_trace_filtered({ "n17" }), (Lines{ "B n17", "A n17" }));
}

TEST_F(NodeProcessTest, DeltaTimesAndCanProcessOutsideTheTree) {
	Node *n = new_recorder("N");
	EXPECT_EQ(n->get_process_delta_time(), 0.0f);
	EXPECT_EQ(n->get_physics_process_delta_time(), 0.0f);
	{
		ReportCapture capture;
		EXPECT_FALSE(n->can_process());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!is_inside_tree()\" is true. Returned: false");
	}
	root()->add_child(n);
	EXPECT_TRUE(n->can_process());
	// 0.125 is exactly representable in binary, so the float can be compared for equality.
	tree->idle(0.125f);
	EXPECT_EQ(n->get_process_delta_time(), 0.125f);
}

TEST_F(NodePauseTest, PauseModesDecideWhoProcessesWhilePaused) {
	// The tree is Keep with children KI and KS, KII under KI, KSI under KS, and Plain beside Keep.
	// Keep processes and KS stops; the others inherit.
	NodeRecorder *keep = add(root(), "Keep");
	NodeRecorder *inherit = add(keep, "KI");
	NodeRecorder *inherit_deep = add(inherit, "KII");
	NodeRecorder *stop = add(keep, "KS");
	NodeRecorder *stop_child = add(stop, "KSI");
	NodeRecorder *plain = add(root(), "Plain");
	keep->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	stop->set_pause_mode(Node::PAUSE_MODE_STOP);
	for (NodeRecorder *n : { keep, inherit, inherit_deep, stop, stop_child, plain }) {
		n->set_process(true);
	}
	EXPECT_EQ(inherit_deep->get_pause_source(), keep);
	EXPECT_EQ(stop_child->get_pause_source(), stop);
	// Null means that no node up the chain has a mode of its own; such a node stops while the tree
	// is paused, as the checks below show.
	EXPECT_EQ(plain->get_pause_source(), nullptr);

	tree->set_pause(true);
	clear_node_trace();
	tree->idle(0.1f);
	// KI and KII follow Keep. KSI does not, because the nearest ancestor with its own mode is KS,
	// which stops.
	EXPECT_EQ(node_trace_filtered({ "n17" }), (Lines{ "Keep n17", "KI n17", "KII n17" }));
	EXPECT_FALSE(plain->can_process());

	// Stop to process: both are their own source, and the change counts at once.
	stop->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	EXPECT_EQ(stop_child->get_pause_source(), stop);
	EXPECT_TRUE(stop->can_process());
	EXPECT_TRUE(stop_child->can_process());

	// Back to inheriting: the subtree takes the parent's source.
	stop->set_pause_mode(Node::PAUSE_MODE_INHERIT);
	EXPECT_EQ(stop->get_pause_source(), keep);
	EXPECT_EQ(stop_child->get_pause_source(), keep);
	// With Keep inheriting as well, no explicit mode is left above KSI: its source becomes null
	// and it stops under the pause.
	keep->set_pause_mode(Node::PAUSE_MODE_INHERIT);
	EXPECT_EQ(stop_child->get_pause_source(), nullptr);
	EXPECT_FALSE(stop_child->can_process());

	tree->set_pause(false);
	EXPECT_TRUE(stop_child->can_process());
}

TEST_F(NodePauseTest, PauseSourcesAreSetOnEnteringAndClearedOnLeaving) {
	NodeRecorder *a = new_recorder("A");
	NodeRecorder *b = new_recorder("B");
	a->add_child(b);
	a->set_pause_mode(Node::PAUSE_MODE_STOP);
	// The mode is stored at once, but the source is worked out on entering the tree, so even a
	// node with its own mode has none yet.
	EXPECT_EQ(a->get_pause_source(), nullptr);
	root()->add_child(a);
	EXPECT_EQ(a->get_pause_source(), a);
	EXPECT_EQ(b->get_pause_source(), a);
	EXPECT_EQ(a->get_pause_mode(), Node::PAUSE_MODE_STOP);
	root()->remove_child(a);
	// Leaving clears the source through the subtree, so B keeps no pointer to A.
	EXPECT_EQ(b->get_pause_source(), nullptr);
	free_object(a);
}

TEST_F(NodeGroupTest, JoiningAndLeavingOutsideAndInsideTheTree) {
	NodeRecorder *n = new_recorder("N");
	n->add_to_group("enemies", true);
	// Joining again is ignored, flag included: the list still holds one entry and it stays
	// persistent.
	n->add_to_group("enemies", false);
	List<Node::GroupInfo> groups;
	n->list_groups(&groups);
	ASSERT_EQ(groups.size(), 1);
	EXPECT_TRUE(groups.front()->get().persistent);
	EXPECT_TRUE(n->is_in_group("enemies"));
	{
		ReportCapture capture;
		// Both calls in this block are refused with one report each and leave the memberships as
		// they were.
		n->add_to_group("");
		EXPECT_EQ(capture.last().condition, "Condition \"!p_identifier.operator String().length()\" is true.");
		n->remove_from_group("friends");
		EXPECT_EQ(capture.last().condition, "Condition \"!data.grouped.has(p_identifier)\" is true.");
		EXPECT_EQ(capture.count(), 2u);
	}
	EXPECT_EQ(group_names(n), (Lines{ "enemies" }));

	EXPECT_FALSE(tree->has_group("enemies"));
	root()->add_child(n);
	EXPECT_TRUE(tree->has_group("enemies"));
	n->add_to_group("friends");
	EXPECT_TRUE(tree->has_group("friends"));
	n->remove_from_group("friends");
	// The tree drops a group when its last member leaves, so has_group() turns false again.
	EXPECT_FALSE(tree->has_group("friends"));
	EXPECT_FALSE(n->is_in_group("friends"));

	root()->remove_child(n);
	EXPECT_FALSE(tree->has_group("enemies"));
	// Leaving the tree withdraws the node from the tree's group but not from its own record, so it
	// can still be removed by name while detached.
	EXPECT_TRUE(n->is_in_group("enemies"));
	n->remove_from_group("enemies");
	EXPECT_FALSE(n->is_in_group("enemies"));
	free_object(n);
}

TEST_F(NodeGroupTest, GroupsListInTheirMapOrder) {
	NodeRecorder *n = new_recorder("N");
	const char *names[] = { "zeta", "alpha", "mid", "beta" };
	for (const char *name : names) {
		n->add_to_group(name);
	}
	List<Node::GroupInfo> groups;
	n->list_groups(&groups);
	Lines listed;
	for (List<Node::GroupInfo>::Element *E = groups.front(); E; E = E->next()) {
		listed.push_back(text(E->get().name));
	}
	// get_groups() and list_groups() must agree on the order, whatever it turns out to be.
	EXPECT_EQ(group_names(n), listed);
	EXPECT_EQ(listed.size(), 4u);
	// The map's order is that of the interned names' identity.
	for (size_t i = 1; i < listed.size(); i++) {
		// Interned names compare by identity, not alphabetically, so no fixed sequence can be
		// expected; neighbours are compared instead. Building a StringName from the same text
		// gives the same identity while the name is in use.
		EXPECT_TRUE(StringName(listed[i - 1].c_str()) < StringName(listed[i].c_str()));
	}
	free_object(n);
}

TEST_F(NodeGroupTest, MembersComeInTreeOrderAndMovingAChildReordersThem) {
	NodeRecorder *a = add(root(), "A");
	NodeRecorder *b = add(root(), "B");
	NodeRecorder *a1 = add(a, "A1");
	// Joined as B, A1, A, yet listed as A, A1, B: a parent comes before its children and a branch
	// is finished before the next sibling.
	b->add_to_group("g");
	a1->add_to_group("g");
	a->add_to_group("g");
	EXPECT_EQ(node_names(tree->get_nodes_in_group("g")), (Lines{ "A", "A1", "B" }));
	root()->move_child(b, 0);
	EXPECT_EQ(node_names(tree->get_nodes_in_group("g")), (Lines{ "B", "A", "A1" }));
	// "Greater" means later in tree order: a child is greater than its ancestor, a node is not
	// greater than itself, and A1 is greater than B now that B's branch comes first.
	EXPECT_TRUE(b->is_greater_than(root()));
	EXPECT_FALSE(root()->is_greater_than(b));
	EXPECT_FALSE(b->is_greater_than(b));
	EXPECT_TRUE(a1->is_greater_than(b));
	{
		ReportCapture capture;
		Node *outside = new_recorder("O");
		// Both nodes have to be inside the tree. Each side is tried in turn, and each has its own
		// report.
		EXPECT_FALSE(outside->is_greater_than(a));
		EXPECT_EQ(capture.last().condition, "Condition \"!data.inside_tree\" is true. Returned: false");
		EXPECT_FALSE(a->is_greater_than(outside));
		EXPECT_EQ(capture.last().condition, "Condition \"!p_node->data.inside_tree\" is true. Returned: false");
		EXPECT_FALSE(a->is_greater_than(nullptr));
		EXPECT_EQ(capture.last().condition, "Parameter \"p_node\" is null.");
		free_object(outside);
	}
}

TEST_F(NodeQueueDeleteTest, QueuedNodesAreFreedByTheTreeLater) {
	NodeRecorder *n = add(root(), "N");
	// Kept because the pointer must not be used once the node is freed; looking the id up then
	// gives null.
	const ObjectID id = n->get_instance_id();
	n->queue_delete();
	// Queuing twice is harmless: the node is still alive here and is gone after one idle step.
	n->queue_delete();
	EXPECT_TRUE(n->is_queued_for_deletion());
	EXPECT_EQ(ObjectDB::get_instance(id), n);
	tree->idle(0.1f);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	EXPECT_EQ(root()->get_child_count(), 0);

	// A node outside any tree waits in the running tree's queue.
	Node *loose = new_recorder("L");
	const ObjectID loose_id = loose->get_instance_id();
	loose->call("queue_free");
	EXPECT_TRUE(loose->is_queued_for_deletion());
	tree->idle(0.1f);
	EXPECT_EQ(ObjectDB::get_instance(loose_id), nullptr);
}

// A plain TEST, since the fixture would start the very tree that has to be absent here.
TEST(NodeQueueDeleteNoTreeTest, WithoutARunningTreeTheCallIsReportedAndNothingHappens) {
	// Stops the test if a tree from an earlier one is still registered, as the call below would
	// then queue the node instead of reporting.
	ASSERT_EQ(SceneTree::get_singleton(), nullptr);
	Node *n = new_recorder("N");
	{
		ReportCapture capture;
		n->queue_delete();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!running\" is true.");
		EXPECT_EQ(capture.last().message, "No SceneTree is running: the node cannot be queued for deletion.");
	}
	EXPECT_FALSE(n->is_queued_for_deletion());
	// Nothing was queued, so the node still belongs to the test.
	free_object(n);
}
