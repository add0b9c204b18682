// ButtonGroup: local to scene, members in joining order (whatever their addresses), the
// pressed member as buttons join, leave and are freed, and joining that releases nobody.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scene/gui/button_test_support.h"

namespace {

class ButtonGroupTest : public ButtonFixture {
protected:
	static std::vector<std::string> names_of(const Array &p_buttons) {
		std::vector<std::string> out;
		for (int i = 0; i < p_buttons.size(); i++) {
			out.push_back(node_name(Object::cast_to<Node>(p_buttons[i].operator Object *())));
		}
		return out;
	}
	Button *toggle(const char *p_name, const Ref<ButtonGroup> &p_group) {
		Button *b = add_button(p_name);
		b->set_toggle_mode(true);
		b->set_button_group(p_group);
		return b;
	}
};

} // namespace

TEST_F(ButtonGroupTest, LocalToScene) {
	Ref<ButtonGroup> group;
	group.create_new();
	EXPECT_TRUE(group->is_local_to_scene());
	EXPECT_EQ(group->get_pressed_button(), nullptr);
	EXPECT_EQ(group->get_buttons().size(), 0);
}

TEST_F(ButtonGroupTest, MembersInJoiningOrder) {
	// Made in one order and joined in both: one of the two runs goes against the order of
	// their addresses.
	Button *made[3] = { add_button("a"), add_button("b"), add_button("c") };
	Button *last = add_button("d");
	last->set_toggle_mode(true);
	for (bool reversed : { false, true }) {
		SCOPED_TRACE(reversed ? "joined c, b, a" : "joined a, b, c");
		Ref<ButtonGroup> group;
		group.create_new();
		// Pressed before they join: joining releases nobody.
		for (int i = 0; i < 3; i++) {
			Button *b = made[reversed ? 2 - i : i];
			b->set_button_group(Ref<ButtonGroup>());
			b->set_toggle_mode(true);
			b->set_pressed(true);
			b->set_button_group(group);
		}
		const std::vector<std::string> order =
				reversed ? std::vector<std::string>{ "c", "b", "a" } : std::vector<std::string>{ "a", "b", "c" };
		EXPECT_EQ(names_of(group->get_buttons()), order);
		EXPECT_EQ(node_name(group->get_pressed_button()), order[0]);
		for (Button *b : made) {
			EXPECT_TRUE(b->is_pressed());
		}

		// The release walks the same order.
		last->set_button_group(group);
		take_log();
		last->set_pressed(true);
		std::vector<std::string> released;
		for (const std::string &o : order) {
			released.push_back(o + " toggled false");
		}
		released.push_back("d toggled true");
		EXPECT_EQ(take_log(), released);

		// Leaving and joining again moves a member to the end, once.
		made[0]->set_button_group(Ref<ButtonGroup>());
		made[0]->set_button_group(group);
		made[0]->set_button_group(group);
		std::vector<std::string> rejoined;
		for (const std::string &o : order) {
			if (o != "a") {
				rejoined.push_back(o);
			}
		}
		rejoined.push_back("d");
		rejoined.push_back("a");
		EXPECT_EQ(names_of(group->get_buttons()), rejoined);
		last->set_button_group(Ref<ButtonGroup>());
		last->set_pressed(false);
	}
}

TEST_F(ButtonGroupTest, PressedButtonFollowsTheMembers) {
	Ref<ButtonGroup> group;
	group.create_new();
	Button *a = toggle("a", group);
	Button *b = toggle("b", group);
	b->set_pressed(true);
	EXPECT_EQ(group->get_pressed_button(), b);
	b->set_button_group(Ref<ButtonGroup>());
	EXPECT_EQ(group->get_pressed_button(), nullptr) << "a member that left is not returned";

	// A plain member counts while it is held down.
	a->set_toggle_mode(false);
	EXPECT_EQ(group->get_pressed_button(), nullptr);
	input(a, button(BUTTON_LEFT, true, Vector2(5, 5)));
	EXPECT_EQ(group->get_pressed_button(), a);
	input(a, button(BUTTON_LEFT, false, Vector2(5, 5)));
	EXPECT_EQ(group->get_pressed_button(), nullptr);

	// A freed member leaves the group before the group can be let go.
	Button *c = toggle("c", group);
	c->set_pressed(true);
	root->remove_child(c);
	free_object(c);
	EXPECT_EQ(names_of(group->get_buttons()), std::vector<std::string>{ "a" });
	EXPECT_EQ(group->get_pressed_button(), nullptr);
}
