// The shape of detached node trees: adding, removing and moving children, owners, and
// freeing. Trees inside a SceneTree are tested in test_node_lifecycle.cpp.

#include <gtest/gtest.h>

#include "core/array.h"
#include "tests/scene/main/test_node_classes.h"
#include "tests/test_utils.h"

namespace {

// Order is kept, so tests can compare whole sequences. Kinds match as whole words: asking for "n1"
// does not bring in "n12" or "n19".
std::vector<std::string> trace_of(const std::vector<std::string> &p_kinds) {
	return node_trace_filtered(p_kinds);
}

// The names of the node's children, in order.
std::vector<std::string> child_names(const Node *p_node) {
	std::vector<std::string> names;
	for (int i = 0; i < p_node->get_child_count(); i++) {
		names.push_back(String(p_node->get_child(i)->get_name()).utf8().get_data());
	}
	return names;
}

// Checks each link from both ends: the child's own index against its place in the list, and its
// parent pointer against the node asked. Worth calling after a change that shifts siblings, since
// a right order of names does not prove the indices were renumbered.
void expect_indices_consistent(const Node *p_node) {
	for (int i = 0; i < p_node->get_child_count(); i++) {
		EXPECT_EQ(p_node->get_child(i)->get_index(), i);
		EXPECT_EQ(p_node->get_child(i)->get_parent(), p_node);
	}
}

} // namespace

TEST(NodeTreeTest, AddChildLinksTheChildAndTellsBothSides) {
	NodeRecorder *parent = new_recorder("P");
	NodeRecorder *child = new_recorder("C");
	// The trace is one list for the whole process, so whatever came before has to go before an
	// exact comparison.
	clear_node_trace();

	parent->add_child(child);
	EXPECT_EQ(child->get_parent(), parent);
	EXPECT_EQ(child->get_index(), 0);
	EXPECT_EQ(parent->get_child_count(), 1);
	EXPECT_EQ(parent->get_child(0), child);
	// The child is notified first and the parent's hook runs second; removal below goes the other
	// way round.
	EXPECT_EQ(node_trace(), (std::vector<std::string>{ "C n18", "P added C" }));
	// Made after construction ended: not an internal child of the parent's class.
	EXPECT_FALSE(child->is_created_by_parent());

	Array children = parent->get_children();
	ASSERT_EQ(children.size(), 1);
	EXPECT_EQ(static_cast<Object *>(children[0]), child);

	// Frees the child too, so a node still in a tree must not be freed again after its parent.
	free_object(parent);
}

TEST(NodeTreeTest, AddChildRefusalsChangeNothing) {
	Node *parent = new_recorder("P");
	Node *other = new_recorder("O");
	Node *child = new_recorder("C");
	// Gives the child a parent, so that the third refusal below has something to refuse.
	other->add_child(child);

	ReportCapture capture;
	parent->add_child(nullptr);
	EXPECT_EQ(capture.last().condition, "Parameter \"p_child\" is null.");
	parent->add_child(parent);
	EXPECT_EQ(capture.last().condition, "Condition \"p_child == this\" is true.");
	parent->add_child(child);
	EXPECT_EQ(capture.last().condition, "Condition \"p_child->data.parent\" is true.");
	// The capture adds up over its lifetime: one report for each of the three refused calls.
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_EQ(parent->get_child_count(), 0);
	EXPECT_EQ(child->get_parent(), other);

	// The top of a subtree under one of its own descendants would close a loop that
	// every walk of the tree then follows forever.
	Node *grandchild = new_recorder("G");
	child->add_child(grandchild);
	// The chain is now other, child, grandchild. As other has no parent and is not grandchild
	// itself, it passes the earlier checks and only the loop test can stop it.
	grandchild->add_child(other);
	EXPECT_EQ(capture.last().condition, "Condition \"closes_loop\" is true.");
	EXPECT_EQ(capture.count(), 4u);
	EXPECT_EQ(other->get_parent(), nullptr);
	EXPECT_EQ(grandchild->get_child_count(), 0);

	free_object(parent);
	free_object(other);
}

TEST(NodeTreeTest, ChildListsWalkedByAPassRefuseChanges) {
	// While a notification walks the tree, the list of the node being told is held.
	NodeRecorder *parent = new_recorder("P");
	NodeRecorder *first = new_recorder("A");
	parent->add_child(first);
	// The action captures nothing, so the nodes and results it shares with the test sit in static
	// storage. That outlives a single run of the test, hence the clear and the fresh node below.
	static Node *extra = nullptr;
	static std::vector<std::string> seen;
	seen.clear();
	extra = new_recorder("X");
	// The recorder runs its action once, on the first notification with this number, and then
	// disarms itself.
	parent->act_on = 5001;
	parent->action = [](NodeRecorder *p_self) {
		ReportCapture capture;
		p_self->add_child(extra);
		p_self->remove_child(p_self->get_child(0));
		// Moving a child to the place it already has is normally a silent no-op. That it is
		// reported here shows the held list being checked before that shortcut.
		p_self->move_child(p_self->get_child(0), 0);
		for (const ReportCapture::Report &r : capture.reports) {
			// Copied out because the capture ends with the action, before the test compares
			// anything.
			seen.push_back(r.condition);
		}
	};
	parent->propagate_notification(5001);

	const std::string refused = "Condition \"data.blocked > 0\" is true.";
	EXPECT_EQ(seen, (std::vector<std::string>{ refused, refused, refused }));
	EXPECT_EQ(parent->get_child_count(), 1);
	EXPECT_EQ(extra->get_parent(), nullptr);
	// Once the walk is over the list is free again.
	parent->add_child(extra);
	EXPECT_EQ(parent->get_child_count(), 2);
	free_object(parent);
}

TEST(NodeTreeTest, AddChildBelowNodePlacesAfterTheSibling) {
	Node *parent = new_recorder("P");
	Node *a = new_recorder("A");
	Node *b = new_recorder("B");
	Node *c = new_recorder("C");
	parent->add_child(a);
	parent->add_child(b);
	// Lands right after A: C takes index 1 and B goes from 1 to 2.
	parent->add_child_below_node(a, c);
	EXPECT_EQ(child_names(parent), (std::vector<std::string>{ "A", "C", "B" }));
	expect_indices_consistent(parent);

	// A sibling elsewhere: the child stays last, with a warning.
	Node *stranger = new_recorder("S");
	Node *d = new_recorder("D");
	{
		ReportCapture capture;
		parent->add_child_below_node(stranger, d);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Cannot move under node S as D does not share a parent.");
		EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
	}
	EXPECT_EQ(child_names(parent), (std::vector<std::string>{ "A", "C", "B", "D" }));
	{
		ReportCapture capture;
		// By now d already has a parent, yet it is the null sibling that gets reported.
		parent->add_child_below_node(nullptr, d);
		EXPECT_EQ(capture.last().condition, "Parameter \"p_node\" is null.");
		parent->add_child_below_node(a, nullptr);
		EXPECT_EQ(capture.last().condition, "Parameter \"p_child\" is null.");
	}
	// The stranger never joined the parent's tree, so it needs its own free.
	free_object(stranger);
	free_object(parent);
}

TEST(NodeTreeTest, MoveChildRenumbersTheRangeAndTellsIt) {
	NodeRecorder *parent = new_recorder("P");
	const char *names[] = { "C0", "C1", "C2", "C3", "C4" };
	for (const char *name : names) {
		parent->add_child(new_recorder(name));
	}
	Node *c4 = parent->get_child(4);

	clear_node_trace();
	parent->move_child(c4, 1);
	EXPECT_EQ(child_names(parent), (std::vector<std::string>{ "C0", "C4", "C1", "C2", "C3" }));
	expect_indices_consistent(parent);
	// The parent's hook comes first, then one notification for each child whose index changed, in
	// the new order. Moving from 4 to 1 touches places 1 to 4: C4 goes to 1 and C1, C2 and C3 each
	// go up by one. C0 keeps index 0 and hears nothing.
	EXPECT_EQ(node_trace(),
			(std::vector<std::string>{ "P moved C4", "C4 n12", "C1 n12", "C2 n12", "C3 n12" }));

	// To its own place: nothing at all.
	clear_node_trace();
	parent->move_child(c4, 1);
	EXPECT_TRUE(node_trace().empty());

	// The child count means the last place; one more is out of range.
	parent->move_child(c4, 5);
	// With five children, position 5 is taken as index 4.
	EXPECT_EQ(parent->get_child(4), c4);
	{
		ReportCapture capture;
		parent->move_child(c4, 6);
		ASSERT_EQ(capture.count(), 1u);
		// The bound is the child count plus one, 5 + 1 = 6, so positions 0 to 5 are accepted.
		EXPECT_EQ(capture.last().condition, "Index p_pos = 6 is out of bounds (data.children.size() + 1 = 6).");
		parent->move_child(c4, -1);
		EXPECT_EQ(capture.last().condition, "Index p_pos = -1 is out of bounds (data.children.size() + 1 = 6).");
		Node *stranger = new_recorder("S");
		parent->move_child(stranger, 0);
		EXPECT_EQ(capture.last().condition, "Condition \"p_child->data.parent != this\" is true.");
		free_object(stranger);
		parent->move_child(nullptr, 0);
		EXPECT_EQ(capture.last().condition, "Parameter \"p_child\" is null.");
	}
	// None of the refused moves disturbed the order.
	EXPECT_EQ(parent->get_child(4), c4);

	// raise moves to the end; without a parent it does nothing.
	parent->get_child(0)->raise();
	EXPECT_EQ(child_names(parent), (std::vector<std::string>{ "C1", "C2", "C3", "C4", "C0" }));
	parent->raise();
	free_object(parent);
}

TEST(NodeTreeTest, RemoveChildRenumbersLaterSiblings) {
	NodeRecorder *parent = new_recorder("P");
	NodeRecorder *a = new_recorder("A");
	parent->add_child(a);
	parent->add_child(new_recorder("B"));
	parent->add_child(new_recorder("C"));

	clear_node_trace();
	parent->remove_child(a);
	// The parent's hook runs before the child is notified. Then the siblings behind the gap are
	// told of their new places: B goes from 1 to 0 and C from 2 to 1.
	EXPECT_EQ(node_trace(), (std::vector<std::string>{ "P removed A", "A n19", "B n12", "C n12" }));
	EXPECT_EQ(child_names(parent), (std::vector<std::string>{ "B", "C" }));
	expect_indices_consistent(parent);
	EXPECT_EQ(a->get_parent(), nullptr);
	// A node without a parent has index -1, never a stale place from its old list.
	EXPECT_EQ(a->get_index(), -1);

	{
		ReportCapture capture;
		// The child is no longer in the list, so the search for it ends at -1 and the call is
		// refused.
		parent->remove_child(a);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"idx == -1\" is true.");
		parent->remove_child(nullptr);
		EXPECT_EQ(capture.last().condition, "Parameter \"p_child\" is null.");
	}
	// Once removed, the child belongs to the caller and is not freed along with its old parent.
	free_object(a);
	free_object(parent);
}

TEST(NodeTreeTest, GetChildHasNoCountingFromTheEnd) {
	Node *parent = new_recorder("P");
	parent->add_child(new_recorder("A"));
	ReportCapture capture;
	EXPECT_EQ(parent->get_child(-1), nullptr);
	EXPECT_EQ(capture.last().condition, "Index p_index = -1 is out of bounds (data.children.size() = 1).");
	// With one child the only valid index is 0; an index equal to the count is already out of
	// range.
	EXPECT_EQ(parent->get_child(1), nullptr);
	EXPECT_EQ(capture.count(), 2u);
	free_object(parent);
}

TEST(NodeTreeTest, IsAParentOfMeansAProperAncestor) {
	Node *a = new_recorder("A");
	Node *b = new_recorder("B");
	Node *c = new_recorder("C");
	a->add_child(b);
	b->add_child(c);
	EXPECT_TRUE(a->is_a_parent_of(c));
	EXPECT_TRUE(b->is_a_parent_of(c));
	EXPECT_FALSE(c->is_a_parent_of(a));
	// The node itself does not count as its own ancestor.
	EXPECT_FALSE(a->is_a_parent_of(a));
	free_object(a);
}

TEST(NodeOwnerTest, SetOwnerRequiresAnAncestor) {
	Node *root = new_recorder("R");
	Node *child = new_recorder("C");
	Node *grandchild = new_recorder("G");
	Node *stranger = new_recorder("S");
	root->add_child(child);
	child->add_child(grandchild);

	grandchild->set_owner(root);
	EXPECT_EQ(grandchild->get_owner(), root);
	{
		ReportCapture capture;
		// The old owner is dropped before the new one is refused.
		grandchild->set_owner(stranger);
		// An owner must be an ancestor, and the stranger is in another tree. A refused call
		// therefore still has an effect: the node ends with no owner, not with root as before.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!owner_valid\" is true.");
		EXPECT_EQ(grandchild->get_owner(), nullptr);
		grandchild->set_owner(grandchild);
		EXPECT_EQ(capture.last().condition, "Condition \"p_owner == this\" is true.");
	}

	// The instancer's form skips the ancestor test but never replaces an owner.
	grandchild->_set_owner_nocheck(stranger);
	EXPECT_EQ(grandchild->get_owner(), stranger);
	// Giving the same owner again is accepted and changes nothing; only a different one is
	// refused, as below.
	grandchild->_set_owner_nocheck(stranger);
	{
		ReportCapture capture;
		grandchild->_set_owner_nocheck(root);
		EXPECT_EQ(capture.last().condition, "Condition \"data.owner\" is true.");
		EXPECT_EQ(grandchild->get_owner(), stranger);
	}
	// Unlinked first, so that the grandchild does not still name the stranger as its owner when
	// the stranger is freed.
	grandchild->set_owner(nullptr);
	free_object(stranger);
	free_object(root);
}

TEST(NodeOwnerTest, RemovingAChildDropsOwnersThatAreNoLongerAncestors) {
	Node *root = new_recorder("R");
	Node *child = new_recorder("C");
	Node *kept = new_recorder("K");
	Node *lost = new_recorder("L");
	Node *deep = new_recorder("D");
	root->add_child(child);
	child->add_child(kept);
	child->add_child(lost);
	lost->add_child(deep);
	child->set_owner(root);
	kept->set_owner(child);
	lost->set_owner(root);
	deep->set_owner(lost);

	// The cut falls between root and child. Links crossing it are dropped (child and lost, owned
	// by root), while links wholly inside the detached part survive (kept to child, deep to lost).
	root->remove_child(child);
	EXPECT_EQ(child->get_owner(), nullptr);
	EXPECT_EQ(kept->get_owner(), child);
	EXPECT_EQ(lost->get_owner(), nullptr);
	EXPECT_EQ(deep->get_owner(), lost);

	free_object(child);
	free_object(root);
}

TEST(NodeOwnerTest, RemoveAndSkipLiftsOwnedChildren) {
	Node *grand = new_recorder("G");
	Node *node = new_recorder("N");
	Node *a = new_recorder("A");
	Node *b = new_recorder("B");
	Node *x = new_recorder("X");
	Node *a1 = new_recorder("A1");
	grand->add_child(node);
	node->add_child(a);
	node->add_child(x);
	node->add_child(b);
	a->add_child(a1);
	node->set_owner(grand);
	a->set_owner(node);
	b->set_owner(node);
	a1->set_owner(node);

	// Children owned by the node move up to its parent in their old order, while x, which has no
	// owner, stays behind. a1 is not a direct child: it travels with a, but its owner is replaced
	// as well.
	node->remove_and_skip();
	EXPECT_EQ(node->get_parent(), nullptr);
	EXPECT_EQ(child_names(grand), (std::vector<std::string>{ "A", "B" }));
	EXPECT_EQ(child_names(node), (std::vector<std::string>{ "X" }));
	// Owned by the removed node before: the removed node's owner now.
	EXPECT_EQ(a->get_owner(), grand);
	EXPECT_EQ(b->get_owner(), grand);
	EXPECT_EQ(a1->get_owner(), grand);
	EXPECT_EQ(node->get_owner(), nullptr);

	{
		ReportCapture capture;
		node->remove_and_skip();
		EXPECT_EQ(capture.last().condition, "Condition \"!data.parent\" is true.");
	}
	// Takes X with it; A, A1 and B now hang under grand and go with the next call.
	free_object(node);
	free_object(grand);
}

TEST(NodeFreeTest, FreeingReleasesOwnedNodesThenFreesChildrenLastFirst) {
	// Taken as a baseline, so the checks measure only the nodes made here.
	const int orphans = Node::orphan_node_count;
	NodeRecorder *root = new_recorder("R");
	NodeRecorder *a = new_recorder("A");
	NodeRecorder *b = new_recorder("B");
	NodeRecorder *a1 = new_recorder("A1");
	NodeRecorder *a2 = new_recorder("A2");
	root->add_child(a);
	root->add_child(b);
	a->add_child(a1);
	a->add_child(a2);
	a1->set_owner(root);
	b->set_owner(root);
	// All five count, including those with a parent, because none of them is inside a SceneTree.
	EXPECT_EQ(Node::orphan_node_count, orphans + 5);

	clear_node_trace();
	free_object(root);
	// Each node hears n1 before its children are touched. Then, from the last child to the first,
	// the parent's hook runs, the child is unlinked (n19) and the child is freed in the same way.
	// So B is finished before A starts, and A2 before A1.
	EXPECT_EQ(trace_of({ "n1", "n19", "removed" }),
			(std::vector<std::string>{ "R n1", "R removed B", "B n19", "B n1", "R removed A", "A n19", "A n1",
					"A removed A2", "A2 n19", "A2 n1", "A removed A1", "A1 n19", "A1 n1" }));
	EXPECT_EQ(Node::orphan_node_count, orphans);
}

TEST(NodeFreeTest, FreeingAChildDetachesItFromItsParent) {
	Node *root = new_recorder("R");
	Node *a = new_recorder("A");
	Node *b = new_recorder("B");
	root->add_child(a);
	root->add_child(b);
	a->set_owner(root);
	free_object(a);
	EXPECT_EQ(child_names(root), (std::vector<std::string>{ "B" }));
	// B had index 1 and closes the gap left by A.
	EXPECT_EQ(b->get_index(), 0);
	free_object(root);
}

TEST(NodeFreeTest, DeepChainsBuildAndFreeWithoutRecursion) {
	const int orphans = Node::orphan_node_count;
	// Deep enough that a walk using one nested call per level would be likely to exhaust the
	// stack.
	constexpr int depth = 100000;
	Node *root = new_object<Node>();
	root->set_name("root");
	Node *tip = root;
	for (int i = 0; i < depth; i++) {
		// Plain nodes are used here because recorders would fill the trace with entries for every
		// level.
		Node *n = new_object<Node>();
		n->set_name("n");
		tip->add_child(n);
		// Each node is owned by its direct parent, so there are as many owner links as levels for
		// the cut below to examine.
		n->set_owner(tip);
		tip = n;
	}
	// No node has this name, so the search cannot stop early and has to visit the whole chain.
	EXPECT_EQ(root->find_node("missing"), nullptr);
	// The path holds one name per step down, and root itself adds none.
	EXPECT_EQ(root->get_path_to(tip).get_name_count(), depth);
	root->set_network_master(3);
	// The value set on root has to travel down to the deepest node.
	EXPECT_EQ(tip->get_network_master(), 3);

	// Cutting the chain in the middle drops the owner above the cut, none below it.
	Node *middle = root->get_child(0);
	// Starts one level below root and goes down 50000 more, so middle sits at level 50001.
	for (int i = 0; i < depth / 2; i++) {
		middle = middle->get_child(0);
	}
	Node *below = middle->get_child(0);
	middle->get_parent()->remove_child(middle);
	EXPECT_EQ(middle->get_owner(), nullptr);
	EXPECT_EQ(below->get_owner(), middle);
	EXPECT_EQ(tip->get_owner(), tip->get_parent());
	// The cut left two separate trees, and each needs its own free.
	free_object(middle);
	free_object(root);
	EXPECT_EQ(Node::orphan_node_count, orphans);
}

TEST(NodeFreeTest, BeyondTheNestingLimitChildrenAreStillFreedLastFirst) {
	// Deeper than the levels freed by nesting: the order below stays last child first.
	NodeRecorder *root = new_recorder("R");
	Node *tip = root;
	for (int i = 0; i < 300; i++) {
		// Plain nodes leave no entries, so the trace holds only R and the recorders at the bottom.
		Node *n = new_object<Node>();
		tip->add_child(n);
		tip = n;
	}
	NodeRecorder *x = new_recorder("X");
	NodeRecorder *y = new_recorder("Y");
	tip->add_child(x);
	tip->add_child(y);
	x->add_child(new_recorder("X1"));
	clear_node_trace();
	free_object(root);
	// Y, the last child, goes before X, and X hears n1 before its own child X1 does.
	EXPECT_EQ(trace_of({ "n1" }), (std::vector<std::string>{ "R n1", "Y n1", "X n1", "X1 n1" }));
}
