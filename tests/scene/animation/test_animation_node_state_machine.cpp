/*
 * Checks an animation state machine at three levels: the transition resource by itself, the
 * editing of the graph with its stored properties, and playback inside an animation tree. The
 * first two build resources by hand and compare signal counts and captured error reports. The
 * playback tests add states and transitions, then advance time with pass() and read the current
 * state, path, length and position from the playback object. A travel, start or stop asked of the
 * playback takes effect in a later pass, while _travel() runs the search at once, so tests call it
 * directly to look at a path before a step is taken from it.
 */
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/animation/animation_node_state_machine.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"
#include "scene/resources/animation.h"
#include "tests/core/python_runner.h"
#include "tests/scene/animation/animation_graph_fixture.h"
#include "tests/test_utils.h"

namespace {

std::string text(const String &p_text) {
	return graph_text(p_text);
}

// Initialising this at namespace scope registers the environment before main runs the tests.
// GoogleTest owns the object from then on and deletes it, so nothing here may delete it.
const ::testing::Environment *const state_machine_classes =
		::testing::AddGlobalTestEnvironment(new AnimationGraphClasses);

// The fixture class names the suite, and GoogleTest requires all tests of one suite to share one
// fixture class. This empty class gives the tests here their own suite with the inherited helpers.
class StateMachineTree : public AnimationGraphTree {};

// With the defaults the transition has no auto-advance and no condition, so the machine follows it
// on a travel but does not leave a state through it by itself. Tests about automatic moves pass
// p_auto or set a condition.
Ref<AnimationNodeStateMachineTransition> transition(int p_priority = 1, bool p_auto = false, float p_xfade = 0,
		AnimationNodeStateMachineTransition::SwitchMode p_mode = AnimationNodeStateMachineTransition::SWITCH_MODE_IMMEDIATE) {
	Ref<AnimationNodeStateMachineTransition> t;
	t.create_new();
	t->set_priority(p_priority);
	t->set_auto_advance(p_auto);
	t->set_xfade_time(p_xfade);
	t->set_switch_mode(p_mode);
	return t;
}

// Gives the states still to be entered, next one first. The current state is not part of it: from
// S by way of A to T the result is A, T.
std::vector<std::string> path_of(const Ref<AnimationNodeStateMachinePlayback> &p_playback) {
	std::vector<std::string> out;
	const PoolVector<String> path = p_playback->get_travel_path();
	for (int i = 0; i < path.size(); i++) {
		out.push_back(text(path[i]));
	}
	return out;
}

// ---- Transitions ----

TEST(StateMachineTransition, DefaultsRefusalsAndSignals) {
	ReportCapture reports;
	Ref<AnimationNodeStateMachineTransition> t;
	t.create_new();
	EXPECT_EQ(t->get_switch_mode(), AnimationNodeStateMachineTransition::SWITCH_MODE_IMMEDIATE);
	EXPECT_FALSE(t->has_auto_advance());
	EXPECT_EQ(text(t->get_advance_condition()), "");
	EXPECT_EQ(t->get_xfade_time(), 0.0f);
	EXPECT_FALSE(t->is_disabled());
	EXPECT_EQ(t->get_priority(), 1);

	// The two signals are counted apart, because a new condition is announced through its own
	// signal and must not show up as a general change. The test owns both counters and frees them
	// at the end.
	MachineSignalCounter *changed = new_object<MachineSignalCounter>();
	MachineSignalCounter *condition = new_object<MachineSignalCounter>();
	t->connect("changed", changed, "hit");
	t->connect("advance_condition_changed", condition, "hit");

	t->set_advance_condition("jump");
	EXPECT_EQ(text(t->get_condition_parameter()), "conditions/jump");
	// A condition name becomes the last part of a parameter path, as in conditions/jump, so the
	// separators of such paths are refused. The refused call must leave both the old name and the
	// old parameter in place.
	for (const char *bad : { "a/b", "a:b" }) {
		t->set_advance_condition(bad);
		EXPECT_TRUE(reports.has_condition("Condition \"cs.find(\"/\") != -1 || cs.find(\":\") != -1\" is true."));
		EXPECT_EQ(text(t->get_advance_condition()), "jump");
		EXPECT_EQ(text(t->get_condition_parameter()), "conditions/jump");
	}
	// Clearing the condition is valid and gives an empty parameter name, not a bare "conditions/".
	// The count of 2 below comes from "jump" and this call; the two refused names emit nothing.
	t->set_advance_condition("");
	EXPECT_EQ(text(t->get_condition_parameter()), "");
	EXPECT_EQ(condition->hits, 2);
	EXPECT_EQ(changed->hits, 0);

	t->set_xfade_time(0.25f);
	t->set_xfade_time(-0.5f);
	EXPECT_TRUE(reports.has_condition("Condition \"p_xfade < 0\" is true."));
	EXPECT_EQ(t->get_xfade_time(), 0.25f);
	// Zero passes the check, which refuses values below zero, so a cross-fade can be switched off
	// again.
	t->set_xfade_time(0);
	EXPECT_EQ(t->get_xfade_time(), 0.0f);
	// Negative priorities are accepted. NegativePriorityLoopEndsTheTravel depends on this.
	t->set_priority(-7);
	EXPECT_EQ(t->get_priority(), -7);
	t->set_disabled(true);
	t->set_switch_mode(AnimationNodeStateMachineTransition::SWITCH_MODE_AT_END);
	t->set_auto_advance(true);
	// Two valid cross-fades, the priority and the flag; not the mode nor auto-advance.
	EXPECT_EQ(changed->hits, 4);
	EXPECT_EQ(condition->hits, 2);

	free_object(changed);
	free_object(condition);
}

// ---- Graph ----

TEST(StateMachineGraph, EditingChecksAndSafeForms) {
	ReportCapture reports;
	Ref<AnimationNodeStateMachine> m = new_machine();
	MachineSignalCounter *counter = new_object<MachineSignalCounter>();
	m->connect("tree_changed", counter, "hit");

	// State names end up inside property paths such as states/walk/node, so a slash in a name is
	// refused.
	m->add_node("a/b", probe());
	EXPECT_TRUE(reports.has_condition("Condition \"String(p_name).find(\"/\") != -1\" is true."));
	// The empty string is a usable state name, so the second add fails as a duplicate and not
	// because the name is empty.
	m->add_node("", probe());
	EXPECT_TRUE(m->has_node(""));
	m->add_node("", probe());
	EXPECT_TRUE(reports.has_condition("Condition \"states.has(p_name)\" is true."));

	// A node that cannot stand by itself is refused, so no state without a node exists.
	Ref<AnimationNode> plain;
	plain.create_new();
	m->add_node("plain", plain);
	EXPECT_FALSE(m->has_node("plain"));
	// A refused replacement must keep the node that was there, so the state still has a valid one
	// afterwards.
	m->replace_node("", plain);
	EXPECT_TRUE(m->get_node("").is_valid());

	// A machine that holds itself or one of its holders is refused.
	m->add_node("self", m);
	EXPECT_FALSE(m->has_node("self"));
	Ref<AnimationNodeStateMachine> inner = new_machine();
	m->add_node("inner", inner);
	// Here the loop closes through two machines: m already holds inner, so inner may not take m.
	// The check therefore has to follow nested nodes and not just compare the new node with the
	// machine itself.
	inner->add_node("outer", m);
	EXPECT_FALSE(inner->has_node("outer"));
	EXPECT_TRUE(reports.has_condition("Condition \"animation_node_reaches(p_node, this)\" is true."));

	// A rename obeys the same rule on slashes as an add, and on refusal the state stays reachable
	// under its old name.
	m->rename_node("inner", "x/y");
	EXPECT_TRUE(m->has_node("inner"));
	EXPECT_FALSE(m->has_node("x/y"));

	// A change inside a state reaches whoever listens to the machine.
	const int before_inner = counter->hits;
	inner->add_node("leaf", probe());
	EXPECT_EQ(counter->hits, before_inner + 1);

	m->add_node("b", probe());
	m->add_node("c", probe());
	const int before = counter->hits;
	// Adding a transition and removing one emit tree_changed once each. Removing one that does not
	// exist emits nothing, so the count stays at before + 2.
	m->add_transition("b", "c", transition());
	EXPECT_EQ(counter->hits, before + 1);
	m->remove_transition("b", "c");
	EXPECT_EQ(counter->hits, before + 2);
	m->remove_transition("b", "c");
	EXPECT_EQ(counter->hits, before + 2);

	m->add_transition("b", "b", transition());
	EXPECT_TRUE(reports.has_condition("Condition \"p_from == p_to\" is true."));
	m->add_transition("b", "nope", transition());
	EXPECT_TRUE(reports.has_condition("Condition \"!states.has(p_to)\" is true."));
	// One transition object serves two links. The duplicate b to c is refused, so index 0 is b to
	// c and index 1 is c to b, both holding the shared object. Removing index 0 must keep the
	// signal connection, because the link left over still needs it; dropping it would hide later
	// condition changes from the machine.
	Ref<AnimationNodeStateMachineTransition> shared = transition();
	m->add_transition("b", "c", shared);
	m->add_transition("b", "c", transition());
	EXPECT_TRUE(reports.has_condition(
			"Condition \"transitions[i].from == p_from && transitions[i].to == p_to\" is true."));
	m->add_transition("c", "b", shared);
	m->remove_transition_by_index(0);
	EXPECT_TRUE(shared->is_connected("advance_condition_changed", m.ptr(), "_tree_changed"));
	// After the removal one transition is left, at index 0, so index 1 is the first one out of
	// range.
	m->get_transition(1);
	EXPECT_TRUE(reports.has_condition("Index p_transition = 1 is out of bounds (transitions.size() = 1)."));

	// An unknown start state is refused, and the start state stays unset.
	m->set_start_node("nope");
	EXPECT_TRUE(reports.has_condition("Condition \"p_node != StringName() && !states.has(p_node)\" is true."));
	EXPECT_EQ(text(m->get_start_node()), "");
	free_object(counter);
}

// Removing b must take away four of the five transitions, at neighbouring indices 0 to 3, and
// leave c to d. A loop that steps forward after an erase would skip the entry that moved into the
// gap. The start and end state both name b and have to be cleared with it.
TEST(StateMachineGraph, RemoveAndRenameKeepTransitionsConsistent) {
	Ref<AnimationNodeStateMachine> m = new_machine();
	for (const char *name : { "a", "b", "c", "d" }) {
		m->add_node(name, probe());
	}
	m->add_transition("a", "b", transition());
	m->add_transition("b", "c", transition());
	m->add_transition("b", "d", transition());
	m->add_transition("c", "b", transition());
	m->add_transition("c", "d", transition());
	m->set_start_node("b");
	m->set_end_node("b");
	m->remove_node("b");
	ASSERT_EQ(m->get_transition_count(), 1);
	EXPECT_EQ(text(m->get_transition_from(0)), "c");
	EXPECT_EQ(text(m->get_transition_to(0)), "d");
	EXPECT_EQ(text(m->get_start_node()), "");
	EXPECT_EQ(text(m->get_end_node()), "");

	// The start state is set before the counter is connected, so the count covers the rename
	// alone. The rename has to carry the start state and the transition along to the new name
	// without emitting "changed".
	m->set_start_node("c");
	MachineSignalCounter *changed = new_object<MachineSignalCounter>();
	m->connect("changed", changed, "hit");
	m->rename_node("c", "e");
	EXPECT_EQ(text(m->get_start_node()), "e");
	EXPECT_EQ(text(m->get_transition_from(0)), "e");
	EXPECT_EQ(changed->hits, 0);
	free_object(changed);
}

TEST(StateMachineGraph, ParametersAndStoredForm) {
	ReportCapture reports;
	Ref<AnimationNodeStateMachine> m = new_machine();
	m->add_node("walk", probe(), Vector2(1, 2));
	m->add_node("idle", probe(), Vector2(3, 4));
	// Both transitions use the condition "jump", yet the parameter list below has two entries in
	// all: playback and a single conditions/jump. A condition shared by several transitions must
	// yield one parameter.
	Ref<AnimationNodeStateMachineTransition> jump = transition(3, true, 0.5f);
	jump->set_advance_condition("jump");
	m->add_transition("idle", "walk", jump);
	Ref<AnimationNodeStateMachineTransition> jump2 = transition();
	jump2->set_advance_condition("jump");
	m->add_transition("walk", "idle", jump2);
	m->set_start_node("idle");
	m->set_graph_offset(Vector2(5, 6));

	List<PropertyInfo> params;
	m->get_parameter_list(&params);
	ASSERT_EQ(params.size(), 2);
	EXPECT_EQ(text(params.front()->get().name), "playback");
	EXPECT_EQ(params.front()->get().usage, 2097159u);
	EXPECT_EQ(text(params.back()->get().name), "conditions/jump");
	// Asking twice must give two different playback objects. A shared default would let users of
	// the same machine overwrite each other's current state and path.
	const Variant p1 = m->get_parameter_default_value("playback");
	const Variant p2 = m->get_parameter_default_value("playback");
	EXPECT_NE(Object::cast_to<Object>(p1), nullptr);
	EXPECT_NE(Object::cast_to<Object>(p1), Object::cast_to<Object>(p2));
	EXPECT_EQ(m->get_parameter_default_value("conditions/jump"), Variant(false));

	// The stored properties, in list order, rebuild an equal machine.
	List<PropertyInfo> props;
	// The order of the list matters for loading: states come before the transitions and the start
	// state, since a link or a start state naming an unknown state is refused. The states are
	// listed by name, idle before walk, although walk was added first.
	m->get_property_list(&props);
	Ref<AnimationNodeStateMachine> copy = new_machine();
	std::vector<std::string> stored;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		const String name = e->get().name;
		if (name.begins_with("states/") || name == "transitions" || name == "start_node" || name == "end_node" ||
				name == "graph_offset") {
			stored.push_back(text(name));
			copy->set(name, m->get(name));
		}
	}
	EXPECT_EQ(stored, (std::vector<std::string>{ "states/idle/node", "states/idle/position", "states/walk/node", "states/walk/position", "transitions", "start_node", "end_node", "graph_offset" }));
	EXPECT_EQ(copy->get_node_position("walk"), Vector2(1, 2));
	ASSERT_EQ(copy->get_transition_count(), 2);
	// The copy holds the very same transition object, not a duplicate, so a change made to it
	// through one machine is seen by both.
	EXPECT_EQ(copy->get_transition(0), jump);
	EXPECT_EQ(text(copy->get_start_node()), "idle");
	EXPECT_EQ(copy->get_graph_offset(), Vector2(5, 6));

	// The stored list consists of triples: from, to and transition. Four entries cannot be split
	// that way, so the whole value is refused.
	Array four;
	for (int i = 0; i < 4; i++) {
		four.push_back("idle");
	}
	Ref<AnimationNodeStateMachine> other = new_machine();
	other->add_node("idle", probe());
	other->add_node("walk", probe());
	other->set("transitions", four);
	EXPECT_TRUE(reports.has_condition("Condition \"trans.size() % 3 != 0\" is true. Returned: false"));
	// A bad triple costs just itself: the one from "missing" is dropped and the following one,
	// idle to walk, is still loaded.
	Array six;
	six.push_back("missing");
	six.push_back("walk");
	six.push_back(transition());
	six.push_back("idle");
	six.push_back("walk");
	six.push_back(transition());
	other->set("transitions", six);
	ASSERT_EQ(other->get_transition_count(), 1);
	EXPECT_EQ(text(other->get_transition_from(0)), "idle");
}

// ---- Travel ----

TEST_F(StateMachineTree, TravelSearchTable) {
	// An edge is given by its end states and priority. The priority counts as a cost in the
	// search, so both it and the distances between the positions shape the path.
	struct Edge {
		const char *from;
		const char *to;
		int priority;
	};
	struct Case {
		std::vector<std::pair<const char *, Vector2>> states;
		std::vector<Edge> edges;
		std::vector<std::string> path;
	};
	// In the first case A and B both lie 100 from S and 100 from T, so the costs tie and the order
	// decides. In the third, A lies on the straight line, 10 from each end, while B is about 11.2
	// from each. A is therefore expanded first and its link to T ends the search, although that
	// link has priority 10 and the one from B has 1.
	const Case cases[] = {
		// Equal estimates: the seed nearer the front.
		{ { { "S", Vector2(0, 0) }, { "A", Vector2(100, 0) }, { "B", Vector2(0, 100) }, { "T", Vector2(100, 100) } },
				{ { "S", "A", 1 }, { "S", "B", 1 }, { "A", "T", 1 }, { "B", "T", 1 } }, { "A", "T" } },
		// A free transition makes its target estimate lower.
		{ { { "S", Vector2(0, 0) }, { "A", Vector2(100, 0) }, { "B", Vector2(0, 100) }, { "T", Vector2(100, 100) } },
				{ { "S", "A", 1 }, { "S", "B", 0 }, { "A", "T", 1 }, { "B", "T", 1 } }, { "B", "T" } },
		// The search stops at the first entry for the target, not the cheapest way.
		{ { { "S", Vector2(0, 0) }, { "A", Vector2(10, 0) }, { "T", Vector2(20, 0) }, { "B", Vector2(10, 5) } },
				{ { "S", "A", 1 }, { "S", "B", 1 }, { "A", "T", 10 }, { "B", "T", 1 } }, { "A", "T" } },
		// A direct transition is taken whatever it costs.
		{ { { "S", Vector2(0, 0) }, { "A", Vector2(1, 0) }, { "T", Vector2(2, 0) } },
				{ { "S", "A", 0 }, { "A", "T", 0 }, { "S", "T", 30 } }, { "T" } },
	};
	for (const Case &c : cases) {
		fresh_machine();
		for (const auto &s : c.states) {
			state(s.first, 10.0f, false, s.second);
		}
		for (const Edge &e : c.edges) {
			machine->add_transition(e.from, e.to, transition(e.priority));
		}
		machine->set_start_node("S");
		// The first pass enters the start state. The search begins at the current state, so it
		// needs this pass before it.
		pass();
		Ref<AnimationNodeStateMachinePlayback> pb = playback();
		ASSERT_TRUE(pb.is_valid());
		EXPECT_EQ(text(pb->get_current_node()), "S");
		// This merely leaves a request for the next pass. The direct _travel() call below fills
		// the path immediately, before any step removes its first entry.
		pb->travel("T");
		EXPECT_TRUE(pb->_travel(machine.ptr(), "T"));
		EXPECT_EQ(path_of(pb), c.path);
		// One pass consumes the request and takes the first step.
		pb->travel("T");
		pass();
		EXPECT_EQ(text(pb->get_current_node()), c.path.size() > 1 ? c.path[0] : "T");
		// The state just entered has left the front of the path: with A, T the machine is now in A
		// and T remains.
		EXPECT_EQ(path_of(pb), std::vector<std::string>(c.path.begin() + 1, c.path.end()));
	}
}

TEST_F(StateMachineTree, TravelRefusalsAndDisabledTransitions) {
	ReportCapture reports;
	state("S", 10.0f, false, Vector2(0, 0));
	state("A", 10.0f, false, Vector2(10, 0));
	state("T", 10.0f, false, Vector2(20, 0));
	Ref<AnimationNodeStateMachineTransition> direct = transition();
	machine->add_transition("S", "T", direct);
	machine->add_transition("S", "A", transition());
	machine->add_transition("A", "T", transition());
	machine->set_start_node("S");
	pass();
	Ref<AnimationNodeStateMachinePlayback> pb = playback();

	// Travelling to the current state succeeds with an empty path, as there is nothing to step
	// through.
	EXPECT_TRUE(pb->_travel(machine.ptr(), "S"));
	EXPECT_TRUE(path_of(pb).empty());
	// A disabled transition is no way: the search goes round it.
	direct->set_disabled(true);
	EXPECT_TRUE(pb->_travel(machine.ptr(), "T"));
	EXPECT_EQ(path_of(pb), (std::vector<std::string>{ "A", "T" }));

	// The search itself reports an unknown target and returns false. The request made through
	// travel() below goes further and ends the playback.
	EXPECT_FALSE(pb->_travel(machine.ptr(), "nope"));
	EXPECT_TRUE(reports.has_condition("Condition \"!p_state_machine->states.has(p_travel)\" is true. Returned: false"));
	// Travel to a name that is no state: the machine jumps there and stops.
	pb->travel("nope");
	pass();
	EXPECT_FALSE(pb->is_playing());
	EXPECT_EQ(text(pb->get_current_node()), "");
}

// Links made by negative priorities form a loop that misses the current state; the walk
// back gives up and the machine jumps to the target.
TEST_F(StateMachineTree, NegativePriorityLoopEndsTheTravel) {
	// A, B and C form a ring whose closing link costs -100, so reaching A from C looks cheaper
	// than reaching it from S and A's back link is moved to C. Walking back from T then gives C,
	// B, A, C and so on without meeting S. Hence _travel() fails although S, A, B, C, T is a real
	// way.
	state("S", 10.0f, false, Vector2(0, 0));
	state("A", 10.0f, false, Vector2(10, 0));
	state("B", 10.0f, false, Vector2(20, 0));
	state("C", 10.0f, false, Vector2(20, 10));
	state("T", 10.0f, false, Vector2(30, 10));
	machine->add_transition("S", "A", transition());
	machine->add_transition("A", "B", transition());
	machine->add_transition("B", "C", transition());
	machine->add_transition("C", "A", transition(-100));
	machine->add_transition("C", "T", transition());
	machine->set_start_node("S");
	pass();
	Ref<AnimationNodeStateMachinePlayback> pb = playback();
	EXPECT_FALSE(pb->_travel(machine.ptr(), "T"));
	EXPECT_TRUE(path_of(pb).empty());
	pb->travel("T");
	pass();
	EXPECT_EQ(text(pb->get_current_node()), "T");
}

// Random graphs, some transitions disabled: the search finds a way exactly when networkx
// finds the target reachable over the enabled transitions.
TEST_F(StateMachineTree, TravelReachabilityAgreesWithNetworkx) {
	// The fixed seed gives the same 40 graphs on each run, so the number printed for a mismatch
	// can be looked up again.
	std::mt19937 rng(136);
	std::ostringstream input;
	std::vector<int> found;
	for (int g = 0; g < 40; g++) {
		fresh_machine();
		// Graphs have 3 to 8 states, which leaves at least two possible targets besides s0.
		const int n = 3 + int(rng() % 6);
		for (int i = 0; i < n; i++) {
			state(("s" + std::to_string(i)).c_str(), 10.0f, false, Vector2(float(rng() % 100), float(rng() % 100)));
		}
		std::ostringstream edges;
		int count = 0;
		for (int k = 0; k < n * 2; k++) {
			const int a = int(rng() % n);
			const int b = int(rng() % n);
			const String from = String(("s" + std::to_string(a)).c_str());
			const String to = String(("s" + std::to_string(b)).c_str());
			// Self links and repeats would be refused by add_transition. Skipping them keeps the
			// edge list for the script equal to what the machine holds; the repeat test also
			// covers disabled transitions.
			if (a == b || machine->has_transition(from, to)) {
				continue;
			}
			// Priorities run from 0 to 3. Without negative values the ring of the test above
			// cannot arise, so a failed search has to mean that there is no way.
			Ref<AnimationNodeStateMachineTransition> t = transition(int(rng() % 4));
			t->set_disabled(rng() % 4 == 0);
			machine->add_transition(from, to, t);
			// Disabled transitions stay in the machine but are left out of the reference graph,
			// which is how the comparison shows that the search ignores them.
			if (!t->is_disabled()) {
				edges << " " << a << " " << b;
				count++;
			}
		}
		machine->set_start_node("s0");
		pass();
		Ref<AnimationNodeStateMachinePlayback> pb = playback();
		// The target lies in 1 to n - 1 and so is never s0, where the search would succeed
		// trivially.
		const int target = 1 + int(rng() % (n - 1));
		found.push_back(pb->_travel(machine.ptr(), String(("s" + std::to_string(target)).c_str())) ? 1 : 0);
		// A line holds the number of states, the target, the edge count and then the pairs, so
		// pair i sits at positions 3 + 2i and 4 + 2i in the script. Collecting all graphs first
		// means Python is started once.
		input << n << " " << target << " " << count << edges.str() << "\n";
	}
	const std::string script = "import sys, networkx as nx\n"
							   "for line in sys.stdin:\n"
							   "    v = list(map(int, line.split()))\n"
							   "    g = nx.DiGraph(); g.add_nodes_from(range(v[0]))\n"
							   "    g.add_edges_from((v[3 + 2 * i], v[4 + 2 * i]) for i in range(v[2]))\n"
							   "    print(1 if nx.has_path(g, 0, v[1]) else 0)\n";
	std::string output;
	ASSERT_TRUE(run_python(script, input.str(), output));
	std::istringstream lines(output);
	for (size_t i = 0; i < found.size(); i++) {
		// If the output ends early, -1 stays in place and matches neither possible answer.
		int expected = -1;
		lines >> expected;
		EXPECT_EQ(found[i], expected) << "graph " << i;
	}
}

// ---- The processing step ----

TEST_F(StateMachineTree, StartStopAndRequests) {
	ReportCapture reports;
	Ref<MachineProbe> s = state("S");
	state("A");
	Ref<AnimationNodeStateMachinePlayback> pb = playback();
	// No start state: nothing plays, and a travel cannot start the machine.
	pass();
	EXPECT_FALSE(pb->is_playing());
	pb->travel("A");
	pass();
	EXPECT_TRUE(reports.has_condition("Method failed. Returning: 0"));
	EXPECT_FALSE(pb->is_playing());
	// An explicit start names its own state and so works without a start state, unlike the travel
	// above.
	pb->start("A");
	pass();
	EXPECT_TRUE(pb->is_playing());
	EXPECT_EQ(text(pb->get_current_node()), "A");

	machine->set_start_node("S");
	pb->stop();
	pass();
	EXPECT_FALSE(pb->is_playing());
	// A stopped machine stays stopped, start state or not, until a start or a travel.
	for (int i = 0; i < 3; i++) {
		pass();
		EXPECT_FALSE(pb->is_playing());
	}
	// A travel wakes the stopped machine in two passes: the first enters the start state S, the
	// second goes on to A. There are no transitions here, so the second step is a jump.
	pb->travel("A");
	pass();
	EXPECT_TRUE(pb->is_playing());
	EXPECT_EQ(text(pb->get_current_node()), "S");
	pass();
	EXPECT_EQ(text(pb->get_current_node()), "A");

	// Start with a name that is no state: the machine stops, its states unchanged.
	pb->start("ghost");
	pass();
	EXPECT_FALSE(pb->is_playing());
	EXPECT_FALSE(machine->has_node("ghost"));
	EXPECT_EQ(text(pb->get_current_node()), "");
	// With a start state and no stop pending it starts again there.
	pass();
	EXPECT_EQ(text(pb->get_current_node()), "S");
}

// The states are t0 to t5, and the transition to t2 has index 2, the one to t5 index 5. Priorities
// 1 and 1 tie, so the higher index wins; 2 and 1 give t5, and 1 and 2 give t2, by the lower
// priority.
TEST_F(StateMachineTree, AutoAdvanceChoosesLowestPriorityThenHighestIndex) {
	struct Case {
		int p2;
		int p5;
		const char *expected;
	};
	for (const Case &c : { Case{ 1, 1, "t5" }, Case{ 2, 1, "t5" }, Case{ 1, 2, "t2" } }) {
		fresh_machine();
		state("S", 10.0f);
		for (int i = 0; i < 6; i++) {
			state(("t" + std::to_string(i)).c_str(), 10.0f);
		}
		machine->set_start_node("S");
		for (int i = 0; i < 6; i++) {
			const bool candidate = i == 2 || i == 5;
			// The others get priority 0, lower than both candidates, so one of them would win if
			// the choice looked at priority before checking for auto-advance.
			const int priority = i == 2 ? c.p2 : (i == 5 ? c.p5 : 0);
			// Others leave elsewhere or do not advance.
			const char *from = i == 0 ? "t1" : "S";
			machine->add_transition(from, ("t" + std::to_string(i)).c_str(), transition(priority, candidate));
		}
		// One pass both enters S and takes the auto-advance.
		pass();
		EXPECT_EQ(text(playback()->get_current_node()), c.expected);
	}
}

TEST_F(StateMachineTree, ConditionsAndDisabledAutoAdvance) {
	state("S", 10.0f);
	state("A", 10.0f);
	state("B", 10.0f);
	machine->set_start_node("S");
	// The parameters are built before the transitions come.
	bool valid = false;
	// Reading a parameter first makes the tree build its list now, so the transition added later
	// has to bring that list up to date.
	tree->get("parameters/playback", &valid);
	EXPECT_TRUE(valid);
	Ref<AnimationNodeStateMachineTransition> to_a = transition(1);
	to_a->set_advance_condition("go");
	machine->add_transition("S", "A", to_a);
	// With priority 0 this would win over to_a if the disabled flag were ignored.
	Ref<AnimationNodeStateMachineTransition> to_b = transition(0, true);
	to_b->set_disabled(true);
	machine->add_transition("S", "B", to_b);

	// The condition parameter exists at once, with no deferred call run.
	valid = false;
	tree->get("parameters/conditions/go", &valid);
	EXPECT_TRUE(valid);
	pass();
	pass();
	Ref<AnimationNodeStateMachinePlayback> pb = playback();
	// The disabled auto-advance is never taken.
	EXPECT_EQ(text(pb->get_current_node()), "S");
	// The condition alone is enough for the move; to_a has no auto-advance.
	tree->set("parameters/conditions/go", true);
	pass();
	EXPECT_EQ(text(pb->get_current_node()), "A");
}

TEST_F(StateMachineTree, CrossFadeWeightsAndImmediateWaits) {
	Ref<MachineProbe> s = state("S", 10.0f);
	Ref<MachineProbe> a = state("A", 10.0f);
	Ref<MachineProbe> b = state("B", 10.0f);
	machine->set_start_node("S");
	machine->add_transition("S", "A", transition(1, false, 1.0f));
	machine->add_transition("A", "B", transition(1, true));
	pass(0.25f);
	Ref<AnimationNodeStateMachinePlayback> pb = playback();
	pb->travel("A");
	pass(0.25f);
	EXPECT_EQ(text(pb->get_current_node()), "A");
	// Runs from the start and from the pass that switched are dropped, so the lists hold just the
	// four passes below.
	s->runs.clear();
	a->runs.clear();
	for (int i = 0; i < 4; i++) {
		pass(0.25f);
		// The auto-advance to B waits while the cross-fade runs.
		EXPECT_EQ(text(pb->get_current_node()), i < 3 ? "A" : "B") << i;
	}
	// The fade lasts one second, so a pass of 0.25 adds 0.25 to A's weight and takes as much from
	// S. In the fourth pass A has full weight and S is no longer run, hence three weights for S.
	// The same pass frees the machine to advance to B.
	EXPECT_EQ(a->step_weights(), (std::vector<float>{ 0.25f, 0.5f, 0.75f, 1.0f }));
	EXPECT_EQ(s->step_weights(), (std::vector<float>{ 0.75f, 0.5f, 0.25f }));
}

TEST_F(StateMachineTree, AtEndWaitsForTheCrossFadeOrALoop) {
	state("S", 2.0f);
	state("A", 10.0f);
	machine->set_start_node("S");
	machine->add_transition("S", "A",
			transition(1, true, 0.5f, AnimationNodeStateMachineTransition::SWITCH_MODE_AT_END));
	Ref<AnimationNodeStateMachinePlayback> pb = playback();
	pass(0.1f);
	int steps = 1;
	// S lasts 2.0 and the fade 0.5, so the move is due at 1.5, where the remaining time just
	// covers the fade. Steps of 0.1 get there in the fifteenth pass. The limit of 40 ends the loop
	// if the move does not come.
	while (text(pb->get_current_node()) == "S" && steps < 40) {
		pass(0.1f);
		steps++;
	}
	// Moved in the first step whose position reached 1.5.
	EXPECT_EQ(steps, 15);

	// A looping state that wraps moves at once, without a cross-fade.
	fresh_machine();
	Ref<MachineProbe> l = state("L", 1.0f, true);
	Ref<MachineProbe> b = state("B", 10.0f);
	machine->set_start_node("L");
	machine->add_transition("L", "B",
			transition(1, true, 0.05f, AnimationNodeStateMachineTransition::SWITCH_MODE_AT_END));
	pb = playback();
	// L lasts 1.0 and the fade 0.05, so the move would be due at 0.95. The passes reach 0.4 and
	// 0.8, then 1.2, which wraps to 0.2 and skips the window. The wrap itself therefore has to
	// count as reaching the end.
	pass(0.4f);
	pass(0.4f);
	EXPECT_EQ(text(pb->get_current_node()), "L");
	pass(0.4f);
	EXPECT_EQ(text(pb->get_current_node()), "B");
	l->runs.clear();
	pass(0.1f);
	EXPECT_TRUE(l->step_weights().empty());
}

TEST_F(StateMachineTree, SyncCarriesThePositionAndEndStateGivesItsLength) {
	state("S", 10.0f);
	Ref<MachineProbe> a = state("A", 0.5f);
	state("E", 3.0f);
	machine->set_start_node("S");
	machine->add_transition("S", "A", transition(1, false, 0, AnimationNodeStateMachineTransition::SWITCH_MODE_SYNC));
	machine->set_end_node("E");
	Ref<AnimationNodeStateMachinePlayback> pb = playback();
	pass(0.25f);
	pass(0.5f);
	EXPECT_FLOAT_EQ(pb->get_current_play_position(), 0.75f);
	// S advances from 0.75 to 1.0 in the next pass, and the sync transition hands that position to
	// A.
	pb->travel("A");
	pass(0.25f);
	EXPECT_EQ(text(pb->get_current_node()), "A");
	// 1.0 carried, clamped to A's length.
	EXPECT_FLOAT_EQ(pb->get_current_play_position(), 0.5f);
	// The probe's own position is checked as well, so the carried time must reach the node and not
	// just the playback's bookkeeping.
	EXPECT_FLOAT_EQ(a->position, 0.5f);
}

// The outer machine measures the inner one: with its end state elsewhere, the inner
// machine reports that state's full length in every step.
TEST_F(StateMachineTree, EndStateElsewhereGivesItsFullLength) {
	Ref<AnimationNodeStateMachine> inner = new_machine();
	inner->add_node("S", probe(10.0f));
	inner->add_node("E", probe(3.0f));
	inner->set_start_node("S");
	inner->set_end_node("E");
	machine->add_node("inner", inner);
	machine->set_start_node("inner");
	Ref<AnimationNodeStateMachinePlayback> pb = playback();
	for (int i = 0; i < 4; i++) {
		pass(0.5f);
		// The outer machine works from the time its state reports as left. While that stays at
		// 3.0, the length is 3.0 and the position, length minus time left, stays at 0.
		EXPECT_FLOAT_EQ(pb->get_current_length(), 3.0f);
		EXPECT_FLOAT_EQ(pb->get_current_play_position(), 0.0f);
	}
	// Without an end state the time left runs down.
	inner->set_end_node("");
	pass(0.5f);
	EXPECT_FLOAT_EQ(pb->get_current_length(), 7.5f);
	pass(0.5f);
	EXPECT_FLOAT_EQ(pb->get_current_play_position(), 0.5f);
}

} // namespace

namespace {

// A blend tree as a state keeps its nodes' parameters under the state's name.
TEST_F(StateMachineTree, BlendTreeStateRunsUnderItsName) {
	Ref<AnimationNodeBlendTree> blend_tree;
	blend_tree.create_new();
	Ref<AnimationNodeAnimation> walk;
	walk.create_new();
	walk->set_animation("a");
	blend_tree->add_node("walk", walk);
	blend_tree->connect_node("output", 0, "walk");
	machine->add_node("bt", blend_tree);
	state("S", 10.0f);
	machine->set_start_node("bt");
	machine->add_transition("bt", "S", transition(1, true, 0, AnimationNodeStateMachineTransition::SWITCH_MODE_AT_END));
	pass(0.25f);
	bool valid = false;
	// The time of the inner walk node lies below the state's name, bt. A path without that part
	// would clash between two blend trees holding nodes of the same name.
	EXPECT_FLOAT_EQ(float(tree->get("parameters/bt/walk/time", &valid)), 0.25f);
	EXPECT_TRUE(valid);
	Ref<AnimationNodeStateMachinePlayback> pb = playback();
	EXPECT_FLOAT_EQ(pb->get_current_length(), 1.0f);
	EXPECT_FLOAT_EQ(pb->get_current_play_position(), 0.25f);
	// The animation of one second ends: the at-end transition is taken.
	for (int i = 0; i < 3; i++) {
		// Three more passes bring the total to 1.0. The transition has no cross-fade, so it waits
		// for the very end.
		pass(0.25f);
	}
	EXPECT_EQ(text(pb->get_current_node()), "S");
}

} // namespace

namespace {

// ---- Graphs from outside ----

TEST_F(StateMachineTree, ALongTransitionListLoadsWithItsRepeatsRefused) {
	ReportCapture reports;
	// At this size, comparing each new link with all earlier ones would take about 1.25 billion
	// comparisons, so the test also strains the check for repeats.
	const int n = 50000;
	Ref<AnimationNodeStateMachine> m;
	m.create_new();
	for (int i = 0; i < n; i++) {
		Ref<AnimationNodeAnimation> a;
		a.create_new();
		m->add_node(("s" + std::to_string(i)).c_str(), a);
	}
	// Setting the list adds to the transitions already there. The list's own s0 to s1 is therefore
	// the first refusal and the extra s7 to s8 the second, which gives two reports and n - 1
	// transitions.
	m->add_transition("s0", "s1", transition());
	Array list;
	for (int i = 0; i + 1 < n; i++) {
		list.push_back(("s" + std::to_string(i)).c_str());
		list.push_back(("s" + std::to_string(i + 1)).c_str());
		list.push_back(transition());
	}
	// The repeat of one already in the list, and of one loaded just before it.
	list.push_back("s7");
	list.push_back("s8");
	list.push_back(transition());
	m->set("transitions", list);
	EXPECT_EQ(m->get_transition_count(), n - 1);
	EXPECT_EQ(reports.count(), 2u);
	EXPECT_TRUE(reports.has_condition(
			"Condition \"transitions[i].from == p_from && transitions[i].to == p_to\" is true."));
	while (m->get_transition_count() > 0) {
		// Taking the last entry each time means no later entry has to move down.
		m->remove_transition_by_index(m->get_transition_count() - 1);
	}
}

TEST_F(StateMachineTree, MachinesNestedPastTheLimitStopRelaying) {
	ReportCapture reports;
	// Built from the top down, so every change travels up the whole chain.
	std::vector<Ref<AnimationNodeStateMachine>> levels{ machine };
	for (int i = 0; i < 50000; i++) {
		Ref<AnimationNodeStateMachine> inner;
		inner.create_new();
		levels.back()->add_node("in", inner);
		// The vector keeps its own reference to each level, so taking a level out of its parent
		// later does not free it and set off a run of releases.
		levels.push_back(inner);
	}
	EXPECT_TRUE(reports.has_condition("Condition \"relay_depth >= MAX_GRAPH_DEPTH\" is true."));
	// The loop stops one short because the deepest machine has no state "in" and would refuse it
	// as its start.
	for (size_t i = 0; i + 1 < levels.size(); i++) {
		levels[i]->set_start_node("in");
	}
	pass(0.1f);
	// The pass has to return and mark the graph invalid instead of descending through all the
	// levels.
	EXPECT_FALSE(tree->get_process_state().graph_valid);
	// Taken apart from the bottom, so that no release runs down the chain.
	for (auto it = levels.rbegin() + 1; it != levels.rend(); ++it) {
		(*it)->remove_node("in");
	}
}

} // namespace
