#include <gtest/gtest.h>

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
	EXPECT_EQ(sizeof(RID), sizeof(void *));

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
