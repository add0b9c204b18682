// Turns bytes into an array through the value decoder and hands it to the stored "items"
// of a popup menu, an option button, a menu button and an item list: then reads the items
// back, stores what came back again (which must give the same array), draws the menu or
// the list and sends it a key and an arrow (the list also a click, typed characters and a
// hit test). A size that does not fit the groups leaves the old items; no input may
// crash, hang or trip a sanitizer.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/image.h"
#include "core/input_map.h"
#include "core/io/marshalls.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "core/variant_call.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/gui/item_list.h"
#include "scene/gui/menu_button.h"
#include "scene/gui/option_button.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Acts as a libFuzzer target that pushes one decoded array through four controls. The initialize
// hook builds a single engine environment in env, and each input then goes through run, which
// makes fresh controls under the root viewport and hands them all the same array. Controls backed
// by a popup share one template that takes the control and its popup, while the item list has its
// own routine with three passes of settings. The queue in env is flushed after each stage, so
// deferred work happens within the input that caused it. The environment stays until release runs
// at exit.
struct FuzzEnvironment {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	VisualServer *server = nullptr;
	InputMap *input_map = nullptr;
	SceneTree *tree = nullptr;
	Ref<Theme> theme;
} env;

// One blank page serves as glyph sheet and as every icon, and one empty style box covers all the
// box names, so no theme file is needed.
Ref<Theme> make_theme() {
	Ref<Image> image;
	image.create_new();
	image->create(64, 16, false, Image::FORMAT_RGBA8);
	Ref<ImageTexture> page;
	page.create_new();
	page->create_from_image(image);
	Ref<BitmapFont> font;
	font.create_new();
	font->set_height(16);
	font->set_ascent(12);
	font->add_texture(page);
	// Covers printable ASCII, 32 to 126. The page is 64 wide, so c % 8 picks one of eight 8-pixel
	// cells and the glyph stays inside it: 'A' is 65, 65 % 8 is 1, which gives x = 8.
	for (CharType c = 32; c < 127; c++) {
		font->add_char(c, 0, Rect2(float(c % 8) * 8, 0, 8, 16), Size2(), 8);
	}
	Ref<StyleBoxEmpty> style;
	style.create_new();
	style->set_default_margin(MARGIN_LEFT, 3);
	style->set_default_margin(MARGIN_TOP, 2);
	Ref<Theme> theme;
	theme.create_new();
	for (const char *type : { "PopupMenu", "OptionButton", "MenuButton", "ItemList", "VScrollBar" }) {
		theme->set_font("font", type, font);
		for (const char *box : { "panel", "hover", "separator", "labeled_separator_left", "labeled_separator_right", "normal",
					 "pressed", "hover_pressed", "disabled", "focus", "bg", "bg_focus", "selected", "selected_focus",
					 "cursor", "cursor_unfocused", "scroll", "grabber" }) {
			theme->set_stylebox(box, type, style);
		}
		theme->set_constant("vseparation", type, 4);
		theme->set_constant("hseparation", type, 4);
		theme->set_constant("icon_margin", type, 4);
		theme->set_constant("line_separation", type, 2);
	}
	theme->set_icon("checked", "PopupMenu", page);
	theme->set_icon("submenu", "PopupMenu", page);
	theme->set_icon("arrow", "OptionButton", page);
	return theme;
}

// Sets the items, checks that a bad size changes nothing and that a second round trip
// is stable, then draws and steers the menu.
template <class T>
void exercise(T *p_node, PopupMenu *p_menu, const Array &p_items, int p_group) {
	// The callers add one item first, so this is 1, and an array refused only after the old items
	// were cleared would show in the count.
	const int before = p_menu->get_item_count();
	p_node->_set_items(p_items);
	// An empty array fits, since 0 % p_group is 0, and must leave no items. With 25 entries a
	// group of 10 refuses the array, while a group of 5 gives five items.
	if (p_items.size() % p_group != 0) {
		FUZZ_CHECK(p_menu->get_item_count() == before);
		return;
	}
	FUZZ_CHECK(p_menu->get_item_count() == p_items.size() / p_group);
	// Stability is judged from what the control gives back, not from p_items, so the first set is
	// free to convert odd entries but the second must change nothing.
	const Array first = p_node->_get_items();
	p_node->_set_items(first);
	FUZZ_CHECK(Variant(p_node->_get_items()).deep_equal(Variant(first)));

	p_menu->popup(Rect2(10, 10, 50, 20));
	p_menu->get_minimum_size();
	p_menu->update();
	env.queue->flush();
	Ref<InputEventKey> key(new_object<InputEventKey>());
	key->set_pressed(true);
	key->set_scancode('S');
	key->set_control(true);
	p_menu->activate_item_by_shortcut(key, false);
	// A ready-made action event does not depend on which key is bound to ui_down.
	Ref<InputEventAction> down(new_object<InputEventAction>());
	down->set_action("ui_down");
	down->set_pressed(true);
	p_menu->_gui_input(down);
	p_menu->_item_at_position(Point2(12, 30));
	p_menu->hide();
	env.queue->flush();
}

// The same for the item list, whose groups are three long, with a layout, a draw, a
// click, a few actions and typed characters in each of its modes.
void exercise_list(ItemList *p_list, const Array &p_items, const uint8_t *p_data, size_t p_size) {
	const int before = p_list->get_item_count();
	p_list->_set_items(p_items);
	if (p_items.size() % 3 != 0) {
		FUZZ_CHECK(p_list->get_item_count() == before);
		return;
	}
	FUZZ_CHECK(p_list->get_item_count() == p_items.size() / 3);
	const Array first = p_list->_get_items();
	p_list->_set_items(first);
	FUZZ_CHECK(Variant(p_list->_get_items()).deep_equal(Variant(first)));

	// The last bytes of the input choose the settings of a third pass, out to the ends of
	// their ranges.
	auto byte = [&](size_t p_back) { return p_size > p_back ? p_data[p_size - 1 - p_back] : uint8_t(0); };
	const float scales[] = { 0.0f, 0.5f, 1.0f, 3.0f, 1e30f, -2.0f, NAN };
	for (int pass = 0; pass < 3; pass++) {
		// Only pass 1 fixes the mode; the last byte's low bit picks it in passes 0 and 2.
		p_list->set_icon_mode(pass == 1 ? ItemList::ICON_MODE_TOP : ItemList::IconMode(byte(0) & 1));
		p_list->set_max_columns(pass == 0 ? 0 : pass == 1 ? 3 : (byte(1) == 255 ? 2147483647 : byte(1)));
		p_list->set_select_mode(pass == 0 ? ItemList::SELECT_SINGLE : ItemList::SELECT_MULTI);
		p_list->set_max_text_lines(pass < 2 ? pass + 1 : (byte(2) == 255 ? 2147483647 : 1 + byte(2) % 8));
		if (pass == 2) {
			p_list->set_fixed_column_width(byte(3) == 255 ? 2147483647 : byte(3) % 64);
			p_list->set_same_column_width(byte(4) & 1);
			// Both bytes serve twice: byte(5) = 38 gives an icon height of 38 >> 4 = 2 and, as 38
			// % 7 = 3, a scale of 3.
			p_list->set_fixed_icon_size(Vector2(float(byte(4) >> 4), float(byte(5) >> 4)));
			p_list->set_icon_scale(scales[byte(5) % 7]);
			p_list->set_auto_height(byte(6) & 1);
			for (int i = 0; i < p_list->get_item_count(); i++) {
				// Eight bytes are used in rotation, so items 0 and 8 share one. For b = 53 the
				// region has x = 0, width 3e9 - 2e9 = 1e9 and height 4 - 6 = -2; the item is
				// transposed, as bit 0 is set, and not selectable, as bit 1 is clear.
				const uint8_t b = byte(7 + size_t(i) % 8);
				p_list->set_item_icon_region(i, Rect2(float(b & 3) - 1, 0, float(b >> 4) * 1e9f - 2e9f, float(b & 12) - 6));
				p_list->set_item_icon_transposed(i, b & 1);
				p_list->set_item_selectable(i, b & 2);
			}
		}
		p_list->update();
		env.queue->flush();
		FUZZ_CHECK(p_list->get_current_columns() >= 1);
		Ref<InputEventMouseButton> click(new_object<InputEventMouseButton>());
		click->set_button_index(BUTTON_LEFT);
		click->set_pressed(true);
		click->set_position(Point2(12, 10));
		p_list->_gui_input(click);
		click->set_pressed(false);
		p_list->_gui_input(click);
		for (const char *name : { "ui_down", "ui_page_down", "ui_right", "ui_up", "ui_select", "ui_accept" }) {
			Ref<InputEventAction> a(new_object<InputEventAction>());
			a->set_action(name);
			a->set_pressed(true);
			p_list->_gui_input(a);
		}
		// A repeated letter, then a character for which the theme font has no glyph.
		for (CharType c : { CharType('a'), CharType('a'), CharType(0x4E00) }) {
			Ref<InputEventKey> key(new_object<InputEventKey>());
			key->set_pressed(true);
			key->set_unicode(c);
			p_list->_gui_input(key);
		}
		const int hit = p_list->get_item_at_position(Point2(30, 200));
		FUZZ_CHECK(hit >= -1 && hit < p_list->get_item_count());
		p_list->get_tooltip(Point2(5, 5));
		if (p_list->get_item_count() > 0) {
			p_list->remove_item(0);
		}
		p_list->sort_items_by_text();
		p_list->update();
		env.queue->flush();
	}
}

void run(const uint8_t *p_data, size_t p_size) {
	Variant decoded;
	if (decode_variant(decoded, p_data, int(p_size), nullptr, false) != OK || decoded.get_type() != Variant::ARRAY) {
		return;
	}
	const Array items = decoded;
	Viewport *root = env.tree->get_root();

	PopupMenu *menu = new_object<PopupMenu>();
	root->add_child(menu);
	menu->add_item("kept");
	// The menu holds and shows its own items, so it is passed twice. An array of 30 fits every
	// group: 3 menu items, 6 options, 3 button items and 10 list items.
	exercise(menu, menu, items, 10);

	OptionButton *option = new_object<OptionButton>();
	root->add_child(option);
	option->add_item("kept");
	exercise(option, option->get_popup(), items, 5);
	FUZZ_CHECK(option->get_selected() >= -1 && option->get_selected() < option->get_item_count());

	MenuButton *button = new_object<MenuButton>();
	root->add_child(button);
	button->get_popup()->add_item("kept");
	exercise(button, button->get_popup(), items, 10);

	ItemList *list = new_object<ItemList>();
	root->add_child(list);
	list->set_size(Size2(200, 100));
	list->add_item("kept");
	exercise_list(list, items, p_data, p_size);

	// The casts give the braced list one pointer type. Each node leaves the tree before it is
	// freed, and the flush below empties the queue before the next input.
	for (Node *n : { static_cast<Node *>(menu), static_cast<Node *>(option), static_cast<Node *>(button),
				 static_cast<Node *>(list) }) {
		root->remove_child(n);
		free_object(n);
	}
	env.queue->flush();
}

// The tree goes while the queue still exists for its last messages, and both theme references are
// dropped while the visual server is still there for the textures. The name tables go last, after
// everything that uses names.
void release() {
	env.tree->finish();
	free_object(env.tree);
	env.queue->flush();
	env.theme.unref();
	Theme::set_default_theme(Ref<Theme>());
	free_object(env.input_map);
	env.server->finish();
	free_object(env.server);
	free_object(env.engine);
	free_object(env.queue);
	free_object(env.settings);
	unregister_variant_methods();
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
	SceneStringNames::release();
	CoreNameTable::release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	register_variant_methods();
	ClassDB::class_exists("Object");
	ClassDB::register_virtual_class<VisualServer>();
	register_input_event_classes();
	ClassDB::register_class<InputMap>();
	ClassDB::register_class<Image>();
	ClassDB::register_virtual_class<Texture>();
	ClassDB::register_class<ImageTexture>();
	ClassDB::register_virtual_class<Font>();
	ClassDB::register_class<BitmapFont>();
	ClassDB::register_virtual_class<StyleBox>();
	ClassDB::register_class<StyleBoxEmpty>();
	ClassDB::register_class<Theme>();
	ClassDB::register_class<Timer>();
	ClassDB::register_class<ShortCut>();
	ClassDB::register_class<PopupMenu>();
	ClassDB::register_class<MenuButton>();
	ClassDB::register_class<OptionButton>();
	ClassDB::register_virtual_class<Range>();
	ClassDB::register_virtual_class<ScrollBar>();
	ClassDB::register_class<VScrollBar>();
	ClassDB::register_class<ItemList>();
	env.settings = new_object<ProjectSettings>();
	env.queue = new_object<MessageQueue>();
	env.engine = new_object<Engine>();
	env.input_map = new_object<InputMap>();
	env.input_map->load_from_globals();
	// The dummy rasterizer has to be chosen before the server starts, so that drawing needs no
	// graphics device.
	RasterizerDummy::make_current();
	env.server = new_object<VisualServerRaster>();
	env.server->init();
	env.tree = new_object<SceneTree>();
	env.tree->post_initialize();
	env.tree->init();
	env.tree->get_root()->set_attach_to_screen_rect(Rect2(0, 0, 400, 300));
	env.tree->get_root()->set_size(Size2(400, 300));
	env.theme = make_theme();
	Theme::set_default_theme(env.theme);
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	// The cap bounds the time spent per input and lets run pass the size as an int without loss.
	if (p_size > 16384) {
		return 0;
	}
	run(p_data, p_size);
	return 0;
}
