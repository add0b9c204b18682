// Turns bytes into edits of a text field and a numeric field: typed characters, editing
// and navigation keys with any modifiers, clipboard contents and pastes, clicks, double
// clicks and drags, drops of outside text and of the field's own selection, undo and
// redo, length limits, secret mode and direct calls with any positions; then texts typed
// into a spin box (arithmetic, prefix and suffix, garbage) and its clicks, wheel and
// drags; then texts typed into a colour picker's field and drags on its square and hue bar
// in any mode. After every step the text stays within its limit and the caret within the
// text, the spin box's value stays finite and inside its range, and the picker's colour
// stays finite with its field showing it. No input may crash, hang, read out of range or
// trip a sanitizer.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/image.h"
#include "core/input_map.h"
#include "core/math/expression.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "core/variant_call.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "main/input_default.h"
#include "platform/headless/os_server.h"
#include "scene/gui/box_container.h"
#include "scene/gui/check_button.h"
#include "scene/gui/color_picker.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/separator.h"
#include "scene/gui/slider.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/texture_rect.h"
#include "scene/gui/tool_button.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Runs each input as a small program of at most 96 steps against a text field, a spin box and a
// colour picker made fresh for it. step() reads an action number and then the operands that action
// needs, with some_text(), some_key() and some_mouse() turning bytes into values; picker_step()
// does the same for the picker. Events go straight to the widgets' handlers, not through the
// viewport. check() and check_picker() follow each step, so a broken rule stops the run at the
// step that broke it. The scene in env is built once by LLVMFuzzerInitialize() and taken down by
// release() at exit.
struct FuzzEnvironment {
	OS_Server *os = nullptr;
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	InputMap *map = nullptr;
	InputDefault *input = nullptr;
	VisualServer *server = nullptr;
	SceneTree *tree = nullptr;
	Ref<Theme> theme;
} env;

// some_key() picks an entry by index and takes the count from sizeof, so the table can grow
// without other edits. Growing it changes which key an existing input stands for. The letters
// serve as shortcuts when the control modifier is set.
const uint32_t KEYS[] = { SPKEY | 0x04, SPKEY | 0x08, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_HOME, KEY_END, KEY_ENTER,
	SPKEY | 0x2E, SPKEY | 0x8A, SPKEY | 0x8C, SPKEY | 0x8D, SPKEY | 0x87, 'A', 'C', 'K', 'U', 'V', 'X', 'Y', 'Z' };
// Mixes valid sums, broken syntax, calls and results that are not numbers. "1e308*10" overflows a
// double to infinity, which check() must not find in the box, and "$ 7 kg" fits the prefix and
// suffix that step() can set.
const char *const SPIN_TEXTS[] = { "2*3+1", "(", "$ 7 kg", " 5 ", "1e308*10", "-1/0", "print(1)", "funcref(null, 'x')",
	"'5'", "Vector2(1, 2)", "str2var('Object')", "[1][9]", "0x7fffffffffffffff", "nan", "", " " };
// Hex colours with and without the leading '#', next to wrong digits and wrong lengths, such as
// seven or ten digits.
const char *const COLOR_TEXTS[] = { "80ff0000", "#f80", "#ffff", "ff00ff", "#", "", "zz0000", "1234567", "#12345678",
	"red", "-1", "ffffffffff" };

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
	// Advances of 1 to 9 pixels over printable ASCII and a kerning pair; others measure 0.
	for (CharType c = 32; c < 127; c++) {
		// The glyph cell comes from c % 8 and the advance from c % 9. 'a' is 97, so its cell
		// starts at x = 8 and its advance is 8 pixels.
		font->add_char(c, 0, Rect2(float(c % 8) * 8, 0, 8, 16), Size2(), float(1 + c % 9));
	}
	font->add_kerning_pair('A', 'V', 3);
	Ref<StyleBoxEmpty> style;
	style.create_new();
	style->set_default_margin(MARGIN_LEFT, 2);
	style->set_default_margin(MARGIN_RIGHT, 3);
	Ref<Theme> theme;
	theme.create_new();
	for (const char *type : { "LineEdit", "Label", "PopupMenu" }) {
		theme->set_font("font", type, font);
	}
	for (const char *box : { "normal", "read_only", "focus" }) {
		theme->set_stylebox(box, "LineEdit", style);
	}
	theme->set_stylebox("panel", "PopupMenu", style);
	// The font page doubles as both icons, which gives them a real size of 64 by 16 for layout and
	// clicks.
	theme->set_icon("clear", "LineEdit", page);
	theme->set_icon("updown", "SpinBox", page);
	theme->set_constant("minimum_spaces", "LineEdit", 4);
	return theme;
}

// Builds 0 to p_max characters; the + 1 below makes p_max itself reachable.
String some_text(FuzzBytes &p_in, int p_max) {
	String s;
	for (int n = p_in.small(p_max + 1); n > 0; n--) {
		// Bytes below 200 give 32 to 126, 200 to 229 give control characters (224 gives 0), and
		// 230 upwards give 0x4EE6 to 0x4EFF.
		const uint8_t b = p_in.byte();
		// Mostly printable, now and then a control character or one far up.
		s += String::chr(b < 200 ? CharType(32 + b % 95) : (b < 230 ? CharType(b % 32) : CharType(0x4E00 + b)));
	}
	return s;
}

// One byte holds the modifiers and the choice of key: bit 0x80 makes it a release, and bit 8 takes
// the key from KEYS instead of a printable character. 0x19 is a pressed table key with control
// held and a digit as its character.
Ref<InputEventKey> some_key(FuzzBytes &p_in) {
	Ref<InputEventKey> k;
	k.create_new();
	const uint8_t mods = p_in.byte();
	k->set_pressed(!(mods & 0x80));
	k->set_control(mods & 1);
	k->set_shift(mods & 2);
	k->set_alt(mods & 4);
	// Needs four bits at once, so meta is rare. Two of them are also tested below, so a meta key
	// comes from the table and carries a digit.
	k->set_metakey((mods & 0x78) == 0x78);
	if (mods & 8) {
		k->set_scancode(KEYS[p_in.small(int(sizeof(KEYS) / sizeof(KEYS[0])))]);
		// A table key may carry a character that does not belong to it, such as KEY_LEFT with '5',
		// so the field must cope with the two disagreeing.
		k->set_unicode(mods & 0x10 ? CharType('0' + p_in.small(10)) : 0);
	} else {
		const CharType c = CharType(32 + p_in.small(95));
		// Letter scancodes are upper case whatever was typed: 'a' has scancode 65 and keeps 97 as
		// its character.
		k->set_scancode(c >= 'a' && c <= 'z' ? c - 32 : c);
		k->set_unicode(c);
	}
	return k;
}

// Bit 0 of the first byte chooses between a motion and a button event; the other bits are then
// read differently for each.
Ref<InputEvent> some_mouse(FuzzBytes &p_in) {
	const uint8_t kind = p_in.byte();
	const Vector2 at(p_in.number(1), p_in.number(4));
	if (kind & 1) {
		Ref<InputEventMouseMotion> m;
		m.create_new();
		m->set_position(at);
		m->set_relative(Vector2(0, p_in.number(1)));
		// Mask 1 is the left button, so kind 3 is a drag and kind 1 a plain move.
		m->set_button_mask(kind & 2 ? 1 : 0);
		return m;
	}
	Ref<InputEventMouseButton> b;
	b.create_new();
	b->set_position(at);
	// The division takes in the flag bits as well, so button and flags are not independent. 0x46
	// gives 35 % 5 = 0, a plain left press; 0x40 gives 32 % 5 = 2, which is button 3. Buttons 4
	// and 5 are the wheel.
	b->set_button_index(1 + (kind >> 1) % 5);
	b->set_pressed(kind & 0x40);
	b->set_doubleclick(kind & 0x80);
	b->set_shift(kind & 0x20);
	b->set_factor(p_in.number(16));
	return b;
}

// States what must hold between steps, whichever widget the step touched.
void check(LineEdit *p_field, SpinBox *p_box) {
	const int len = p_field->get_text().length();
	// A limit of zero or below means no limit.
	FUZZ_CHECK(p_field->get_max_length() <= 0 || len <= p_field->get_max_length());
	// The length itself is allowed, as the caret may stand behind the last character.
	FUZZ_CHECK(p_field->get_cursor_position() >= 0 && p_field->get_cursor_position() <= len);
	FUZZ_CHECK(p_field->get_scroll_offset() >= 0);
	const LineEdit::Selection &s = p_field->get_selection();
	// The bounds are tested only while a selection is active; without one their values carry no
	// promise.
	FUZZ_CHECK(!s.active || (s.begin >= 0 && s.begin <= s.end && s.end <= len));
	const double v = p_box->get_value();
	// Tested apart from the range, because an infinite value would pass the comparison below if a
	// bound were infinite too.
	FUZZ_CHECK(std::isfinite(v));
	FUZZ_CHECK(v >= p_box->get_min() && v <= p_box->get_max());
}

void check_picker(ColorPicker *p_picker) {
	const Color c = p_picker->get_pick_color();
	FUZZ_CHECK(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a));
	const LineEdit *field = p_picker->get_html_edit();
	// The field is compared only while it is visible and shows hex digits, not a constructor call.
	if (field->is_visible() && !p_picker->is_text_as_constructor()) {
		// Alpha digits are expected only when alpha is being edited and the colour is not opaque,
		// so an opaque colour must be shown without them.
		FUZZ_CHECK(field->get_text() == c.to_html(p_picker->is_editing_alpha() && c.a < 1));
	}
}

void picker_step(FuzzBytes &p_in, ColorPicker *p_picker) {
	switch (p_in.small(5)) {
		case 0:
			if (p_in.byte() & 1) {
				p_picker->_html_entered(COLOR_TEXTS[p_in.small(int(sizeof(COLOR_TEXTS) / sizeof(COLOR_TEXTS[0])))]);
			} else {
				p_picker->_html_entered(some_text(p_in, 9));
			}
			break;
		case 1:
			p_picker->_uv_input(some_mouse(p_in));
			break;
		case 2:
			p_picker->_w_input(some_mouse(p_in));
			break;
		case 3: {
			// One bit per setting. Bit 8 is inverted: a zero byte leaves alpha editing on.
			const uint8_t b = p_in.byte();
			p_picker->set_hsv_mode(b & 1);
			p_picker->set_raw_mode(b & 2);
			p_picker->set_deferred_mode(b & 4);
			p_picker->set_edit_alpha(!(b & 8));
			if (b & 0x10) {
				// Switches the field between its two notations. While it shows the constructor
				// form, check_picker() leaves the text alone, until another toggle brings the hex
				// form back.
				p_picker->_text_type_toggled();
			}
			if (b & 0x20) {
				// Sides run from 0 to 63, so a later drag can land on a square or hue bar without
				// width or height.
				p_picker->get_sv_area()->set_size(Size2(float(p_in.small(64)), float(p_in.small(64))));
				p_picker->get_hue_bar()->set_size(Size2(8, float(p_in.small(64))));
			}
		} break;
		case 4:
			p_picker->get_channel_slider(p_in.small(4))->set_value(p_in.number(16));
			break;
	}
}

void step(FuzzBytes &p_in, LineEdit *p_field, SpinBox *p_box, ColorPicker *p_picker) {
	// Three of the 21 action numbers lead to a key, which makes typing more frequent than the
	// other actions.
	switch (p_in.small(21)) {
		case 0:
		case 1:
		case 2:
			p_field->_gui_input(some_key(p_in));
			break;
		case 3:
			env.os->set_clipboard(some_text(p_in, 12));
			break;
		case 4:
			p_field->paste_clipboard();
			break;
		case 5:
			p_field->_gui_input(some_mouse(p_in));
			break;
		case 6: {
			// The drag data come from the field itself, so the drop moves its own selection. As in
			// a real drag, can_drop_data() is asked before drop_data().
			const Variant data = p_field->get_drag_data(Point2());
			const Vector2 at(p_in.number(1), 0);
			if (p_field->can_drop_data(at, data)) {
				p_field->drop_data(at, data);
			}
		} break;
		case 7: {
			const String dropped = some_text(p_in, 8);
			const Vector2 at(p_in.number(1), 0);
			if (p_field->can_drop_data(at, dropped)) {
				p_field->drop_data(at, dropped);
			}
		} break;
		case 8:
			// Gives -1 to 10, where -1 and 0 lift the limit. A limit below the current length has
			// to shorten the text, or check() fails right after this step.
			p_field->set_max_length(p_in.small(12) - 1);
			break;
		case 9:
			p_field->set_secret(!p_field->is_secret());
			break;
		case 10:
			if (p_in.byte() & 1) {
				p_field->undo_text_state();
			} else {
				p_field->redo_text_state();
			}
			break;
		case 11: {
			const int from = p_in.small(20) - 2;
			// The start lies between -2 and 17 and the end between -4 and 34, so a range may be
			// reversed, start before the text or reach past it.
			p_field->delete_text(from, from + p_in.small(20) - 2);
		} break;
		case 12: {
			// Read in its own statement so that the start takes the earlier byte whatever order
			// the compiler gives the arguments.
			const int from = p_in.small(20) - 2;
			p_field->select(from, p_in.small(24) - 3);
		} break;
		case 13:
			p_field->set_text(some_text(p_in, 16));
			break;
		case 14:
			p_field->set_cursor_position(p_in.small(40) - 5);
			break;
		case 15: {
			const uint8_t b = p_in.byte();
			p_field->set_editable(b & 1);
			p_field->set_clear_button_enabled(b & 2);
			// The shift binds tighter than the mask, so this is bits 2 and 3: 0x2C gives 3.
			p_field->set_align(LineEdit::Align(b >> 2 & 3));
			p_field->set_selecting_enabled(!(b & 0x10));
			p_field->set_expand_to_text_length(b & 0x20);
		} break;
		case 16:
			p_field->menu_option(p_in.small(9) - 1);
			break;
		case 17:
			if (p_in.byte() & 1) {
				p_box->_text_entered(SPIN_TEXTS[p_in.small(int(sizeof(SPIN_TEXTS) / sizeof(SPIN_TEXTS[0])))]);
			} else {
				p_box->_text_entered(some_text(p_in, 10));
			}
			break;
		case 18:
			p_box->_gui_input(some_mouse(p_in));
			if (p_in.byte() & 1) {
				// Stands in for the repeat timer. The tree is not stepped through frames here, so
				// the timer would not fire by itself.
				p_box->_range_click_timeout();
			}
			break;
		case 19: {
			const uint8_t b = p_in.byte();
			if (b & 1) {
				// Gives 0 to 1 in quarters, including a step of 0.
				p_box->set_step(double(p_in.small(5)) * 0.25);
			}
			if (b & 2) {
				p_box->set_prefix(b & 4 ? "$" : "");
				p_box->set_suffix(b & 8 ? "kg" : "");
			}
			p_box->set_editable(!(b & 0x10));
			if (b & 0x20) {
				// Lets deferred calls run between two steps, and not just at the end of the input.
				env.queue->flush();
			}
		} break;
		case 20:
			picker_step(p_in, p_picker);
			break;
	}
}

void run(const uint8_t *p_data, size_t p_size) {
	FuzzBytes in{ p_data, p_size };
	LineEdit *field = new_object<LineEdit>();
	env.tree->get_root()->add_child(field);
	field->set_size(Size2(float(in.small(120)), 24));
	SpinBox *box = new_object<SpinBox>();
	env.tree->get_root()->add_child(box);
	box->set_size(Size2(80, 20));
	ColorPicker *picker = new_object<ColorPicker>();
	env.tree->get_root()->add_child(picker);
	// Focus can be taken only inside the tree, so this has to follow add_child().
	field->grab_focus();
	// The cap bounds the time one input can take; a short input ends sooner, when its bytes run
	// out.
	for (int i = 0; i < 96 && !in.done(); i++) {
		step(in, field, box, picker);
		check(field, box);
		check_picker(picker);
	}
	env.queue->flush();
	// Checked once more because the flush may have run deferred calls that change the widgets.
	check(field, box);
	check_picker(picker);
	env.tree->get_root()->remove_child(field);
	env.tree->get_root()->remove_child(box);
	env.tree->get_root()->remove_child(picker);
	free_object(field);
	free_object(box);
	free_object(picker);
	// Empties the queue of whatever the removals left, before the next input adds its own widgets.
	env.queue->flush();
}

// Goes from users to what they use: the tree, the theme, the server, the input objects and the
// queue, and then the class records and name tables that the objects relied on.
void release() {
	env.tree->finish();
	free_object(env.tree);
	env.queue->flush();
	env.theme.unref();
	// Drops the second reference to the theme; its texture must be destroyed while the server can
	// still take the handle back.
	Theme::set_default_theme(Ref<Theme>());
	env.server->finish();
	free_object(env.server);
	free_object(env.input);
	free_object(env.map);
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
	// Bad input is expected to cause error reports, and printing them would slow the run and bury
	// a real finding.
	print_errors_flag = false;
	print_lines_flag = false;
	env.os = new_object<OS_Server>();
	env.os->initialize_core();
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	register_variant_methods();
	ClassDB::class_exists("Object");
	register_input_event_classes();
	ClassDB::register_class<InputMap>();
	ClassDB::register_class<InputDefault>();
	ClassDB::register_virtual_class<VisualServer>();
	ClassDB::register_class<Image>();
	ClassDB::register_virtual_class<Texture>();
	ClassDB::register_class<ImageTexture>();
	ClassDB::register_virtual_class<Font>();
	ClassDB::register_class<BitmapFont>();
	ClassDB::register_virtual_class<StyleBox>();
	ClassDB::register_class<StyleBoxEmpty>();
	ClassDB::register_class<Theme>();
	ClassDB::register_class<Timer>();
	ClassDB::register_class<Label>();
	ClassDB::register_class<Popup>();
	// Follows Popup, its base class, as ToolButton and CheckButton further down follow Button.
	ClassDB::register_class<PopupMenu>();
	ClassDB::register_class<LineEdit>();
	ClassDB::register_class<SpinBox>();
	ClassDB::register_class<Expression>();
	ClassDB::register_class<HBoxContainer>();
	ClassDB::register_class<VBoxContainer>();
	ClassDB::register_class<TextureRect>();
	ClassDB::register_class<HSeparator>();
	ClassDB::register_class<HSlider>();
	ClassDB::register_class<Button>();
	ClassDB::register_class<ToolButton>();
	ClassDB::register_class<CheckButton>();
	ClassDB::register_class<ColorPicker>();
	env.settings = new_object<ProjectSettings>();
	env.queue = new_object<MessageQueue>();
	env.engine = new_object<Engine>();
	env.map = new_object<InputMap>();
	// Reads the input actions from the project settings, which therefore have to exist by now.
	env.map->load_from_globals();
	env.input = new_object<InputDefault>();
	RasterizerDummy::make_current();
	env.server = new_object<VisualServerRaster>();
	env.server->init();
	env.tree = new_object<SceneTree>();
	env.tree->post_initialize();
	env.tree->init();
	env.tree->get_root()->set_attach_to_screen_rect(Rect2(0, 0, 400, 300));
	env.tree->get_root()->set_size(Size2(400, 300));
	// Made after the server because creating the font's texture asks it for a handle.
	env.theme = make_theme();
	Theme::set_default_theme(env.theme);
	atexit(release);
	return 0;
}

// Skips inputs above 4096 bytes, which keeps single runs short. Returning 0 is what libFuzzer
// expects here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 4096) {
		return 0;
	}
	run(p_data, p_size);
	return 0;
}
