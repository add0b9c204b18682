/*
 * Checks how a collision object keeps its shape entries, its owner counts and its broad phase
 * elements in step, once with the tree and once with the octree broad phase. Edits to an object
 * only queue it on the server's pending list; the flush then applies them, making or moving
 * elements if the object is in a space. Joining a space makes the elements at once, and leaving it
 * gives them up. The tests look at the result from both ends: through the object's own getters and
 * through box or point queries on the space. Objects are locals of each test, while the shapes
 * belong to the fixture, so each test detaches its objects before it ends.
 */
#include <gtest/gtest.h>

#include "core/os/memory.h"
#include "servers/physics/broad_phase_bvh.h"
#include "servers/physics/broad_phase_octree.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics/space_sw.h"
#include "tests/servers/physics/broad_phase_test_helpers.h"
#include "tests/test_utils.h"

namespace {

// A built-in server for its pending list, and a space made with the creation function of
// the parameter.
struct CollisionObjectSWTest : ::testing::TestWithParam<BroadPhaseSW::CreateFunction> {
	PhysicsServerSW *server = nullptr;
	SpaceSW *space = nullptr;
	// The creation function is static and outlives a test, so the old value is kept here and put
	// back in TearDown.
	BroadPhaseSW::CreateFunction saved = nullptr;
	// Reaches 1 from its centre on each axis, so its unscaled volume is 8; the wide one reaches 2
	// along x and has volume 16.
	TestBoxShapeSW unit;
	TestBoxShapeSW wide{ Vector3(2, 1, 1) };

	void SetUp() override {
		server = new_object<PhysicsServerSW>();
		saved = BroadPhaseSW::create_function;
		// Has to be set before the space is made, since the space gets its broad phase from this
		// function. It stays set for the whole test, so a second space made inside a test has the
		// same kind.
		BroadPhaseSW::create_function = GetParam();
		space = new_object<SpaceSW>();
	}
	void TearDown() override {
		free_object(space);
		BroadPhaseSW::create_function = saved;
		free_object(server);
	}
	// Returns the number of elements whose bounds meet the box, up to the 64 the buffers hold. The
	// optional hits pair each object with its entry index and are sorted, so that a test need not
	// depend on the order in which a broad phase reports them.
	int cull(const AABB &p_box, std::vector<std::pair<CollisionObjectSW *, int>> *r_hits = nullptr) {
		CollisionObjectSW *results[64];
		int subs[64];
		int n = space->get_broadphase()->cull_aabb(p_box, results, 64, subs);
		if (r_hits) {
			r_hits->clear();
			for (int i = 0; i < n; i++) {
				r_hits->push_back({ results[i], subs[i] });
			}
			std::sort(r_hits->begin(), r_hits->end());
		}
		return n;
	}
	// Run at the end of a test for each local object. Leaving the space gives up the elements, and
	// removing every entry takes the object out of the shapes' owner maps, which outlive it.
	// Removal can queue the object again, so the flush comes last and leaves no pending entry for
	// an object about to go out of scope.
	void detach(TestCollisionObjectSW &p_object) {
		p_object.set_space(nullptr);
		while (p_object.get_shape_count()) {
			p_object.remove_shape(0);
		}
		server->flush_pending_shape_updates();
	}
};

Transform at(real_t p_x, real_t p_y = 0, real_t p_z = 0) {
	return Transform(Basis(), Vector3(p_x, p_y, p_z));
}

} // namespace

TEST_P(CollisionObjectSWTest, EditsQueueTheObjectOnceAtTheHeadAndTheFlushAppliesThem) {
	TestCollisionObjectSW body(CollisionObjectSW::TYPE_BODY);
	TestCollisionObjectSW area(CollisionObjectSW::TYPE_AREA);
	EXPECT_FALSE(body.is_static());
	EXPECT_TRUE(area.is_static());
	EXPECT_TRUE(body.is_ray_pickable());
	EXPECT_FALSE(area.is_ray_pickable());
	EXPECT_EQ(body.get_collision_layer(), 1u);
	EXPECT_EQ(body.get_collision_mask(), 1u);
	body.set_instance_id(0x123456789ABCDEF0ULL); // all 64 bits kept
	EXPECT_EQ(body.get_instance_id(), 0x123456789ABCDEF0ULL);

	body.add_shape(&unit);
	body.add_shape(&wide, at(5), true);
	// The third edit of the body. It is already queued, so the list still holds two nodes in all:
	// the area, then the body.
	body.set_shape_transform(0, at(1));
	area.add_shape(&unit);
	EXPECT_TRUE(body.is_shape_update_pending());
	// The last object queued is first.
	ASSERT_NE(server->pending_shape_update_list.first(), nullptr);
	EXPECT_EQ(server->pending_shape_update_list.first()->self(), &area);
	EXPECT_EQ(server->pending_shape_update_list.first()->next()->self(), &body);
	EXPECT_EQ(server->pending_shape_update_list.first()->next()->next(), nullptr);
	EXPECT_TRUE(body.is_shape_set_as_disabled(1));
	EXPECT_EQ(body.get_shape_transform(0).origin, Vector3(1, 0, 0));
	EXPECT_EQ(body.get_shape_inv_transform(1).origin, Vector3(-5, 0, 0));

	// Outside a space the flush only tells the subclass.
	server->flush_pending_shape_updates();
	EXPECT_TRUE(server->pending_shape_update_list.empty());
	// Three edits to the body, but one notification, because it was queued once.
	EXPECT_EQ(body.shapes_changed_count, 1);
	EXPECT_EQ(area.shapes_changed_count, 1);
	// An id of 0 means that the entry has no broad phase element.
	EXPECT_EQ(body.get_shape_broad_phase_id(0), 0u);
	EXPECT_EQ(cull(AABB(Vector3(-50, -50, -50), Vector3(100, 100, 100))), 0);
	detach(body);
	detach(area);
}

TEST_P(CollisionObjectSWTest, JoiningASpaceMakesOneElementPerEntryWithItsBoundsAndArea) {
	TestCollisionObjectSW body(CollisionObjectSW::TYPE_BODY);
	body._set_transform(Transform(Basis().scaled(Vector3(2, 3, 4)), Vector3(10, 0, 0)), false);
	body.add_shape(&unit);
	body.add_shape(&wide, at(5));
	// Empties the pending list first, so the elements checked below come from joining the space
	// and not from a flush.
	server->flush_pending_shape_updates();
	body.set_space(space);
	EXPECT_TRUE(space->get_objects().has(&body));
	// The first bounds are not grown: there were none before.
	EXPECT_EQ(body.get_shape_aabb(0), AABB(Vector3(8, -3, -4), Vector3(4, 6, 8)));
	// The area is the shape's volume times the scale's 2 * 3 * 4 = 24: 8 * 24 = 192 here and 16 *
	// 24 = 384 for the wide box.
	EXPECT_FLOAT_EQ(body.get_shape_area(0), 8 * 24);
	EXPECT_FLOAT_EQ(body.get_shape_area(1), 16 * 24);
	BroadPhaseSW *bp = space->get_broadphase();
	for (int i = 0; i < 2; i++) {
		BroadPhaseSW::ID id = body.get_shape_broad_phase_id(i);
		ASSERT_NE(id, 0u);
		EXPECT_EQ(bp->get_object(id), &body);
		EXPECT_EQ(bp->get_subindex(id), i);
		EXPECT_FALSE(bp->is_static(id));
	}
	// A later update grows them by a twentieth of the previous half x + y size.
	body.update_shapes();
	AABB grown = body.get_shape_aabb(0);
	// The previous size was 4 by 6 in x and y: half the sum is 5, and a twentieth of that is 0.25.
	// Each side moves out by it, so the height gains 0.5.
	EXPECT_FLOAT_EQ(grown.position.x, 8 - 0.25f);
	EXPECT_FLOAT_EQ(grown.size.y, 6 + 0.5f);
	std::vector<std::pair<CollisionObjectSW *, int>> hits;
	// x = 7.9 lies outside the first bounds, which start at 8, but inside the grown ones, which
	// start at 7.75. A hit shows that the element in the broad phase moved too, not just the
	// stored box.
	EXPECT_EQ(cull(AABB(Vector3(7.9, 0, 0), Vector3(0.01, 0.01, 0.01)), &hits), 1);
	EXPECT_EQ(hits[0].second, 0);

	// The static flag reaches every element.
	body._set_static(true);
	EXPECT_TRUE(bp->is_static(body.get_shape_broad_phase_id(0)));
	EXPECT_TRUE(bp->is_static(body.get_shape_broad_phase_id(1)));

	// A motion refresh stretches each element over the sweep.
	body.update_shapes_with_motion(Vector3(0, 0, 10));
	// In z the box runs from -4 to 4 at the start and from 6 to 14 at the end of the motion, so
	// the sweep covers -4 to 14, a length of 18. No growth is added here.
	EXPECT_EQ(body.get_shape_aabb(0), AABB(Vector3(8, -3, -4), Vector3(4, 6, 18)));
	detach(body);
}

TEST_P(CollisionObjectSWTest, RemovingAnEntryRenumbersTheElementsFromItOn) {
	TestCollisionObjectSW body(CollisionObjectSW::TYPE_BODY);
	body.add_shape(&unit, at(0));
	body.add_shape(&unit, at(10));
	body.add_shape(&wide, at(20));
	body.set_space(space);
	server->flush_pending_shape_updates();
	BroadPhaseSW::ID first = body.get_shape_broad_phase_id(0);
	BroadPhaseSW::ID second = body.get_shape_broad_phase_id(1);

	// The last entry: only its element goes.
	body.add_shape(&unit, at(30));
	server->flush_pending_shape_updates();
	body.remove_shape(3);
	EXPECT_EQ(body.get_shape_broad_phase_id(0), first);
	EXPECT_EQ(body.get_shape_broad_phase_id(1), second);
	EXPECT_EQ(cull(AABB(Vector3(-50, -50, -50), Vector3(100, 100, 100))), 3);

	// Entry 0: all three give up their elements; the flush makes two under indices 0, 1.
	body.remove_shape(0);
	EXPECT_EQ(body.get_shape_count(), 2);
	EXPECT_EQ(body.get_shape_broad_phase_id(0), 0u);
	EXPECT_EQ(body.get_shape_broad_phase_id(1), 0u);
	EXPECT_EQ(cull(AABB(Vector3(-50, -50, -50), Vector3(100, 100, 100))), 0);
	EXPECT_TRUE(body.is_shape_update_pending());
	server->flush_pending_shape_updates();
	std::vector<std::pair<CollisionObjectSW *, int>> hits;
	// The query spans x from 9 to 9.5. The unit box at 10 starts at 9 and the wide one at 20
	// starts at 18, so only one can be hit.
	EXPECT_EQ(cull(AABB(Vector3(9, -1, -1), Vector3(0.5, 0.5, 0.5)), &hits), 1);
	EXPECT_EQ(hits[0].second, 0); // the entry at x = 10 is now entry 0
	EXPECT_EQ(cull(AABB(Vector3(-50, -50, -50), Vector3(100, 100, 100))), 2);
	EXPECT_EQ(body.get_shape(1), &wide);
	detach(body);
}

TEST_P(CollisionObjectSWTest, OwnerCountsFollowTheEntriesAndDroppingAShapeDropsEachUse) {
	TestCollisionObjectSW body(CollisionObjectSW::TYPE_BODY);
	body.add_shape(&unit);
	body.add_shape(&wide);
	body.add_shape(&unit);
	// One owner, the body, with a count of 2 for its two entries. The map has one key per object,
	// not one per entry.
	ASSERT_EQ(unit.get_owners().size(), 1);
	EXPECT_EQ(unit.get_owners().find(&body)->value(), 2);
	// The same shape again: the count drops and rises back.
	body.set_shape(0, &unit);
	EXPECT_EQ(unit.get_owners().find(&body)->value(), 2);
	body.set_shape(1, &unit);
	EXPECT_EQ(unit.get_owners().find(&body)->value(), 3);
	EXPECT_TRUE(wide.get_owners().empty());
	// The entries are now unit, unit, wide, so dropping the unit shape below has to remove two
	// neighbouring entries and keep the last.
	body.set_shape(2, &wide);
	body.set_space(space);
	server->flush_pending_shape_updates();
	body.remove_shape(&unit);
	EXPECT_EQ(body.get_shape_count(), 1);
	EXPECT_EQ(body.get_shape(0), &wide);
	EXPECT_TRUE(unit.get_owners().empty());
	server->flush_pending_shape_updates();
	EXPECT_EQ(cull(AABB(Vector3(-50, -50, -50), Vector3(100, 100, 100))), 1);
	// A shape the object does not hold: nothing.
	body.remove_shape(&unit);
	EXPECT_EQ(body.get_shape_count(), 1);
	detach(body);
}

TEST_P(CollisionObjectSWTest, BadIndicesAreReportedAndChangeNothing) {
	TestCollisionObjectSW body(CollisionObjectSW::TYPE_BODY);
	body.add_shape(&unit);
	body.add_shape(&unit);
	// Clears the pending flag left by the two additions, so the check after the loop can show that
	// refused edits do not queue the object.
	server->flush_pending_shape_updates();
	// Below the range, the first index past the end of two entries, and well past it.
	for (int index : { -1, 2, 9 }) {
		ReportCapture capture;
		body.set_shape(index, &wide);
		body.set_shape_transform(index, at(3));
		body.remove_shape(index);
		body.set_shape_as_disabled(index, true);
		ASSERT_EQ(capture.count(), 4u);
		std::string text = "Index p_index = " + std::to_string(index) + " is out of bounds (shapes.size() = 2).";
		const char *functions[] = { "set_shape", "set_shape_transform", "remove_shape", "set_shape_as_disabled" };
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(capture.reports[i].condition, text);
			EXPECT_EQ(capture.reports[i].function, functions[i]);
		}
	}
	EXPECT_FALSE(body.is_shape_update_pending());
	EXPECT_EQ(body.get_shape_count(), 2);
	EXPECT_TRUE(wide.get_owners().empty());
	detach(body);
}

TEST_P(CollisionObjectSWTest, ChangingSpacesMovesTheElementsAndTheSpaceReportsItsSet) {
	SpaceSW *other = new_object<SpaceSW>();
	TestCollisionObjectSW body(CollisionObjectSW::TYPE_BODY);
	TestCollisionObjectSW area(CollisionObjectSW::TYPE_AREA);
	body.add_shape(&unit);
	area.add_shape(&wide);
	PairRecorder rec;
	// Installed before the objects join, so that the recorder sees the pair being made. It watches
	// the first space only.
	rec.install(space->get_broadphase());
	// Neither object has been flushed yet; joining alone makes the elements that pair up.
	body.set_space(space);
	area.set_space(space);
	EXPECT_EQ(rec.live.size(), 1u); // the body in the area

	body.set_space(other);
	EXPECT_TRUE(rec.live.empty());
	EXPECT_FALSE(space->get_objects().has(&body));
	EXPECT_TRUE(other->get_objects().has(&body));
	// Only the area is left in the first space.
	EXPECT_EQ(cull(AABB(Vector3(-50, -50, -50), Vector3(100, 100, 100))), 1);
	CollisionObjectSW *results[4];
	EXPECT_EQ(other->get_broadphase()->cull_point(Vector3(), results, 4), 1);
	EXPECT_EQ(results[0], &body);

	{
		ReportCapture capture;
		// Both calls break a rule of the object set: the first space no longer holds the body, and
		// the other one already does. Each is reported and leaves the set as it was.
		space->remove_object(&body);
		other->add_object(&body);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].function, "remove_object");
		EXPECT_EQ(capture.reports[0].condition, "Condition \"!objects.has(p_object)\" is true.");
		EXPECT_EQ(capture.reports[1].function, "add_object");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"objects.has(p_object)\" is true.");
	}
	EXPECT_EQ(other->get_objects().size(), 1);

	body.set_space(nullptr);
	EXPECT_EQ(body.get_space(), nullptr);
	EXPECT_EQ(body.get_shape_broad_phase_id(0), 0u);
	EXPECT_EQ(other->get_broadphase()->cull_point(Vector3(), results, 4), 0);
	EXPECT_TRUE(other->get_objects().empty());
	detach(body);
	detach(area);
	// Freed only after the body has left it, and before TearDown restores the creation function.
	free_object(other);
}

INSTANTIATE_TEST_SUITE_P(BothBroadPhases, CollisionObjectSWTest,
		::testing::Values(&create_broad_phase_bvh, &create_broad_phase_octree),
		[](const ::testing::TestParamInfo<BroadPhaseSW::CreateFunction> &p_info) {
			// The returned text becomes the last part of each test's name. It has to be unique for
			// each parameter and made of letters, digits or underscores.
			return std::string(p_info.param == &create_broad_phase_bvh ? "Tree" : "Octree");
		});
