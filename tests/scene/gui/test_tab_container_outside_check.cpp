// Outside check: a tab container's titles and states are saved with its pages, and
// python3's standard library finds them in the text scene, with no "current_tab" line;
// the scene, loaded again, gives the same tabs with the first one current.

#include <gtest/gtest.h>

#include <string>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "scene/gui/tab_container.h"
#include "scene/main/timer.h"
#include "tests/core/python_runner.h"
#include "tests/scene/resources/scene_test_support.h"

namespace {

// The queue lives inside the base fixture's lifetime: it is made after the base SetUp and freed
// before the base TearDown.
class TabContainerOutsideCheckTest : public SceneFormatFixture {
protected:
	static void SetUpTestSuite() {
		ClassDB::register_class<Timer>();
		ClassDB::register_class<TabContainer>();
	}
	// The pages' removals queue the container's repair.
	MessageQueue *queue = nullptr;
	void SetUp() override {
		SceneFormatFixture::SetUp();
		queue = new_object<MessageQueue>();
	}
	void TearDown() override {
		// Runs the calls still waiting from the frees at the end of the test, which must happen
		// while the queue exists.
		queue->flush();
		free_object(queue);
		SceneFormatFixture::TearDown();
	}
};

// Prints three lines: the number of saved titles and the titles, the counts of disabled and hidden
// marks, and the count of lines that start with "current_tab = ". re.M lets ^ match at each line
// start.
const char *const META_SCRIPT = R"PY(
import re, sys
text = sys.stdin.read()
print(len(re.findall(r'"_tab_name": "([^"]*)"', text)), ' '.join(re.findall(r'"_tab_name": "([^"]*)"', text)))
print(len(re.findall(r'"_tab_disabled": true', text)), len(re.findall(r'"_tab_hidden": true', text)))
print(len(re.findall(r'^current_tab = ', text, re.M)))
)PY";

TEST_F(TabContainerOutsideCheckTest, TitlesAndStatesTravelWithThePages) {
	TabContainer *tc = new_object<TabContainer>();
	tc->post_initialize();
	tc->set_name("Tabs");
	// The timer is the first child but not a Control, so it takes no tab index: tab 0 is page "A".
	Timer *timer = new_object<Timer>();
	timer->post_initialize();
	timer->set_name("Clock");
	tc->add_child(timer);
	// Packing saves only nodes owned by the packed root, so without an owner this child would be
	// dropped.
	timer->set_owner(tc);
	for (const char *name : { "A", "B", "C" }) {
		Control *page = new_object<Control>();
		page->post_initialize();
		page->set_name(name);
		tc->add_child(page);
		page->set_owner(tc);
	}
	tc->set_tab_title(0, "First");
	tc->set_tab_title(2, "Third");
	tc->set_tab_disabled(1, true);
	// Writes the state straight into the page's metadata, under the key the script counts;
	// get_tab_hidden(2) reads it back from the copy.
	tc->get_tab_control(2)->set_meta("_tab_hidden", true);
	// A tab other than 0, so that a current tab carried over would show in the copy.
	tc->set_current_tab(2);

	Ref<PackedScene> scene;
	scene.create_new();
	ASSERT_EQ(scene->pack(tc), OK);
	ASSERT_EQ(ResourceSaver::save("res://tabs.tscn", scene), OK);
	const std::string saved = dir.read("tabs.tscn");
	std::string out;
	ASSERT_TRUE(run_python(META_SCRIPT, saved, out)) << saved;
	EXPECT_EQ(out, "2 First Third\n1 1\n0\n") << saved;

	Ref<PackedScene> back = ResourceLoader::load("res://tabs.tscn");
	ASSERT_TRUE(back.is_valid());
	TabContainer *copy = Object::cast_to<TabContainer>(back->instance());
	ASSERT_NE(copy, nullptr);
	ASSERT_EQ(copy->get_tab_count(), 3);
	EXPECT_EQ(copy->get_current_tab(), 0);
	EXPECT_EQ(std_text(copy->get_tab_title(0)), "First");
	// Page "B" was given no title, so its node name serves.
	EXPECT_EQ(std_text(copy->get_tab_title(1)), "B");
	EXPECT_EQ(std_text(copy->get_tab_title(2)), "Third");
	EXPECT_TRUE(copy->get_tab_disabled(1));
	EXPECT_TRUE(copy->get_tab_hidden(2));
	EXPECT_FALSE(copy->get_tab_hidden(0));
	free_object(copy);
	free_object(tc);
}

} // namespace
