/*
 * Tests a theme resource that keeps icons, style boxes, fonts, colours and constants under a node
 * type and an item name. An environment registers the classes once before the tests run, and the
 * fixture then gives each test a new theme with the process-wide defaults cleared. Many checks
 * pass an action to changes(), which returns how many change signals it caused, so both the stored
 * result and its announcements are pinned. The later tests reach the same items through
 * slash-separated property paths, by copying from another theme, and through a saved text file.
 * Fallbacks and the default theme are shared by the whole process, which is why they are saved
 * before a test and restored after it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/resources/font.h"
#include "scene/resources/resource_format_text.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/temp_dir.h"
#include "tests/scene/resources/style_test_support.h"
#include "tests/test_utils.h"

namespace {

// GoogleTest calls SetUp of a global environment once before the first test, so the registrations
// are shared by the tests instead of being repeated for each.
class ThemeTestEnvironment : public ::testing::Environment {
public:
	// Virtual classes are registered ahead of the concrete ones that the tests store through their
	// references, for example Texture before ImageTexture and StyleBox before StyleBoxFlat. Keep
	// that order when adding a class.
	void SetUp() override {
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_virtual_class<VisualServerRaster>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_virtual_class<Font>();
		ClassDB::register_class<BitmapFont>();
		ClassDB::register_virtual_class<StyleBox>();
		ClassDB::register_class<StyleBoxEmpty>();
		ClassDB::register_class<StyleBoxFlat>();
		ClassDB::register_class<Theme>();
		StyleSignalLog::register_class_entry();
	}
};

// The initialiser runs before main, so the environment is in place when the tests start.
// GoogleTest takes ownership of the object, so it must not be deleted here.
const ::testing::Environment *const theme_environment = ::testing::AddGlobalTestEnvironment(new ThemeTestEnvironment);

// TearDown undoes SetUp in reverse, so a test may install fallbacks, a default font or a default
// theme without tidying up itself.
class ThemeTest : public StyleTestBase {
protected:
	Ref<Theme> theme;
	// What start-up installed is cleared for each test and put back after it.
	std::unique_ptr<InstalledThemeValues> installed;

	// The saved values have to be taken before clear(); the other way round, restore() would put
	// back the cleared state and later tests would run without what start-up installed.
	void SetUp() override {
		StyleTestBase::SetUp();
		theme.create_new();
		installed.reset(new InstalledThemeValues);
		InstalledThemeValues::clear();
	}

	// The theme is released first, then the process-wide values return, and the base fixture is
	// torn down last because it was set up first.
	void TearDown() override {
		theme.unref();
		installed->restore();
		installed.reset();
		StyleTestBase::TearDown();
	}

	using StyleTestBase::changes;
	// Shorthand for the theme under test. Declaring this overload hides the base class's versions,
	// so the using-declaration is what keeps the two-argument form reachable, both here and in
	// tests that watch another object.
	int changes(const std::function<void()> &p_action) { return changes(theme.ptr(), p_action); }

	// Turns the engine's string array into standard strings, which GoogleTest can compare and
	// print. The order is kept, so a caller that doesn't care about order has to sort the result.
	static std::vector<std::string> names(const PoolStringArray &p_array) {
		std::vector<std::string> out;
		for (int i = 0; i < p_array.size(); i++) {
			out.push_back(p_array[i].utf8().get_data());
		}
		return out;
	}

	// Asks the theme for its item entries alone, so the class's category and default_font don't
	// appear here as they do in get_property_list().
	std::vector<std::string> item_paths() const {
		List<PropertyInfo> list;
		theme->list_item_properties(&list);
		std::vector<std::string> out;
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			out.push_back(E->get().name.utf8().get_data());
		}
		return out;
	}
};

// Follows the getters from nothing stored, through null items, to real ones. A has_ test and its
// getter can differ: the getter still answers with a fallback where the test says false.
TEST_F(ThemeTest, ReadsOfMissingOrNullItemsGiveTheFallbacks) {
	// Colours read opaque black, constants 0; the tests tell a stored 0 from nothing.
	EXPECT_EQ(theme->get_color("font_color", "Button"), Color(0, 0, 0, 1));
	EXPECT_EQ(theme->get_constant("hseparation", "Button"), 0);
	EXPECT_FALSE(theme->has_constant("hseparation", "Button"));
	theme->set_constant("hseparation", "Button", 0);
	EXPECT_TRUE(theme->has_constant("hseparation", "Button"));

	// Three separate objects are installed, so a comparison by reference shows exactly which
	// fallback a getter returned.
	Ref<ImageTexture> fallback_icon = texture();
	Ref<StyleBoxEmpty> fallback_style = make<StyleBoxEmpty>();
	Ref<BitmapFont> fallback_font = make<BitmapFont>();
	Theme::set_fallback_icon(fallback_icon);
	Theme::set_fallback_style(fallback_style);
	Theme::set_fallback_font(fallback_font);

	// A null item is an entry, but not a usable one.
	theme->set_icon("none", "Button", Ref<Texture>());
	theme->set_stylebox("none", "Button", Ref<StyleBox>());
	theme->set_font("none", "Button", Ref<Font>());
	EXPECT_FALSE(theme->has_icon("none", "Button"));
	EXPECT_FALSE(theme->has_stylebox("none", "Button"));
	EXPECT_FALSE(theme->has_font("none", "Button"));
	// The null entry for "none" takes the same route as a name that was never stored: both end at
	// the process-wide fallback.
	EXPECT_EQ(theme->get_icon("none", "Button"), Ref<Texture>(fallback_icon));
	EXPECT_EQ(theme->get_stylebox("none", "Button"), Ref<StyleBox>(fallback_style));
	EXPECT_EQ(theme->get_icon("missing", "Label"), Ref<Texture>(fallback_icon));

	// Fonts: the stored one, then the theme's default font, then the process-wide one.
	EXPECT_EQ(theme->get_font("none", "Button"), Ref<Font>(fallback_font));
	Ref<BitmapFont> own_default = make<BitmapFont>();
	theme->set_default_font(own_default);
	// The same lookup gave fallback_font a moment ago. Setting the theme's own default font moves
	// the answer to own_default, with no change to the item itself.
	EXPECT_EQ(theme->get_font("none", "Button"), Ref<Font>(own_default));
	// A default font makes get_font answer, but doesn't count as having the item.
	EXPECT_FALSE(theme->has_font("none", "Button"));
	Ref<BitmapFont> stored = make<BitmapFont>();
	theme->set_font("label", "Button", stored);
	EXPECT_EQ(theme->get_font("label", "Button"), Ref<Font>(stored));
	// The theme's own default font never falls back itself.
	Ref<Theme> fresh = make<Theme>();
	// The process-wide fallback_font is still installed here, so a null result shows that this
	// getter doesn't consult it.
	EXPECT_TRUE(fresh->get_default_font().is_null());

	// Reads and tests create nothing.
	List<StringName> types;
	// A lookup that inserted on a miss would leave "Nowhere" behind as a node type; the empty type
	// list below rules that out for these calls.
	fresh->get_color("x", "Nowhere");
	fresh->get_icon("x", "Nowhere");
	fresh->has_stylebox("x", "Nowhere");
	fresh->get_type_list(&types);
	EXPECT_EQ(types.size(), 0);
}

// Runs one table of steps against a single theme and counts the signals of each. The rows depend
// on one another, so moving or removing one changes what the later rows start from.
TEST_F(ThemeTest, EachStoreAndRemoveEmitsAsItShould) {
	Ref<ImageTexture> a = texture();
	Ref<ImageTexture> b = texture();
	Ref<StyleBoxFlat> style = make<StyleBoxFlat>();
	Ref<BitmapFont> font = make<BitmapFont>();
	Ref<BitmapFont> other_font = make<BitmapFont>();
	// One step: a label for failure messages, the call to make, and the number of change signals
	// it should cause.
	struct Case {
		const char *what;
		std::function<void()> action;
		int emissions;
	};
	// Storing an equal icon, font, colour or constant is silent, while storing the same style box
	// again still emits. Icon "i" shows the pattern: a gives 1, a again 0, b gives 1, null gives
	// 1, null again 0. The null entry is still an entry, so clearing it later gives 1.
	const std::vector<Case> cases = {
		{ "new icon", [&] { theme->set_icon("i", "T", a); }, 1 },
		{ "same icon again", [&] { theme->set_icon("i", "T", a); }, 0 },
		{ "another icon in its place", [&] { theme->set_icon("i", "T", b); }, 1 },
		{ "null over an icon", [&] { theme->set_icon("i", "T", Ref<Texture>()); }, 1 },
		{ "null again", [&] { theme->set_icon("i", "T", Ref<Texture>()); }, 0 },
		{ "new style box", [&] { theme->set_stylebox("s", "T", style); }, 1 },
		{ "same style box again", [&] { theme->set_stylebox("s", "T", style); }, 1 },
		{ "new font", [&] { theme->set_font("f", "T", font); }, 1 },
		{ "same font again", [&] { theme->set_font("f", "T", font); }, 0 },
		{ "another font", [&] { theme->set_font("f", "T", other_font); }, 1 },
		{ "new colour", [&] { theme->set_color("c", "T", Color(1, 0, 0)); }, 1 },
		{ "same colour", [&] { theme->set_color("c", "T", Color(1, 0, 0)); }, 0 },
		{ "another colour", [&] { theme->set_color("c", "T", Color(0, 1, 0)); }, 1 },
		{ "new constant", [&] { theme->set_constant("k", "T", 3); }, 1 },
		{ "same constant", [&] { theme->set_constant("k", "T", 3); }, 0 },
		{ "another constant", [&] { theme->set_constant("k", "T", 4); }, 1 },
		{ "reads and tests", [&] {
			 // "nope" was never stored, so this row covers a read that misses as well as reads
			 // that hit.
			 theme->get_icon("i", "T");
			 theme->has_font("f", "T");
			 theme->get_color("c", "T");
			 theme->get_constant("nope", "T");
		 },
				0 },
		{ "clear of a null icon", [&] { theme->clear_icon("i", "T"); }, 1 },
		{ "clear style box", [&] { theme->clear_stylebox("s", "T"); }, 1 },
		{ "clear font", [&] { theme->clear_font("f", "T"); }, 1 },
		{ "clear colour", [&] { theme->clear_color("c", "T"); }, 1 },
		{ "clear constant", [&] { theme->clear_constant("k", "T"); }, 1 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(changes(c.action), c.emissions) << c.what;
	}
	// The removed style box and font no longer reach the theme.
	EXPECT_EQ(changes([&] { style->set_bg_color(Color(1, 1, 1)); }), 0);
	// other_font had replaced font before the clear, so it is the one whose connection the clear
	// had to drop.
	EXPECT_EQ(changes([&] { other_font->emit_changed(); }), 0);
}

// Each failed remove should give one report, no signal and no lost data. Every kind has its own
// map, so a node type known for colours is still unknown for icons.
TEST_F(ThemeTest, FailedRemovesReportTheMissingLevelAndChangeNothing) {
	theme->set_color("font_color", "Button", Color(1, 1, 1));
	struct Case {
		std::function<void()> action;
		const char *function;
		const char *condition;
	};
	// The first row finds "Button" among the colours but not the name "other", so the name check
	// reports. The second row fails one level earlier, on the node type "Label". The other rows
	// use "Button", which has a colour but no icon, style box, font or constant.
	const std::vector<Case> cases = {
		{ [&] { theme->clear_color("other", "Button"); }, "clear_color", "Condition \"!color_map[p_node_type].has(p_name)\" is true." },
		{ [&] { theme->clear_color("font_color", "Label"); }, "clear_color", "Condition \"!color_map.has(p_node_type)\" is true." },
		{ [&] { theme->clear_icon("x", "Button"); }, "clear_icon", "Condition \"!icon_map.has(p_node_type)\" is true." },
		{ [&] { theme->clear_stylebox("x", "Button"); }, "clear_stylebox", "Condition \"!style_map.has(p_node_type)\" is true." },
		{ [&] { theme->clear_font("x", "Button"); }, "clear_font", "Condition \"!font_map.has(p_node_type)\" is true." },
		{ [&] { theme->clear_constant("x", "Button"); }, "clear_constant", "Condition \"!constant_map.has(p_node_type)\" is true." },
	};
	for (const Case &c : cases) {
		// A new capture for each row starts its count at zero, so a report left from an earlier
		// row can't satisfy this one.
		ReportCapture capture;
		EXPECT_EQ(changes(c.action), 0) << c.condition;
		// This is an ASSERT because the lines below read the last report, which needs one to
		// exist.
		ASSERT_EQ(capture.count(), 1u) << c.condition;
		EXPECT_EQ(capture.last().function, c.function);
		EXPECT_EQ(capture.last().condition, c.condition);
		EXPECT_EQ(capture.last().file, "scene/resources/theme.cpp");
	}
	// The one stored colour has to come through all six failed calls unchanged.
	EXPECT_EQ(theme->get_color("font_color", "Button"), Color(1, 1, 1));

	// Removing the last colour keeps the node type, with an empty list.
	theme->clear_color("font_color", "Button");
	EXPECT_EQ(names(theme->call("get_color_list", "Button")), std::vector<std::string>());
	// The type outlives its last colour, so "Button" is still listed although its colour list is
	// empty.
	EXPECT_EQ(names(theme->call("get_type_list", "")), std::vector<std::string>({ "Button" }));
}

// The theme listens to the resources it holds. However many places hold one resource, a single
// emission from it should give a single emission from the theme, until the last place is cleared.
TEST_F(ThemeTest, ItemChangesReachTheThemeOncePerEmission) {
	Ref<ImageTexture> shared = texture();
	// The texture sits in two places. Clearing "Button" leaves the one under "Label", so the
	// signal still arrives; clearing that one too brings the count to 0.
	theme->set_icon("a", "Button", shared);
	theme->set_icon("b", "Label", shared);
	EXPECT_EQ(changes([&] { shared->emit_changed(); }), 1);
	theme->clear_icon("a", "Button");
	EXPECT_EQ(changes([&] { shared->emit_changed(); }), 1);
	theme->clear_icon("b", "Label");
	EXPECT_EQ(changes([&] { shared->emit_changed(); }), 0);

	// A change inside a style box reaches the theme within the box's own emission.
	Ref<StyleBoxFlat> style = make<StyleBoxFlat>();
	theme->set_stylebox("normal", "Button", style);
	EXPECT_EQ(changes([&] { style->set_default_margin(MARGIN_TOP, 3); }), 1);
	// The same box stored again keeps one connection with one count per place.
	theme->set_stylebox("normal", "Button", style);
	// After this the box is held once as "normal" and once as "hover", although "normal" was
	// stored twice. If the repeated store had added a count, two clears would leave one over, and
	// the last check below would see 1 instead of 0.
	theme->set_stylebox("hover", "Button", style);
	theme->clear_stylebox("normal", "Button");
	EXPECT_EQ(changes([&] { style->set_border_width_all(1); }), 1);
	theme->clear_stylebox("hover", "Button");
	EXPECT_EQ(changes([&] { style->set_border_width_all(2); }), 0);

	// The default font is watched too.
	Ref<BitmapFont> font = make<BitmapFont>();
	// The default font isn't an item under a node type, so its connection is made by its own
	// setter and needs its own check.
	theme->set_default_font(font);
	EXPECT_EQ(changes([&] { font->emit_changed(); }), 1);

	// A theme that goes away while its items live on leaves no connection behind.
	Ref<StyleBoxFlat> survivor = make<StyleBoxFlat>();
	{
		// brief holds the only reference to this theme, so it is destroyed at the closing brace
		// while survivor lives on.
		Ref<Theme> brief = make<Theme>();
		brief->set_stylebox("normal", "Button", survivor);
		brief->set_stylebox("hover", "Button", survivor);
		// Two places holding the box still make one connection.
		EXPECT_EQ(survivor->call("get_signal_connection_list", "changed").operator Array().size(), 1);
	}
	EXPECT_EQ(survivor->call("get_signal_connection_list", "changed").operator Array().size(), 0);
	// The box can still emit after the theme has gone, and its own listener hears it once.
	EXPECT_EQ(changes(survivor.ptr(), [&] { survivor->set_bg_color(Color(1, 1, 1)); }), 1);
}

// Items are stored here in a mixed order, so a list that merely followed insertion order would
// fail. Null items are included, because they are listed as well.
TEST_F(ThemeTest, PropertyListIsSortedByPathWithTheKindsDescriptions) {
	theme->set_stylebox("normal", "Button", make<StyleBoxEmpty>());
	theme->set_constant("hseparation", "Button", 2);
	theme->set_color("font_color", "Button", Color(1, 1, 1));
	theme->set_color("x", "ButtonGroup", Color(1, 1, 1));
	theme->set_icon("none", "Button", Ref<Texture>());
	theme->set_font("f", "button", Ref<Font>());
	theme->set_icon("a/b", "T", Ref<Texture>());
	// The order is by character code: '/' comes before 'G', so Button's items precede
	// ButtonGroup's, and capitals come before small letters, so "button" follows "T". A slash
	// inside an item name is kept as it is, giving "T/icons/a/b".
	EXPECT_EQ(item_paths(), std::vector<std::string>({ "Button/colors/font_color", "Button/constants/hseparation",
									"Button/icons/none", "Button/styles/normal", "ButtonGroup/colors/x", "T/icons/a/b",
									"button/fonts/f" }));

	// The full list also holds the entries that come from the class itself, so positions are
	// looked up by name below instead of being compared as a whole.
	List<PropertyInfo> list;
	theme->get_property_list(&list);
	std::vector<std::string> order;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		order.push_back(p.name.utf8().get_data());
		if (p.name == "Button/icons/none") {
			EXPECT_EQ(p.type, Variant::OBJECT);
			EXPECT_EQ(p.hint, PROPERTY_HINT_RESOURCE_TYPE);
			// 16391 is the 7 that colours and constants carry plus 16384, so object items differ
			// from them by one extra usage bit.
			EXPECT_EQ(p.usage, 16391u);
			EXPECT_EQ(String(p.class_name), "Texture");
		} else if (p.name == "Button/styles/normal") {
			EXPECT_EQ(String(p.class_name), "StyleBox");
		} else if (p.name == "Button/colors/font_color") {
			EXPECT_EQ(p.type, Variant::COLOR);
			EXPECT_EQ(p.usage, 7u);
			EXPECT_EQ(String(p.class_name), "");
		} else if (p.name == "Button/constants/hseparation") {
			EXPECT_EQ(p.type, Variant::INT);
			EXPECT_EQ(p.usage, 7u);
		}
	}
	// The class's category, then its registered property, then the items.
	auto at = [&](const char *p_name) { return std::find(order.begin(), order.end(), p_name) - order.begin(); };
	EXPECT_LT(at("Theme"), at("default_font"));
	// Exactly one step apart: nothing may stand between the registered property and the first
	// item.
	EXPECT_EQ(at("default_font") + 1, at("Button/colors/font_color"));
}

// Reading and writing through generic property paths differs from the typed getters in two ways
// shown here: no fallback is substituted for a missing resource, and a write of the wrong class is
// accepted as a null item.
TEST_F(ThemeTest, PathsReadWhatIsStoredAndParseAsWritten) {
	// A fallback icon and a default font are set on purpose. The null results expected for the
	// missing paths then show that path reads skip them.
	Ref<ImageTexture> fallback_icon = texture();
	Theme::set_fallback_icon(fallback_icon);
	theme->set_default_font(make<BitmapFont>());
	struct Read {
		const char *path;
		Variant expected;
	};
	// A missing item under a known kind is still a valid path. Colours and constants read their
	// plain defaults, and the three resource kinds read a null object.
	const std::vector<Read> reads = {
		{ "Button/colors/missing", Color(0, 0, 0, 1) },
		{ "Button/constants/missing", 0 },
		{ "Button/icons/missing", Variant(static_cast<Object *>(nullptr)) },
		{ "Button/fonts/missing", Variant(static_cast<Object *>(nullptr)) },
		{ "Button/styles/missing", Variant(static_cast<Object *>(nullptr)) },
	};
	for (const Read &r : reads) {
		// Starts false, so a true result must have been written by get().
		bool valid = false;
		const Variant v = theme->get(r.path, &valid);
		EXPECT_TRUE(valid) << r.path;
		EXPECT_EQ(v, r.expected) << r.path;
	}

	// Two parts store the empty name; parts after the third are ignored.
	theme->set("Button/colors", Color(1, 0, 0));
	EXPECT_TRUE(theme->has_color("", "Button"));
	// The fourth part, "b", is dropped, so the colour is stored under "a".
	theme->set("Button/colors/a/b", Color(0, 1, 0));
	EXPECT_EQ(theme->get_color("a", "Button"), Color(0, 1, 0));
	theme->set("Button/constants/k", 7);
	EXPECT_EQ(theme->get_constant("k", "Button"), 7);

	// Not item paths: nothing is stored.
	for (const char *path : { "Button/Colors/font_color", "Button/shaders/x", "nothing" }) {
		// Starts true, so the refusal has to come from set(). "Colors" fails because kind names
		// are matched with their case, "shaders" because it isn't a kind, and "nothing" because it
		// has a single part.
		bool valid = true;
		theme->set(path, Color(1, 1, 1), &valid);
		EXPECT_FALSE(valid) << path;
		theme->get(path, &valid);
		EXPECT_FALSE(valid) << path;
	}
	EXPECT_FALSE(theme->has_color("font_color", "Button"));

	// A value of another class stores a null item.
	theme->set("Button/icons/wrong", make<StyleBoxEmpty>());
	// has_icon is false for a null entry and for no entry alike, so the name list below is what
	// shows that "wrong" was stored.
	EXPECT_FALSE(theme->has_icon("wrong", "Button"));
	List<StringName> icons;
	theme->get_icon_list("Button", &icons);
	ASSERT_EQ(icons.size(), 1);
	EXPECT_EQ(String(icons.front()->get()), "wrong");
	// Through a path the stored texture reads back.
	Ref<ImageTexture> t = texture();
	theme->set("Button/icons/ok", t);
	EXPECT_EQ(Ref<Texture>::from_variant(theme->get("Button/icons/ok")), Ref<Texture>(t));
}

// Each kind's list is checked through the bound methods, called by name, which return string
// arrays instead of filling a list.
TEST_F(ThemeTest, ListsByKindAndTypes) {
	theme->set_icon("b", "Button", texture());
	// Null items count in the lists, so this icon, and the null font below, must show up by name.
	theme->set_icon("a", "Button", Ref<Texture>());
	theme->set_color("c", "Button", Color());
	theme->set_stylebox("s", "Panel", make<StyleBoxEmpty>());
	theme->set_font("f", "Label", Ref<Font>());
	theme->set_constant("k", "Tree", 1);

	// Sorted before comparing, so the check doesn't depend on the order in which the icons are
	// listed.
	std::vector<std::string> icons = names(theme->call("get_icon_list", "Button"));
	std::sort(icons.begin(), icons.end());
	EXPECT_EQ(icons, std::vector<std::string>({ "a", "b" }));
	// An unknown node type gives an empty list.
	EXPECT_EQ(names(theme->call("get_icon_list", "Nowhere")), std::vector<std::string>());
	EXPECT_EQ(names(theme->call("get_stylebox_types")), std::vector<std::string>({ "Panel" }));
	EXPECT_EQ(names(theme->call("get_font_list", "Label")), std::vector<std::string>({ "f" }));
	EXPECT_EQ(names(theme->call("get_constant_list", "Tree")), std::vector<std::string>({ "k" }));

	// Each node type once, whatever kinds it has; the order is not alphabetical, so
	// only the set is checked.
	std::vector<std::string> types = names(theme->call("get_type_list", "ignored"));
	std::sort(types.begin(), types.end());
	EXPECT_EQ(types, std::vector<std::string>({ "Button", "Label", "Panel", "Tree" }));
}

// Copying treats the kinds differently: resource items are merged into the target and shared with
// the source, while colours and constants are replaced as a whole. The emission counts follow from
// the setters, with one more signal at the end.
TEST_F(ThemeTest, CopyThemeSharesResourcesAndReplacesValues) {
	Ref<Theme> other = make<Theme>();
	Ref<StyleBoxFlat> style = make<StyleBoxFlat>();
	Ref<ImageTexture> icon = texture();
	other->set_stylebox("normal", "Button", style);
	other->set_icon("check", "Button", icon);
	other->set_color("font_color", "Button", Color(1, 0, 0));
	other->set_default_font(make<BitmapFont>());

	theme->set_icon("own", "Label", texture());
	theme->set_color("own", "Label", Color(0, 0, 1));
	// One emission for the style box, one for the new icon, one at the end.
	EXPECT_EQ(changes([&] { theme->copy_theme(other); }), 3);
	// The target's own icon survives the copy, but its own colour is gone because the source
	// didn't have it.
	EXPECT_TRUE(theme->has_icon("own", "Label"));
	EXPECT_FALSE(theme->has_color("own", "Label"));
	EXPECT_EQ(theme->get_color("font_color", "Button"), Color(1, 0, 0));
	EXPECT_EQ(theme->get_stylebox("normal", "Button"), Ref<StyleBox>(style));
	// The source has a default font, yet the target's stays null: it isn't part of the copy.
	EXPECT_TRUE(theme->get_default_font().is_null());
	// The shared box reaches both themes.
	EXPECT_EQ(changes([&] { style->set_bg_color(Color(0, 0, 0)); }), 1);
	EXPECT_EQ(changes(other.ptr(), [&] { style->set_bg_color(Color(1, 0, 0)); }), 1);

	// Into itself: items stored again in place, colours kept, counts unchanged.
	EXPECT_EQ(changes([&] { theme->copy_theme(theme); }), 2);
	// The self-copy gives 2 signals: one for the style box, which emits even when stored again,
	// and one at the end. Both icons are already in place and stay silent.
	EXPECT_EQ(theme->get_color("font_color", "Button"), Color(1, 0, 0));
	// One clear must be enough to stop the box's signal. Had the self-copy raised the box's count,
	// the next check would still see an emission.
	theme->clear_stylebox("normal", "Button");
	EXPECT_EQ(changes([&] { style->set_bg_color(Color(0, 1, 0)); }), 0);

	// From an empty theme: resources stay, values go.
	EXPECT_EQ(changes([&] { theme->copy_theme(make<Theme>()); }), 1);
	// The empty source has no items to store, which leaves just the closing signal.
	EXPECT_TRUE(theme->has_icon("check", "Button"));
	EXPECT_FALSE(theme->has_color("font_color", "Button"));

	// From null, or from a default theme not yet set: emptied.
	EXPECT_EQ(changes([&] { theme->copy_default_theme(); }), 1);
	// The fixture cleared the default theme, so copying it is a copy from null, and that removes
	// resources as well as values.
	EXPECT_FALSE(theme->has_icon("check", "Button"));
	Theme::set_default_theme(other);
	EXPECT_EQ(Theme::get_default_theme(), other);
	theme->copy_default_theme();
	EXPECT_TRUE(theme->has_stylebox("normal", "Button"));
}

// clear() drops the items and their connections but leaves the default font set and watched. It
// emits even on an already empty theme, whereas set_default_font is silent when given the same
// font.
TEST_F(ThemeTest, ClearKeepsTheDefaultFontAndDefaultFontSetterCompares) {
	Ref<BitmapFont> font = make<BitmapFont>();
	EXPECT_EQ(changes([&] { theme->set_default_font(font); }), 1);
	EXPECT_EQ(changes([&] { theme->set_default_font(font); }), 0);
	Ref<ImageTexture> icon = texture();
	theme->set_icon("i", "T", icon);
	EXPECT_EQ(changes([&] { theme->clear(); }), 1);
	EXPECT_EQ(changes([&] { theme->clear(); }), 1);
	EXPECT_EQ(changes([&] { icon->emit_changed(); }), 0);
	// No font was stored under "T", so the answer is the default font that survived both clears.
	EXPECT_EQ(theme->get_font("any", "T"), Ref<Font>(font));
	EXPECT_EQ(changes([&] { font->emit_changed(); }), 1);
	// Setting null is a change too, and it must also end the connection to the old font, as the
	// next line checks.
	EXPECT_EQ(changes([&] { theme->set_default_font(Ref<Font>()); }), 1);
	EXPECT_EQ(changes([&] { font->emit_changed(); }), 0);
}

// Saves a theme with one null icon and two values, compares the file character by character, then
// loads it again.
TEST_F(ThemeTest, SavedTextKeepsNullItemsAndPathOrder) {
	TempDir dir;
	ProjectSettings *settings = new_object<ProjectSettings>();
	settings->set_resource_path(dir.path().c_str());
	theme->set_icon("none", "Button", Ref<Texture>());
	theme->set_constant("hseparation", "Button", 4);
	theme->set_color("font_color", "Button", Color(1, 0, 0, 1));
	Ref<ResourceFormatSaverText> saver = make<ResourceFormatSaverText>();
	ASSERT_EQ(saver->save("res://look.tres", theme), OK);
	const std::string text = dir.read("look.tres");
	// The lines follow path order, although the icon was stored first. The null icon is written
	// out as null, which lets loading bring the entry back.
	EXPECT_EQ(text, "[zv_resource type=\"Theme\" format=2]\n\n"
					"[resource]\n"
					"Button/colors/font_color = Color( 1, 0, 0, 1 )\n"
					"Button/constants/hseparation = 4\n"
					"Button/icons/none = null\n");

	// Loading stores the items back through the paths, the null icon as an entry.
	Ref<ResourceFormatLoaderText> loader = make<ResourceFormatLoaderText>();
	// Starts as FAILED, so OK below must have been set by the loader.
	Error err = FAILED;
	Ref<Theme> loaded = Ref<Theme>::from_variant(loader->load("res://look.tres", "res://look.tres", &err));
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(loaded->get_constant("hseparation", "Button"), 4);
	List<StringName> icons;
	loaded->get_icon_list("Button", &icons);
	// A null icon would fail has_icon, so the count of names is used to show that the entry came
	// back.
	EXPECT_EQ(icons.size(), 1);
	// The loaded theme, the loader and the saver are released first, then the class defaults are
	// emptied, and the settings are freed last with the call that pairs with new_object.
	loaded.unref();
	loader.unref();
	saver.unref();
	ClassDB::cleanup_defaults();
	free_object(settings);
}

} // namespace
