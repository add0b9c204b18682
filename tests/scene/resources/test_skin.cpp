// Skin: the bind list, its "changed" signals, the index checks and the bind paths that
// store it.

#include <gtest/gtest.h>

#include "scene/resources/skin.h"
#include "tests/scene/resources/mesh_resources_test_support.h"
#include "tests/test_utils.h"

namespace {

using mesh_resources_test::MeshResourceFixture;

// Every test builds its own skin, so no bind or signal count carries over from one test to the
// next.
class SkinTest : public MeshResourceFixture {
protected:
	static Ref<Skin> make() {
		Ref<Skin> s;
		s.create_new();
		return s;
	}
};

// The watcher is attached before the first resize, so the emissions of that resize are part of
// what is checked.
TEST_F(SkinTest, CountResizesWithDefaultBindsAndAlwaysEmits) {
	const Ref<Skin> skin = make();
	watcher->watch(skin, false);
	skin->set_bind_count(3);
	EXPECT_EQ(watcher->joined(), "changed");
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(skin->get_bind_bone(i), -1);
		EXPECT_EQ(skin->get_bind_name(i), StringName());
		EXPECT_EQ(skin->get_bind_pose(i), Transform());
	}
	// Bind 1 keeps its bone while the count grows from 3 to 4, then goes away when the count drops
	// to 1. Growing back to 2 must give -1 and not the old 7, so a new bind is reset even where
	// one stood before.
	skin->set_bind_bone(1, 7);
	skin->set_bind_count(4);
	EXPECT_EQ(skin->get_bind_bone(1), 7);
	skin->set_bind_count(1);
	EXPECT_EQ(skin->get_bind_count(), 1);
	skin->set_bind_count(2);
	EXPECT_EQ(skin->get_bind_bone(1), -1) << "a dropped bind comes back as new";
	// The trace starts afresh here. The three calls that follow each emit once, although the first
	// keeps the count at 2 and the last clears a skin that is already empty.
	watcher->trace.clear();
	skin->set_bind_count(2);
	skin->clear_binds();
	skin->clear_binds();
	EXPECT_EQ(watcher->joined(), "changed changed changed");
	EXPECT_EQ(skin->get_bind_count(), 0);

	// add_bind: one emission per step, the name stays empty.
	watcher->trace.clear();
	// The skin is empty at this point, so the added bind lands at index 0.
	const Transform pose(Basis(), Vector3(1, 2, 3));
	skin->add_bind(5, pose);
	EXPECT_EQ(watcher->joined(), "changed changed changed");
	EXPECT_EQ(skin->get_bind_bone(0), 5);
	EXPECT_EQ(skin->get_bind_pose(0), pose);
	EXPECT_EQ(skin->get_bind_name(0), StringName());
}

TEST_F(SkinTest, BadCountsAndIndicesAreReportedAndChangeNothing) {
	const Ref<Skin> skin = make();
	skin->set_bind_count(2);
	// Watching starts after the valid resize, so the trace stays empty unless a refused call
	// emits.
	watcher->watch(skin, false);
	struct Case {
		int count;
		const char *condition;
	};
	// The second row is 1048577, which must already be over the limit; the third is the largest
	// 32-bit int.
	const Case counts[] = {
		{ -1, "Condition \"p_size < 0\" is true." },
		{ (1 << 20) + 1, "Condition \"p_size > MAX_BINDS\" is true." },
		{ 0x7fffffff, "Condition \"p_size > MAX_BINDS\" is true." },
	};
	for (const Case &c : counts) {
		// A new capture for each case restarts the count: one report after the direct call, two
		// after the same value goes in through the property.
		ReportCapture capture;
		skin->set_bind_count(c.count);
		ASSERT_EQ(capture.count(), 1u) << c.count;
		EXPECT_EQ(capture.last().condition, c.condition);
		// Also from a file.
		skin->set("bind_count", c.count);
		EXPECT_EQ(capture.count(), 2u) << c.count;
	}
	EXPECT_EQ(skin->get_bind_count(), 2);

	// With two binds, 2 is the first index past the end, 5 lies well beyond it and -1 lies below
	// the range.
	const int bad[] = { 5, 2, -1 };
	for (int index : bad) {
		ReportCapture capture;
		skin->set_bind_bone(index, 1);
		skin->set_bind_name(index, "hip");
		skin->set_bind_pose(index, Transform(Basis(), Vector3(1, 1, 1)));
		// The getters check too, and answer a bind's defaults.
		EXPECT_EQ(skin->get_bind_bone(index), -1);
		EXPECT_EQ(skin->get_bind_name(index), StringName());
		EXPECT_EQ(skin->get_bind_pose(index), Transform());
		// Three setters and three getters were called, and each reports once.
		ASSERT_EQ(capture.count(), 6u);
		for (const ReportCapture::Report &r : capture.reports) {
			EXPECT_EQ(r.condition, "Index p_index = " + std::to_string(index) + " is out of bounds (bind_count = 2).");
		}
		// Through the path the write is still handled.
		bool valid = false;
		// A well-formed index that is out of range, -1 included, counts as handled and adds the
		// seventh report. This differs from a malformed index, which is unhandled and silent.
		skin->set("bind/" + String::from_int64(index) + "/bone", 3, &valid);
		EXPECT_TRUE(valid);
		EXPECT_EQ(capture.count(), 7u);
	}
	EXPECT_EQ(watcher->joined(), "");
}

TEST_F(SkinTest, PathsListTheCountFirstAndHideTheBoneOfANamedBind) {
	const Ref<Skin> skin = make();
	// An entry reads as name, type, hint, hint string and usage, joined by colons.
	EXPECT_EQ(listed(skin.ptr(), "bind"), "bind_count:2:1:0,16384,1,or_greater:7");
	skin->set_bind_count(2);
	// Naming bind 1 turns the usage of its bone from 7 into 5. The bone stays in the list and is
	// still written to files.
	skin->set_bind_name(1, "spine");
	EXPECT_EQ(listed(skin.ptr(), "bind"),
			"bind_count:2:1:0,16384,1,or_greater:7 bind/0/name:4:0::7 bind/0/bone:2:1:0,16384,1,or_greater:7 "
			"bind/0/pose:13:0::7 bind/1/name:4:0::7 bind/1/bone:2:1:0,16384,1,or_greater:5 bind/1/pose:13:0::7");
	// The category comes before the binds.
	const std::string all = listed(skin.ptr());
	EXPECT_LT(all.find("Skin:0:0::256"), all.find("bind_count"));

	struct Case {
		const char *path;
		bool handled;
	};
	const Case cases[] = {
		{ "bind/0/bone", true },
		{ "bind/0/name", true },
		{ "bind/0/pose", true },
		{ "bind/0/weight", false },
		{ "bind/0", false },
		{ "binds/0/bone", false },
		{ "bind_count", true },
	};
	for (const Case &c : cases) {
		bool set_ok = false;
		bool get_ok = false;
		ReportCapture capture;
		// Only the pose needs a Transform. The std::string makes == compare the characters; two
		// const char pointers would be compared by address.
		skin->set(c.path, c.path == std::string("bind/0/pose") ? Variant(Transform()) : Variant(1), &set_ok);
		skin->get(c.path, &get_ok);
		EXPECT_EQ(set_ok, c.handled) << c.path;
		EXPECT_EQ(get_ok, c.handled) << c.path;
	}
	// The index is the second piece read as a decimal number, leading zeros and all.
	struct Spelling {
		const char *path;
		int index;
	};
	const Spelling spellings[] = {
		{ "bind/1/bone", 1 },
		{ "bind/01/bone", 1 },
		{ "bind/-0/bone", 0 },
		{ "bind/0/bone/more", 0 },
		{ "bind/000000000001/bone", 1 },
	};
	// The last case above wrote 1 to bind_count and so dropped bind 1, which the spellings below
	// need.
	skin->set_bind_count(2);
	// Each spelling writes a new number, 41 to 45, so a write that lands nowhere cannot pass on an
	// older value. Bind 0 ends with 44 and bind 1 with 45.
	int bone = 40;
	for (const Spelling &sp : spellings) {
		ReportCapture capture;
		bool ok = false;
		skin->set(sp.path, ++bone, &ok);
		EXPECT_TRUE(ok) << sp.path;
		EXPECT_EQ(capture.count(), 0u) << sp.path;
		EXPECT_EQ(skin->get_bind_bone(sp.index), bone) << sp.path;
		EXPECT_EQ(int(skin->get(sp.path)), bone) << sp.path;
	}
	// A damaged path whose index is empty or no number names no bind: it is not handled
	// and leaves bind 0 (which a lenient reading would pick) as it was.
	const int bone_0 = skin->get_bind_bone(0);
	const int bone_1 = skin->get_bind_bone(1);
	for (const char *path : { "bind//bone", "bind/1x/bone", "bind/x/bone", "bind/ 1/bone", "bind/+1/bone", "bind/--1/bone" }) {
		ReportCapture capture;
		// Starting from true shows that set() itself clears the flag.
		bool ok = true;
		skin->set(path, 7, &ok);
		EXPECT_FALSE(ok) << path;
		skin->get(path, &ok);
		EXPECT_FALSE(ok) << path;
		EXPECT_EQ(capture.count(), 0u) << path;
	}
	EXPECT_EQ(skin->get_bind_bone(0), bone_0);
	EXPECT_EQ(skin->get_bind_bone(1), bone_1);
	// The name reads as a String.
	EXPECT_EQ(skin->get("bind/0/name").get_type(), Variant::STRING);
}

TEST_F(SkinTest, TextFileStoresTheCountBeforeTheBinds) {
	const Ref<Skin> skin = make();
	// These numbers are exact in binary, so the loaded pose can be compared for equality.
	skin->add_bind(3, Transform(Basis(0.5f, 0, 0, 0, 2, 0, 0, 0, 1), Vector3(1, 2, 3)));
	skin->add_bind(4, Transform());
	skin->set_bind_name(1, "arm");
	ASSERT_EQ(ResourceSaver::save("res://s.tres", skin), OK);
	// The count has to come first: a new skin has no binds, and writing to a bind before the count
	// is applied would be refused as out of bounds.
	EXPECT_EQ(stored_keys("s.tres"), "bind_count bind/0/name bind/0/bone bind/0/pose bind/1/name bind/1/bone bind/1/pose");
	Error err = FAILED;
	const Ref<Skin> loaded = ResourceLoader::load("res://s.tres", "", true, &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(loaded.is_valid());
	ASSERT_EQ(loaded->get_bind_count(), 2);
	EXPECT_EQ(loaded->get_bind_bone(0), 3);
	EXPECT_EQ(loaded->get_bind_pose(0), skin->get_bind_pose(0));
	EXPECT_EQ(loaded->get_bind_name(1), StringName("arm"));
	EXPECT_EQ(loaded->get_bind_bone(1), 4);
	// Saving the loaded skin must give the same text again, which also covers values not compared
	// one by one above.
	ASSERT_EQ(ResourceSaver::save("res://again.tres", loaded), OK);
	EXPECT_EQ(dir.read("again.tres"), dir.read("s.tres"));

	// A file asking for more binds than a skin holds loads an empty skin with a report.
	dir.write("huge.tres", "[zv_resource type=\"Skin\" format=2]\n\n[resource]\nbind_count = 2000000000\n"
						   "bind/1999999999/bone = 4\n");
	// The refused count leaves no binds, so the bone line that follows is out of bounds too. The
	// check therefore looks through all the reports and not just at the last one.
	ReportCapture capture;
	const Ref<Skin> huge = ResourceLoader::load("res://huge.tres", "", true, &err);
	ASSERT_TRUE(huge.is_valid());
	EXPECT_EQ(huge->get_bind_count(), 0);
	EXPECT_TRUE(capture.has_condition("Condition \"p_size > MAX_BINDS\" is true."));
}

} // namespace
