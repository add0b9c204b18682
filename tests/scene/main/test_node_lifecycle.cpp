// Entering, readying and leaving a SceneTree: the exact order of notifications, script
// callbacks, signals and the tree's bookkeeping.

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/project_settings.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/scene/main/test_node_classes.h"
#include "tests/test_utils.h"

namespace {

// Each test runs on a real SceneTree with recorder P under its root, while a second recorder
// outside the tree listens to the tree's signals. A test adds, removes, frees or notifies nodes,
// mostly below P, and then compares the shared trace with the expected lines, either whole or
// filtered by kind. The trace is cleared just before the step under test, so that setup leaves no
// entries in it. Entries such as "n10" carry the notification number: 10 is entering, 13 ready, 11
// exiting and 17 processing. Later tests use handlers that free or move nodes in the middle of a
// pass.
typedef std::vector<std::string> Lines;

// A running tree with a recorder P under its root, and a recorder watching the tree's signals.
class NodeLifecycleTest : public ::testing::Test {
protected:
	// A member, so it exists before SetUp creates the tree and is destroyed after TearDown has
	// freed it.
	ProjectSettings settings;
	SceneTree *tree = nullptr;
	NodeRecorder *watcher = nullptr;
	NodeRecorder *parent = nullptr;

	void SetUp() override {
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		parent = new_recorder("P");
		// P enters before the watcher is connected, and the trace is cleared at the end, so each
		// test starts with P in the tree and an empty trace.
		tree->get_root()->add_child(parent);
		watcher = new_recorder("tree");
		watcher->watch_tree(tree);
		clear_node_trace();
	}

	void TearDown() override {
		// The tree is finished before it is freed, and P goes with it. The watcher has no parent,
		// so it is freed by hand, after the tree whose signals it receives.
		tree->finish();
		free_object(tree);
		free_object(watcher);
		clear_node_trace();
	}

	// A(B(D), E), each with a two-level script and watched signals.
	NodeRecorder *make_subtree() {
		// The subtree is returned outside the tree. The caller either puts it under P, which then
		// owns it, or frees it.
		NodeRecorder *a = new_recorder("A");
		NodeRecorder *b = new_recorder("B");
		NodeRecorder *d = new_recorder("D");
		NodeRecorder *e = new_recorder("E");
		a->add_child(b);
		b->add_child(d);
		a->add_child(e);
		for (NodeRecorder *n : { a, b, d, e }) {
			// Both levels define all three callbacks, so the trace shows in which order base and
			// derived are called.
			attach_test_script(n, { "_enter_tree", "_ready", "_exit_tree" }, { "_enter_tree", "_ready", "_exit_tree" });
			n->watch_signals();
		}
		return a;
	}
};

// The steps of one node: its own handler, the script's _notification, then _enter_tree from base
// to derived, then the signal. The tree reports node_added last.
Lines enter_steps(const std::string &p_node) {
	return { p_node + " n10", p_node + " script _notification 10", p_node + " script base _enter_tree",
		p_node + " script derived _enter_tree", p_node + " signal tree_entered", "tree node_added " + p_node };
}

Lines ready_steps(const std::string &p_node) {
	// The script's _ready runs inside Node's own handler: before the derived class's
	// handler and before the script's _notification.
	return { p_node + " n27", p_node + " script base _ready", p_node + " script derived _ready", p_node + " n13",
		p_node + " script _notification 13", p_node + " signal ready" };
}

// Runs the other way round from entering: the script's _exit_tree comes first, derived before
// base, then tree_exiting, and the notification after both. Each leaving node also causes its own
// tree_changed.
Lines exit_steps(const std::string &p_node) {
	return { p_node + " script derived _exit_tree", p_node + " script base _exit_tree", p_node + " signal tree_exiting", p_node + " n11",
		p_node + " script _notification 11", "tree node_removed " + p_node, "tree signal tree_changed" };
}

void append(Lines &r_lines, const Lines &p_more) {
	r_lines.insert(r_lines.end(), p_more.begin(), p_more.end());
}

} // namespace

TEST_F(NodeLifecycleTest, AddingASubtreeEntersTopDownAndReadiesChildrenFirst) {
	NodeRecorder *a = make_subtree();
	// Read after the subtree is built, so its four nodes are already counted as orphans and
	// entering has to take 4 off.
	const int orphans = Node::orphan_node_count;
	const int count = tree->get_node_count();
	clear_node_trace();

	parent->add_child(a);

	// Notification 18 goes to A alone and before any entering: B, D and E got theirs when the
	// subtree was built.
	Lines expected = { "A n18" };
	for (const char *n : { "A", "B", "D", "E" }) {
		append(expected, enter_steps(n));
	}
	// Children come before their parent: D, then B, then E, then A. The whole subtree has entered
	// before the first node becomes ready.
	for (const char *n : { "D", "B", "E", "A" }) {
		append(expected, ready_steps(n));
	}
	// Adding gives one tree_changed for the whole subtree, where removing gives one per node. P
	// hears of its new child last.
	append(expected, { "tree signal tree_changed", "P added A" });
	EXPECT_EQ(node_trace(), expected);

	EXPECT_EQ(Node::orphan_node_count.load(), orphans - 4);
	EXPECT_EQ(tree->get_node_count(), count + 4);
	Node *d = a->get_child(0)->get_child(0);
	EXPECT_TRUE(d->is_inside_tree());
	EXPECT_EQ(d->get_tree(), tree);
	EXPECT_EQ(d->get_viewport(), tree->get_root());
	EXPECT_EQ(String(d->get_path()), "/root/P/A/B/D");
}

TEST_F(NodeLifecycleTest, RemovingASubtreeExitsBottomUpInReverseThenReportsExitedInOrder) {
	NodeRecorder *a = make_subtree();
	parent->add_child(a);
	const int orphans = Node::orphan_node_count;
	clear_node_trace();

	parent->remove_child(a);

	Lines expected;
	// The exact reverse of the entering order A, B, D, E.
	for (const char *n : { "E", "D", "B", "A" }) {
		append(expected, exit_steps(n));
	}
	append(expected, { "P removed A", "A n19" });
	// The tree_exited signals wait until A is cut from P, then follow the children-first order of
	// the ready pass, not the order of the exits.
	for (const char *n : { "D", "B", "E", "A" }) {
		expected.push_back(std::string(n) + " signal tree_exited");
	}
	EXPECT_EQ(node_trace(), expected);
	EXPECT_EQ(Node::orphan_node_count.load(), orphans + 4);
	EXPECT_FALSE(a->is_inside_tree());
	{
		ReportCapture capture;
		EXPECT_EQ(a->get_tree(), nullptr);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!data.tree\" is true. Returned: nullptr");
		// Function, file and line are compared exactly, so a change in any of the three reported
		// values fails the test.
		EXPECT_EQ(capture.last().function, "get_tree");
		EXPECT_EQ(capture.last().file, "scene/main/node");
		EXPECT_EQ(capture.last().line, 269);
	}

	// Back in: entered and post-entered again, but ready only once.
	clear_node_trace();
	parent->add_child(a);
	EXPECT_TRUE(node_trace_filtered({ "n13", "signal ready", "script base _ready" }).empty());
	EXPECT_EQ(node_trace_filtered({ "n27" }), (Lines{ "D n27", "B n27", "E n27", "A n27" }));

	// request_ready asks for one more ready notification at the next ready pass.
	parent->remove_child(a);
	// Child 1 of A is E; the request affects neither its parent nor its sibling.
	a->get_child(1)->request_ready();
	clear_node_trace();
	parent->add_child(a);
	EXPECT_EQ(node_trace_filtered({ "n13" }), (Lines{ "E n13" }));
	clear_node_trace();
	// One more round shows that the request was used up by the pass before.
	parent->remove_child(a);
	parent->add_child(a);
	EXPECT_TRUE(node_trace_filtered({ "n13" }).empty());
}

TEST_F(NodeLifecycleTest, ScriptCallbacksSwitchProcessingOnAtReady) {
	NodeRecorder *n = new_recorder("N");
	// The callbacks are split over the two levels, so a method found in either one has to switch
	// its kind of processing on.
	attach_test_script(n, { "_process", "_physics_process", "_input" }, { "_unhandled_input" });
	EXPECT_FALSE(n->is_processing());
	parent->add_child(n);
	EXPECT_TRUE(n->is_processing());
	EXPECT_TRUE(n->is_physics_processing());
	EXPECT_TRUE(n->is_processing_input());
	EXPECT_TRUE(n->is_processing_unhandled_input());
	// No level defines a method for this kind, so it stays off, as does internal processing.
	EXPECT_FALSE(n->is_processing_unhandled_key_input());
	EXPECT_FALSE(n->is_processing_internal());
}

TEST_F(NodeLifecycleTest, ProcessNotificationsCallTheScriptWithTheDelta) {
	NodeRecorder *n = new_recorder("N");
	attach_test_script(n, { "_process", "_physics_process" }, { "_process" });
	// Outside a tree the delta is 0.
	n->notification(Node::NOTIFICATION_PROCESS);
	// _process runs derived before base, the opposite of _enter_tree and _ready.
	EXPECT_EQ(node_trace_filtered({ "script" }), (Lines{ "N script derived _process 0", "N script base _process 0" }));

	parent->add_child(n);
	clear_node_trace();
	// idle drives _process and iteration drives _physics_process, each with its own delta. Both
	// values are exact in binary, so they can be compared as text.
	tree->idle(0.25f);
	tree->iteration(0.5f);
	EXPECT_FLOAT_EQ(n->get_process_delta_time(), 0.25f);
	EXPECT_FLOAT_EQ(n->get_physics_process_delta_time(), 0.5f);
	EXPECT_EQ(node_trace_filtered({ "script" }), (Lines{ "N script derived _process 0.25", "N script base _process 0.25",
														 "N script base _physics_process 0.5" }));
}

TEST_F(NodeLifecycleTest, AdditionsDuringTheEnterAndReadyStepsJoinThePass) {
	NodeRecorder *a = new_recorder("A");
	a->add_child(new_recorder("B"));
	// Static because action is a plain function pointer: the lambda cannot capture a local. It is
	// assigned on its own line so that a repeated run gets a fresh node.
	static NodeRecorder *late = nullptr;
	late = new_recorder("L");
	a->act_on = Node::NOTIFICATION_ENTER_TREE;
	a->action = [](NodeRecorder *p_self) { p_self->add_child(late); };
	parent->add_child(a);
	// A was in the tree already: L entered at once, and A's walk over its children then
	// passed over it. It became ready with them, in child order.
	EXPECT_EQ(node_trace_filtered({ "n10" }), (Lines{ "A n10", "L n10", "B n10" }));
	EXPECT_EQ(node_trace_filtered({ "n13" }), (Lines{ "B n13", "L n13", "A n13" }));

	// During A's ready notification its ready pass has already passed: a child added then
	// enters and becomes ready at once.
	parent->remove_child(a);
	// A has been ready once already; without the request there would be no ready notification for
	// the handler to act on.
	a->request_ready();
	static NodeRecorder *later = nullptr;
	later = new_recorder("M");
	a->act_on = Node::NOTIFICATION_READY;
	a->action = [](NodeRecorder *p_self) { p_self->add_child(later); };
	clear_node_trace();
	parent->add_child(a);
	// B and L enter again but do not become ready again. M enters and becomes ready inside A's
	// handler, hence directly after "A n13".
	EXPECT_EQ(node_trace_filtered({ "n13", "n10" }),
			(Lines{ "A n10", "B n10", "L n10", "A n13", "M n10", "M n13" }));
	EXPECT_TRUE(later->is_inside_tree());
}

TEST_F(NodeLifecycleTest, PropagateCallRunsChildrenFirstByDefault) {
	NodeRecorder *a = new_recorder("A");
	a->add_child(new_recorder("B"));
	a->add_child(new_recorder("E"));
	a->add_child(new_object<Node>()); // No "foo": passed over.
	// A has not been added to the tree: the call follows child links and needs no tree.
	a->propagate_call("foo");
	EXPECT_EQ(node_trace_filtered({ "foo" }), (Lines{ "B foo", "E foo", "A foo" }));
	clear_node_trace();
	// The empty array means no arguments, and true puts each parent before its children.
	a->propagate_call("foo", Array(), true);
	EXPECT_EQ(node_trace_filtered({ "foo" }), (Lines{ "A foo", "B foo", "E foo" }));
	free_object(a);
}

TEST_F(NodeLifecycleTest, PropagateNotificationIsPreOrder) {
	NodeRecorder *a = make_subtree();
	a->propagate_notification(Node::NOTIFICATION_PROCESS);
	EXPECT_EQ(node_trace_filtered({ "n17" }), (Lines{ "A n17", "B n17", "D n17", "E n17" }));
	free_object(a);
}

TEST_F(NodeLifecycleTest, EnteringWithoutAViewportReportsAndSkipsTheBookkeeping) {
	Node *lone = new_recorder("lone");
	const int count = tree->get_node_count();
	const int orphans = Node::orphan_node_count;
	{
		ReportCapture capture;
		// lone has no parent and so no viewport above it. The test calls the step directly, since
		// adding it under P would give it one.
		lone->move_to_tree(tree);
		EXPECT_TRUE(capture.has_condition("Condition \"!get_viewport()\" is true."));
		lone->move_to_tree(nullptr);
		EXPECT_EQ(capture.last().condition, "Condition \"!get_viewport()\" is true.");
	}
	// Both directions skip the counters, so they stay balanced: a count changed on one side alone
	// would be off for good.
	EXPECT_EQ(tree->get_node_count(), count);
	EXPECT_EQ(Node::orphan_node_count, orphans);
	free_object(lone);
}

TEST_F(NodeLifecycleTest, FreeingAParentInsideTheTreeExitsEachChildBeforeFreeingIt) {
	NodeRecorder *a = make_subtree();
	parent->add_child(a);
	clear_node_trace();
	// A is freed while still under P, so freeing has to take it out of the tree and out of P's
	// list by itself.
	free_object(a);
	// A leaves the tree whole first; then its children are cut and freed, last first.
	EXPECT_EQ(node_trace_filtered({ "n11", "n1", "signal tree_exited" }),
			(Lines{ "A n1", "E n11", "D n11", "B n11", "A n11", "D signal tree_exited", "B signal tree_exited",
					"E signal tree_exited", "A signal tree_exited", "E n1", "B n1", "D n1" }));
	EXPECT_EQ(parent->get_child_count(), 0);
}

TEST_F(NodeLifecycleTest, DeepChainsEnterExitAndResolvePathsWithoutRecursion) {
	// Deep enough that a pass using one call frame per level would risk running out of stack.
	constexpr int depth = 100000;
	Node *top = new_object<Node>();
	top->set_name("top");
	Node *tip = top;
	for (int i = 0; i < depth; i++) {
		Node *n = new_object<Node>();
		n->set_name("n");
		tip->add_child(n);
		tip = n;
	}
	// Makes the deepest node take part in the idle step further down.
	tip->set_process(true);
	Node *side = new_object<Node>();
	side->set_name("side");
	top->add_child(side);

	parent->add_child(top);
	EXPECT_TRUE(tip->is_inside_tree());
	const NodePath path = tip->get_path();
	// The chain adds 100000 names, and root, P and top add three: 100003 in all.
	EXPECT_EQ(path.get_name_count(), depth + 3);
	EXPECT_EQ(tip->get_node(path), tip);
	// Tree order over a path longer than any stack buffer.
	EXPECT_TRUE(side->is_greater_than(tip));
	EXPECT_FALSE(tip->is_greater_than(side));
	// A descendant counts as greater than its ancestor.
	EXPECT_TRUE(tip->is_greater_than(top));
	tree->idle(0.1f);
	tip->propagate_notification(Node::NOTIFICATION_PAUSED);
	top->set_pause_mode(Node::PAUSE_MODE_STOP);
	// tip sets no pause mode itself, so the search climbs the whole chain to top.
	EXPECT_EQ(tip->get_pause_source(), top);

	parent->remove_child(top);
	EXPECT_FALSE(tip->is_inside_tree());
	parent->add_child(top);
	// Freeing the chain is a test of its own: it is still in the tree, so it exits and is then
	// destroyed at full depth.
	free_object(top);
	EXPECT_EQ(parent->get_child_count(), 0);
}

// Handlers that free nodes while a pass walks their parent's list: the parent never keeps
// a freed child, and the walk goes on over the children still there.
namespace {

// Handlers are plain functions that receive the acting node alone, so the node to free is passed
// through this variable, which has to be set before the pass starts.
NodeRecorder *victim = nullptr;

void free_victim(NodeRecorder *) {
	free_object(victim);
	victim = nullptr;
}

// Frees the node whose notification is still running; nothing may use p_self after this call.
void free_self(NodeRecorder *p_self) {
	free_object(p_self);
}

std::vector<std::string> child_names(Node *p_node) {
	std::vector<std::string> names;
	for (int i = 0; i < p_node->get_child_count(); i++) {
		names.push_back(String(p_node->get_child(i)->get_name()).utf8().get_data());
	}
	return names;
}

} // namespace

TEST_F(NodeLifecycleTest, NodesFreedByHandlersDuringAPassLeaveTheListAndTheWalkGoesOn) {
	struct Case {
		const char *label;
		// B is the middle child, so A has already been handled when it acts and C has not.
		int when; // The notification of B that acts.
		const char *freed; // "A", "C" or "B" (itself).
		Lines entered;
		Lines readied;
	};
	// The lists differ by how far the pass had come. C freed as B enters has no "C n10"; freed as
	// B becomes ready, it entered but lacks "C n13". A freed from B's ready step keeps both
	// entries, since its turn was over.
	const Case cases[] = {
		{ "an earlier sibling, from ready", Node::NOTIFICATION_READY, "A", { "X n10", "A n10", "B n10", "C n10" },
				{ "A n13", "B n13", "C n13", "X n13" } },
		{ "a later sibling, from ready", Node::NOTIFICATION_READY, "C", { "X n10", "A n10", "B n10", "C n10" },
				{ "A n13", "B n13", "X n13" } },
		{ "a later sibling, from enter", Node::NOTIFICATION_ENTER_TREE, "C", { "X n10", "A n10", "B n10" },
				{ "A n13", "B n13", "X n13" } },
		{ "itself, from enter", Node::NOTIFICATION_ENTER_TREE, "B", { "X n10", "A n10", "B n10", "C n10" },
				{ "A n13", "C n13", "X n13" } },
		{ "itself, from ready", Node::NOTIFICATION_READY, "B", { "X n10", "A n10", "B n10", "C n10" },
				{ "A n13", "B n13", "C n13", "X n13" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.label);
		NodeRecorder *x = new_recorder("X");
		NodeRecorder *a = new_recorder("A");
		NodeRecorder *b = new_recorder("B");
		NodeRecorder *cc = new_recorder("C");
		x->add_child(a);
		x->add_child(b);
		x->add_child(cc);
		const int count = tree->get_node_count();
		const std::string freed = c.freed;
		// For the cases where B frees itself this picks C, but free_self does not read it.
		victim = freed == "A" ? a : cc;
		b->act_on = c.when;
		b->action = freed == "B" ? free_self : free_victim;
		clear_node_trace();
		parent->add_child(x);
		EXPECT_EQ(node_trace_filtered({ "n10" }), c.entered);
		EXPECT_EQ(node_trace_filtered({ "n13" }), c.readied);
		Lines left;
		for (const char *n : { "A", "B", "C" }) {
			if (freed != n) {
				left.push_back(n);
			}
		}
		EXPECT_EQ(child_names(x), left);
		for (int i = 0; i < x->get_child_count(); i++) {
			// The remaining children must be numbered without a gap: with A gone, B is 0 and C is
			// 1.
			EXPECT_EQ(x->get_child(i)->get_index(), i);
			EXPECT_TRUE(x->get_child(i)->is_inside_tree());
		}
		// X and two children remain, whether the freed node had entered and left again or had not
		// entered at all.
		EXPECT_EQ(tree->get_node_count(), count + 3);
		free_object(x);
	}
}

TEST_F(NodeLifecycleTest, NodesFreedByTheirOwnExitLeaveTheTreeAndTheList) {
	for (bool by_script_step : { false, true }) {
		// B frees itself from its exit notification as X leaves, or from its unparenting
		// once X, already out of the tree, is freed.
		SCOPED_TRACE(by_script_step ? "from the exit notification" : "from its unparenting");
		NodeRecorder *x = new_recorder("X");
		NodeRecorder *a = new_recorder("A");
		NodeRecorder *b = new_recorder("B");
		NodeRecorder *cc = new_recorder("C");
		x->add_child(a);
		x->add_child(b);
		x->add_child(cc);
		// B is the sole member, so the group has to vanish once B is out of the tree.
		b->add_to_group("team");
		parent->add_child(x);
		const int count = tree->get_node_count();
		b->act_on = by_script_step ? Node::NOTIFICATION_EXIT_TREE : Node::NOTIFICATION_UNPARENTED;
		b->action = free_self;
		clear_node_trace();
		parent->remove_child(x);
		EXPECT_FALSE(x->is_inside_tree());
		// Four in both rounds: a node freed in the middle of its exit must still be taken off the
		// count, and just once.
		EXPECT_EQ(tree->get_node_count(), count - 4);
		EXPECT_FALSE(tree->has_group("team"));
		// In the other round B is still a child of X at this point.
		if (by_script_step) {
			EXPECT_EQ(child_names(x), (Lines{ "A", "C" }));
			EXPECT_EQ(node_trace_filtered({ "n11" }), (Lines{ "C n11", "B n11", "A n11", "X n11" }));
		}
		// In the second round this is the call that cuts B from X and so sets off its handler.
		free_object(x);
	}
}

TEST_F(NodeLifecycleTest, AReadyHandlerTakingItsBranchOutStopsTheReadyStepsOutsideTheTree) {
	NodeRecorder *x = new_recorder("X");
	NodeRecorder *a = new_recorder("A");
	NodeRecorder *d = new_recorder("D");
	NodeRecorder *b = new_recorder("B");
	x->add_child(a);
	a->add_child(d);
	x->add_child(b);
	static NodeRecorder *top = nullptr;
	top = x;
	d->act_on = Node::NOTIFICATION_READY;
	// D is the first to become ready, so the branch leaves the tree while A, B and X are still
	// waiting.
	d->action = [](NodeRecorder *) { top->get_parent()->remove_child(top); };
	clear_node_trace();
	parent->add_child(x);
	EXPECT_FALSE(x->is_inside_tree());
	EXPECT_EQ(node_trace_filtered({ "n13" }), (Lines{ "D n13" }));

	// Added again, the rest become ready in the tree.
	clear_node_trace();
	parent->add_child(x);
	// D had its ready notification in the first pass and is not notified again.
	EXPECT_EQ(node_trace_filtered({ "n13" }), (Lines{ "A n13", "B n13", "X n13" }));
	free_object(x);
}

TEST_F(NodeLifecycleTest, PropagatedCallsAndNotificationsStepOverFreedNodes) {
	NodeRecorder *x = new_recorder("X");
	NodeRecorder *a = new_recorder("A");
	NodeRecorder *b = new_recorder("B");
	NodeRecorder *cc = new_recorder("C");
	x->add_child(a);
	x->add_child(b);
	x->add_child(cc);
	victim = a;
	b->act_on = Node::NOTIFICATION_PROCESS;
	b->action = free_victim;
	clear_node_trace();
	x->propagate_notification(Node::NOTIFICATION_PROCESS);
	// Freeing A moves B to index 0 and C to 1. A walk by plain index would go on from B's old
	// place 1 to 2, past the end, and miss C.
	EXPECT_EQ(node_trace_filtered({ "n17" }), (Lines{ "X n17", "A n17", "B n17", "C n17" }));
	EXPECT_EQ(child_names(x), (Lines{ "B", "C" }));

	// An action runs once, so B is armed again for the second pass.
	b->act_on = Node::NOTIFICATION_PROCESS;
	b->action = free_self;
	clear_node_trace();
	x->propagate_notification(Node::NOTIFICATION_PROCESS);
	EXPECT_EQ(node_trace_filtered({ "n17" }), (Lines{ "X n17", "B n17", "C n17" }));
	EXPECT_EQ(child_names(x), (Lines{ "C" }));
	free_object(x);
}
