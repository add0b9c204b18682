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

namespace {

// A key event of its own kind that matches every key: a shortcut holding one must ask it.
class AnyKeyEvent : public InputEventKey {
public:
	bool shortcut_match(const Ref<InputEvent> &p_event) const override {
		return Object::cast_to<InputEventKey>(p_event.ptr()) != nullptr;
	}
};

} // namespace

// Whatever the shortcut holds, and after every kind of replacement, it answers as the
// stored event's own match does: a key that was replaced (and is still alive) no longer
// counts, a key changed after it was stored is matched as it is now, a derived key class
// keeps its own match, and the property setter is the same path.
TEST_F(ShortCutTest, MatchesAsTheStoredEventDoesThroughEveryReplacement) {
	const Ref<InputEvent> arrived[] = {
		key('S', true),
		key('S', false, false, true),
		key('T', true),
		key('T', true, false, true),
		button(1, true, Vector2(5, 5)),
		Ref<InputEvent>(),
	};
	Ref<InputEventKey> s_key = key('S', true);
	Ref<InputEventKey> t_key = key('T', false, false, true);
	Ref<InputEventJoypadButton> joypad(new_object<InputEventJoypadButton>());
	Ref<InputEvent> any_key(new_object<AnyKeyEvent>());

	Ref<ShortCut> s;
	s.create_new();
	const auto expect_as_stored = [&](const char *p_step) {
		SCOPED_TRACE(p_step);
		const Ref<InputEvent> stored = s->get_shortcut();
		for (size_t i = 0; i < sizeof(arrived) / sizeof(arrived[0]); i++) {
			const bool expected = stored.is_valid() && stored->shortcut_match(arrived[i]);
			EXPECT_EQ(s->is_shortcut(arrived[i]), expected) << i;
		}
	};
	const struct Step {
		const char *name;
		Ref<InputEvent> event;
		bool through_property;
	} steps[] = {
		{ "S", s_key, false },
		{ "ctrl+T replacing S", t_key, false },
		{ "a joypad button replacing a key", joypad, false },
		{ "S again", s_key, true },
		{ "a derived key class", any_key, false },
		{ "nothing", Ref<InputEvent>(), false },
		{ "ctrl+T by the property", t_key, true },
		{ "nothing by the property", Ref<InputEvent>(), true },
	};
	for (const Step &step : steps) {
		if (step.through_property) {
			s->set("shortcut", step.event);
		} else {
			s->set_shortcut(step.event);
		}
		ASSERT_EQ(s->get_shortcut(), step.event) << step.name;
		expect_as_stored(step.name);
	}
	// The stored key is read as it is at the match, not as it was stored.
	s->set_shortcut(s_key);
	s_key->set_scancode('T');
	EXPECT_TRUE(s->is_shortcut(key('T', true)));
	EXPECT_FALSE(s->is_shortcut(key('S', true)));
	s_key->set_scancode('S');
}
