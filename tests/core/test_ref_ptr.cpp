#include <gtest/gtest.h>

#include "core/ref_ptr.h"
#include "tests/core/variant_test_support.h"

TEST(RefPtr, SharesCountsLikeAHandle) {
	int destroyed = 0;
	CountedProbe *probe = new_object<CountedProbe>(&destroyed);
	Ref<CountedProbe> first(probe);
	RefPtr a = RefPtr::share(probe);
	RefPtr b = a;
	RefPtr c;
	c = b;
	RefPtr &same = c;
	c = same;
	EXPECT_EQ(probe->get_reference_count(), 4u);
	EXPECT_EQ(a.get(), probe);
	EXPECT_TRUE(a == c);
	first.unref();
	a.unref();
	b = RefPtr();
	EXPECT_EQ(destroyed, 0);
	EXPECT_TRUE(a.is_null());
	// The last holder deletes the object.
	c.unref();
	EXPECT_EQ(destroyed, 1);
	EXPECT_TRUE(RefPtr::share(nullptr).is_null());
}

// Assigning over the holder of the only count of an object that owns the source: the new
// count is taken before the old one is given back.
TEST(RefPtr, AssignmentTakesTheNewCountFirst) {
	class Owner : public Reference {
	public:
		RefPtr inner;
	};
	int destroyed = 0;
	Owner *owner = new_object<Owner>();
	CountedProbe *inner = new_object<CountedProbe>(&destroyed);
	Ref<CountedProbe> inner_handle(inner);
	owner->inner = RefPtr::share(inner);
	inner_handle.unref();

	Ref<Owner> owner_handle(owner);
	RefPtr holder = RefPtr::share(owner);
	owner_handle.unref();
	holder = owner->inner; // the owner goes, and with it its own share of inner
	EXPECT_EQ(destroyed, 0);
	EXPECT_EQ(holder.get(), inner);
	holder.unref();
	EXPECT_EQ(destroyed, 1);
}
