// Outside check: a list of items is saved in a text scene, and python3's standard library
// reads its "items" back from the file in groups of three (text, icon, disabled flag);
// the scene, loaded again, gives the same items.

#include <gtest/gtest.h>

#include <string>

#include "core/class_db.h"
#include "core/image.h"
#include "scene/gui/item_list.h"
#include "scene/gui/scroll_bar.h"
#include "scene/resources/texture.h"
#include "tests/core/python_runner.h"
#include "tests/scene/resources/scene_test_support.h"

namespace {

// One test drives everything here: it packs an ItemList into a scene, saves it, pipes the file's
// text to the script over stdin and compares the printed lines. It then instances the saved scene
// and checks the copy, including two settings that the file does not carry.
class ItemListOutsideCheckTest : public SceneFormatFixture {
protected:
	// Bases go in ahead of the classes derived from them, as with Range, ScrollBar and VScrollBar.
	static void SetUpTestSuite() {
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_virtual_class<Range>();
		ClassDB::register_virtual_class<ScrollBar>();
		ClassDB::register_class<VScrollBar>();
		ClassDB::register_class<ItemList>();
	}
};

// Quoted strings are matched first, so a text such as "null" stays one value. Without an items
// line it prints "0 0", which fails the comparison.
const char *const ITEMS_SCRIPT = R"(
import re, sys
text = sys.stdin.read()
m = re.search(r'^items = \[(.*)\]$', text, re.M)
values = re.findall(r'"[^"]*"|SubResource\( *\d+ *\)|null|true|false', m.group(1)) if m else []
groups = [values[i:i + 3] for i in range(0, len(values), 3)]
print(len(values) % 3, len(groups))
for g in groups:
    kind = 'icon' if g[1].startswith('SubResource') else g[1]
    print(g[0], kind, g[2])
)";

TEST_F(ItemListOutsideCheckTest, SavedItemsReadBackInGroupsOfThree) {
	ItemList *list = new_object<ItemList>();
	list->post_initialize();
	list->set_name("List");
	Ref<Image> image;
	image.create_new();
	image->create(1, 1, false, Image::FORMAT_RGBA8);
	Ref<ImageTexture> icon;
	icon.create_new();
	icon->create_from_image(image);
	list->add_item("first");
	list->add_item("second", icon);
	// An empty text must still fill its slot, or the groups after it would shift.
	list->add_item("", Ref<Texture>(), false);
	list->set_item_disabled(1, true);
	list->set_item_tooltip(0, "not saved");

	Ref<PackedScene> scene;
	scene.create_new();
	ASSERT_EQ(scene->pack(list), OK);
	ASSERT_EQ(ResourceSaver::save("res://list.tscn", scene), OK);
	const std::string saved = dir.read("list.tscn");

	std::string out;
	ASSERT_TRUE(run_python(ITEMS_SCRIPT, saved, out)) << saved;
	// Nine values leave remainder 0 and make 3 groups; only the second has a SubResource, printed
	// as icon.
	EXPECT_EQ(out, "0 3\n\"first\" null false\n\"second\" icon true\n\"\" null false\n") << saved;

	Ref<PackedScene> back = ResourceLoader::load("res://list.tscn");
	ASSERT_TRUE(back.is_valid());
	ItemList *copy = Object::cast_to<ItemList>(back->instance());
	ASSERT_NE(copy, nullptr);
	// Guards the indexed reads below.
	ASSERT_EQ(copy->get_item_count(), 3);
	EXPECT_EQ(copy->get_item_text(1), "second");
	EXPECT_TRUE(copy->is_item_disabled(1));
	EXPECT_TRUE(copy->get_item_icon(1).is_valid());
	EXPECT_EQ(copy->get_item_tooltip(0), "");
	EXPECT_TRUE(copy->is_item_selectable(2)); // selectable is not part of the stored form
	free_object(copy);
	free_object(list);
}

} // namespace
