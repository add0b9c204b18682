// ShortCut: not local to scene, "changed" on every set (also of the same event), "None"
// and no match while empty, and key matches on code and modifiers whatever the pressed state.

#include <gtest/gtest.h>

#include "tests/scene/gui/button_test_support.h"

namespace {

class ShortCutTest : public ButtonFixture {};

} // namespace

TEST_F(ShortCutTest, ChangedOnEverySetAndEmptyReadsNone) {
	Ref<ShortCut> s;
	s.create_new();
	EXPECT_FALSE(s->is_local_to_scene());
	EXPECT_FALSE(s->is_valid());
	EXPECT_EQ(s->get_as_text(), "None");
	EXPECT_FALSE(s->is_shortcut(key('S', true)));

	s->connect("changed", recorder, "_on0", SignalRecorder::bound("changed"));
	const Ref<InputEvent> ctrl_s = key('S', true, false, true);
	s->set_shortcut(ctrl_s);
	s->set_shortcut(ctrl_s);
	s->set_shortcut(Ref<InputEvent>());
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "changed", "changed", "changed" }));

	s->set_shortcut(ctrl_s);
	EXPECT_EQ(s->get_as_text(), ctrl_s->as_text());
	EXPECT_TRUE(s->is_shortcut(key('S', false, false, true))) << "the pressed state is not compared";
	EXPECT_FALSE(s->is_shortcut(key('S', true)));
	EXPECT_FALSE(s->is_shortcut(key('T', true, false, true)));
}
