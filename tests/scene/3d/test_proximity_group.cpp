// ProximityGroup: the cell names it joins (checked against python3), truncated ranges,
// stale names dropped and left, broadcasts through the groups, and the size limit.
#include <gtest/gtest.h>

#include <set>

#include "scene/3d/proximity_group.h"
#include "tests/core/python_runner.h"
#include "tests/scene/2d/physics_2d_nodes_test_support.h"
#include "tests/scene/3d/area_joint_test_support.h"
#include "tests/test_utils.h"

namespace {

// Places proximity groups in the tree and reads back which cells they joined. A cell's name is the
// group name and three whole coordinates with bars between them, such as crowd|10|0|0, and it
// serves as an ordinary scene-tree group. A node joins the cells around its rounded position when
// a transform change reaches it, so the tests flush those changes after a move before they look.
// Broadcasts go out to the same groups and arrive once the message queue is flushed.
class ProximityGroupTest : public AreaJointFixture {
protected:
	ProximityGroup *make_group(const char *p_name, const Vector3 &p_at) {
		ProximityGroup *g = make<ProximityGroup>(p_name);
		g->set_group_name("crowd");
		g->set_translation(p_at);
		root->add_child(g);
		tree->flush_transform_changes();
		return g;
	}
	// The scene-tree groups of p_node that carry the prefix, sorted.
	static std::set<std::string> groups_of(Node *p_node, const std::string &p_prefix) {
		// A std::set orders the names by their bytes, which for these ASCII names is the order
		// Python's sorted() gives, so the two lists can be compared as text.
		std::set<std::string> out;
		List<Node::GroupInfo> groups;
		p_node->list_groups(&groups);
		for (const List<Node::GroupInfo>::Element *E = groups.front(); E; E = E->next()) {
			const std::string name = String(E->get().name).utf8().get_data();
			if (name.compare(0, p_prefix.size(), p_prefix) == 0) {
				out.insert(name);
			}
		}
		return out;
	}
};

} // namespace

TEST_F(ProximityGroupTest, ANodeJoinsTheTwentySevenCellsAroundItsRoundedPosition) {
	ProximityGroup *fresh = make<ProximityGroup>("Fresh");
	EXPECT_EQ(fresh->get_group_name(), String());
	EXPECT_EQ(fresh->get_dispatch_mode(), ProximityGroup::MODE_PROXY);
	EXPECT_EQ(fresh->get_grid_radius(), Vector3(1, 1, 1));
	EXPECT_EQ(fresh->get_cell_group_count(), 0);
	free_object(fresh);

	// The position rounds to the cell (3, 0, -1), the half going to the even 0. A radius of 1 then
	// covers x 2 to 4, y -1 to 1 and z -2 to 0, which is 3 * 3 * 3 = 27 cells.
	ProximityGroup *g = make_group("G", Vector3(3.4f, 0.5f, -1.2f));
	std::string joined;
	for (const std::string &n : groups_of(g, "crowd|")) {
		// Every name gets a line break, the last one too, because print() ends its output with
		// one.
		joined += n + "\n";
	}
	std::string want;
	ASSERT_TRUE(run_python(R"(import itertools
cell = [round(v) for v in (3.4, 0.5, -1.2)]  # Python rounds halves to even
names = ["crowd|%d|%d|%d" % (x, y, z) for x, y, z in itertools.product(*[range(c - 1, c + 2) for c in cell])]
print("\n".join(sorted(names)))
)",
			"", want));
	EXPECT_EQ(joined, want);
	EXPECT_EQ(g->get_cell_group_count(), 27);
	free_object(g);
}

TEST_F(ProximityGroupTest, RangesTruncateTowardZeroAndOddRadiiChangeTheNames) {
	// An axis runs from cell - radius to cell + radius, both cut toward zero: 3 with 0.5 gives 2.5
	// to 3.5, so 2 and 3, and -3 gives -3 and -2. An axis with radius 0 counts twice, once with
	// its coordinate and once with the place left empty. A radius of -1 turns the range round,
	// from 1 to -1, so it holds nothing.
	const struct {
		Vector3 at;
		Vector3 radius;
		int count;
		const char *has;
	} cases[] = {
		{ Vector3(3, 0, 0), Vector3(0.5f, 0, 0), 2 * 2 * 2, "crowd|2|0|0" }, // x 2..3, zero radius twice
		{ Vector3(-3, 0, 0), Vector3(0.5f, 0, 0), 2 * 2 * 2, "crowd|-2|0|0" }, // x -3..-2
		{ Vector3(3, 0, -1), Vector3(0, 1, 1), 2 * 3 * 3, "crowd||0|-1" }, // the coordinate-free form
		{ Vector3(2.5f, 0, 0), Vector3(0, 0, 0), 0, nullptr }, // (0, 0, 0): nothing at all
		{ Vector3(0, 0, 0), Vector3(1, -1, 1), 0, nullptr }, // negative: no names
	};
	for (const auto &c : cases) {
		ProximityGroup *g = make<ProximityGroup>("G");
		g->set_group_name("crowd");
		g->set_grid_radius(c.radius);
		g->set_translation(c.at);
		root->add_child(g);
		tree->flush_transform_changes();
		EXPECT_EQ(g->get_cell_group_count(), c.count) << String(c.at).utf8().get_data();
		if (c.has) {
			EXPECT_TRUE(g->has_cell_group(c.has)) << c.has;
		}
		free_object(g);
	}
}

TEST_F(ProximityGroupTest, AMoveDropsAndLeavesTheCellsLeftBehind) {
	ProximityGroup *g = make_group("G", Vector3(0, 0, 0));
	// 0.2 still rounds to cell 0, so the same 27 names apply.
	g->set_translation(Vector3(0.2f, 0, 0));
	tree->flush_transform_changes(); // the same cell: stamped again, nothing dropped
	EXPECT_EQ(g->get_cell_group_count(), 27);
	// Cell 10 covers x 9 to 11 and shares nothing with the old -1 to 1, so every old name is
	// stale.
	g->set_translation(Vector3(10, 0, 0));
	tree->flush_transform_changes(); // 27 stale names: dropped in batches
	EXPECT_EQ(g->get_cell_group_count(), 27);
	EXPECT_FALSE(g->has_cell_group("crowd|0|0|0"));
	// The node's own record and its membership in the scene tree are checked apart, as a name has
	// to go from both.
	EXPECT_FALSE(g->is_in_group("crowd|0|0|0"));
	EXPECT_TRUE(g->is_in_group("crowd|10|0|0"));
	EXPECT_EQ(groups_of(g, "crowd|").size(), 27u);

	// (0, 0, 0) leaves everything as it was, also after a move.
	g->set_grid_radius(Vector3());
	g->set_translation(Vector3(50, 0, 0));
	tree->flush_transform_changes();
	EXPECT_TRUE(g->has_cell_group("crowd|10|0|0"));

	// Too many cells: refused with a report, the groups stay.
	g->set_grid_radius(Vector3(100, 100, 100));
	{
		ReportCapture capture;
		g->set_translation(Vector3(60, 0, 0));
		tree->flush_transform_changes();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"names > MAX_CELL_GROUPS\" is true.");
	}
	EXPECT_EQ(g->get_cell_group_count(), 27);
	EXPECT_TRUE(g->has_cell_group("crowd|10|0|0"));

	root->remove_child(g);
	EXPECT_EQ(g->get_cell_group_count(), 0);
	free_object(g);
}

TEST_F(ProximityGroupTest, ABroadcastReachesEachSharedCellOnce) {
	ProximityGroup *sender = make_group("Sender", Vector3(0, 0, 0));
	ProximityGroup *neighbour = make_group("Neighbour", Vector3(1, 0, 0));
	sender->set_dispatch_mode(ProximityGroup::MODE_SIGNAL);
	neighbour->set_dispatch_mode(ProximityGroup::MODE_SIGNAL);
	SignalLog sent, heard;
	sent.listen(sender, { "broadcast" });
	heard.listen(neighbour, { "broadcast" });
	sender->broadcast("open_door", 7);
	queue->flush(); // group calls arrive through the message queue
	// The sender is a member of its own cells, so it hears itself once in each of the 27.
	EXPECT_EQ(sent.lines.size(), 27u);
	// The sender covers x -1 to 1 and the neighbour 0 to 2. They share x 0 and 1 with all of y and
	// z, 2 * 3 * 3 = 18 cells, and the call arrives once for each.
	EXPECT_EQ(heard.lines.size(), 18u);
	EXPECT_EQ(heard.lines[0], "broadcast open_door 7");

	// A nil parameters value still arrives, and is not passed on.
	heard.lines.clear();
	sender->broadcast("open_door", Variant());
	queue->flush();
	ASSERT_EQ(heard.lines.size(), 18u);
	EXPECT_EQ(heard.lines[0], "broadcast open_door");

	// Proxy mode calls the method on the parent.
	Node *holder = make<Node>("Holder", root);
	FunctionScriptInstance *script = new_object<FunctionScriptInstance>();
	int calls = 0;
	// Starts at -1 so that a call without arguments, which sets 0, can be told from no call at
	// all.
	int argc = -1;
	script->method = "open_door";
	script->function = [&](const Variant **, int p_argc) {
		calls++;
		argc = p_argc;
	};
	holder->set_script_instance(script);
	// Leaving the tree empties the neighbour's cells, so after it joins the holder its position is
	// set and flushed again to bring back the 18 shared ones.
	root->remove_child(neighbour);
	holder->add_child(neighbour);
	neighbour->set_dispatch_mode(ProximityGroup::MODE_PROXY);
	neighbour->set_translation(Vector3(1, 0, 0));
	tree->flush_transform_changes();
	sender->broadcast("open_door", Variant());
	queue->flush();
	EXPECT_EQ(calls, 18);
	EXPECT_EQ(argc, 0);
	holder->remove_child(neighbour);
	neighbour->_proximity_group_broadcast("open_door", 1); // no parent: nothing, no failure
	free_object(neighbour);
	free_object(sender);
	free_object(holder);
}
