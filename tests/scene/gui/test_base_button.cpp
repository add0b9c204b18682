// BaseButton: the press machine's emission orders driven through "_gui_input" of a 50 x 20
// button (mouse masks, "ui_accept", motion out and back), the shortcut path through the
// tree's unhandled input (echoes, both buttons firing, a modal blocking it), groups, the
// draw-mode table, the notifications that end a press, and the errors it reports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/keyboard.h"
#include "tests/scene/gui/button_test_support.h"
#include "tests/test_utils.h"

namespace {

using Log = std::vector<std::string>;

// Checks buttons by comparing the exact text lines their signals and hooks leave in a shared log,
// mostly in response to simulated events. Some tests hand events straight to one button, while
// others send them through the tree, where position, focus, modals and node order decide who gets
// them. Reading the log also empties it, so each comparison covers just what happened since the
// last read, and tests read it once after setup where earlier lines would get in the way. Tests
// that loop over cases build a new button per case and remove and free it afterwards, so no press,
// hover or toggle state carries over.
class BaseButtonTest : public ButtonFixture {
protected:
	HookButton *hook_button(const char *p_name = "b") { return add_button<HookButton>(p_name); }

	// Each event in turn, and what it logged.
	std::vector<Log> run(BaseButton *p_button, const std::vector<Ref<InputEvent>> &p_events) {
		std::vector<Log> out;
		// Drops whatever creating and configuring the button logged, so the first entry belongs to
		// the first event alone.
		take_log();
		for (const Ref<InputEvent> &e : p_events) {
			input(p_button, e);
			// A silent event still adds an empty entry, which keeps the result the same length as
			// the events and shows which event a signal came from.
			out.push_back(take_log());
		}
		return out;
	}
};

} // namespace

TEST_F(BaseButtonTest, EmissionOrders) {
	const Ref<InputEvent> left_down = button(BUTTON_LEFT, true, Vector2(5, 5));
	const Ref<InputEvent> left_up = button(BUTTON_LEFT, false, Vector2(5, 5));
	const Ref<InputEvent> right_down = button(BUTTON_RIGHT, true, Vector2(5, 5));
	const Ref<InputEvent> right_up = button(BUTTON_RIGHT, false, Vector2(5, 5));
	// The button is 50 wide, so x = 70 is past its right edge and x = 10 is inside again.
	const Ref<InputEvent> out = motion(Vector2(70, 5));
	const Ref<InputEvent> back = motion(Vector2(10, 5));
	const Ref<InputEvent> up_outside = button(BUTTON_LEFT, false, Vector2(70, 5));
	const Ref<InputEvent> enter_down = key(KEY_ENTER, true);
	const Ref<InputEvent> enter_echo = key(KEY_ENTER, true, true);
	const Ref<InputEvent> enter_up = key(KEY_ENTER, false);

	const Log down = { "b button_down" };
	// The hook runs before the "pressed" signal, and "button_up" closes the release after both.
	const Log activate_up = { "b hook", "b pressed", "b button_up" };
	const Log toggle_on = { "b toggled_hook true", "b toggled true", "b hook", "b pressed" };
	const Log up = { "b button_up" };
	// With the release action the toggle lines land on the release, ahead of "button_up"; with the
	// press action they follow "button_down" and the release logs "button_up" alone.
	Log toggle_on_up = toggle_on;
	toggle_on_up.push_back("b button_up");
	Log down_toggle_on = down;
	down_toggle_on.insert(down_toggle_on.end(), toggle_on.begin(), toggle_on.end());

	const struct {
		const char *name;
		bool toggle;
		BaseButton::ActionMode action;
		// Button n is tested as bit n - 1: the left button (1) needs mask 1, the right button (2)
		// needs mask 2, and button 32 needs bit 31.
		int mask;
		bool keep_outside;
		std::vector<Ref<InputEvent>> events;
		// One log per event, in the same order; an empty one means the event must stay silent.
		std::vector<Log> expected;
	} cases[] = {
		{ "plain, release action", false, BaseButton::ACTION_MODE_BUTTON_RELEASE, 1, false, { left_down, left_up },
				{ down, activate_up } },
		{ "plain, press action", false, BaseButton::ACTION_MODE_BUTTON_PRESS, 1, false, { left_down, left_up },
				{ { "b button_down", "b hook", "b pressed" }, up } },
		{ "toggle, release action", true, BaseButton::ACTION_MODE_BUTTON_RELEASE, 1, false, { left_down, left_up },
				{ down, toggle_on_up } },
		{ "toggle, press action", true, BaseButton::ACTION_MODE_BUTTON_PRESS, 1, false, { left_down, left_up },
				{ down_toggle_on, up } },
		{ "right click, default mask", false, BaseButton::ACTION_MODE_BUTTON_RELEASE, 1, false, { right_down, right_up },
				{ {}, {} } },
		{ "mask 2: right presses", false, BaseButton::ACTION_MODE_BUTTON_RELEASE, 2, false, { right_down, right_up },
				{ down, activate_up } },
		{ "mask 2: left ignored", false, BaseButton::ACTION_MODE_BUTTON_RELEASE, 2, false, { left_down, left_up },
				{ {}, {} } },
		// Bit 31 of the mask reads negative as a signed 32-bit AND: never pressed.
		{ "mask bit 31 only", false, BaseButton::ACTION_MODE_BUTTON_RELEASE, int(0x80000000u), false,
				{ button(32, true, Vector2(5, 5)), button(32, false, Vector2(5, 5)) }, { {}, {} } },
		{ "release outside", false, BaseButton::ACTION_MODE_BUTTON_RELEASE, 1, false, { left_down, out, up_outside },
				{ down, {}, up } },
		{ "release outside, kept pressed", false, BaseButton::ACTION_MODE_BUTTON_RELEASE, 1, true,
				{ left_down, out, up_outside }, { down, {}, up } },
		{ "out and back in", false, BaseButton::ACTION_MODE_BUTTON_RELEASE, 1, false, { left_down, out, back, left_up },
				{ down, {}, {}, activate_up } },
		{ "ui_accept with an echo", false, BaseButton::ACTION_MODE_BUTTON_RELEASE, 1, false,
				{ enter_down, enter_echo, enter_up }, { down, {}, activate_up } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		HookButton *b = hook_button();
		b->set_toggle_mode(c.toggle);
		b->set_action_mode(c.action);
		b->set_button_mask(c.mask);
		b->set_keep_pressed_outside(c.keep_outside);
		EXPECT_EQ(run(b, c.events), c.expected);
		// Taken out of the tree before it is freed, so the next case's button, also named "b",
		// starts alone.
		root->remove_child(b);
		free_object(b);
	}
}

TEST_F(BaseButtonTest, ReleaseWithoutMotionActivatesAndEndsHover) {
	Button *b = add_button("b");
	input(b, button(BUTTON_LEFT, true, Vector2(5, 5)));
	// Hover is switched on by hand here; without it the final check that hover has ended would
	// prove nothing.
	b->notification(Control::NOTIFICATION_MOUSE_ENTER);
	// A button without toggle mode reports pressed for as long as the press is held, and no longer
	// once it is released.
	EXPECT_TRUE(b->is_pressed());
	// A release outside the rectangle (without motion first) still activates, and ends the hover.
	input(b, button(BUTTON_LEFT, false, Vector2(70, 5)));
	EXPECT_EQ(take_log(), (Log{ "b button_down", "b pressed", "b button_up" }));
	EXPECT_FALSE(b->is_hovered());
	EXPECT_FALSE(b->is_pressed());
}

TEST_F(BaseButtonTest, ShortcutPressThenReleaseThroughTheTree) {
	HookButton *a = hook_button("a");
	HookButton *b = hook_button("b");
	// The flags after the key code are pressed, echo and control, so this is a fresh Ctrl+S press.
	const Ref<ShortCut> save = shortcut_of(key('S', true, false, true), "Save");
	a->set_shortcut(save);
	b->set_shortcut(save);
	EXPECT_TRUE(a->is_processing_unhandled_input());

	take_log();
	send(key('S', true, false, true));
	// Unhandled input reaches the later node first.
	EXPECT_EQ(take_log(), (Log{ "b button_down", "a button_down" }));
	send(key('S', true, true, true));
	EXPECT_EQ(take_log(), Log{}) << "echoes are ignored";
	// Each button finishes its whole release sequence before the next one sees the event, so the
	// lines of "b" and "a" do not interleave.
	send(key('S', false, false, true));
	EXPECT_EQ(take_log(), (Log{ "b hook", "b pressed", "b button_up", "a hook", "a pressed", "a button_up" }));
	send(key('S', true, false, false));
	EXPECT_EQ(take_log(), Log{}) << "the modifiers must match";

	// A modal that does not hold the buttons blocks them; one that holds a button lets it fire.
	ControlProbe *modal = window("modal", Rect2(0, 0, 40, 40));
	modal->show_modal();
	// Both the press and the release are sent, so the empty log covers "button_down" as well as
	// the activation.
	send(key('S', true, false, true));
	send(key('S', false, false, true));
	EXPECT_EQ(take_log(), Log{});
	// A node has one parent at a time, so "b" must leave the root before it can join the modal.
	// "a" stays outside and is still blocked, which is why only "b" logs the next press.
	root->remove_child(b);
	modal->add_child(b);
	send(key('S', true, false, true));
	EXPECT_EQ(take_log(), Log{ "b button_down" });

	// A null shortcut also turns unhandled input processing off again, undoing what setting one
	// turned on.
	a->set_shortcut(Ref<ShortCut>());
	EXPECT_FALSE(a->is_processing_unhandled_input());
}

TEST_F(BaseButtonTest, DisabledButtonsIgnoreInputButNotSetPressed) {
	Button *b = add_button("b");
	b->set_toggle_mode(true);
	b->set_shortcut(shortcut_of(key('S', true)));
	input(b, button(BUTTON_LEFT, true, Vector2(5, 5)));
	take_log();
	// Disabling drops the press in progress. The empty log below spans this call, the mouse
	// release and the shortcut, so not even a "button_up" may appear.
	b->set_disabled(true);
	EXPECT_FALSE(b->is_press_active());
	input(b, button(BUTTON_LEFT, false, Vector2(5, 5)));
	send(key('S', true));
	EXPECT_EQ(take_log(), Log{});
	// Code can still change the toggle state of a disabled button. That emits "toggled" without
	// "pressed", and the draw mode stays disabled whatever the state.
	b->set_pressed(true);
	EXPECT_EQ(take_log(), Log{ "b toggled true" });
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_DISABLED);
}

TEST_F(BaseButtonTest, GroupClicksAndSetPressed) {
	Ref<ButtonGroup> group;
	group.create_new();
	recorder->watch(group, "group");
	Button *a = add_button("a");
	Button *b = add_button("b");
	Button *c = add_button("c");
	for (Button *m : { a, b, c }) {
		m->set_toggle_mode(true);
		m->set_button_group(group);
	}
	take_log();
	click(a);
	EXPECT_EQ(take_log(), (Log{ "a button_down", "group pressed a", "a toggled true", "a pressed", "a button_up" }));
	// The old member is switched off before the group announces the new one, so a listener to the
	// group's signal finds the previous button already released.
	click(b);
	EXPECT_EQ(take_log(),
			(Log{ "b button_down", "a toggled false", "group pressed b", "b toggled true", "b pressed", "b button_up" }));
	// The pressed member stays pressed and says so again.
	click(b);
	EXPECT_EQ(take_log(), (Log{ "b button_down", "group pressed b", "b toggled true", "b pressed", "b button_up" }));
	EXPECT_TRUE(b->is_pressed());
	// No "pressed" of the button itself.
	c->set_pressed(true);
	EXPECT_EQ(take_log(), (Log{ "b toggled false", "group pressed c", "c toggled true" }));
	// Setting a state the button already has is silent, unlike the second click on "b" above,
	// which repeats its signals.
	c->set_pressed(true);
	EXPECT_EQ(take_log(), Log{});
	EXPECT_EQ(group->get_pressed_button(), c);

	Button *plain = add_button("plain");
	// Without toggle mode there is no state to set, so the call changes nothing and emits nothing.
	plain->set_pressed(true);
	EXPECT_FALSE(plain->is_pressed());
	EXPECT_EQ(take_log(), Log{});
}

TEST_F(BaseButtonTest, DrawModeTable) {
	// IDLE has no press, INSIDE holds one with the pointer over the button, and OUTSIDE holds one
	// after the pointer has moved off.
	enum Press { IDLE,
		INSIDE,
		OUTSIDE };
	// The rows follow an order of precedence: disabled wins over everything, then a held press,
	// then hover and the toggle state. A press held inside, or outside with keep_outside, draws
	// the opposite of the toggle state, so pressed = true gives DRAW_NORMAL. A press held outside
	// without keep_outside draws the toggle state itself. Hover makes no difference during a
	// press.
	const struct {
		bool disabled;
		Press press;
		bool hovered;
		bool keep_outside;
		bool pressed;
		BaseButton::DrawMode expected;
	} rows[] = {
		{ true, INSIDE, true, false, true, BaseButton::DRAW_DISABLED },
		{ false, IDLE, true, false, true, BaseButton::DRAW_HOVER_PRESSED },
		{ false, IDLE, true, false, false, BaseButton::DRAW_HOVER },
		{ false, IDLE, false, false, true, BaseButton::DRAW_PRESSED },
		{ false, IDLE, false, false, false, BaseButton::DRAW_NORMAL },
		{ false, INSIDE, true, false, false, BaseButton::DRAW_PRESSED },
		{ false, INSIDE, false, false, true, BaseButton::DRAW_NORMAL },
		{ false, OUTSIDE, false, true, false, BaseButton::DRAW_PRESSED },
		{ false, OUTSIDE, true, true, true, BaseButton::DRAW_NORMAL },
		{ false, OUTSIDE, false, false, true, BaseButton::DRAW_PRESSED },
		{ false, OUTSIDE, true, false, false, BaseButton::DRAW_NORMAL },
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(testing::Message() << "row expecting " << int(r.expected));
		Button *b = add_button("b");
		// Toggle mode has to come first, because set_pressed is ignored without it.
		b->set_toggle_mode(true);
		b->set_pressed(r.pressed);
		b->set_keep_pressed_outside(r.keep_outside);
		if (r.hovered) {
			b->notification(Control::NOTIFICATION_MOUSE_ENTER);
		}
		if (r.press != IDLE) {
			input(b, button(BUTTON_LEFT, true, Vector2(5, 5)));
		}
		if (r.press == OUTSIDE) {
			input(b, motion(Vector2(70, 5)));
		}
		// Disabling comes last because a disabled button ignores input, and the press of the first
		// row would then never begin.
		b->set_disabled(r.disabled);
		EXPECT_EQ(b->get_draw_mode(), r.expected);
		root->remove_child(b);
		free_object(b);
	}
}

TEST_F(BaseButtonTest, NotificationsEndAPressWithoutButtonUp) {
	for (int what : { int(Node::NOTIFICATION_DRAG_BEGIN), int(Control::NOTIFICATION_SCROLL_BEGIN),
				 int(Control::NOTIFICATION_FOCUS_EXIT) }) {
		SCOPED_TRACE(what);
		Button *b = add_button("b");
		b->notification(Control::NOTIFICATION_MOUSE_ENTER);
		input(b, button(BUTTON_LEFT, true, Vector2(5, 5)));
		b->notification(what);
		EXPECT_FALSE(b->is_press_active());
		EXPECT_TRUE(b->is_pointer_inside()) << "left as it was";
		// Losing focus clears the hover as well, while the start of a drag or a scroll leaves it
		// on.
		EXPECT_EQ(b->is_hovered(), what != Control::NOTIFICATION_FOCUS_EXIT);
		// The release that follows ends nothing more than the "button_up".
		input(b, button(BUTTON_LEFT, false, Vector2(5, 5)));
		// The log is read once for the whole round: one "button_up" in total and no "pressed",
		// since the press had ended before the release came.
		EXPECT_EQ(take_log(), (Log{ "b button_down", "b button_up" }));
		root->remove_child(b);
		free_object(b);
	}
}

TEST_F(BaseButtonTest, LeavingTheTreeOrHidingKeepsOnlyTheToggleState) {
	for (bool toggle : { false, true }) {
		for (bool hide : { false, true }) {
			SCOPED_TRACE(std::string(toggle ? "toggle" : "plain") + (hide ? " hidden" : " removed"));
			Button *b = add_button("b");
			// The state can only be set in toggle mode, so the mode is on for that and is then
			// changed to the one under test.
			b->set_toggle_mode(true);
			b->set_pressed(true);
			b->set_toggle_mode(toggle);
			b->notification(Control::NOTIFICATION_MOUSE_ENTER);
			input(b, button(BUTTON_LEFT, true, Vector2(5, 5)));
			if (hide) {
				b->hide();
			} else {
				root->remove_child(b);
			}
			// Toggle mode goes back on so that is_pressed reads the stored toggle state and not a
			// press in progress. It must survive for a toggle button and be gone for a plain one.
			b->set_toggle_mode(true);
			EXPECT_EQ(b->is_pressed(), toggle);
			EXPECT_FALSE(b->is_hovered());
			EXPECT_FALSE(b->is_press_active());
			EXPECT_FALSE(b->is_pointer_inside());
			// In the other case the button has already left the root.
			if (hide) {
				root->remove_child(b);
			}
			free_object(b);
		}
	}
	// Shown again: nothing changes.
	Button *b = add_button("b");
	b->notification(Control::NOTIFICATION_MOUSE_ENTER);
	b->hide();
	// Hiding cleared the first hover, so the one seen at the end was set while hidden, and showing
	// the button did not reset it.
	b->notification(Control::NOTIFICATION_MOUSE_ENTER);
	b->show();
	EXPECT_TRUE(b->is_hovered());
}

TEST_F(BaseButtonTest, FocusMarksHoverAndFocusModes) {
	Button *b = add_button("b");
	EXPECT_EQ(b->get_focus_mode(), Control::FOCUS_ALL);
	b->grab_focus();
	// Focus alone, with no pointer over the button, draws it as hovered.
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_HOVER);
	b->release_focus();
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_NORMAL);

	ReportCapture capture;
	b->set_enabled_focus_mode(Control::FOCUS_CLICK);
	b->set_enabled_focus_mode(Control::FOCUS_NONE);
	EXPECT_EQ(b->get_focus_mode(), Control::FOCUS_NONE);
	size_t deprecations = 0;
	for (const auto &r : capture.reports) {
		deprecations += r.condition == "This method has been deprecated and will be removed in the future." ? 1 : 0;
	}
	// An upper bound and not an exact count, because an earlier call in the same process may have
	// used up the single report.
	EXPECT_LE(deprecations, 1u) << "once per process";

	// Refused before it is stored.
	b->set_enabled_focus_mode(Control::FocusMode(3));
	EXPECT_EQ(b->get_enabled_focus_mode(), Control::FOCUS_NONE);
	EXPECT_TRUE(capture.has_condition("Index (int)p_mode = 3 is out of bounds (3 = 3)."));
	// While disabled, the mode is stored for later but the focus mode in effect stays at none.
	b->set_disabled(true);
	b->set_enabled_focus_mode(Control::FOCUS_ALL);
	EXPECT_EQ(b->get_focus_mode(), Control::FOCUS_NONE) << "not applied while disabled";
	EXPECT_EQ(b->get_enabled_focus_mode(), Control::FOCUS_ALL);
}

TEST_F(BaseButtonTest, NullEventsAreReported) {
	Button *b = add_button("b");
	ReportCapture capture;
	// An empty Variant reaches the method as a null event reference.
	b->call("_gui_input", Variant());
	b->call("_unhandled_input", Variant());
	// Stops the test on a wrong count, since the lines below index the reports directly.
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"p_event.is_null()\" is true.");
	EXPECT_EQ(capture.reports[0].function, "_gui_input");
	EXPECT_EQ(capture.reports[1].function, "_unhandled_input");
	EXPECT_EQ(take_log(), Log{});
}

TEST_F(BaseButtonTest, TooltipFromTheShortcut) {
	Button *b = add_button("b");
	const Ref<InputEvent> ctrl_s = key('S', true, false, true);
	// The key text is taken from the event itself, so the expected line follows however the engine
	// spells the combination.
	const std::string line = "Save (" + std::string(ctrl_s->as_text().utf8().get_data()) + ")";
	const struct {
		const char *tooltip;
		bool in_tooltip;
		std::string expected;
	} cases[] = {
		{ "Writes the file", true, line + "\nWrites the file" },
		{ "SAVE", true, line },
		{ "", true, line + "\n" },
		{ "Writes the file", false, "Writes the file" },
	};
	b->set_shortcut(shortcut_of(ctrl_s, "Save"));
	for (const auto &c : cases) {
		b->set_tooltip(c.tooltip);
		b->set_shortcut_in_tooltip(c.in_tooltip);
		EXPECT_EQ(std::string(b->get_tooltip().utf8().get_data()), c.expected);
	}
	// A shortcut without an event adds no line even with the option on, so the tooltip of the last
	// row comes back alone.
	b->set_shortcut(shortcut_of(Ref<InputEvent>(), "Empty"));
	b->set_shortcut_in_tooltip(true);
	EXPECT_EQ(std::string(b->get_tooltip().utf8().get_data()), "Writes the file");
}

TEST_F(BaseButtonTest, ClassFactsAndStoredStateComesBack) {
	EXPECT_FALSE(ClassDB::can_instance("BaseButton"));
	for (const char *c : { "Button", "ToolButton", "CheckBox", "CheckButton", "LinkButton", "TextureButton", "ShortCut",
				 "ButtonGroup" }) {
		EXPECT_TRUE(ClassDB::can_instance(c)) << c;
	}
	Button *b = add_button("b");
	// The properties of each level, in the order a stored scene sets them.
	std::string levels;
	List<PropertyInfo> properties;
	b->get_property_list(&properties);
	// Collects names only once the BaseButton category has been met, so properties listed before
	// it are skipped, as are "script" and other category entries. Each of the two levels starts
	// with its class name and a colon.
	for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
		const PropertyInfo &p = e->get();
		if (p.usage == PROPERTY_USAGE_CATEGORY && (p.name == "BaseButton" || p.name == "Button")) {
			levels += std::string(levels.empty() ? "" : " | ") + p.name.utf8().get_data() + ":";
		} else if (!levels.empty() && !(p.usage & PROPERTY_USAGE_CATEGORY) && p.name != "script") {
			levels += std::string(" ") + p.name.utf8().get_data();
		}
	}
	EXPECT_EQ(levels, "BaseButton: disabled toggle_mode shortcut_in_tooltip pressed action_mode button_mask enabled_focus_mode "
					  "keep_pressed_outside shortcut group | Button: text icon flat clip_text align expand_icon");

	// Set in that order, a stored pressed toggle comes back; "pressed" alone is ignored.
	Button *copy = add_button("copy");
	// Shows why the listed order matters: toggle_mode precedes pressed there, and the reverse
	// order would lose the stored state.
	copy->set("pressed", true);
	EXPECT_FALSE(copy->is_pressed());
	copy->set("toggle_mode", true);
	copy->set("pressed", true);
	EXPECT_TRUE(copy->is_pressed());
}

TEST_F(BaseButtonTest, RoutedClicksAndAcceptReachTheButton) {
	Button *b = add_button("b", Rect2(10, 10, 50, 20));
	take_log();
	// The viewport hands the press over in the button's own coordinates.
	send(button(BUTTON_LEFT, true, Vector2(15, 15)));
	send(button(BUTTON_LEFT, false, Vector2(15, 15)));
	EXPECT_EQ(take_log(), (Log{ "b button_down", "b pressed", "b button_up" }));
	send(button(BUTTON_LEFT, true, Vector2(80, 40)));
	EXPECT_EQ(take_log(), Log{});

	// Keys go to the focused control, so the button needs focus before Enter can reach it. The
	// echo in between adds no second "button_down".
	b->grab_focus();
	send(key(KEY_ENTER, true));
	send(key(KEY_ENTER, true, true));
	send(key(KEY_ENTER, false));
	EXPECT_EQ(take_log(), (Log{ "b button_down", "b pressed", "b button_up" }));
}
