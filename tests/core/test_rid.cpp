#include <gtest/gtest.h>

#include <vector>

#include "core/os/memory.h"
#include "core/rid.h"

namespace {

struct Shape : public RID_Data {
	int sides = 0;
};

struct Body : public RID_Data {
	float mass = 1.0f;
};

} // namespace

TEST(RIDTest, EmptyHandles) {
	RID a;
	RID b;
	EXPECT_FALSE(a.is_valid());
	EXPECT_EQ(a.get_data(), nullptr);
	EXPECT_EQ(a.get_id(), 0u);
	EXPECT_TRUE(a == b);
	EXPECT_FALSE(a < b);
	EXPECT_LE(sizeof(RID), 16u); // Fits a value's payload.

	RID_Owner<Shape> owner;
	EXPECT_FALSE(owner.owns(a));
	EXPECT_EQ(owner.get(a), nullptr);
	owner.free(a); // Nothing to disown.
}

TEST(RIDOwnerTest, HandlesNameTheirRecordAndOwnerWithFreshIds) {
	RID_OwnerBase::init_rid();
	RID_Owner<Shape> shapes;
	RID_Owner<Body> bodies;

	Shape *square = new_object<Shape>();
	Shape *triangle = new_object<Shape>();
	Body *ball = new_object<Body>();
	RID rs = shapes.make_rid(square);
	RID rt = shapes.make_rid(triangle);
	RID rb = bodies.make_rid(ball);

	// Ids come from one process-wide counter, in creation order, never 0 once started.
	EXPECT_NE(rs.get_id(), 0u);
	EXPECT_EQ(rt.get_id(), rs.get_id() + 1);
	EXPECT_EQ(rb.get_id(), rs.get_id() + 2);
	EXPECT_EQ(rs.get_id(), square->get_id());

	// The handle is the record: lookups need no search.
	EXPECT_EQ(rs.get_data(), square);
	EXPECT_EQ(shapes.get(rs), square);
	EXPECT_TRUE(shapes.owns(rt));
	// A handle of another owner is not this owner's, and is never cast to its type.
	EXPECT_FALSE(shapes.owns(rb));
	EXPECT_EQ(shapes.get(rb), nullptr);
	EXPECT_EQ(bodies.get(rb), ball);

	// Copies compare equal; distinct records order by address.
	RID copy = rs;
	EXPECT_TRUE(copy == rs);
	EXPECT_TRUE(rs != rt);
	EXPECT_EQ(rs < rt, uintptr_t(square) < uintptr_t(triangle));
	EXPECT_TRUE(RID() < rs);

	// Freeing disowns; the server then destroys the record.
	shapes.free(rs);
	EXPECT_FALSE(shapes.owns(rs));
	EXPECT_EQ(shapes.get(rs), nullptr);
	bodies.free(rt); // Not a body: stays a shape.
	EXPECT_TRUE(shapes.owns(rt));

	free_object(square);
	free_object(triangle);
	free_object(ball);
}

TEST(RIDOwnerTest, StaleForgedAndForeignHandlesAreNeverRead) {
	RID_Owner<Shape> shapes;
	RID_Owner<Body> bodies;

	// A freed record's memory is reused by the next record of the same size: the old
	// handle must not name the new record although the address matches.
	Shape *first = new_object<Shape>();
	RID stale = shapes.make_rid(first);
	shapes.free(stale);
	free_object(first);
	Shape *second = new_object<Shape>();
	RID fresh = shapes.make_rid(second);
	EXPECT_EQ(shapes.get(fresh), second);
	EXPECT_EQ(shapes.get(stale), nullptr);
	EXPECT_FALSE(shapes.owns(stale));
	shapes.free(stale); // Must not disown the live record.
	EXPECT_TRUE(shapes.owns(fresh));

	// A handle of another owner, or a copy outliving its record, is only looked up.
	Body *ball = new_object<Body>();
	RID rb = bodies.make_rid(ball);
	EXPECT_EQ(shapes.get(rb), nullptr);
	bodies.free(rb);
	free_object(ball);
	EXPECT_EQ(bodies.get(rb), nullptr); // Would read freed memory through the handle.

	shapes.free(fresh);
	free_object(second);
}

TEST(RIDOwnerTest, FreeAllHandsOverEveryLiveRecordOnce) {
	RID_Owner<Shape> shapes;
	RID a = shapes.make_rid(new_object<Shape>());
	RID b = shapes.make_rid(new_object<Shape>());
	Shape *freed = new_object<Shape>();
	RID c = shapes.make_rid(freed);
	shapes.free(c);
	free_object(freed);

	int count = 0;
	shapes.free_all([&](Shape *p_shape) {
		count++;
		free_object(p_shape);
	});
	EXPECT_EQ(count, 2);
	EXPECT_FALSE(shapes.owns(a));
	EXPECT_FALSE(shapes.owns(b));
	shapes.free_all([&](Shape *) { count++; });
	EXPECT_EQ(count, 2);
}

TEST(RIDOwnerTest, TheLiveTableStaysExactThroughGrowthAndRemovals) {
	// Enough records to grow the table several times, removed in an interleaved order so
	// that probe runs are shifted back over one another.
	RID_Owner<Shape> shapes;
	std::vector<RID> rids;
	std::vector<Shape *> records;
	for (int i = 0; i < 1000; i++) {
		records.push_back(new_object<Shape>());
		rids.push_back(shapes.make_rid(records.back()));
	}
	for (int i = 0; i < 1000; i += 3) {
		shapes.free(rids[i]);
	}
	for (int i = 0; i < 1000; i++) {
		ASSERT_EQ(shapes.get(rids[i]), i % 3 ? records[i] : nullptr) << i;
	}
	for (int i = 0; i < 1000; i++) {
		shapes.free(rids[i]);
		ASSERT_FALSE(shapes.owns(rids[i])) << i;
		if (i + 1 < 1000 && (i + 1) % 3) {
			ASSERT_EQ(shapes.get(rids[i + 1]), records[i + 1]) << i;
		}
		free_object(records[i]);
	}
}

TEST(RIDOwnerTest, AnAddressFindsItsLiveHandleInWhicheverOwnerHoldsIt) {
	Body *ball = new_object<Body>();
	Shape *square = new_object<Shape>();
	RID rb;
	RID rs;
	{
		RID_Owner<Shape> shapes;
		RID_Owner<Body> bodies;
		rb = bodies.make_rid(ball);
		rs = shapes.make_rid(square);

		const RID found = RID_OwnerBase::find_handle(ball);
		EXPECT_EQ(found, rb);
		EXPECT_EQ(found.get_id(), rb.get_id());
		EXPECT_EQ(bodies.get(found), ball); // The serial came along: the owner accepts it.
		EXPECT_EQ(shapes.get(RID_OwnerBase::find_handle(square)), square);

		int local = 0;
		EXPECT_FALSE(RID_OwnerBase::find_handle(&local).is_valid());
		EXPECT_FALSE(RID_OwnerBase::find_handle(nullptr).is_valid());

		bodies.free(rb);
		EXPECT_FALSE(RID_OwnerBase::find_handle(ball).is_valid());
	}
	// A destroyed owner is no longer searched.
	EXPECT_FALSE(RID_OwnerBase::find_handle(square).is_valid());
	free_object(ball);
	free_object(square);
}
