/*
 * Exercises the path finders AStar and AStar2D: point bookkeeping, connections, nearest-point
 * queries, search order, costs supplied by a script, and agreement with networkx on random graphs.
 * Some calls are made directly and others by name through call(), so that the script-facing
 * bindings and their default arguments are covered too. CostScript stands in for an attached
 * script and lets a test supply either cost method as a lambda. Error checks use ReportCapture,
 * which has to exist before the failing call.
 */
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/math/a_star.h"
#include "core/script_language.h"
#include "tests/test_utils.h"

namespace {

// A script attached to a path finder that answers the cost methods it is given.
class CostScript : public ScriptInstance {
public:
	typedef std::function<Variant(int, int)> Cost;
	// An empty function means that the script lacks the method, and the path finder then uses its
	// own distances for that cost.
	Cost estimate;
	Cost compute;

	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	bool has_method(const StringName &p_method) const override {
		return (p_method == StringName("_estimate_cost") && estimate) || (p_method == StringName("_compute_cost") && compute);
	}
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		// Both checks come before the arguments are read, because the code below dereferences two
		// of them.
		if (!has_method(p_method) || p_argcount != 2) {
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			return Variant();
		}
		// has_method() has already ruled out other names, so whatever is not the estimate is the
		// step cost.
		const Cost &cost = p_method == StringName("_estimate_cost") ? estimate : compute;
		return cost(int(*p_args[0]), int(*p_args[1]));
	}
	void call_all_levels(const StringName &, const Variant **, int) override {}
	void call_all_levels_reversed(const StringName &, const Variant **, int) override {}
	void notification(int) override {}
	RefPtr get_script() const override { return RefPtr(); }
};

template <class T>
Ref<T> make() {
	Ref<T> r;
	r.create_new();
	return r;
}

// Copies into a std::vector, which gtest can compare with a braced list and print on failure.
std::vector<int> ints(const PoolVector<int> &p_array) {
	std::vector<int> v;
	for (int i = 0; i < p_array.size(); i++) {
		v.push_back(p_array[i]);
	}
	return v;
}

std::vector<int> ints(const Array &p_array) {
	std::vector<int> v;
	for (int i = 0; i < p_array.size(); i++) {
		v.push_back(int(p_array[i]));
	}
	return v;
}

// Id path through the script-facing call, as a script makes it.
std::vector<int> id_path(Object *p_graph, int p_from, int p_to) {
	// Taking an Object and calling by name lets one helper serve both AStar and AStar2D.
	return ints(PoolVector<int>(p_graph->call("get_id_path", p_from, p_to)));
}

} // namespace

TEST(AStar, AvailableIdsAndCapacity) {
	Ref<AStar> a = make<AStar>();
	// An empty graph offers 1, and 0 is offered only once 1 is taken.
	EXPECT_EQ(int(a->call("get_available_point_id")), 1);
	EXPECT_EQ(int(a->call("get_point_capacity")), 64);
	a->call("add_point", 1, Vector3());
	EXPECT_EQ(a->get_available_point_id(), 0);
	a->add_point(0, Vector3());
	EXPECT_EQ(a->get_available_point_id(), 2);
	// Asking does not reserve the id, so a second query gives the same answer.
	EXPECT_EQ(a->get_available_point_id(), 2);
	a->remove_point(0);
	EXPECT_EQ(a->get_available_point_id(), 0);

	// The largest id taken: the search goes on from 0 instead of overflowing.
	a->add_point(0, Vector3());
	a->add_point(INT32_MAX, Vector3());
	a->remove_point(INT32_MAX);
	a->add_point(INT32_MAX, Vector3());
	EXPECT_EQ(a->get_available_point_id(), 2);

	a->reserve_space(200);
	// clear() drops the points but keeps the reserved capacity, and the offered id starts from 1
	// again.
	a->clear();
	EXPECT_EQ(a->get_point_capacity(), 200);
	EXPECT_EQ(a->get_point_count(), 0);
	EXPECT_EQ(a->get_available_point_id(), 1);
}

TEST(AStar, ChecksReportTheirConditions) {
	Ref<AStar> a = make<AStar>();
	a->add_point(1, Vector3(1, 2, 3));
	struct Case {
		std::function<void()> call;
		const char *condition;
		const char *function;
	};
	// Some calls break two rules at once and so pin the order of the checks: add_point(-1, ...,
	// 0.5f) reports the id before the weight, and get_id_path(9, 8) reports the start before the
	// goal.
	const Case cases[] = {
		{ [&] { a->add_point(5, Vector3(), 0.5f); }, "Condition \"p_weight_scale < 1\" is true.", "add_point" },
		{ [&] { a->add_point(-1, Vector3(), 0.5f); }, "Condition \"p_id < 0\" is true.", "add_point" },
		{ [&] { EXPECT_EQ(a->get_point_position(9), Vector3()); }, "Condition \"!p_exists\" is true. Returned: Vector3()", "get_point_position" },
		{ [&] { EXPECT_EQ(a->get_point_weight_scale(9), 0.0f); }, "Condition \"!p_exists\" is true. Returned: 0", "get_point_weight_scale" },
		{ [&] { a->set_point_weight_scale(9, 0.5f); }, "Condition \"!p_exists\" is true.", "set_point_weight_scale" },
		{ [&] { a->set_point_weight_scale(1, 0.5f); }, "Condition \"p_weight_scale < 1\" is true.", "set_point_weight_scale" },
		{ [&] { a->remove_point(9); }, "Condition \"!p_exists\" is true.", "remove_point" },
		{ [&] { EXPECT_EQ(a->get_point_connections(9).size(), 0); }, "Condition \"!p_exists\" is true. Returned: PoolVector<int>()", "get_point_connections" },
		{ [&] { EXPECT_FALSE(a->is_point_disabled(9)); }, "Condition \"!p_exists\" is true. Returned: false", "is_point_disabled" },
		{ [&] { a->connect_points(1, 1); }, "Condition \"p_id == p_with_id\" is true.", "connect_points" },
		{ [&] { a->connect_points(9, 1); }, "Condition \"!from_exists\" is true.", "connect_points" },
		{ [&] { a->connect_points(1, 9); }, "Condition \"!to_exists\" is true.", "connect_points" },
		{ [&] { a->disconnect_points(9, 1); }, "Condition \"!a_exists\" is true.", "disconnect_points" },
		{ [&] { a->disconnect_points(1, 9); }, "Condition \"!b_exists\" is true.", "disconnect_points" },
		{ [&] { a->reserve_space(0); }, "Condition \"p_num_nodes <= 0\" is true.", "reserve_space" },
		{ [&] { a->reserve_space(10); }, "Condition \"(uint32_t)p_num_nodes < points.get_capacity()\" is true.", "reserve_space" },
		{ [&] { EXPECT_EQ(a->get_id_path(9, 8).size(), 0); }, "Condition \"!from_exists\" is true. Returned: PoolVector<int>()", "get_id_path" },
		{ [&] { EXPECT_EQ(a->get_point_path(1, 8).size(), 0); }, "Condition \"!to_exists\" is true. Returned: PoolVector<Vector3>()", "get_point_path" },
		{ [&] { EXPECT_EQ(a->_compute_cost(1, 8), 0.0f); }, "Condition \"!to_exists\" is true. Returned: 0", "_compute_cost" },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		c.call();
		// Exactly one report, so a failed check must return at once instead of running into the
		// next one. This also has to hold before last() is read.
		ASSERT_EQ(capture.count(), 1u) << c.condition;
		EXPECT_EQ(capture.last().condition, c.condition);
		EXPECT_EQ(capture.last().function, c.function);
	}
	// The refused calls left the graph as it was: one point, its weight and the capacity
	// unchanged.
	EXPECT_EQ(a->get_point_count(), 1);
	EXPECT_EQ(a->get_point_weight_scale(1), 1.0f);
	EXPECT_EQ(a->get_point_capacity(), 64);
	{
		ReportCapture capture;
		// A request equal to the current capacity is accepted silently; only a smaller one is
		// reported.
		a->reserve_space(64);
		EXPECT_EQ(capture.count(), 0u);
	}
}

TEST(AStar, ReAddingKeepsConnectionsAndDisabledState) {
	Ref<AStar> a = make<AStar>();
	a->add_point(1, Vector3());
	a->add_point(2, Vector3(1, 0, 0));
	a->connect_points(1, 2);
	a->set_point_disabled(1);
	// Adding an existing id replaces its position and weight only.
	a->add_point(1, Vector3(5, 0, 0), 3.0f);
	EXPECT_EQ(a->get_point_position(1), Vector3(5, 0, 0));
	EXPECT_EQ(a->get_point_weight_scale(1), 3.0f);
	EXPECT_TRUE(a->is_point_disabled(1));
	EXPECT_TRUE(a->are_points_connected(1, 2));
}

TEST(AStar, ConnectionDirections) {
	Ref<AStar> a = make<AStar>();
	for (int i = 1; i <= 3; i++) {
		a->add_point(i, Vector3(float(i), 0, 0));
	}
	a->connect_points(1, 2, false);
	EXPECT_TRUE(bool(a->call("are_points_connected", 1, 2, false)));
	EXPECT_FALSE(a->are_points_connected(2, 1, false));
	// With true as the third argument a connection in either direction counts, and the call by
	// name below shows that this is the default.
	EXPECT_TRUE(a->are_points_connected(2, 1, true));
	EXPECT_TRUE(bool(a->call("are_points_connected", 2, 1)));
	EXPECT_EQ(ints(a->get_point_connections(1)), (std::vector<int>{ 2 }));
	EXPECT_TRUE(ints(a->get_point_connections(2)).empty());
	EXPECT_EQ(id_path(a.ptr(), 1, 2), (std::vector<int>{ 1, 2 }));
	EXPECT_TRUE(id_path(a.ptr(), 2, 1).empty());

	// The opposite one-way connection makes exactly a two-way one.
	a->connect_points(2, 1, false);
	EXPECT_TRUE(a->are_points_connected(2, 1, false));
	EXPECT_EQ(ints(a->get_point_connections(2)), (std::vector<int>{ 1 }));

	// Removing one direction of a two-way connection leaves the other.
	a->disconnect_points(1, 2, false);
	EXPECT_FALSE(a->are_points_connected(1, 2, false));
	EXPECT_TRUE(a->are_points_connected(2, 1, false));
	EXPECT_TRUE(ints(a->get_point_connections(1)).empty());
	// Removing a direction that does not exist changes nothing.
	a->disconnect_points(1, 2, false);
	EXPECT_TRUE(a->are_points_connected(2, 1, false));
	{
		ReportCapture capture;
		a->disconnect_points(1, 3);
		EXPECT_EQ(capture.count(), 0u);
	}

	// Removing a point removes every connection touching it, either way.
	a->connect_points(3, 2, false);
	a->connect_points(1, 3);
	a->remove_point(2);
	EXPECT_FALSE(a->are_points_connected(2, 1));
	EXPECT_FALSE(a->are_points_connected(3, 2));
	EXPECT_EQ(ints(a->get_point_connections(3)), (std::vector<int>{ 1 }));
	EXPECT_EQ(ints(a->get_point_connections(1)), (std::vector<int>{ 3 }));
	a->remove_point(3);
	EXPECT_TRUE(ints(a->get_point_connections(1)).empty());
	// Point 1 is left without connections, so there is no segment and the result is the zero
	// vector.
	EXPECT_EQ(a->get_closest_position_in_segment(Vector3(1, 1, 1)), Vector3());
}

TEST(AStar, PointsComeInSlotOrder) {
	Ref<AStar> a = make<AStar>();
	// The expected list matches neither the order of adding nor the numeric order. 64 is added
	// before 1, so it comes first of the two that share a slot.
	for (int id : { 70, 3, 64, 1 }) {
		a->add_point(id, Vector3());
	}
	// Capacity 64: 64 and 1 share home slot 1, 70 lives at 6.
	EXPECT_EQ(ints(Array(a->call("get_points"))), (std::vector<int>{ 64, 1, 3, 70 }));
}

TEST(AStar, ClosestPointAndPositionInSegment) {
	Ref<AStar> a = make<AStar>();
	EXPECT_EQ(a->get_closest_point(Vector3()), -1);
	a->add_point(7, Vector3(1, 0, 0));
	a->add_point(3, Vector3(-1, 0, 0));
	a->add_point(5, Vector3(0, 5, 0));
	// Points 7 and 3 are both at distance 1, and 3 wins although it was added later. The true
	// passed further down lets disabled points take part.
	EXPECT_EQ(a->get_closest_point(Vector3()), 3);
	a->set_point_disabled(3);
	EXPECT_EQ(int(a->call("get_closest_point", Vector3())), 7);
	EXPECT_EQ(a->get_closest_point(Vector3(), true), 3);
	a->set_point_disabled(7);
	a->set_point_disabled(5);
	EXPECT_EQ(a->get_closest_point(Vector3()), -1);

	a->connect_points(3, 7);
	a->connect_points(7, 5);
	// Segments touching a disabled point are left out.
	EXPECT_EQ(a->get_closest_position_in_segment(Vector3(0, 1, 0)), Vector3());
	a->set_point_disabled(3, false);
	a->set_point_disabled(7, false);
	// Point 5 stays disabled on purpose: the segment from 7 to 5 passes about 0.54 from this
	// position, nearer than the 1 of the segment from 3 to 7, and would win if it counted.
	EXPECT_EQ(a->get_closest_position_in_segment(Vector3(0.25f, 1, 0)), Vector3(0.25f, 0, 0));
	// Beyond an end, the end itself.
	EXPECT_EQ(a->get_closest_position_in_segment(Vector3(-4, 0, 0)), Vector3(-1, 0, 0));
}

TEST(AStar, SearchOrderAndWeights) {
	Ref<AStar> a = make<AStar>();
	a->add_point(1, Vector3(0, 0, 0));
	a->add_point(2, Vector3(1, 1, 0));
	a->add_point(3, Vector3(2, 0, 0));
	a->connect_points(1, 2);
	a->connect_points(2, 3);
	a->connect_points(1, 3);
	struct Case {
		float weight;
		std::vector<int> path;
	};
	// A step costs its length times the weight of the point it enters. With weight w on point 3
	// the direct way costs 2w and the detour 1.41 + 1.41w: 2 against 2.83, 4 against 4.24, then 6
	// against 5.66, so only the last weight makes the detour pay.
	const Case cases[] = { { 1.0f, { 1, 3 } }, { 2.0f, { 1, 3 } }, { 3.0f, { 1, 2, 3 } } };
	for (const Case &c : cases) {
		a->set_point_weight_scale(3, c.weight);
		EXPECT_EQ(id_path(a.ptr(), 1, 3), c.path) << c.weight;
		// A second search on the same object needs no reset.
		EXPECT_EQ(id_path(a.ptr(), 1, 3), c.path) << c.weight;
	}
	// Point 3 still has weight 3 from the last case, hence the detour with three positions.
	PoolVector<Vector3> points = a->get_point_path(1, 3);
	ASSERT_EQ(points.size(), 3);
	EXPECT_EQ(points[1], Vector3(1, 1, 0));

	// Same start and goal: one element, even when disabled and unconnected.
	a->add_point(9, Vector3(4, 4, 4));
	a->set_point_disabled(9);
	EXPECT_EQ(id_path(a.ptr(), 9, 9), (std::vector<int>{ 9 }));
	// A disabled start is used; a disabled goal gives nothing, without a report.
	a->set_point_disabled(1);
	EXPECT_EQ(id_path(a.ptr(), 1, 2), (std::vector<int>{ 1, 2 }));
	ReportCapture capture;
	a->set_point_disabled(2);
	EXPECT_TRUE(id_path(a.ptr(), 1, 2).empty());
	// A disabled point between is never entered.
	a->set_point_weight_scale(3, 1.0f);
	EXPECT_EQ(capture.count(), 0u);
}

TEST(AStar, EqualFScoresExpandTheFartherPointFirst) {
	// Two routes of equal cost from 1 to 4: through 2 (slot 2) and through 3 (slot 3).
	// With a zero estimate, 2 and 3 tie on f; after 2 is expanded, 4 (g 2) ties 3 (g 1)
	// and the larger g goes first, so the goal is reached through 2.
	Ref<AStar> a = make<AStar>();
	a->add_point(1, Vector3(0, 0, 0));
	a->add_point(2, Vector3(0, 1, 0));
	a->add_point(3, Vector3(1, 0, 0));
	a->add_point(4, Vector3(1, 1, 0));
	a->connect_points(1, 2);
	a->connect_points(1, 3);
	a->connect_points(2, 4);
	a->connect_points(3, 4);
	CostScript *script = new_object<CostScript>();
	// Only the estimate is replaced. Steps keep their distances, which are all 1 here, so both
	// routes cost 2.
	script->estimate = [](int, int) { return Variant(0.0); };
	a->set_script_instance(script);
	EXPECT_EQ(id_path(a.ptr(), 1, 4), (std::vector<int>{ 1, 2, 4 }));
	EXPECT_EQ(id_path(a.ptr(), 4, 1), (std::vector<int>{ 4, 2, 1 }));
}

TEST(AStar, ScriptCostsReplaceTheDistances) {
	Ref<AStar> a = make<AStar>();
	// A line 1 - 2 - 3 and a direct hop 1 - 3.
	a->add_point(1, Vector3(0, 0, 0));
	a->add_point(2, Vector3(1, 0, 0));
	a->add_point(3, Vector3(2, 0, 0));
	a->connect_points(1, 2);
	a->connect_points(2, 3);
	a->connect_points(1, 3);
	EXPECT_EQ(id_path(a.ptr(), 1, 3), (std::vector<int>{ 1, 3 }));

	CostScript *script = new_object<CostScript>();
	std::vector<std::string> calls;
	script->compute = [&](int p_from, int p_to) {
		// The detour costs 1 + 1 = 2 against 10 for the direct hop. The lambda refers to the local
		// vector, so the script must not be asked for costs after this test ends.
		calls.push_back(std::to_string(p_from) + ">" + std::to_string(p_to));
		// The direct hop is expensive; the text form converts as a number.
		return (p_from == 1 && p_to == 3) ? Variant("10") : Variant(1);
	};
	a->set_script_instance(script);
	EXPECT_EQ(id_path(a.ptr(), 1, 3), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_FALSE(calls.empty());

	// A cost method that returns nothing counts every step as 0.
	script->compute = [](int, int) { return Variant(); };
	script->estimate = [](int, int) { return Variant(); };
	// With each step free no route is cheaper than another, and the search settles for the
	// two-point path.
	EXPECT_EQ(id_path(a.ptr(), 1, 3).size(), 2u);

	// Detached between calls: the distances again.
	a->set_script_instance(nullptr);
	EXPECT_EQ(id_path(a.ptr(), 1, 3), (std::vector<int>{ 1, 3 }));
}

TEST(AStar, CostScriptsCannotChangeTheGraphDuringASearch) {
	Ref<AStar> a = make<AStar>();
	for (int i = 1; i <= 4; i++) {
		a->add_point(i, Vector3(float(i), 0, 0));
	}
	a->connect_points(1, 2);
	a->connect_points(2, 3);
	a->connect_points(3, 4);
	CostScript *script = new_object<CostScript>();
	AStar *graph = a.ptr();
	// Each entry tries to change the graph, or to start a nested search, from inside a cost
	// callback. The last one must stay last, because the check in the loop expects a different
	// message for it.
	std::vector<std::function<void()>> meddling = {
		[graph] { graph->remove_point(3); },
		[graph] { graph->clear(); },
		[graph] { graph->add_point(10, Vector3()); },
		[graph] { graph->connect_points(1, 4); },
		[graph] { graph->disconnect_points(2, 3); },
		[graph] { graph->set_point_disabled(3); },
		[graph] { graph->reserve_space(1000); },
		[graph] { EXPECT_EQ(graph->get_id_path(1, 4).size(), 0); },
	};
	a->set_script_instance(script);
	for (size_t i = 0; i < meddling.size(); i++) {
		bool done = false;
		// The flag limits the meddling to the first callback of a search; otherwise each further
		// step would add a report and the count would not be 1. The lambda refers to variables of
		// this iteration, so it has to be replaced before the next search.
		script->compute = [&](int, int) {
			if (!done) {
				done = true;
				meddling[i]();
			}
			return Variant(1);
		};
		ReportCapture capture;
		// The path must come out as if nothing had been tried, which shows that the refused call
		// left the running search intact.
		EXPECT_EQ(id_path(graph, 1, 4), (std::vector<int>{ 1, 2, 3, 4 })) << i;
		ASSERT_EQ(capture.count(), 1u) << i;
		// The nested search returns a value, so its report also names the returned empty array,
		// while the other calls return nothing.
		EXPECT_EQ(capture.last().condition, i + 1 == meddling.size() ? "Condition \"searching\" is true. Returned: PoolVector<int>()" : "Condition \"searching\" is true.");
	}
	// Detached because the last lambda refers to variables of a loop iteration that is over.
	a->set_script_instance(nullptr);
	EXPECT_EQ(a->get_point_count(), 4);
	EXPECT_FALSE(a->are_points_connected(1, 4));
}

TEST(AStar2D, ForwardsWithTwoDimensionalPositions) {
	Ref<AStar2D> a = make<AStar2D>();
	a->call("add_point", 1, Vector2(3, 4));
	EXPECT_EQ(Vector2(a->call("get_point_position", 1)), Vector2(3, 4));
	a->set_point_position(1, Vector2(5, 6));
	a->add_point(2, Vector2(5, 7));
	a->connect_points(1, 2, false);
	// The connection runs only from 1 to 2, yet the default query accepts either direction. The
	// path from 2 to 1 below is empty all the same.
	EXPECT_TRUE(bool(a->call("are_points_connected", 2, 1)));
	EXPECT_TRUE(PoolVector<Vector2>(a->call("get_point_path", 2, 1)).size() == 0);
	PoolVector<Vector2> path = a->get_point_path(1, 2);
	ASSERT_EQ(path.size(), 2);
	EXPECT_EQ(path[0], Vector2(5, 6));
	EXPECT_EQ(path[1], Vector2(5, 7));

	// disconnect_points takes both directions, so a connection from 2 to 1 goes too.
	a->disconnect_points(1, 2);
	a->connect_points(2, 1, false);
	a->call("disconnect_points", 1, 2);
	EXPECT_FALSE(a->are_points_connected(1, 2));

	a->clear();
	a->add_point(3, Vector2(0, 0));
	a->add_point(1, Vector2(2, 0));
	// Both points are at distance 1, and 1 wins although 3 was added first.
	EXPECT_EQ(int(a->call("get_closest_point", Vector2(1, 0))), 1);

	ReportCapture capture;
	EXPECT_EQ(a->get_point_position(9), Vector2());
	// The position check reports a Vector3() although the caller receives a Vector2(); the path
	// check further down names the two-dimensional array.
	EXPECT_EQ(capture.last().condition, "Condition \"!p_exists\" is true. Returned: Vector3()");
	EXPECT_EQ(PoolVector<Vector2>(a->call("get_point_path", 9, 1)).size(), 0);
	EXPECT_EQ(capture.last().condition, "Condition \"!from_exists\" is true. Returned: PoolVector<Vector2>()");
	EXPECT_EQ(capture.last().function, "get_point_path");
}

TEST(AStar2D, ItsOwnScriptSetsTheCosts) {
	Ref<AStar2D> a = make<AStar2D>();
	a->add_point(1, Vector2(0, 0));
	a->add_point(2, Vector2(1, 0));
	a->add_point(3, Vector2(2, 0));
	a->connect_points(1, 2);
	a->connect_points(2, 3);
	a->connect_points(1, 3);
	EXPECT_EQ(id_path(a.ptr(), 1, 3), (std::vector<int>{ 1, 3 }));
	CostScript *script = new_object<CostScript>();
	// The direct hop costs 5 and the two short steps 2, so the path turns to the detour only if
	// the script attached to the AStar2D itself is asked.
	script->compute = [](int p_from, int p_to) { return Variant((p_from == 1 && p_to == 3) ? 5.0 : 1.0); };
	a->set_script_instance(script);
	EXPECT_EQ(id_path(a.ptr(), 1, 3), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(PoolVector<Vector2>(a->call("get_point_path", 1, 3)).size(), 3);
}

// Path costs agree with networkx's A* on random weighted graphs (and the paths, where
// the shortest one is unique).
TEST(AStar, AgreesWithNetworkx) {
	// The shell prints the exit status of the import: 0 if it worked, and a number starting with
	// another digit if python3 or the module is absent. Only the first character is needed.
	FILE *probe = popen("/usr/bin/python3 -c 'import networkx' 2>/dev/null; echo $?", "r");
	char status[8] = {};
	ASSERT_TRUE(probe);
	fgets(status, sizeof(status), probe);
	pclose(probe);
	if (status[0] != '0') {
		GTEST_SKIP() << "python3-networkx is not installed";
	}
	// A fixed seed makes each run test the same graphs. It lives outside the loop, so the sequence
	// carries on and the six graphs differ.
	uint32_t seed = 12345;
	auto next = [&seed]() {
		seed = seed * 1664525u + 1013904223u;
		// The low bits of such a generator repeat after short periods, and the remainders taken
		// below depend on them, so they are dropped.
		return seed >> 8;
	};
	for (int graph = 0; graph < 6; graph++) {
		Ref<AStar> a = make<AStar>();
		const int n = 40;
		std::string script = "import networkx as nx, math\nG = nx.DiGraph()\n";
		std::vector<Vector3> pos;
		for (int i = 0; i < n; i++) {
			Vector3 p(float(next() % 1000) / 10.0f, float(next() % 1000) / 10.0f, 0.0f);
			pos.push_back(p);
			// Weights run from 1 to 4. Below 1 the point would be refused, and a step could cost
			// less than its length, so the straight distance would no longer be a lower bound for
			// the search.
			a->add_point(i, p, 1.0f + float(next() % 4));
			char line[160];
			// Nine significant digits are enough to restore a float exactly, so Python works with
			// the same values.
			snprintf(line, sizeof(line), "G.add_node(%d, w=%.9g)\n", i, double(a->get_point_weight_scale(i)));
			script += line;
		}
		for (int e = 0; e < n * 3; e++) {
			int u = int(next() % n);
			int v = int(next() % n);
			// Connecting a point to itself is reported as an error, so such draws are skipped.
			if (u != v) {
				a->connect_points(u, v, false);
			}
		}
		for (int u = 0; u < n; u++) {
			// The edges are read back from the graph rather than noted while drawing, so Python
			// gets exactly what the path finder holds, even if a pair was drawn twice.
			PoolVector<int> out = a->get_point_connections(u);
			for (int k = 0; k < out.size(); k++) {
				int v = out[k];
				char line[200];
				// The weight is that of the entered point v, the same rule by which the path's
				// cost is added up below.
				snprintf(line, sizeof(line), "G.add_edge(%d, %d, weight=%.9g * G.nodes[%d]['w'])\n", u, v,
						double(pos[u].distance_to(pos[v])), v);
				script += line;
			}
		}
		// Prints one line per query: the cost, the number of shortest paths and the ids, or "-1 0"
		// if there is no path. The queries must stay in step with pairs below, as the lines are
		// matched by order alone.
		script += "import sys\nfor s, t in [(0, 1), (2, 3), (4, 5), (6, 7), (8, 9)]:\n"
				  "    try:\n"
				  "        p = nx.astar_path(G, s, t, weight='weight')\n"
				  "        c = nx.path_weight(G, p, weight='weight')\n"
				  "        n = len(list(nx.all_shortest_paths(G, s, t, weight='weight')))\n"
				  "        print(c, n, ' '.join(map(str, p)))\n"
				  "    except nx.NetworkXNoPath:\n"
				  "        print(-1, 0)\n";
		// The process id keeps test processes running at the same time from overwriting each
		// other's script.
		std::string file = testing::TempDir() + "astar_check_" + std::to_string(getpid()) + ".py";
		const RemovedAtScopeEnd file_guard{ file };
		FILE *f = fopen(file.c_str(), "w");
		ASSERT_TRUE(f);
		fputs(script.c_str(), f);
		// Closing writes out the buffered text, so it has to come before Python opens the file.
		fclose(f);
		FILE *out = popen(("/usr/bin/python3 " + file).c_str(), "r");
		ASSERT_TRUE(out);
		const int pairs[5][2] = { { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 }, { 8, 9 } };
		for (const auto &pr : pairs) {
			char buf[1024] = {};
			ASSERT_TRUE(fgets(buf, sizeof(buf), out)) << script;
			double cost = 0;
			int unique = 0;
			int consumed = 0;
			// %n stores how many characters were read without counting as a conversion. For "57.5
			// 1 0 12 1" consumed is 6, and the path 0, 12, 1 starts right after it.
			sscanf(buf, "%lf %d%n", &cost, &unique, &consumed);
			std::vector<int> path = ints(a->get_id_path(pr[0], pr[1]));
			if (cost < 0) {
				EXPECT_TRUE(path.empty());
				continue;
			}
			ASSERT_FALSE(path.empty()) << buf;
			double ours = 0;
			for (size_t k = 1; k < path.size(); k++) {
				// The cost is worked out from the returned ids, so a path with a wrong step shows
				// up even where the ids themselves are not compared.
				ours += double(pos[path[k - 1]].distance_to(pos[path[k]])) * double(a->get_point_weight_scale(path[k]));
			}
			// The margin is relative, 0.2 for a cost of 200, because the search adds up rounded
			// floats while Python uses doubles.
			EXPECT_NEAR(ours, cost, 1e-3 * cost) << buf;
			// Where several paths share the lowest cost, either side may pick another one, so only
			// the cost is compared.
			if (unique == 1) {
				std::vector<int> theirs;
				int id = 0;
				const char *cursor = buf + consumed;
				int used = 0;
				// Each round moves the cursor past one id. At the end of the line sscanf() no
				// longer returns 1, which ends the loop.
				while (sscanf(cursor, "%d%n", &id, &used) == 1) {
					theirs.push_back(id);
					cursor += used;
				}
				EXPECT_EQ(path, theirs) << buf;
			}
		}
		pclose(out);
	}
}
