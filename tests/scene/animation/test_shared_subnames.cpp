#include <gtest/gtest.h>

#include "scene/animation/shared_subnames.h"

namespace {

Vector<StringName> names(std::initializer_list<const char *> p_names) {
	Vector<StringName> out;
	for (const char *name : p_names) {
		out.push_back(StringName(name));
	}
	return out;
}

} // namespace

TEST(SharedSubnames, EqualListsShareOneCopyAndOthersKeepTheirOwn) {
	SharedSubnames shared;
	const Vector<StringName> first = shared.get(names({ "position", "x" }));
	const Vector<StringName> second = shared.get(names({ "position", "x" }));
	EXPECT_EQ(first.ptr(), second.ptr());
	EXPECT_EQ(second, names({ "position", "x" }));

	// One sub-name holding the separator joins to the same text as two: never shared.
	const Vector<StringName> one = shared.get(names({ "position:x" }));
	EXPECT_EQ(one, names({ "position:x" }));
	EXPECT_NE(one.ptr(), first.ptr());

	const Vector<StringName> other = shared.get(names({ "position", "y" }));
	EXPECT_EQ(other, names({ "position", "y" }));

	// After clearing, a list is handed back as given and shared again from then on.
	shared.clear();
	const Vector<StringName> fresh = names({ "position", "x" });
	EXPECT_EQ(shared.get(fresh).ptr(), fresh.ptr());
}
