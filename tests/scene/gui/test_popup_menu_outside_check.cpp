// Outside check: a menu of 20 entries "A" and a separator is saved in a text scene, and
// python3's standard library reads its "items" back from the file, in groups of ten; the
// scene, loaded again, gives the same entries.

#include <gtest/gtest.h>

#include <string>

#include "core/class_db.h"
#include "core/os/keyboard.h"
#include "scene/gui/popup_menu.h"
#include "scene/main/timer.h"
#include "tests/core/python_runner.h"
#include "tests/scene/resources/scene_test_support.h"

namespace {

// Saves a popup menu to a text scene and checks the written "items" array in two ways: as plain
// text split up by a python script, and as the items of a menu loaded from the same file. The
// classes are registered once for the suite, before a menu is made or loaded. The first menu stays
// alive to the end, because its items are the reference for the copy.
class PopupMenuOutsideCheckTest : public SceneFormatFixture {
protected:
	static void SetUpTestSuite() {
		ClassDB::register_class<Timer>();
		ClassDB::register_class<ShortCut>();
		ClassDB::register_class<PopupMenu>();
	}
};

// The pattern wants the whole array on one line, and a plain split at commas works only because no
// text in this menu holds one. Without a match it prints "0 0", so the comparison fails and shows
// the saved scene.
const char *const ITEMS_SCRIPT = R"(
import re, sys
text = sys.stdin.read()
m = re.search(r'^items = \[(.*)\]$', text, re.M)
values = [v.strip() for v in m.group(1).split(',')] if m else []
groups = [values[i:i + 10] for i in range(0, len(values), 10)]
print(len(values) % 10, len(groups))
for g in groups:
    print(' '.join(g))
)";

TEST_F(PopupMenuOutsideCheckTest, SavedItemsReadBackInGroupsOfTen) {
	PopupMenu *menu = new_object<PopupMenu>();
	menu->post_initialize();
	menu->set_name("Menu");
	for (int i = 0; i < 20; i++) {
		// With -1 an entry takes its index as id; only entry 3 brings its own id, and a shortcut.
		menu->add_item("A", i == 3 ? 30 : -1, i == 3 ? KEY_MASK_CTRL | 'S' : 0);
	}
	menu->add_separator();
	menu->set_item_checked(1, true);

	Ref<PackedScene> scene;
	scene.create_new();
	ASSERT_EQ(scene->pack(menu), OK);
	ASSERT_EQ(ResourceSaver::save("res://menu.tscn", scene), OK);
	const std::string saved = dir.read("menu.tscn");

	std::string out;
	ASSERT_TRUE(run_python(ITEMS_SCRIPT, saved, out)) << saved;
	// 21 entries of 10 fields are 210 values: remainder 0, 21 groups.
	std::string expected = "0 21\n";
	for (int i = 0; i < 20; i++) {
		const std::string id = std::to_string(i == 3 ? 30 : i);
		const std::string accel = std::to_string(i == 3 ? int(KEY_MASK_CTRL | 'S') : 0);
		expected += "\"A\" null 0 " + std::string(i == 1 ? "true" : "false") + " false " + id + " " + accel +
				" null \"\" false\n";
	}
	expected += "\"\" null 0 false false -1 0 null \"\" true\n";
	EXPECT_EQ(out, expected) << saved;

	Ref<PackedScene> back = ResourceLoader::load("res://menu.tscn");
	ASSERT_TRUE(back.is_valid());
	PopupMenu *copy = Object::cast_to<PopupMenu>(back->instance());
	ASSERT_NE(copy, nullptr);
	EXPECT_TRUE(Variant(copy->_get_items()).deep_equal(Variant(menu->_get_items())));
	EXPECT_EQ(copy->get_item_id(20), -1);
	free_object(copy);
	free_object(menu);
}

} // namespace
