// What scripts and scene files see of a control: calls through the registry with their
// defaults, the property records, constants and signals, and a saved scene holding
// exactly the stored state.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "scene/gui/label.h"
#include "scene/resources/theme.h"
#include "tests/scene/gui/control_test_support.h"
#include "tests/scene/resources/scene_test_support.h"

namespace {

// Answers the forwarded drag calls, logging which control they came from.
class DragForwardSink : public Control {
	ZARVO_CLASS(DragForwardSink, Control);

public:
	// Shared by the three handlers, so it records the order of the calls as well as their
	// arguments.
	std::vector<std::string> calls;
	Variant get_drag_data_fw(const Vector2 &p_point, Object *p_from) {
		// Logs the x coordinate cut to a whole number, and the name of the control that forwarded
		// the call.
		calls.push_back("get " + std::to_string(int(p_point.x)) + " " + node_name(Object::cast_to<Node>(p_from)));
		return 7;
	}
	bool can_drop_data_fw(const Vector2 &, const Variant &p_data, Object *) {
		calls.push_back("can " + std::to_string(int(p_data)));
		return true;
	}
	void drop_data_fw(const Vector2 &, const Variant &p_data, Object *) { calls.push_back("drop " + std::to_string(int(p_data))); }

protected:
	// Binds the handlers under their _fw names, which makes them callable by name through the
	// registry.
	static void register_methods() {
		ClassDB::bind_method("get_drag_data_fw", &DragForwardSink::get_drag_data_fw);
		ClassDB::bind_method("can_drop_data_fw", &DragForwardSink::can_drop_data_fw);
		ClassDB::bind_method("drop_data_fw", &DragForwardSink::drop_data_fw);
	}
};

class ControlBindTest : public SceneFormatFixture {
protected:
	// Runs once before the first test of the suite. Both classes need their registry entries
	// before a test creates them or calls them by name.
	static void SetUpTestSuite() {
		ControlProbe::register_class_entry();
		DragForwardSink::register_class_entry();
	}

	// Copies the names into standard strings, so that a failed comparison prints readable text.
	// The order of the list is kept.
	static std::vector<std::string> names(const List<String> &p_list) {
		std::vector<std::string> out;
		for (const List<String>::Element *E = p_list.front(); E; E = E->next()) {
			out.push_back(E->get().utf8().get_data());
		}
		return out;
	}
};

} // namespace

TEST_F(ControlBindTest, CallsThroughTheRegistryUseTheDefaultsAndTheVirtualAnswers) {
	ControlProbe *c = new_object<ControlProbe>();
	c->post_initialize();
	c->own_minimum = Size2(20, 10);
	EXPECT_EQ(Vector2(c->call("get_minimum_size")), Vector2(20, 10));
	EXPECT_EQ(Vector2(c->call("get_combined_minimum_size")), Vector2(20, 10));

	// Two arguments: no kept margin, the opposite anchor pushed.
	c->call("set_anchor", int(MARGIN_LEFT), 0.5);
	// The right anchor starts at 0, so moving the left one to 0.5 would put it past its opposite.
	// The default pushes the right anchor along to 0.5.
	EXPECT_EQ(c->get_anchor(MARGIN_RIGHT), 0.5f);
	// One argument: the minimum-size mode and no margin.
	c->call("set_margins_preset", int(Control::PRESET_TOP_LEFT));
	EXPECT_EQ(c->get_begin(), Point2(0, 0));
	// The minimum size set above decides the end corner: (0, 0) + (20, 10) = (20, 10).
	EXPECT_EQ(c->get_end(), Point2(20, 10));
	// The type defaults to none, so the overrides answer.
	c->add_color_override("x", Color(0, 1, 0));
	EXPECT_EQ(Color(c->call("get_color", "x")), Color(0, 1, 0));
	EXPECT_EQ(String(c->call("get_tooltip")), String());
	EXPECT_EQ(int(c->call("get_cursor_shape")), int(Control::CURSOR_ARROW));
	free_object(c);
}

TEST_F(ControlBindTest, PropertiesConstantsAndSignalsAreRegisteredInOrder) {
	List<PropertyInfo> list;
	ClassDB::get_property_list("Control", &list, true);
	std::vector<std::string> props;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		std::string line = p.name.utf8().get_data();
		// A group becomes "[name|prefix]" and an ordinary property "name type usage". One string
		// per record lets the checks below compare positions as well as contents.
		if (p.usage & PROPERTY_USAGE_GROUP) {
			line = "[" + line + "|" + std::string(p.hint_string.utf8().get_data()) + "]";
		} else {
			line += " " + std::to_string(int(p.type)) + " " + std::to_string(int(p.usage));
		}
		props.push_back(line);
	}
	const std::string real = std::to_string(int(Variant::REAL));
	const std::string vec = std::to_string(int(Variant::VECTOR2));
	// Matches the name together with the space after it, so a property whose name merely starts
	// the same way is not taken. Group lines begin with a bracket and therefore do not match a
	// property name. The result is -1 when nothing fits.
	auto at = [&](const std::string &p_name) {
		for (size_t i = 0; i < props.size(); i++) {
			if (props[i].compare(0, p_name.size() + 1, p_name + " ") == 0) {
				return int(i);
			}
		}
		return -1;
	};
	// The next line reads the record before this one, so the index has to be at least 1. A missing
	// property gives -1 and stops the test here.
	ASSERT_GE(at("anchor_left"), 1);
	EXPECT_EQ(props[at("anchor_left") - 1], "[Anchor|anchor_]");
	// Margins are floats, so fractions survive a save.
	EXPECT_EQ(props[at("margin_left")], "margin_left " + real + " 7");
	// The rectangle properties carry usage 2 where the margins carry 7. The saved scene test below
	// checks the effect: margins are written and rect_ lines are not.
	EXPECT_EQ(props[at("rect_position")], "rect_position " + vec + " 2");
	EXPECT_EQ(props[at("rect_size")], "rect_size " + vec + " 2");
	EXPECT_LT(at("grow_vertical"), at("rect_position"));
	EXPECT_LT(at("size_flags_stretch_ratio"), at("theme"));
	EXPECT_EQ(props[at("theme") - 1], "[Theme|]");
	// The list ends with a group whose name and prefix are both empty, after the Theme group has
	// opened.
	EXPECT_EQ(props.back(), "[|]");

	EXPECT_EQ(ClassDB::get_integer_constant("Control", "NOTIFICATION_THEME_CHANGED"), 45);
	// The sum equals the combined flag only while the two flags share no bits.
	EXPECT_EQ(ClassDB::get_integer_constant("Control", "SIZE_EXPAND_FILL"),
			ClassDB::get_integer_constant("Control", "SIZE_FILL") + ClassDB::get_integer_constant("Control", "SIZE_EXPAND"));
	List<String> constants;
	ClassDB::get_integer_constant_list("Control", &constants, true);
	// The registry lists its tables in hash order: what is checked is what is there.
	EXPECT_EQ(names(constants).size(), 62u);
	struct Value {
		const char *name;
		int value;
	};
	// A sample from different groups of constants. Scripts and scene files may hold the bare
	// numbers, so a changed value would alter what they mean.
	const Value values[] = { { "FOCUS_ALL", 2 }, { "NOTIFICATION_SCROLL_END", 48 }, { "CURSOR_HELP", 16 },
		{ "PRESET_WIDE", 15 }, { "PRESET_MODE_KEEP_SIZE", 3 }, { "SIZE_SHRINK_END", 8 }, { "MOUSE_FILTER_IGNORE", 2 },
		{ "GROW_DIRECTION_BOTH", 2 }, { "ANCHOR_END", 1 } };
	for (const Value &v : values) {
		EXPECT_EQ(ClassDB::get_integer_constant("Control", v.name), v.value) << v.name;
	}

	List<MethodSignature> signals;
	ClassDB::get_signal_list("Control", &signals, true);
	std::vector<std::string> signal_names;
	for (const List<MethodSignature>::Element *E = signals.front(); E; E = E->next()) {
		signal_names.push_back(E->get().name.utf8().get_data());
	}
	// Sorting gives a fixed order to compare with, because the registry's own order depends on
	// hashing. The expected list holds only Control's own signals; visibility_changed, for
	// instance, is not among them.
	std::sort(signal_names.begin(), signal_names.end());
	EXPECT_EQ(signal_names, (std::vector<std::string>{ "focus_entered", "focus_exited", "gui_input", "minimum_size_changed", "modal_closed", "mouse_entered", "mouse_exited", "resized", "size_flags_changed" }));
}

TEST_F(ControlBindTest, ASavedSceneHoldsOverridesOnlyWhileSetAndNeverTheRectangle) {
	Label *label = new_object<Label>();
	label->post_initialize();
	label->set_name("Caption");
	// 2.5 has an exact binary form, so it is written as "2.5" and can be compared for equality
	// after loading.
	label->set_margin(MARGIN_LEFT, 2.5f);
	// Gives the label a size of its own, so that the later search for "rect_" has something that
	// could have been saved by mistake.
	label->set_size(Size2(30, 5));
	label->add_color_override("font_color", Color(1, 0, 0));
	label->add_constant_override("unknown_gap", 4);

	Ref<PackedScene> scene;
	scene.create_new();
	ASSERT_EQ(scene->pack(label), OK);
	ASSERT_EQ(ResourceSaver::save("res://label.tscn", scene), OK);
	// Reads the file as text, because the check concerns the lines that are really written and not
	// only what loading makes of them.
	const std::string with = dir.read("label.tscn");
	EXPECT_NE(with.find("margin_left = 2.5\n"), std::string::npos) << with;
	EXPECT_NE(with.find("custom_colors/font_color = Color( 1, 0, 0, 1 )\n"), std::string::npos) << with;
	EXPECT_NE(with.find("custom_constants/unknown_gap = 4\n"), std::string::npos) << with;
	EXPECT_EQ(with.find("rect_"), std::string::npos) << with;

	// Setting the property to an empty Variant removes the override. Packing again and saving to
	// the same path then has to leave no custom_colors line behind.
	label->set("custom_colors/font_color", Variant());
	ASSERT_EQ(scene->pack(label), OK);
	ASSERT_EQ(ResourceSaver::save("res://label.tscn", scene), OK);
	const std::string without = dir.read("label.tscn");
	EXPECT_EQ(without.find("custom_colors/"), std::string::npos) << without;

	// Read back: the fraction and the override are there.
	Ref<PackedScene> back = ResourceLoader::load("res://label.tscn");
	ASSERT_TRUE(back.is_valid());
	Node *copy = back->instance();
	ASSERT_NE(copy, nullptr);
	Control *c = Object::cast_to<Control>(copy);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(c->get_margin(MARGIN_LEFT), 2.5f);
	// The constant override was not cleared in the second save, so it must survive the round trip
	// while the colour is gone.
	EXPECT_EQ(c->get_constant("unknown_gap"), 4);
	// The instanced copy and the original label are separate objects, and the test frees both.
	free_object(copy);
	free_object(label);
}

TEST_F(ControlBindTest, DragCallsAreForwardedWhileTheTargetLives) {
	ControlProbe *source = new_object<ControlProbe>();
	source->post_initialize();
	source->set_name("source");
	DragForwardSink *sink = new_object<DragForwardSink>();
	sink->post_initialize();
	// From here on, source passes the three drag calls to sink. The 7 returned below is the sink's
	// answer, and the log shows that source was handed over as the origin.
	source->set_drag_forwarding(sink);
	EXPECT_EQ(int(source->get_drag_data(Vector2(3, 0))), 7);
	EXPECT_TRUE(source->can_drop_data(Vector2(), 5));
	source->drop_data(Vector2(), 6);
	EXPECT_EQ(sink->calls, (std::vector<std::string>{ "get 3 source", "can 5", "drop 6" }));
	// A freed target stops the forwarding.
	free_object(sink);
	// With the target gone, the calls fall back to an empty Variant and false instead of 7 and
	// true. The control must therefore notice that the object has been freed before it calls it.
	EXPECT_EQ(source->get_drag_data(Vector2()).get_type(), Variant::NIL);
	EXPECT_FALSE(source->can_drop_data(Vector2(), 5));
	free_object(source);
}

TEST_F(ControlBindTest, CompletionOffersTheDefaultThemesItemNamesQuoted) {
	// The default theme is shared by the whole process. This reference keeps the old one alive
	// while it is replaced, and the last line of the test puts it back for the tests that follow.
	Ref<Theme> saved = Theme::get_default_theme();
	Ref<Theme> theme;
	theme.create_new();
	// "zed" is added before "alpha" on purpose, so the expected result shows sorted names rather
	// than insertion order.
	theme->set_color("zed", "Control", Color());
	theme->set_color("alpha", "Control", Color());
	theme->set_constant("gap", "Control", 1);
	Theme::set_default_theme(theme);
	Control *c = new_object<Control>();
	c->post_initialize();
	List<String> options;
	// All four calls append to the same list. Only the first two add names: argument 1 of
	// get_color is not the item name, and the theme holds no icons for get_icon to offer.
	c->list_argument_options("get_color", 0, &options);
	c->list_argument_options("add_constant_override", 0, &options);
	c->list_argument_options("get_color", 1, &options);
	c->list_argument_options("get_icon", 0, &options);
	EXPECT_EQ(names(options), (std::vector<std::string>{ "\"alpha\"", "\"zed\"", "\"gap\"" }));
	free_object(c);
	Theme::set_default_theme(saved);
}
