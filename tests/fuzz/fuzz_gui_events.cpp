// Turns bytes into a small tree of controls under the root viewport (anchors, margins,
// minimum sizes and transforms of any value, focus modes, filters, windows, focus paths
// and themes; buttons of every kind with toggles, groups, shortcuts and click masks; scroll
// bars, sliders, progress bars and scroll containers), then into mouse, key, shortcut and
// action events routed through the viewport, with modals, hiding, focus grabs, presses set
// by code, range numbers, touch emulation, physics steps and removals in between and the
// message queue flushed as frames pass. After every click at most one member of a group is
// pressed, and every range's value stays finite and inside its limits. A focused text
// editor with wrapping, hiding and colouring takes keys, typing, clicks, drags, the wheel,
// the clipboard and menu ids; its caret and selection stay inside its text. No input may
// crash, hang, read out of range or trip a sanitizer.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/image.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "core/variant_call.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "main/input_default.h"
#include "platform/headless/os_server.h"
#include "scene/2d/node_2d.h"
#include "scene/gui/button.h"
#include "scene/gui/button_group.h"
#include "scene/gui/check_box.h"
#include "scene/gui/check_button.h"
#include "scene/gui/control.h"
#include "scene/gui/link_button.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/scroll_container.h"
#include "scene/gui/shortcut.h"
#include "scene/gui/slider.h"
#include "scene/gui/text_edit.h"
#include "scene/gui/texture_button.h"
#include "scene/gui/texture_progress.h"
#include "scene/gui/tool_button.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/bit_map.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// The engine objects that outlive a single input. LLVMFuzzerInitialize fills them once, each run
// works on the same set, and release frees them at exit in an order the members depend on. A run
// therefore has to put back what it changes here, such as the children of the root and the touch
// emulation.
struct FuzzEnvironment {
	OS_Server *os = nullptr;
	VisualServer *server = nullptr;
	// A counted reference, unlike its neighbours. release drops it by hand before the visual
	// server goes, because env itself is destroyed only after release has run, and the theme's
	// texture needs the server while it is let go.
	Ref<Theme> editor_theme;
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	InputMap *map = nullptr;
	InputDefault *input = nullptr;
	SceneTree *tree = nullptr;
} env;

// Nine entries, and step draws an index with small(9). Like the other tables here, it is indexed
// by a number written at the place of use, so a changed length has to be changed there too.
const char *const ACTIONS[] = { "ui_accept", "ui_cancel", "ui_focus_next", "ui_focus_prev", "ui_left", "ui_right",
	"ui_up", "ui_down", "ui_select" };
const uint32_t KEYS[] = { KEY_TAB, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_ESCAPE, KEY_ENTER, KEY_SPACE, KEY_HOME };
const char *const ITEMS[] = { "x", "font_color", "panel", "" };

enum {
	MAX_CONTROLS = 12,
	// Used twice and meant to match: run builds the shared shortcut from this key with control
	// held, and step sends the same key with control on or off.
	SHORTCUT_KEY = 'S',
};

// The text editor's theme: a bitmap font of uneven advances and a style box with margins.
Ref<Theme> make_editor_theme() {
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
	for (CharType c = 32; c < 127; c++) {
		// Each glyph takes an 8 by 16 cell of the 64 wide page: c = 39 gives 39 % 8 = 7, so x =
		// 56, the last cell that fits. The advance runs from 1 to 9: c = 35 gives 9 and c = 36
		// gives 1. Neighbouring letters thus differ in width, and a column cannot be found by
		// dividing by one fixed width.
		font->add_char(c, 0, Rect2(float(c % 8) * 8, 0, 8, 16), Size2(), float(1 + c % 9));
	}
	Ref<StyleBoxEmpty> style;
	style.create_new();
	style->set_default_margin(MARGIN_LEFT, 2);
	style->set_default_margin(MARGIN_TOP, 3);
	Ref<Theme> theme;
	theme.create_new();
	theme->set_font("font", "TextEdit", font);
	theme->set_font("font", "PopupMenu", font);
	for (const char *box : { "normal", "read_only", "focus" }) {
		theme->set_stylebox(box, "TextEdit", style);
	}
	theme->set_stylebox("panel", "PopupMenu", style);
	for (const char *icon : { "tab", "space", "fold", "folded" }) {
		theme->set_icon(icon, "TextEdit", page);
	}
	theme->set_icon("GuiEllipsis", "EditorIcons", page);
	theme->set_color("background_color", "TextEdit", Color(0.2f, 0.2f, 0.2f, 1));
	theme->set_constant("line_spacing", "TextEdit", 2);
	return theme;
}

const char *const EDITOR_TEXTS[] = { "", "a", "func f():\n\tpass\n\n\treturn 1", "x = \"a b\" # c\n    y\n      z",
	"\t\tabc def ghi jkl mno pqr stu\n\tb\nc\n\td\n" };
// Twenty-six entries, matched by small(26) in editor_step. The letters matter mainly together with
// the modifier bits set there.
const uint32_t EDITOR_KEYS[] = { KEY_TAB, SPKEY | 0x04, KEY_ENTER, KEY_KP_ENTER, SPKEY | 0x07, SPKEY | 0x08, KEY_HOME, KEY_END,
	KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_PAGEUP, KEY_PAGEDOWN, SPKEY | 0x2E, SPKEY | 0x87, SPKEY | 0x8D, KEY_ESCAPE, 'A',
	'C', 'V', 'X', 'Y', 'Z', 'Q', ' ' };

// Gives null when the id names no living TextEdit, which is also the state before the first editor
// step. Callers keep the id and ask again each time instead of holding a pointer across events.
TextEdit *the_editor(ObjectID p_id) {
	return Object::cast_to<TextEdit>(ObjectDB::get_instance(p_id));
}

// The caret and the selection lie inside the text.
bool editor_positions_hold(const TextEdit *p_edit) {
	const int lines = p_edit->get_line_count();
	const TextEdit::Caret &c = p_edit->get_caret();
	// The line is checked against the count before get_line uses it, and the short circuit keeps
	// that order. A column equal to the length is allowed, since the caret may stand after the
	// last character: in "abc" columns 0 to 3 hold.
	if (lines < 1 || c.line < 0 || c.line >= lines || c.column < 0 || c.column > p_edit->get_line(c.line).length()) {
		return false;
	}
	const TextEdit::Selection &s = p_edit->get_selection();
	if (!s.active) {
		return true;
	}
	// With from_line not negative, to_line below the count and from_line not above to_line, both
	// lines are inside the text, so the get_line calls below need no checks of their own.
	if (s.from_line < 0 || s.to_line >= lines || s.from_line > s.to_line) {
		return false;
	}
	if (s.from_column < 0 || s.from_column > p_edit->get_line(s.from_line).length()) {
		return false;
	}
	return s.to_column >= 0 && s.to_column <= p_edit->get_line(s.to_line).length();
}

// Adds an editor straight under the root and returns its id. It never enters the list of controls,
// so the steps that pick from that list cannot hide, resize or free it; it stays until run empties
// the root.
ObjectID make_editor(FuzzBytes &p_in) {
	TextEdit *te = new_object<TextEdit>();
	te->post_initialize();
	te->set_theme(env.editor_theme);
	env.tree->get_root()->add_child(te);
	// One bit for each setting: 0x21 turns on wrapping and the fold gutter and leaves the other
	// six off.
	const uint8_t flags = p_in.byte();
	te->set_wrap_enabled(flags & 1);
	te->set_hiding_enabled(flags & 2);
	te->set_syntax_coloring(flags & 4);
	te->set_show_line_numbers(flags & 8);
	te->set_breakpoint_gutter_enabled(flags & 16);
	te->set_draw_fold_gutter(flags & 32);
	te->draw_minimap(flags & 64);
	te->set_highlight_current_line(flags & 128);
	const uint8_t more = p_in.byte();
	te->set_highlight_all_occurrences(more & 1);
	te->set_smooth_scroll_enable(more & 2);
	te->set_draw_tabs(more & 4);
	te->set_draw_spaces(more & 8);
	te->cursor_set_block_mode(more & 16);
	te->set_minimap_width(int(p_in.small(120)));
	te->add_keyword_color("func", Color(1, 0, 0));
	te->add_color_region("\"", "\"", Color(0, 1, 0));
	te->add_color_region("#", "", Color(0, 0, 1), true);
	te->set_position(Vector2(float(p_in.small(20)), float(p_in.small(20))));
	te->set_size(Vector2(float(p_in.small(200)), float(p_in.small(160))));
	String text = EDITOR_TEXTS[p_in.small(5)];
	// Doubles the text up to three times, so at most eight copies. The last sample has 4 newlines
	// and grows to 32, more than a small editor can show at once; the empty sample stays empty.
	for (int i = p_in.small(4); i > 0; i--) {
		text += text;
	}
	te->set_text(text);
	te->grab_focus();
	return te->get_instance_id();
}

// The first call only creates the editor and spends its bytes on the set-up. Later calls do one
// thing to it: send an event through the tree, change a setting, or let a frame pass. The caller
// checks the caret and the selection after each step.
void editor_step(FuzzBytes &p_in, ObjectID &r_editor) {
	TextEdit *te = the_editor(r_editor);
	if (!te) {
		r_editor = make_editor(p_in);
		return;
	}
	SceneTree *tree = env.tree;
	const Vector2 origin = te->get_global_position();
	switch (p_in.small(10)) {
		case 0:
		case 1:
		case 2: {
			Ref<InputEventKey> k;
			k.create_new();
			k->set_scancode(EDITOR_KEYS[p_in.small(26)]);
			const uint8_t mods = p_in.byte();
			k->set_control(mods & 1);
			k->set_shift(mods & 2);
			k->set_alt(mods & 4);
			k->set_metakey(mods & 8);
			// The bit means release, so a zero byte is a plain press. A byte of 0x21 is a press
			// with control held that also carries a character from 32 to 127.
			k->set_pressed(!(mods & 16));
			k->set_unicode(mods & 32 ? 32 + p_in.small(96) : 0);
			// Keys go to the control that has the focus, and steps between two editor keys may
			// have moved it elsewhere.
			te->grab_focus();
			tree->input_event(k);
		} break;
		case 3: {
			// Typing.
			Ref<InputEventKey> k;
			k.create_new();
			// An odd first byte gives a code from 32 to 127; otherwise a second byte picks a tab
			// or U+4E2D. The theme's font has glyphs for 32 to 126 only, so 127 and U+4E2D also
			// exercise characters it lacks.
			const CharType c = CharType(p_in.byte() & 1 ? 32 + p_in.small(96) : (p_in.byte() & 1 ? '\t' : 0x4E2D));
			k->set_scancode(c);
			k->set_unicode(c);
			k->set_pressed(true);
			te->grab_focus();
			tree->input_event(k);
		} break;
		case 4:
		case 5: {
			Ref<InputEventMouseButton> mb;
			mb.create_new();
			// Buttons 1 to 7, which takes in the wheel directions as well as left, right and
			// middle.
			mb->set_button_index(1 + p_in.small(7));
			const uint8_t mods = p_in.byte();
			mb->set_pressed(!(mods & 1));
			mb->set_doubleclick(mods & 2);
			mb->set_shift(mods & 4);
			mb->set_control(mods & 8);
			mb->set_alt(mods & 16);
			mb->set_factor(mods & 32 ? p_in.number(4) : 1.0f);
			mb->set_button_mask(mods & 64 ? BUTTON_MASK_LEFT : 0);
			// The offset runs from -20 to 219 across and from -20 to 179 down, while the editor is
			// at most 199 by 159, so clicks also land beyond every edge. The cast to int comes
			// before the subtraction so that it can go below zero: 5 gives -15.
			const Vector2 at = origin + Vector2(float(int(p_in.small(240)) - 20), float(int(p_in.small(200)) - 20));
			mb->set_position(at);
			mb->set_global_position(at);
			tree->input_event(mb);
		} break;
		case 6: {
			Ref<InputEventMouseMotion> mm;
			mm.create_new();
			const Vector2 at = origin + Vector2(float(int(p_in.small(240)) - 20), float(int(p_in.small(240)) - 20));
			mm->set_position(at);
			mm->set_global_position(at);
			mm->set_button_mask(p_in.byte() & 1 ? BUTTON_MASK_LEFT : 0);
			tree->input_event(mm);
			// The held-button timer's tick.
			te->_click_selection_held();
		} break;
		case 7: {
			switch (p_in.small(6)) {
				case 0:
					// Ids from -1 to 7, so one negative id is tried as well.
					te->menu_option(int(p_in.small(9)) - 1);
					break;
				case 1:
					env.os->set_clipboard(p_in.byte() & 1 ? String("pasted\n\tline") : String());
					break;
				case 2:
					te->set_readonly(p_in.byte() & 1);
					break;
				case 3:
					te->set_selecting_enabled(p_in.byte() & 1);
					te->set_shortcut_keys_enabled(p_in.byte() & 1);
					te->set_context_menu_enabled(p_in.byte() & 1);
					te->set_right_click_moves_caret(p_in.byte() & 1);
					break;
				case 4: {
					// The line is taken from the current count, so it exists when it is folded or
					// marked. The next byte chooses between the two, and a further byte is read
					// only for the breakpoint.
					const int line = p_in.small(te->get_line_count());
					p_in.byte() & 1 ? te->toggle_fold_line(line) : te->set_line_as_breakpoint(line, p_in.byte() & 1);
				} break;
				default:
					te->set_size(Vector2(float(p_in.small(200)), float(p_in.small(160))));
					break;
			}
		} break;
		case 8: {
			Ref<InputEventPanGesture> pan;
			pan.create_new();
			pan->set_delta(Vector2(p_in.number(4), p_in.number(4)));
			pan->set_position(origin + Vector2(5, 5));
			tree->input_event(pan);
		} break;
		default:
			// A frame passes: deferred calls run and the editor is drawn.
			env.tree->iteration(0.016f);
			// Flushed after the iteration, so that calls the frame put off also run before the
			// caller checks the caret.
			env.queue->flush();
			break;
	}
}

// What the buttons of one run share. The groups' members are toggle buttons that join
// unpressed and never leave but by being freed, so each group has at most one pressed.
struct Shared {
	Ref<ButtonGroup> groups[2];
	// Control and SHORTCUT_KEY, set in run before build hands it to buttons. Several buttons may
	// hold it at once, so one key event can concern more than one of them.
	Ref<ShortCut> shortcut;
};

Vector2 point(FuzzBytes &p_in) {
	// Read into a variable first because C++ leaves the order of argument evaluation open. Two
	// reads inside one call could swap x and y under another compiler, and a saved input would
	// then replay differently.
	const float x = p_in.number(2);
	return Vector2(x, p_in.number(2));
}

Vector2 screen_point(FuzzBytes &p_in) {
	// Mostly on screen, where the controls are.
	if (p_in.byte() & 0x80) {
		return point(p_in);
	}
	// The root is 100 by 60 and these points reach 119 by 69, so some fall just past the right and
	// bottom edges.
	const float x = p_in.small(120);
	return Vector2(x, p_in.small(70));
}

NodePath some_path(FuzzBytes &p_in) {
	// The names match those build gives out, "c" and the loop index. An index taken by a Node2D
	// has no such control, and the right name may sit under another parent, so many of these paths
	// lead nowhere.
	const char *const paths[] = { "", "..", "../c0", "../c1", "../../c2", "c3", "/root", "missing" };
	return NodePath(paths[p_in.small(8)]);
}

Ref<BitMap> some_mask(FuzzBytes &p_in) {
	Ref<BitMap> mask;
	mask.create_new();
	const int w = p_in.small(40);
	const int h = p_in.small(40);
	mask->create(Size2(float(w), float(h)));
	for (int i = p_in.small(8); i > 0; i--) {
		// A rectangle may start at 39 and be 19 wide while the mask is narrower, even zero wide,
		// so it can lie partly or wholly outside the mask.
		mask->set_bit_rect(Rect2(float(p_in.small(40)), float(p_in.small(40)), float(p_in.small(20)), float(p_in.small(20))), true);
	}
	return mask;
}

// A plain control, or a button of one of the kinds with its modes.
Control *make_control(FuzzBytes &p_in, Shared &p_shared) {
	// Six of the nine draws make a button and the other three a plain Control. Unlike
	// make_range_control, this returns a control that has already had post_initialize, which must
	// happen just once.
	Control *c = nullptr;
	switch (p_in.small(9)) {
		case 0:
			c = new_object<Button>();
			break;
		case 1:
			c = new_object<ToolButton>();
			break;
		case 2:
			c = new_object<CheckBox>();
			break;
		case 3:
			c = new_object<CheckButton>();
			break;
		case 4:
			c = new_object<LinkButton>();
			break;
		case 5:
			c = new_object<TextureButton>();
			break;
		default:
			c = new_object<Control>();
			break;
	}
	c->post_initialize();
	BaseButton *b = Object::cast_to<BaseButton>(c);
	if (!b) {
		return c;
	}
	const uint8_t flags = p_in.byte();
	b->set_action_mode(BaseButton::ActionMode(flags & 1));
	b->set_keep_pressed_outside(flags & 2);
	b->set_button_mask(p_in.small(8));
	if (flags & 4) {
		b->set_shortcut(p_shared.shortcut);
	}
	const bool toggle = flags & 8;
	b->set_toggle_mode(toggle);
	// Only toggles join a group, and only if bit 4 or 5 is set; bit 5 then picks the group. So
	// 0x08 is a toggle on its own, 0x18 joins group 0, and 0x28 or 0x38 joins group 1.
	if (toggle && (flags & 0x30)) {
		b->set_button_group(p_shared.groups[(flags >> 5) & 1]);
	}
	if (Button *button = Object::cast_to<Button>(c)) {
		button->set_text(p_in.byte() & 1 ? "Go" : "");
		button->set_clip_text(p_in.byte() & 1);
		button->set_text_align(Button::TextAlign(p_in.small(4)));
	}
	if (TextureButton *t = Object::cast_to<TextureButton>(c)) {
		t->set_click_mask(some_mask(p_in));
		t->set_expand(p_in.byte() & 1);
		t->set_stretch_mode(TextureButton::StretchMode(p_in.small(8)));
	}
	return c;
}

// The controls that hold a number, and the scroll container with its bars.
Control *make_range_control(FuzzBytes &p_in) {
	switch (p_in.small(7)) {
		case 0:
			return new_object<HScrollBar>();
		case 1:
			return new_object<VScrollBar>();
		case 2:
			return new_object<HSlider>();
		case 3:
			return new_object<VSlider>();
		case 4:
			return new_object<ProgressBar>();
		case 5:
			return new_object<TextureProgress>();
		default:
			return new_object<ScrollContainer>();
	}
}

// True when neither group has two pressed members. None pressed also passes, since members join
// unpressed and code may release them.
bool groups_hold_one_pressed(const Shared &p_shared) {
	for (const Ref<ButtonGroup> &g : p_shared.groups) {
		int pressed = 0;
		for (int i = 0; i < g->get_members().size(); i++) {
			pressed += g->get_members()[i]->is_pressed() ? 1 : 0;
		}
		if (pressed > 1) {
			return false;
		}
	}
	return true;
}

// Grows a random tree: every new node joins the list of possible parents, so later ones may hang
// at any depth, under controls and Node2Ds alike. Only controls are written to r_controls, so the
// steps never pick a Node2D.
void build(FuzzBytes &p_in, Vector<ObjectID> &r_controls, Shared &p_shared) {
	Viewport *root = env.tree->get_root();
	Vector<Node *> parents;
	parents.push_back(root);
	Ref<Theme> theme;
	theme.create_new();
	theme->set_color("x", "Control", Color(1, 0, 0));
	// Stored under CanvasItem, a base class of Control, while step asks for it as "Control". The
	// lookup has to climb the class chain to find it.
	theme->set_constant("x", "CanvasItem", 3);
	const int count = 1 + p_in.small(MAX_CONTROLS);
	for (int i = 0; i < count; i++) {
		Node *parent = parents[p_in.small(parents.size())];
		// One byte serves twice: its remainder by 7 chooses the kind and its bits switch options.
		// 0x40 is 64, remainder 1, a range control with the theme; 0x20 is 32, remainder 4, a
		// control from make_control with a rotation and scale; 0x38 is 56, remainder 0, a Node2D,
		// whose option bits go unread.
		const uint8_t kind = p_in.byte();
		if (kind % 7 == 0) {
			Node2D *n2d = new_object<Node2D>();
			n2d->post_initialize();
			n2d->set_position(point(p_in));
			parent->add_child(n2d);
			parents.push_back(n2d);
			continue;
		}
		Control *c = nullptr;
		if (kind % 7 == 1) {
			c = make_range_control(p_in);
			c->post_initialize();
		} else {
			c = make_control(p_in, p_shared);
		}
		c->set_name(String("c") + String::from_int64(i));
		if (kind & 0x10) {
			c->set_as_toplevel(true);
		}
		parent->add_child(c);
		parents.push_back(c);
		// An id and not a pointer, because a later step may free this control or a parent of it.
		// The list is never trimmed; ids of freed controls stay and resolve to null.
		r_controls.push_back(c->get_instance_id());
		for (int m = 0; m < 4; m++) {
			c->set_anchor(Margin(m), p_in.number(64), p_in.byte() & 1, p_in.byte() & 1);
			c->set_margin(Margin(m), p_in.number(1));
		}
		c->set_focus_mode(Control::FocusMode(p_in.small(3)));
		c->set_mouse_filter(Control::MouseFilter(p_in.small(3)));
		c->set_h_grow_direction(Control::GrowDirection(p_in.small(3)));
		c->set_v_grow_direction(Control::GrowDirection(p_in.small(3)));
		c->set_custom_minimum_size(point(p_in));
		if (kind & 0x20) {
			c->set_rotation(p_in.number(16));
			c->set_scale(point(p_in));
			c->set_pivot_offset(point(p_in));
		}
		if (kind & 0x40) {
			c->set_theme(theme);
		}
		if (kind & 0x80) {
			c->set_focus_neighbour(Margin(p_in.small(4)), some_path(p_in));
			c->set_focus_next(some_path(p_in));
			c->set_focus_previous(some_path(p_in));
		}
		if (kind & 0x08) {
			c->set_clip_contents(true);
		}
	}
}

// May return null, when there are no controls or the chosen one is already gone, so each caller
// tests the result before using it.
Control *pick(FuzzBytes &p_in, const Vector<ObjectID> &p_controls) {
	if (p_controls.empty()) {
		return nullptr;
	}
	return Object::cast_to<Control>(ObjectDB::get_instance(p_controls[p_in.small(p_controls.size())]));
}

// Carries out one action chosen by the next number. Kinds with several case labels come up more
// often, mouse buttons the most. Steps that can change a button's pressed state by click, shortcut
// or code check the groups at once, so a failure points at the action that caused it.
void step(FuzzBytes &p_in, Vector<ObjectID> &r_controls, const Shared &p_shared, ObjectID &r_editor) {
	SceneTree *tree = env.tree;
	switch (p_in.small(21)) {
		case 0:
		case 1:
		case 2: {
			Ref<InputEventMouseButton> mb;
			mb.create_new();
			mb->set_button_index(1 + p_in.small(7));
			mb->set_pressed(p_in.byte() & 1);
			const Vector2 at = screen_point(p_in);
			mb->set_position(at);
			mb->set_global_position(at);
			mb->set_shift(p_in.byte() & 1);
			tree->input_event(mb);
			FUZZ_CHECK(groups_hold_one_pressed(p_shared));
		} break;
		case 3:
		case 4: {
			Ref<InputEventMouseMotion> mm;
			mm.create_new();
			const Vector2 at = screen_point(p_in);
			mm->set_position(at);
			mm->set_global_position(at);
			mm->set_relative(point(p_in));
			mm->set_button_mask(p_in.small(8));
			tree->input_event(mm);
		} break;
		case 5:
		case 6: {
			Ref<InputEventKey> k;
			k.create_new();
			k->set_scancode(KEYS[p_in.small(9)]);
			k->set_pressed(p_in.byte() & 1);
			k->set_shift(p_in.byte() & 1);
			k->set_echo(p_in.byte() & 1);
			tree->input_event(k);
		} break;
		case 7: {
			Ref<InputEventAction> a;
			a.create_new();
			a->set_action(ACTIONS[p_in.small(9)]);
			a->set_pressed(p_in.byte() & 1);
			tree->input_event(a);
		} break;
		case 8: {
			if (Control *c = pick(p_in, r_controls)) {
				c->show_modal(p_in.byte() & 1);
			}
		} break;
		case 9: {
			if (Control *c = pick(p_in, r_controls)) {
				c->set_visible(p_in.byte() & 1);
			}
		} break;
		case 10: {
			if (Control *c = pick(p_in, r_controls)) {
				switch (p_in.small(5)) {
					case 0:
						c->grab_focus();
						break;
					case 1:
						// The results are dropped; what counts is that the search ends. The paths
						// set in build may point at each other in a circle.
						c->find_next_valid_focus();
						c->find_prev_valid_focus();
						break;
					case 2:
						c->_get_focus_neighbour(Margin(p_in.small(4)));
						break;
					case 3:
						c->get_color(ITEMS[p_in.small(4)]);
						c->get_constant(ITEMS[p_in.small(4)], "Control");
						c->has_stylebox(ITEMS[p_in.small(4)]);
						break;
					default:
						c->grab_click_focus();
						break;
				}
			}
		} break;
		case 11: {
			// A control leaves, with everything below it: taken out first, or freed where
			// it is.
			if (Control *c = pick(p_in, r_controls)) {
				if (p_in.byte() & 1) {
					// The parent is not null: every listed control was added to the tree in build,
					// and this step is the only one that takes one out, freeing it right after.
					c->get_parent()->remove_child(c);
				}
				free_object(c);
			}
		} break;
		case 12: {
			if (Control *c = pick(p_in, r_controls)) {
				c->set_size(point(p_in), p_in.byte() & 1);
				// The last argument is a signed margin: a byte of 200 becomes -56.
				c->set_anchors_and_margins_preset(Control::LayoutPreset(p_in.small(16)),
						Control::LayoutPresetMode(p_in.small(4)), int(int8_t(p_in.byte())));
			}
		} break;
		case 13:
			editor_step(p_in, r_editor);
			break;
		case 14: {
			// The shortcut's key, with or without its modifier, pressed or not, maybe an echo.
			Ref<InputEventKey> k;
			k.create_new();
			k->set_scancode(SHORTCUT_KEY);
			k->set_control(p_in.byte() & 1);
			k->set_pressed(p_in.byte() & 1);
			k->set_echo(p_in.byte() & 1);
			tree->input_event(k);
			FUZZ_CHECK(groups_hold_one_pressed(p_shared));
		} break;
		case 15: {
			if (BaseButton *b = Object::cast_to<BaseButton>(pick(p_in, r_controls))) {
				// Two bits give four actions: 3 presses, 1 releases, 2 disables and 0 enables.
				// This path goes round the input events, so the group rule has to hold here
				// without a click.
				const uint8_t what = p_in.byte();
				if (what & 1) {
					b->set_pressed(what & 2);
				} else {
					b->set_disabled(what & 2);
				}
				FUZZ_CHECK(groups_hold_one_pressed(p_shared));
			}
		} break;
		case 16: {
			// Numbers for a range: bounds, page, step and value of any size, also not finite.
			if (Range *r = Object::cast_to<Range>(pick(p_in, r_controls))) {
				switch (p_in.small(6)) {
					case 0:
						r->set_min(p_in.number(1));
						break;
					case 1:
						r->set_max(p_in.number(1));
						break;
					case 2:
						r->set_page(p_in.number(1));
						break;
					case 3:
						r->set_step(p_in.number(16));
						break;
					case 4:
						r->set_as_ratio(p_in.number(64));
						break;
					default:
						r->set_value(p_in.number(1));
						break;
				}
			}
		} break;
		case 17: {
			// When the first pick is no scroll container, the next branch picks again with fresh
			// input, so the scroll bar it tries may be another control.
			if (ScrollContainer *sc = Object::cast_to<ScrollContainer>(pick(p_in, r_controls))) {
				sc->set_deadzone(int(int8_t(p_in.byte())));
				sc->set_follow_focus(p_in.byte() & 1);
				sc->set_enable_h_scroll(p_in.byte() & 1);
				sc->set_enable_v_scroll(p_in.byte() & 1);
			} else if (ScrollBar *b = Object::cast_to<ScrollBar>(pick(p_in, r_controls))) {
				b->set_glide_enabled(p_in.byte() & 1);
				b->set_custom_step(p_in.number(4));
			}
		} break;
		case 18: {
			// Touch drags exist only while the mouse stands in for touch.
			env.input->set_emulate_touch_from_mouse(p_in.byte() & 1);
		} break;
		// The step lasts 0, 0.05, 0.1 or 0.15 seconds, so an iteration in which no time passes is
		// covered too.
		case 19: {
			// Physics steps drive gliding and coasting.
			env.tree->iteration(p_in.small(4) * 0.05f);
		} break;
		default: {
			// A frame passes.
			env.engine->set_frames_drawn(env.engine->get_frames_drawn() + 1);
			env.queue->flush();
		} break;
	}
}

// Plays one input from start to end: build the tree, take up to 64 steps or stop when the bytes
// run out, check the ranges, then tear everything down and check that nothing is left. The
// environment is shared, so the teardown is what lets the next input start from an empty root.
void run(const uint8_t *p_data, size_t p_size) {
	FuzzBytes in{ p_data, p_size };
	Vector<ObjectID> controls;
	Shared shared;
	shared.groups[0].create_new();
	shared.groups[1].create_new();
	Ref<InputEventKey> key;
	key.create_new();
	key->set_scancode(SHORTCUT_KEY);
	key->set_control(true);
	shared.shortcut.create_new();
	shared.shortcut->set_shortcut(key);
	build(in, controls, shared);
	// Runs the calls that building put off, so the first step meets a settled tree.
	env.queue->flush();
	ObjectID editor;
	for (int i = 0; i < 64 && !in.done(); i++) {
		step(in, controls, shared, editor);
		// Whatever reached the editor, through the tree or directly.
		if (const TextEdit *te = the_editor(editor)) {
			FUZZ_CHECK(editor_positions_hold(te));
		}
	}
	env.queue->flush();
	// Every number stays finite and inside its limits.
	for (int i = 0; i < controls.size(); i++) {
		const Range *r = Object::cast_to<Range>(ObjectDB::get_instance(controls[i]));
		if (!r) {
			continue;
		}
		const double v = r->get_value();
		FUZZ_CHECK(std::isfinite(v));
		// A range that allows lesser values may go below its minimum, so the bound is tested only
		// for the others.
		FUZZ_CHECK(r->is_lesser_allowed() || v >= r->get_min());
		// The highest value is the maximum less the page. A page larger than the span pushes that
		// limit below the minimum, and the value then rests on the minimum: with 0 to 10 and a
		// page of 30 the limit is -20 and the value 0 is accepted.
		FUZZ_CHECK(r->is_greater_allowed() || v <= r->get_max() - r->get_page() || v == r->get_min());
	}
	// The input object is shared by all runs; left on, the setting would make the next input's
	// result depend on this one.
	env.input->set_emulate_touch_from_mouse(false);
	Viewport *root = env.tree->get_root();
	// Removes the last child until none is left. Freeing a child takes its whole subtree along,
	// and the editor, also a child of the root, goes the same way.
	while (root->get_child_count()) {
		Node *child = root->get_child(root->get_child_count() - 1);
		root->remove_child(child);
		free_object(child);
	}
	// Calls still queued for the freed objects are worked off here, before the checks and before
	// the next run uses the same queue.
	env.queue->flush();
	// Nothing the viewport keeps may outlive the controls.
	FUZZ_CHECK(root->gui_get_focus_owner() == nullptr);
	FUZZ_CHECK(root->gui_get_hovered_control() == nullptr);
	FUZZ_CHECK(root->gui_get_pressed_control() == nullptr);
	FUZZ_CHECK(!root->gui_has_modal_stack());
	// Members leave a group when they are freed, so both groups must be empty once the tree is
	// gone.
	for (const Ref<ButtonGroup> &g : shared.groups) {
		FUZZ_CHECK(g->get_members().empty());
	}
}

// Undoes the set-up roughly backwards. The tree goes first, while the queue, input and server it
// uses still exist; the queue is flushed once more for what that left behind; the name tables go
// last, since class data and objects refer to names.
void release() {
	env.tree->finish();
	free_object(env.tree);
	env.queue->flush();
	env.editor_theme.unref();
	env.server->finish();
	free_object(env.server);
	free_object(env.input);
	free_object(env.map);
	free_object(env.engine);
	free_object(env.queue);
	free_object(env.settings);
	BaseButton::finish_names();
	unregister_variant_methods();
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
	SceneStringNames::release();
	CoreNameTable::release();
}

} // namespace

// Runs once before any input, and the order matters: string names before the tables built from
// them, classes before objects, settings before the input map that loads from them, the dummy
// rasterizer before the visual server, and the server before the theme's texture and the tree.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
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
	ClassDB::register_class<BitMap>();
	ClassDB::register_class<ShortCut>();
	ClassDB::register_class<ButtonGroup>();
	ClassDB::register_virtual_class<BaseButton>();
	ClassDB::register_class<Button>();
	ClassDB::register_class<ToolButton>();
	ClassDB::register_class<CheckBox>();
	ClassDB::register_class<CheckButton>();
	ClassDB::register_class<LinkButton>();
	ClassDB::register_class<TextureButton>();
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
	ClassDB::register_class<Popup>();
	ClassDB::register_class<PopupMenu>();
	ClassDB::register_class<TextEdit>();
	env.settings = new_object<ProjectSettings>();
	env.queue = new_object<MessageQueue>();
	env.engine = new_object<Engine>();
	env.map = new_object<InputMap>();
	env.map->load_from_globals();
	env.input = new_object<InputDefault>();
	RasterizerDummy::make_current();
	env.server = new_object<VisualServerRaster>();
	env.server->init();
	env.editor_theme = make_editor_theme();
	env.tree = new_object<SceneTree>();
	env.tree->post_initialize();
	env.tree->init();
	// The same 100 by 60 that screen_point aims at; a change here should be carried over there.
	env.tree->get_root()->set_attach_to_screen_rect(Rect2(0, 0, 100, 60));
	env.tree->get_root()->set_size(Size2(100, 60));
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	// Longer inputs are skipped, which bounds the cost of one run together with the limit of 64
	// steps.
	if (p_size > 4096) {
		return 0;
	}
	run(p_data, p_size);
	return 0;
}
