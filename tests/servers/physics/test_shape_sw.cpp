#include <gtest/gtest.h>

#include <vector>

#include "servers/physics/shape_sw.h"
#include "tests/test_utils.h"

namespace {

// Records the order in which shapes tell it of changes.
struct RecordingOwner : ShapeOwnerSW {
	std::vector<const RecordingOwner *> *log = nullptr;
	int changes = 0;
	void shape_changed() override {
		changes++;
		if (log) {
			log->push_back(this);
		}
	}
	void remove_shape(ShapeSW *) override {}
};

// The least concrete shape: a box-bounded point that keeps the base volume and support.
struct BareShape : ShapeSW {
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONVEX_POLYGON; }
	void project_range(const Vector3 &, const Transform &, real_t &r_min, real_t &r_max) const override { r_min = r_max = 0; }
	void get_supports(const Vector3 &, int, Vector3 *, int &r_amount, SupportKind &) const override { r_amount = 0; }
	Vector3 get_closest_point_to(const Vector3 &p_point) const override { return p_point; }
	bool intersect_segment(const Vector3 &, const Vector3 &, Vector3 &, Vector3 &) const override { return false; }
	bool intersect_point(const Vector3 &) const override { return false; }
	Vector3 get_moment_of_inertia(real_t) const override { return Vector3(); }
	void set_data(const Variant &) override { configure(AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6))); }
	Variant get_data() const override { return Variant(); }
};

} // namespace

TEST(ShapeSWBase, FreshShapeIsUnconfiguredWithZeroBox) {
	BareShape shape;
	EXPECT_FALSE(shape.is_configured());
	EXPECT_EQ(shape.get_aabb(), AABB());
	EXPECT_EQ(shape.get_area(), 0);
	EXPECT_FALSE(shape.is_concave());
	// No feature: the base support is the origin.
	EXPECT_EQ(shape.get_support(Vector3(0, 1, 0)), Vector3());
	shape.set_data(Variant());
	EXPECT_TRUE(shape.is_configured());
	EXPECT_EQ(shape.get_aabb(), AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6)));
	EXPECT_EQ(shape.get_area(), 48);
}

TEST(ShapeSWBase, ConfigureTellsEachOwnerOnceInPointerOrder) {
	std::vector<const RecordingOwner *> log;
	RecordingOwner owners[2];
	RecordingOwner *low = &owners[0];
	RecordingOwner *high = &owners[1];
	low->log = &log;
	high->log = &log;
	BareShape shape;
	// Added high first, and the low one three times: still one call each, low first.
	shape.add_owner(high);
	shape.add_owner(low);
	shape.add_owner(low);
	shape.add_owner(low);
	shape.set_data(Variant());
	shape.set_data(Variant());
	ASSERT_EQ(log.size(), 4u);
	EXPECT_EQ(log[0], low);
	EXPECT_EQ(log[1], high);
	EXPECT_EQ(log[2], low);
	EXPECT_EQ(log[3], high);
	EXPECT_EQ(shape.get_owners().find(low)->get(), 3);
	shape.remove_owner(low);
	shape.remove_owner(low);
	EXPECT_TRUE(shape.is_owner(low));
	shape.remove_owner(low);
	EXPECT_FALSE(shape.is_owner(low));
	{
		ReportCapture capture;
		shape.remove_owner(low);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true.");
		EXPECT_EQ(capture.last().function, "remove_owner");
	}
	shape.remove_owner(high);
	EXPECT_EQ(shape.get_owners().size(), 0);
}

TEST(ShapeSWBase, DeletingWithOwnerReportsAndFreesTheMap) {
	RecordingOwner owner;
	ReportCapture capture;
	{
		BareShape shape;
		shape.add_owner(&owner);
	}
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"owners.size()\" is true.");
	EXPECT_EQ(capture.last().function, "~ShapeSW");
	EXPECT_EQ(owner.changes, 0);
}
