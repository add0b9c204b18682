/*
 * Exercises how overlapping collision objects turn into pair constraints, and how bodies keep
 * contacts, wake neighbours and gather islands. The parameterised cases work through the server:
 * they create objects by RID, run a step so that the broad phase reports overlaps, then compare
 * the bodies' constraint maps, the areas' constraint sets and the space's pair counter, which have
 * to agree. The remaining cases do not rely on broad-phase pairing: they link bodies by hand, or
 * call the body, the direct state and the space's static pair callbacks directly. Pairs belong to
 * the space, so a test looks a pair up again after a change that may have ended it.
 */
#include <gtest/gtest.h>

#include <string>

#include "servers/physics_2d/area_pair_2d_sw.h"
#include "servers/physics_2d/body_pair_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"
#include "tests/servers/physics_2d/physics_2d_server_fixture.h"
#include "tests/test_utils.h"

namespace {

// Every pair case runs under both broad phases: the tree pairs new elements at once and
// moved ones at the next update, the hash grid at once.
class Physics2DPairConstraints : public Physics2DServerSWFixture, public ::testing::WithParamInterface<bool> {
protected:
	// Replaces the base SetUp instead of extending it: the setting has to be in place before
	// make_server() builds anything that could read it.
	void SetUp() override {
		settings = new_object<ProjectSettings>();
		settings->set_setting("physics/2d/use_bvh", GetParam());
		make_server();
	}
};

class Physics2DBodyCore : public Physics2DServerSWFixture {};

// The bytes belong to a temporary that dies with the return statement, so they are copied into an
// owning std::string. Returning the pointer itself would dangle.
std::string text_of(const Variant &p_value) {
	return String(p_value).utf8().get_data();
}

// Gives null both when the map does not hold exactly one constraint and when that one is of
// another type, so a single null check in the caller covers both. The map's value is the body's
// index within the constraint.
template <class T>
T *only_constraint(const ConstraintMap2DSW &p_map, int *r_index = nullptr) {
	if (p_map.size() != 1) {
		return nullptr;
	}
	// Written before the cast is tried, so the index is set even when the type does not match;
	// with no or several constraints it keeps the caller's value.
	if (r_index) {
		*r_index = p_map.front()->value();
	}
	return dynamic_cast<T *>(p_map.front()->key());
}

template <class T>
T *only_constraint(const ConstraintSet2DSW &p_set) {
	return p_set.size() == 1 ? dynamic_cast<T *>(p_set.front()->get()) : nullptr;
}

// A constraint over two bodies, to build islands and neighbours without a solver.
class TestLink2D : public Constraint2DSW {
	// The base class receives this array's address before the elements are filled, because bases
	// are constructed first. The entries are valid from the constructor's body on.
	Body2DSW *bodies[2];

public:
	// False says there is nothing to solve, which leaves the link as a bare edge between two
	// bodies.
	bool setup(real_t) override { return false; }
	void solve(real_t) override {}

	TestLink2D(Body2DSW *p_a, Body2DSW *p_b) :
			Constraint2DSW(bodies, 2) {
		// Both ends are filled in before either body learns of the link, so whoever reaches it
		// through a body's map finds a complete array. The index given to add_constraint() has to
		// match the position in the array.
		bodies[0] = p_a;
		bodies[1] = p_b;
		p_a->add_constraint(this, 0);
		p_b->add_constraint(this, 1);
	}
	// Takes the link out of both maps, so the two bodies must outlive it. In the tests the links
	// are locals and go out of scope while the bodies still exist.
	~TestLink2D() override {
		bodies[0]->remove_constraint(this);
		bodies[1]->remove_constraint(this);
	}
};

} // namespace

TEST_P(Physics2DPairConstraints, BodiesPairWhileTheirEntriesOverlap) {
	// The centres are 1.5 apart and the radii add up to 2, so the circles overlap by 0.5.
	RID s = active_space();
	RID b1 = body_at(s, Vector2(), circle(1));
	RID b2 = body_at(s, Vector2(1.5f, 0), circle(1));
	ps->step(0.016f);
	Space2DSW *space = space_of(s);
	EXPECT_EQ(space->get_collision_pairs(), 1);
	int index1 = -1;
	int index2 = -1;
	BodyPair2DSW *pair = only_constraint<BodyPair2DSW>(body_of(b1)->get_constraint_map(), &index1);
	ASSERT_NE(pair, nullptr);
	// The same object has to be found from both bodies: one pair, registered at each end.
	EXPECT_EQ(only_constraint<BodyPair2DSW>(body_of(b2)->get_constraint_map(), &index2), pair);
	// Body A is at index 0, body B at 1, in whichever order the broad phase gave them.
	EXPECT_EQ(pair->get_body_ptr()[index1], body_of(b1));
	EXPECT_EQ(pair->get_body_ptr()[index2], body_of(b2));
	EXPECT_NE(index1, index2);
	EXPECT_EQ(pair->get_body_count(), 2);
	// Overlapping circles: the pair has contacts to solve.
	EXPECT_TRUE(pair->setup(0.016f));
	EXPECT_EQ(ps->get_process_info(Physics2DServer::INFO_COLLISION_PAIRS), 1);

	// Parting ends the pair.
	ps->body_set_state(b2, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(50, 0)));
	// The tree handles moved elements at its next update, so the parting is not visible under both
	// broad phases until a step has run.
	ps->step(0.016f);
	EXPECT_EQ(space->get_collision_pairs(), 0);
	EXPECT_TRUE(body_of(b1)->get_constraint_map().empty());
	EXPECT_TRUE(body_of(b2)->get_constraint_map().empty());
	EXPECT_EQ(ps->get_process_info(Physics2DServer::INFO_COLLISION_PAIRS), 0);
}

TEST_P(Physics2DPairConstraints, AreasPairWithBodiesAndAreasOrderedByKind) {
	RID s = active_space();
	// All three circles overlap one another: the centres lie at x = 0, 0.5 and -0.5, at most 1
	// apart, with radii that add up to 2.
	RID a = area_at(s, Vector2(), circle(1));
	ps->area_set_monitorable(a, true); // Two static areas never meet.
	RID b = body_at(s, Vector2(0.5f, 0), circle(1));
	RID a2 = area_at(s, Vector2(-0.5f, 0), circle(1));
	// A kinematic body is not moved by gravity, so the overlaps are the same after the step as
	// before it.
	ps->body_set_mode(b, Physics2DServer::BODY_MODE_KINEMATIC);
	ps->step(0.016f);
	Space2DSW *space = space_of(s);

	// The body meets both areas; the two areas meet each other.
	EXPECT_EQ(space->get_collision_pairs(), 3);
	ASSERT_EQ(body_of(b)->get_constraint_map().size(), 2);
	// An area pair is entered in the body's map at index 0 yet reports a body count of 0. Code
	// that walks from a constraint to its bodies therefore finds none here, and an area does not
	// join bodies together.
	for (const ConstraintMap2DSW::Element *e = body_of(b)->get_constraint_map().front(); e; e = e->next()) {
		AreaPair2DSW *pair = dynamic_cast<AreaPair2DSW *>(e->key());
		ASSERT_NE(pair, nullptr);
		EXPECT_EQ(pair->get_body(), body_of(b));
		EXPECT_EQ(e->value(), 0);
		EXPECT_EQ(pair->get_body_count(), 0);
		EXPECT_TRUE(pair->get_area()->get_constraints().has(pair));
		// The step set the pair up: the overlap is recorded.
		EXPECT_TRUE(pair->is_colliding());
	}
	ASSERT_EQ(area_of(a)->get_constraints().size(), 2);
	// The set of the area mixes both kinds of pair, one with the body and one with the other area,
	// and its order is not relied on; the cast picks out the second kind.
	Area2Pair2DSW *area_pair = nullptr;
	for (const ConstraintSet2DSW::Element *e = area_of(a)->get_constraints().front(); e; e = e->next()) {
		if (Area2Pair2DSW *p = dynamic_cast<Area2Pair2DSW *>(e->get())) {
			area_pair = p;
		}
	}
	ASSERT_NE(area_pair, nullptr);
	EXPECT_TRUE(area_of(a2)->get_constraints().has(area_pair));
	EXPECT_NE(area_pair->get_area_a(), area_pair->get_area_b());

	// Freeing the body ends its two pairs at once, with no step in between: 3 - 2 leaves the pair
	// of the two areas.
	ps->free_rid(b);
	EXPECT_EQ(space->get_collision_pairs(), 1);
	EXPECT_EQ(area_of(a)->get_constraints().size(), 1);
	EXPECT_EQ(area_of(a2)->get_constraints().size(), 1);
}

TEST_P(Physics2DPairConstraints, LayersThatDoNotMeetMakeAndCountNothing) {
	RID s = active_space();
	// Built by hand because the layers must be set before the body joins the space; otherwise it
	// could pair under its default layers first. Neither direction meets: layer 1 against mask 8,
	// layer 4 against mask 2.
	RID b1 = ps->body_create();
	ps->body_add_shape(b1, circle(1));
	ps->body_set_collision_layer(b1, 1);
	ps->body_set_collision_mask(b1, 2);
	RID b2 = ps->body_create();
	ps->body_add_shape(b2, circle(1));
	ps->body_set_collision_layer(b2, 4);
	ps->body_set_collision_mask(b2, 8);
	ps->body_set_space(b1, s);
	ps->body_set_space(b2, s);
	ps->step(0.016f);
	EXPECT_EQ(space_of(s)->get_collision_pairs(), 0);
	EXPECT_TRUE(body_of(b1)->get_constraint_map().empty());
	// Parting with no pair made is not an unpair either.
	ps->body_set_state(b2, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(50, 0)));
	ps->step(0.016f);
	// A parting that was counted without a pair would take the counter to -1.
	EXPECT_EQ(space_of(s)->get_collision_pairs(), 0);

	// One direction is enough.
	RID b3 = ps->body_create();
	// The new body's layer 2 is in the first body's mask 2, while its own mask is 0. The second
	// body is at x = 50 by now, so one pair is expected.
	ps->body_add_shape(b3, circle(1));
	ps->body_set_collision_layer(b3, 2);
	ps->body_set_collision_mask(b3, 0);
	ps->body_set_space(b3, s);
	ps->step(0.016f);
	EXPECT_EQ(space_of(s)->get_collision_pairs(), 1);
	EXPECT_NE(only_constraint<BodyPair2DSW>(body_of(b3)->get_constraint_map()), nullptr);
}

TEST_P(Physics2DPairConstraints, RemovingAnEntryEndsItsPairsAndTheLaterOnesComeBack) {
	RID s = active_space();
	// The entries sit at x = 0, 10 and 20. The other body at 20.5 reaches just the last of them,
	// which is entry 2.
	RID b1 = ps->body_create();
	ps->body_add_shape(b1, circle(1));
	ps->body_add_shape(b1, circle(1), Transform2D(0, Vector2(10, 0)));
	ps->body_add_shape(b1, circle(1), Transform2D(0, Vector2(20, 0)));
	ps->body_set_space(b1, s);
	RID b2 = body_at(s, Vector2(20.5f, 0), circle(1));
	ps->step(0.016f);
	BodyPair2DSW *pair = only_constraint<BodyPair2DSW>(body_of(b2)->get_constraint_map());
	ASSERT_NE(pair, nullptr);
	// Either body may have become A, so the side is picked by comparing the body first.
	const int entry = pair->get_body_A() == body_of(b1) ? pair->get_shape_A() : pair->get_shape_B();
	EXPECT_EQ(entry, 2);

	// Removing entry 0 shifts the later ones down, and a pair stores its entry's index. The pairs
	// of the shifted entries are therefore ended at once and made anew by the step, now with index
	// 1 instead of 2.
	ps->body_remove_shape(b1, 0);
	EXPECT_TRUE(body_of(b2)->get_constraint_map().empty());
	ps->step(0.016f);
	pair = only_constraint<BodyPair2DSW>(body_of(b2)->get_constraint_map());
	ASSERT_NE(pair, nullptr);
	EXPECT_EQ(pair->get_body_A() == body_of(b1) ? pair->get_shape_A() : pair->get_shape_B(), 1);
	EXPECT_EQ(space_of(s)->get_collision_pairs(), 1);
}

TEST_P(Physics2DPairConstraints, MovingIntoTheSameSpaceRegistersEverythingAgain) {
	RID s = active_space();
	RID b1 = body_at(s, Vector2(), circle(1));
	RID b2 = body_at(s, Vector2(0.5f, 0), circle(1));
	ps->step(0.016f);
	Body2DSW *body = body_of(b1);
	const BroadPhase2DSW::ID id = body->get_shape_broad_phase_id(0);
	Constraint2DSW *pair = body->get_constraint_map().front()->key();
	ASSERT_NE(pair, nullptr);

	// The server's own call does nothing for the same space...
	ps->body_set_space(b1, s);
	// An unchanged broad-phase id shows that the entry was not removed and registered again.
	EXPECT_EQ(body->get_shape_broad_phase_id(0), id);
	EXPECT_EQ(body->get_constraint_map().size(), 1);
	// ...the object's own move leaves and joins again: the pair ends and comes back.
	body->set_space(space_of(s));
	ps->step(0.016f);
	EXPECT_EQ(registered(body), 1);
	EXPECT_EQ(body->get_constraint_map().size(), 1);
	// One constraint at each end and a count of 1 show that the old pair was taken out of both
	// bodies before the new one came in.
	EXPECT_EQ(body_of(b2)->get_constraint_map().size(), 1);
	EXPECT_EQ(space_of(s)->get_collision_pairs(), 1);
	EXPECT_TRUE(space_of(s)->get_objects().has(body));
}

// The parameter is turned into a readable suffix for the test name: true gives BVH, false gives
// HashGrid.
INSTANTIATE_TEST_SUITE_P(BothBroadPhases, Physics2DPairConstraints, ::testing::Values(true, false),
		[](const ::testing::TestParamInfo<bool> &p_info) { return p_info.param ? "BVH" : "HashGrid"; });

// A body has a fixed number of contact slots. Once they are full, a new contact takes the place of
// the shallowest one, provided it is strictly deeper. The body is in no space here, since
// add_contact() works on the body alone.
TEST_F(Physics2DBodyCore, AddContactKeepsTheDeepest) {
	RID b = ps->body_create();
	Body2DSW *body = body_of(b);
	// No capacity: nothing is kept.
	body->add_contact(Vector2(), Vector2(), 9, 0, Vector2(), 0, 0, RID(), Vector2());
	EXPECT_EQ(body->get_contact_count(), 0);

	ps->body_set_max_contacts_reported(b, 2);
	const real_t depths[] = { 0.5f, 0.2f, 0.3f, 0.1f, 0.3f };
	for (real_t depth : depths) {
		body->add_contact(Vector2(depth, 0), Vector2(), depth, 0, Vector2(), 0, 0, RID(), Vector2());
	}
	ASSERT_EQ(body->get_contact_count(), 2);
	// 0.3 replaced 0.2; 0.1 was dropped; the second 0.3 is not deeper than the first.
	EXPECT_EQ(body->get_contact(0).depth, 0.5f);
	EXPECT_EQ(body->get_contact(1).depth, 0.3f);
	// Resizing forgets this step's contacts.
	ps->body_set_max_contacts_reported(b, 3);
	EXPECT_EQ(body->get_contact_count(), 0);
}

TEST_F(Physics2DBodyCore, WakingReachesSleepingRigidNeighboursOnly) {
	// The bodies stand 100 apart with radius 1, so the broad phase makes no pairs and the
	// hand-made links are the only neighbours.
	RID s = active_space();
	RID centre = body_at(s, Vector2(), circle(1));
	RID rigid = body_at(s, Vector2(100, 0), circle(1));
	RID character = body_at(s, Vector2(200, 0), circle(1));
	ps->body_set_mode(character, Physics2DServer::BODY_MODE_CHARACTER);
	for (RID r : { rigid, character }) {
		ps->body_set_state(r, Physics2DServer::BODY_STATE_SLEEPING, true);
	}
	TestLink2D link_rigid(body_of(centre), body_of(rigid));
	TestLink2D link_character(body_of(centre), body_of(character));

	// A static body's transform wakes its neighbours.
	ps->body_set_mode(centre, Physics2DServer::BODY_MODE_STATIC);
	ps->body_set_state(centre, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(1, 0)));
	EXPECT_TRUE(body_of(rigid)->is_active());
	EXPECT_FALSE(body_of(character)->is_active());
	// The active flag is not enough on its own: the woken body must also be back on the space's
	// list of active bodies.
	EXPECT_TRUE(in(space_of(s)->get_active_body_list(), body_of(rigid)));

	// Can-sleep false wakes a sleeping rigid body, not a character.
	ps->body_set_state(character, Physics2DServer::BODY_STATE_CAN_SLEEP, false);
	EXPECT_FALSE(body_of(character)->is_active());
}

TEST_F(Physics2DBodyCore, IslandsStopAtStaticAndKinematicBodies) {
	// The links form a chain from a over b and the wall to the body beyond it. At 10 apart with
	// radius 1 the circles do not touch, so no pair adds a second path.
	RID s = active_space();
	RID a = body_at(s, Vector2(0, 0), circle(1));
	RID b = body_at(s, Vector2(10, 0), circle(1));
	RID wall = body_at(s, Vector2(20, 0), circle(1));
	RID beyond = body_at(s, Vector2(30, 0), circle(1));
	ps->body_set_mode(wall, Physics2DServer::BODY_MODE_STATIC);
	TestLink2D ab(body_of(a), body_of(b));
	TestLink2D b_wall(body_of(b), body_of(wall));
	TestLink2D wall_beyond(body_of(wall), body_of(beyond));

	Body2DSW *island = nullptr;
	Constraint2DSW *constraints = nullptr;
	// The 7 marks what this walk has visited; it only has to differ from the 0 that unvisited
	// objects carry. The two pointers come back as heads of lists threaded through the objects
	// themselves.
	body_of(a)->populate_island(7, &island, &constraints);
	int bodies = 0;
	for (Body2DSW *e = island; e; e = e->get_island_next()) {
		EXPECT_TRUE(e == body_of(a) || e == body_of(b));
		bodies++;
	}
	EXPECT_EQ(bodies, 2);
	int links = 0;
	for (Constraint2DSW *c = constraints; c; c = c->get_island_next()) {
		EXPECT_TRUE(c == &ab || c == &b_wall);
		links++;
	}
	// The link to the wall is gathered, the wall's other link is not.
	EXPECT_EQ(links, 2);
	EXPECT_NE(wall_beyond.get_island_step(), 7u);
	// The wall borders the island without being marked as part of it, so it can border another
	// island in the same step.
	EXPECT_EQ(body_of(wall)->get_island_step(), 0u);
}

TEST_F(Physics2DBodyCore, TheDirectStateChecksContactIndices) {
	RID s = active_space();
	RID b = body_at(s, Vector2(), circle(1));
	RID other = body_at(s, Vector2(5, 0), circle(1));
	ps->body_set_shape_metadata(other, 0, "meta");
	Body2DSW *body = body_of(b);
	ps->body_set_max_contacts_reported(b, 2);
	// The collider's side comes last: its position, its entry, the object id 42, its RID and its
	// velocity at the contact.
	body->add_contact(Vector2(1, 0), Vector2(0, 1), 0.5f, 0, Vector2(2, 0), 0, 42, other, Vector2(3, 0));

	Physics2DDirectBodyStateSW *direct = new_object<Physics2DDirectBodyStateSW>();
	Physics2DDirectBodyStateSW &state = *direct;
	// Body and step are filled in by hand in place of the server; the contact getters then read
	// through the body.
	state.body = body;
	state.step = 0.25f;
	EXPECT_EQ(state.get_contact_count(), 1);
	EXPECT_EQ(state.get_contact_collider(0), other);
	EXPECT_EQ(state.get_contact_collider_id(0), 42u);
	EXPECT_EQ(text_of(state.get_contact_collider_shape_metadata(0)), "meta");
	EXPECT_EQ(state.get_contact_collider_velocity_at_position(0), Vector2(3, 0));
	EXPECT_EQ(state.get_step(), 0.25f);
	EXPECT_EQ(state.get_space_state(), space_of(s)->get_direct_state());

	ReportCapture capture;
	// There are slots for two contacts but one is stored, so index 1 is refused as well: the bound
	// is the count, not the capacity. Each getter answers a bad index with a neutral value of its
	// type, and each of the five calls leaves one report.
	EXPECT_EQ(state.get_contact_local_shape(5), -1);
	EXPECT_EQ(capture.last().condition, "Index p_contact_idx = 5 is out of bounds (body->contact_count = 1).");
	EXPECT_EQ(state.get_contact_collider(1), RID());
	EXPECT_EQ(state.get_contact_collider_id(-1), 0u);
	EXPECT_EQ(state.get_contact_collider_object(1), nullptr);
	EXPECT_EQ(state.get_contact_collider_shape_metadata(1).get_type(), Variant::NIL);
	EXPECT_EQ(capture.count(), 5u);

	// The default integration: gravity, then damping, through the state's own calls.
	body->set_linear_velocity(Vector2(4, 0));
	// No step has run before this, so gravity and damping add nothing and the velocity must come
	// out unchanged.
	state.integrate_forces();
	EXPECT_EQ(body->get_linear_velocity(), Vector2(4, 0));
	free_object(direct);
}

TEST_F(Physics2DBodyCore, PairCallbacksOrderByKindAndSkipLayersThatDoNotMeet) {
	// The callbacks are called as the broad phase would call them. None of the objects has a
	// shape: the entry numbers are simply carried into the pair, and no step runs that would use
	// them.
	RID s = ps->space_create();
	Space2DSW *space = space_of(s);
	Area2DSW *area_1 = area_of(ps->area_create());
	Area2DSW *area_2 = area_of(ps->area_create());
	Body2DSW *body_1 = body_of(ps->body_create());
	Body2DSW *body_2 = body_of(ps->body_create());

	// Two areas: area_a is the broad phase's second object.
	Area2Pair2DSW *areas = static_cast<Area2Pair2DSW *>(Space2DSW::_broadphase_pair(area_1, 4, area_2, 5, space));
	ASSERT_NE(areas, nullptr);
	EXPECT_EQ(areas->get_area_a(), area_2);
	EXPECT_EQ(areas->get_shape_a(), 5);
	EXPECT_EQ(areas->get_area_b(), area_1);
	EXPECT_EQ(areas->get_shape_b(), 4);
	EXPECT_TRUE(area_1->get_constraints().has(areas));
	EXPECT_TRUE(area_2->get_constraints().has(areas));

	// A body and an area, in either order: the body is the body.
	for (bool body_first : { true, false }) {
		// The entry numbers have to follow their objects through the swap: 2 stays with the body
		// and 3 with the area in both orders.
		AreaPair2DSW *pair = static_cast<AreaPair2DSW *>(body_first ? Space2DSW::_broadphase_pair(body_1, 2, area_1, 3, space) : Space2DSW::_broadphase_pair(area_1, 3, body_1, 2, space));
		ASSERT_NE(pair, nullptr);
		EXPECT_EQ(pair->get_body(), body_1);
		EXPECT_EQ(pair->get_body_shape(), 2);
		EXPECT_EQ(pair->get_area(), area_1);
		EXPECT_EQ(pair->get_area_shape(), 3);
		// The arguments come body first in both rounds, although the second pair was made area
		// first. The pair is identified by its pointer, not by the order of the objects.
		Space2DSW::_broadphase_unpair(body_1, 2, area_1, 3, pair, space);
	}

	// Two bodies keep the broad phase's order.
	BodyPair2DSW *bodies = static_cast<BodyPair2DSW *>(Space2DSW::_broadphase_pair(body_2, 1, body_1, 0, space));
	ASSERT_NE(bodies, nullptr);
	EXPECT_EQ(bodies->get_body_A(), body_2);
	EXPECT_EQ(bodies->get_shape_A(), 1);
	EXPECT_EQ(bodies->get_body_B(), body_1);
	EXPECT_EQ(space->get_collision_pairs(), 2);

	// With layer and mask both 0 no direction can meet. The refusal is a null pair, and the
	// counter stays as it was.
	body_2->set_collision_layer(0);
	body_2->set_collision_mask(0);
	EXPECT_EQ(Space2DSW::_broadphase_pair(body_2, 0, body_1, 0, space), nullptr);
	EXPECT_EQ(space->get_collision_pairs(), 2);
	// The broad phase reports the parting of refused objects too and hands back the null it was
	// given; that must not lower the counter.
	Space2DSW::_broadphase_unpair(body_2, 0, body_1, 0, nullptr, space);
	EXPECT_EQ(space->get_collision_pairs(), 2);

	// The layers of one body no longer meet the other's, yet the pair made earlier still has to
	// end and be counted down. Ending goes by the pair, not by a second look at the layers.
	Space2DSW::_broadphase_unpair(body_2, 1, body_1, 0, bodies, space);
	Space2DSW::_broadphase_unpair(area_1, 4, area_2, 5, areas, space);
	EXPECT_EQ(space->get_collision_pairs(), 0);
	EXPECT_TRUE(area_1->get_constraints().empty());
	EXPECT_TRUE(body_1->get_constraint_map().empty());
	EXPECT_TRUE(body_2->get_constraint_map().empty());
}
