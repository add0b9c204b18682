// Control theme items: the lookup through overrides, theme owners, the project and the
// default theme; overrides and their properties; how the theme owner follows the tree
// and how theme changes reach the controls.

#include <gtest/gtest.h>

#include "scene/2d/node_2d.h"
#include "scene/main/canvas_layer.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "tests/scene/gui/control_test_support.h"
#include "tests/scene/resources/style_test_support.h"
#include "tests/test_utils.h"

namespace {

template <class T>
Ref<T> make_ref() {
	Ref<T> r;
	r.create_new();
	return r;
}

class ControlThemeTest : public ControlFixture {
protected:
	InstalledThemeValues *installed = nullptr;
	Ref<Theme> fallback;
	Ref<Theme> previous_project;

	static void SetUpTestSuite() {
		ControlFixture::SetUpTestSuite();
		Theme::register_class_entry();
		BitmapFont::register_class_entry();
		StyleBoxEmpty::register_class_entry();
		ImageTexture::register_class_entry();
	}

	void SetUp() override {
		ControlFixture::SetUp();
		installed = new InstalledThemeValues;
		previous_project = Theme::get_project_theme();
		fallback = make_ref<Theme>();
		Theme::set_default_theme(fallback);
		Theme::set_project_theme(Ref<Theme>());
	}
	void TearDown() override {
		Theme::set_project_theme(previous_project);
		previous_project.unref();
		fallback.unref();
		installed->restore();
		delete installed;
		ControlFixture::TearDown();
	}

	ControlProbe *themed(Node *p_parent, const char *p_name, const Ref<Theme> &p_theme) {
		ControlProbe *c = probe(p_parent, p_name);
		c->set_theme(p_theme);
		return c;
	}
};

} // namespace

TEST_F(ControlThemeTest, ColoursAndConstantsComeFromOverridesOwnersAndTheFinalThemes) {
	Ref<Theme> far_theme = make_ref<Theme>();
	Ref<Theme> near_theme = make_ref<Theme>();
	Ref<Theme> cut_theme = make_ref<Theme>();
	Ref<Theme> project = make_ref<Theme>();
	const Color red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1), grey(0.5f, 0.5f, 0.5f), white(1, 1, 1), teal(0, 0.5f, 0.5f);
	far_theme->set_color("x", "ControlProbe", red);
	far_theme->set_color("only_far", "Control", green);
	far_theme->set_color("x", "Nothing", grey);
	near_theme->set_color("x", "Control", blue);
	near_theme->set_constant("gap", "CanvasItem", 7);
	fallback->set_color("only_far", "ControlProbe", white);
	fallback->set_color("pc", "ControlProbe", white);
	project->set_color("pc", "ControlProbe", teal);
	Theme::set_project_theme(project);

	ControlProbe *far_owner = themed(root, "far", far_theme);
	ControlProbe *near_owner = themed(far_owner, "near", near_theme);
	ControlProbe *c = probe(near_owner, "c");
	// A plain 2D node between owners ends the walk.
	ControlProbe *cut_far = themed(root, "cut_far", far_theme);
	Node2D *between = make_node<Node2D>("between");
	cut_far->add_child(between);
	ControlProbe *cut_owner = themed(between, "cut_owner", cut_theme);
	ControlProbe *cut = probe(cut_owner, "cut");
	ControlProbe *lonely = probe(root, "lonely");

	struct Case {
		const char *name;
		Control *control;
		const char *item;
		const char *type;
		Color expected;
	};
	const Case cases[] = {
		{ "nearer owner under a base class wins", c, "x", "", blue },
		{ "farther owner through the chain", c, "only_far", "", green },
		{ "a type that is no class asks for itself only", c, "x", "Nothing", grey },
		{ "the walk ends at a plain 2D node", cut, "only_far", "", white },
		{ "no owner: project first", lonely, "pc", "", teal },
		{ "no owner: the default theme", lonely, "only_far", "", white },
		{ "missing everywhere", lonely, "none", "", Color(0, 0, 0, 1) },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		EXPECT_EQ(k.control->get_color(k.item, k.type), k.expected);
	}
	EXPECT_EQ(c->get_constant("gap"), 7);
	EXPECT_EQ(lonely->get_constant("gap"), 0);
	EXPECT_TRUE(c->has_color("only_far"));
	EXPECT_TRUE(lonely->has_color("pc"));
	EXPECT_FALSE(lonely->has_color("none"));
	EXPECT_FALSE(lonely->has_constant("gap"));

	// An override answers for no type and the control's own class, and shadows even a
	// theme of the control's own; another type skips it.
	const Color black_ish(0.1f, 0.1f, 0.1f);
	c->add_color_override("x", black_ish);
	Ref<Theme> own = make_ref<Theme>();
	own->set_color("x", "ControlProbe", white);
	c->set_theme(own);
	EXPECT_EQ(c->get_color("x"), black_ish);
	EXPECT_EQ(c->get_color("x", "ControlProbe"), black_ish);
	// The chain restarts at the asked type for every owner: its own theme has "x" only
	// for its class, the next owner has it for Control.
	EXPECT_EQ(c->get_color("x", "Control"), blue);
	c->set_theme(Ref<Theme>());
	EXPECT_TRUE(c->has_color_override("x"));
	EXPECT_FALSE(c->has_color_override("only_far"));
	(void)cut;
}

TEST_F(ControlThemeTest, FontsStopAtAnOwnersDefaultFontAndSkipTheProjectTheme) {
	Ref<Theme> far_theme = make_ref<Theme>();
	Ref<Theme> near_theme = make_ref<Theme>();
	Ref<Theme> project = make_ref<Theme>();
	Ref<Font> far_font = make_ref<BitmapFont>();
	Ref<Font> near_default = make_ref<BitmapFont>();
	Ref<Font> project_font = make_ref<BitmapFont>();
	Ref<Font> fallback_default = make_ref<BitmapFont>();
	far_theme->set_font("f", "ControlProbe", far_font);
	near_theme->set_default_font(near_default);
	project->set_font("pf", "ControlProbe", project_font);
	fallback->set_default_font(fallback_default);
	Theme::set_project_theme(project);

	ControlProbe *far_owner = themed(root, "far", far_theme);
	ControlProbe *near_owner = themed(far_owner, "near", near_theme);
	ControlProbe *c = probe(near_owner, "c");
	ControlProbe *lonely = probe(root, "lonely");

	// The nearer owner's default font ends the lookup; the query still sees farther.
	EXPECT_EQ(c->get_font("f"), near_default);
	EXPECT_TRUE(c->has_font("f"));
	// Without owners the project theme is passed over by the getter only.
	EXPECT_EQ(lonely->get_font("pf"), fallback_default);
	EXPECT_TRUE(lonely->has_font("pf"));
	EXPECT_FALSE(lonely->has_font("f"));
}

TEST_F(ControlThemeTest, StyleBoxesWalkTheClassChainOfTheDefaultThemeOnlyWhenRead) {
	Ref<StyleBox> panel = make_ref<StyleBoxEmpty>();
	Ref<StyleBox> exact = make_ref<StyleBoxEmpty>();
	fallback->set_stylebox("panel", "Control", panel);
	fallback->set_stylebox("exact", "ControlProbe", exact);
	ControlProbe *c = probe(root, "c");
	EXPECT_EQ(c->get_stylebox("panel"), panel);
	EXPECT_FALSE(c->has_stylebox("panel"));
	EXPECT_EQ(c->get_stylebox("exact"), exact);
	EXPECT_TRUE(c->has_stylebox("exact"));
	// Icons and missing boxes fall to the default theme's own stand-ins.
	EXPECT_FALSE(c->has_icon("none"));
	EXPECT_EQ(c->get_icon("none"), fallback->get_icon("none", "ControlProbe"));
}

TEST_F(ControlThemeTest, OverridesNotifyTheirControlOnlyAndFollowTheirResources) {
	ControlProbe *parent = probe(root, "parent");
	ControlProbe *c = probe(parent, "c");
	probe(c, "child");
	queue->flush();
	control_log().clear();

	// Even a call that stores nothing tells the control, and only it.
	c->add_icon_override("none", Ref<Texture>());
	c->add_constant_override("gap", 3);
	EXPECT_EQ(control_log(), (Log{ "c theme_changed", "c theme_changed" }));
	EXPECT_FALSE(c->has_icon_override("none"));

	// One texture under two names: one change, one notification; the connection stays
	// while one name still holds it.
	Ref<Texture> tex = make_ref<ImageTexture>();
	c->add_icon_override("a", tex);
	c->add_icon_override("b", tex);
	control_log().clear();
	tex->emit_changed();
	EXPECT_EQ(control_log(), (Log{ "c theme_changed" }));
	c->add_icon_override("a", Ref<Texture>());
	control_log().clear();
	tex->emit_changed();
	EXPECT_EQ(control_log(), (Log{ "c theme_changed" }));
	c->add_icon_override("b", Ref<Texture>());
	control_log().clear();
	tex->emit_changed();
	EXPECT_EQ(control_log(), Log{});
}

TEST_F(ControlThemeTest, ThemeChangesReachTheSubtreeChildrenFirstAndSkipThemedBranches) {
	Ref<Theme> outer_theme = make_ref<Theme>();
	Ref<Theme> inner_theme = make_ref<Theme>();
	ControlProbe *outer = probe(root, "outer");
	ControlProbe *a = probe(outer, "a");
	probe(a, "a1");
	Node2D *between = make_node<Node2D>("between");
	outer->add_child(between);
	probe(between, "b1");
	ControlProbe *themed_branch = themed(outer, "themed", inner_theme);
	probe(themed_branch, "t1");
	CanvasLayer *layer = make_node<CanvasLayer>("layer");
	outer->add_child(layer);
	ControlProbe *layered = probe(layer, "layered");
	Node *plain = make_node<Node>("plain");
	outer->add_child(plain);
	probe(plain, "p1");
	queue->flush();
	control_log().clear();

	outer->set_theme(outer_theme);
	EXPECT_EQ(control_log(), (Log{ "a1 theme_changed", "a theme_changed", "b1 theme_changed", "outer theme_changed" }));
	EXPECT_EQ(a->get_theme_owner(), outer);
	EXPECT_EQ(layered->get_theme_owner(), nullptr);

	// Setting it again does nothing; a change of the theme arrives at the next flush.
	control_log().clear();
	outer->set_theme(outer_theme);
	outer_theme->emit_changed();
	EXPECT_EQ(control_log(), Log{});
	queue->flush();
	EXPECT_EQ(control_log(), (Log{ "a1 theme_changed", "a theme_changed", "b1 theme_changed", "outer theme_changed" }));

	// Clearing an inner theme hands its branch to the outer owner, all notified.
	control_log().clear();
	themed_branch->set_theme(Ref<Theme>());
	EXPECT_EQ(control_log(), (Log{ "t1 theme_changed", "themed theme_changed" }));
	EXPECT_EQ(themed_branch->get_theme_owner(), outer);

	// A new child takes the owner; a removed one gives it up.
	ControlProbe *late = probe(a, "late");
	EXPECT_EQ(late->get_theme_owner(), outer);
	a->remove_child(late);
	EXPECT_EQ(late->get_theme_owner(), nullptr);
	free_object(late);
}

TEST_F(ControlThemeTest, AControlNeverReachesAFreedOwner) {
	Ref<Theme> theme = make_ref<Theme>();
	theme->set_color("x", "ControlProbe", Color(1, 0, 0));

	// In the tree: the branch leaves through a plain 2D node, so no control is told.
	ControlProbe *owner = themed(root, "owner", theme);
	Node2D *between = make_node<Node2D>("between");
	owner->add_child(between);
	ControlProbe *c = probe(between, "c");
	EXPECT_EQ(c->get_theme_owner(), owner);
	owner->remove_child(between);
	EXPECT_EQ(c->get_theme_owner(), nullptr);
	root->remove_child(owner);
	free_object(owner);
	EXPECT_EQ(c->get_color("x"), Color(0, 0, 0, 1));

	// Entering the canvas again under another owner takes it.
	ControlProbe *second = themed(root, "second", theme);
	second->add_child(between);
	EXPECT_EQ(c->get_theme_owner(), second);
	EXPECT_EQ(c->get_color("x"), Color(1, 0, 0));

	// Outside the tree: the same through a plain 2D node.
	ControlProbe *loose_owner = themed(nullptr, "loose_owner", theme);
	Node2D *loose_between = make_node<Node2D>("loose_between");
	loose_owner->add_child(loose_between);
	ControlProbe *loose = probe(loose_between, "loose");
	loose_owner->set_theme(Ref<Theme>());
	loose_owner->set_theme(theme);
	EXPECT_EQ(loose->get_theme_owner(), loose_owner);
	loose_owner->remove_child(loose_between);
	free_object(loose_owner);
	EXPECT_EQ(loose->get_theme_owner(), nullptr);
	EXPECT_EQ(loose->get_color("x"), Color(0, 0, 0, 1));
	free_object(loose_between);
}

TEST_F(ControlThemeTest, OverridePropertiesListEveryStoredOverrideForSaving) {
	fallback->set_color("font_color", "ControlProbe", Color(1, 1, 1));
	fallback->set_color("font_color_shadow", "ControlProbe", Color(1, 1, 1));
	fallback->set_constant("line_spacing", "ControlProbe", 3);
	ControlProbe *c = probe(root, "c");

	auto usage_of = [&](const String &p_name) {
		List<PropertyInfo> list;
		c->get_property_list(&list);
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (E->get().name == p_name) {
				return int(E->get().usage);
			}
		}
		return -1;
	};
	EXPECT_EQ(usage_of("custom_colors/font_color"), 18);
	EXPECT_EQ(usage_of("custom_constants/line_spacing"), 18);
	bool valid = false;
	c->set("custom_colors/font_color", Color(0, 1, 0), &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(usage_of("custom_colors/font_color"), 51);
	EXPECT_EQ(Color(c->get("custom_colors/font_color")), Color(0, 1, 0));
	// Names the default theme does not hold are listed too, after its own, by name.
	c->add_color_override("zeta", Color());
	c->add_color_override("alpha", Color());
	List<PropertyInfo> list;
	c->get_property_list(&list);
	std::vector<std::string> colours;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name.begins_with("custom_colors/")) {
			colours.push_back(E->get().name.utf8().get_data());
		}
	}
	EXPECT_EQ(colours, (std::vector<std::string>{ "custom_colors/font_color", "custom_colors/font_color_shadow", "custom_colors/alpha", "custom_colors/zeta" }));
	EXPECT_EQ(usage_of("custom_colors/alpha"), 51);

	// Nil clears; a value of the wrong kind clears a resource override.
	c->set("custom_colors/font_color", Variant(), &valid);
	EXPECT_TRUE(valid);
	EXPECT_FALSE(c->has_color_override("font_color"));
	EXPECT_EQ(c->get("custom_colors/font_color").get_type(), Variant::NIL);
	c->add_icon_override("icon", make_ref<ImageTexture>());
	c->set("custom_icons/icon", 5, &valid);
	EXPECT_TRUE(valid);
	EXPECT_FALSE(c->has_icon_override("icon"));
	c->set("custom_constants/gap/extra", 9, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(c->get_constant("gap"), 9);
	// "custom" without a known prefix is not an override.
	valid = true;
	c->set("custom_things/x", 1, &valid);
	EXPECT_FALSE(valid);
}

TEST_F(ControlThemeTest, ADeepChainTakesItsOwnerWithoutRecursing) {
	// Deeper than a call stack of one frame a level would allow.
	const int depth = 200000;
	ControlProbe *top = probe(nullptr, "top");
	Control *at = top;
	Control *leaf = nullptr;
	for (int i = 0; i < depth; i++) {
		Control *c = new_object<Control>();
		c->post_initialize();
		at->add_child(c);
		at = leaf = c;
	}
	Ref<Theme> theme = make_ref<Theme>();
	top->set_theme(theme);
	EXPECT_EQ(leaf->get_theme_owner(), top);
	top->set_theme(Ref<Theme>());
	EXPECT_EQ(leaf->get_theme_owner(), nullptr);
	free_object(top);
}

TEST_F(ControlThemeTest, LookupsOfOtherTypesBetweenOwnClassLookupsWalkTheirOwnChains) {
	Ref<Theme> t = make_ref<Theme>();
	const Color red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1), grey(0.5f, 0.5f, 0.5f);
	t->set_color("x", "ControlProbe", blue);
	t->set_color("x", "CanvasItem", green);
	t->set_color("y", "Node2D", grey);
	t->set_color("z", "Object", red);
	ControlProbe *owner = themed(root, "owner", t);
	ControlProbe *c = probe(owner, "c");

	struct Case {
		const char *item;
		const char *type;
		Color expected;
	};
	const Case cases[] = {
		{ "x", "", blue },
		{ "x", "Node2D", green },
		{ "y", "", Color(0, 0, 0, 1) },
		{ "y", "Node2D", grey },
		{ "x", "ControlProbe", blue },
		{ "x", "Control", green },
		{ "z", "", red },
		{ "z", "Nothing", Color(0, 0, 0, 1) },
	};
	// Twice: the second round reads what the first one kept.
	for (int round = 0; round < 2; round++) {
		for (const Case &k : cases) {
			SCOPED_TRACE(std::string(k.item) + " as " + k.type + ", round " + std::to_string(round));
			EXPECT_EQ(c->get_color(k.item, k.type), k.expected);
			EXPECT_EQ(c->has_color(k.item, k.type), k.expected != Color(0, 0, 0, 1));
		}
	}
}
