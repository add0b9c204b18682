// Turns bytes into a tab bar and a tab container under the root viewport, then into tab
// edits, sizes of any value, metadata of any kind on the pages, mouse presses, motion and
// drags routed through the viewport, and drop data of any shape handed to both, with the
// message queue flushed (and so the bars drawn) as frames pass. The bar's current index
// always names a tab while it has tabs, and so does the container's once its repairs ran.
// No input may crash, hang, read out of range or trip a sanitizer.

#include <cstdint>
#include <cstdlib>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "core/variant_call.h"
#include "main/input_default.h"
#include "scene/gui/box_container.h"
#include "scene/gui/label.h"
#include "scene/gui/panel.h"
#include "scene/gui/popup.h"
#include "scene/gui/tab_container.h"
#include "scene/gui/tabs.h"
#include "scene/gui/texture_rect.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Drives tab bars and tab containers against one environment that outlives single inputs. The
// initializer builds the settings, queue, tree and default theme in env once, and release takes
// them down at exit. For each input, run adds fresh controls under the root, spends the bytes in
// step, and checks both bars after it. The containers are checked after the queue is flushed.
// Finally the controls are freed and the queue is flushed again, because the root viewport and the
// queue go on to serve the next input.
struct FuzzEnvironment {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	InputMap *map = nullptr;
	InputDefault *input = nullptr;
	SceneTree *tree = nullptr;
	Ref<Theme> theme;
} env;

// Callers pick with small(5) or an index modulo 5, so adding a title means changing those numbers
// too. The empty and the non-ASCII titles matter as node names as well as labels.
const char *const TITLES[] = { "", "A", "Tab", "Long title here", "\xc3\xa9t\xc3\xa9" };

Vector2 point(FuzzBytes &p_in) {
	// Mostly on the bars, now and then any value.
	if (p_in.byte() & 0x80) {
		// x is read into a local first because C++ leaves the order of constructor arguments open.
		// Reading both inside the call could swap the coordinates between compilers and make a
		// saved input behave differently.
		const float x = p_in.number(2);
		return Vector2(x, p_in.number(2));
	}
	const float x = p_in.small(220);
	return Vector2(x, p_in.small(80));
}

// Mixes absolute paths to controls that run creates with an empty path, a parent path, a bare name
// and a path to a node that run does not add.
NodePath some_path(FuzzBytes &p_in) {
	const char *const paths[] = { "/root/bar", "/root/tc", "/root/other", "", "..", "/root/missing", "bar", "/root" };
	return NodePath(paths[p_in.small(8)]);
}

// Kinds 0 and 1 are not dictionaries at all. The other four build one whose keys are present or
// absent independently, so a receiver can meet an empty dictionary, a type without an index or an
// index without a source path.
Variant drop_value(FuzzBytes &p_in) {
	const int kind = p_in.small(6);
	if (kind == 0) {
		return Variant(int(p_in.word()));
	}
	if (kind == 1) {
		return Variant(String("tab_element"));
	}
	Dictionary d;
	const char *const types[] = { "tab_element", "tabc_element", "files", "" };
	if (p_in.byte() & 1) {
		d["type"] = types[p_in.small(4)];
	}
	if (p_in.byte() & 1) {
		// Gives -4 to 11: a word of 3 becomes -1, and a word of 15 becomes 11, past the end of a
		// short bar.
		d["tab_element"] = int(p_in.word() % 16) - 4;
	}
	if (p_in.byte() & 1) {
		d["tabc_element"] = (p_in.byte() & 0x80) ? Variant(int(p_in.word())) : Variant(int(p_in.small(12)) - 2);
	}
	if (p_in.byte() & 1) {
		// Half the time a plain number stands where a path is expected, so the receiver has to
		// cope with the wrong variant type.
		d["from_path"] = (p_in.byte() & 0x80) ? Variant(3.5) : Variant(some_path(p_in));
	}
	return d;
}

// Draws the button (1 to 5) and the control flag anew on each call, so a release can name a
// different button than the press before it.
Ref<InputEvent> mouse_button(FuzzBytes &p_in, const Vector2 &p_at, bool p_pressed) {
	Ref<InputEventMouseButton> b;
	b.create_new();
	b->set_button_index(1 + p_in.small(5));
	b->set_pressed(p_pressed);
	b->set_control(p_in.byte() & 1);
	b->set_position(p_at);
	b->set_global_position(p_at);
	return b;
}

Ref<InputEvent> motion(const Vector2 &p_at, const Vector2 &p_relative, int p_mask) {
	Ref<InputEventMouseMotion> m;
	m.create_new();
	m->set_position(p_at);
	m->set_global_position(p_at);
	m->set_relative(p_relative);
	m->set_button_mask(p_mask);
	return m;
}

void step(FuzzBytes &p_in, Tabs *p_bar, Tabs *p_other, TabContainer *p_tc, TabContainer *p_peer) {
	Tabs *bar = (p_in.byte() & 1) ? p_bar : p_other;
	TabContainer *tc = (p_in.byte() & 1) ? p_tc : p_peer;
	// Taken before the operation, so the index ranges below fit the bar as it stands now. With 3
	// tabs, small(count + 2) - 1 runs from -1 to 3, one step outside the valid range on either
	// side.
	const int count = bar->get_tab_count();
	switch (p_in.small(20)) {
		case 0:
			bar->add_tab(TITLES[p_in.small(5)]);
			break;
		case 1:
			bar->remove_tab(p_in.small(count + 2) - 1);
			break;
		case 2:
			bar->move_tab(p_in.small(count + 2) - 1, p_in.small(count + 2) - 1);
			break;
		case 3:
			bar->set_current_tab(p_in.small(count + 3) - 2);
			break;
		case 4:
			bar->set_tab_disabled(p_in.small(count + 1), p_in.byte() & 1);
			bar->set_tab_title(p_in.small(count + 1), TITLES[p_in.small(5)]);
			break;
		case 5: {
			const float w = p_in.number(1);
			bar->set_size(Size2(w, p_in.number(4)));
			const float cw = p_in.number(1);
			tc->set_size(Size2(cw, p_in.number(1)));
		} break;
		case 6: {
			const Vector2 at = point(p_in);
			env.tree->input_event(mouse_button(p_in, at, true));
			env.tree->input_event(mouse_button(p_in, at, false));
		} break;
		case 7: {
			const Vector2 at = point(p_in);
			env.tree->input_event(motion(at, Vector2(p_in.small(30), 0), 0));
		} break;
		case 8:
			bar->set_tab_align(int(p_in.small(6)) - 1);
			bar->set_tab_close_display_policy(int(p_in.small(6)) - 1);
			tc->set_tab_align(int(p_in.small(6)) - 1);
			break;
		case 9: {
			const Variant v = drop_value(p_in);
			const Vector2 at = point(p_in);
			// An odd byte forces the drop even after a refusal, so drop_data must check its
			// arguments itself. That byte is read only when can_drop_data said no, which shifts
			// how the rest of the input is read.
			if (bar->can_drop_data(at, v) || (p_in.byte() & 1)) {
				bar->drop_data(at, v);
			}
		} break;
		case 10: {
			const Vector2 at = point(p_in);
			bar->get_drag_data(at);
			tc->get_drag_data(at);
		} break;
		case 11:
			// Runs the queued work in the middle of the input, so later steps also meet controls
			// whose pending updates have already been handled.
			p_bar->update();
			tc->update();
			env.queue->flush();
			break;
		case 12: {
			// The three kinds are a plain control, a node that is no control, and a panel set as
			// top level. The container's child count is therefore no substitute for its tab count,
			// and the cases below use whichever fits the call.
			Node *n = nullptr;
			switch (p_in.small(3)) {
				case 0:
					n = new_object<Control>();
					break;
				case 1:
					n = new_object<Timer>();
					break;
				default: {
					Panel *p = new_object<Panel>();
					p->set_as_toplevel(true);
					n = p;
				} break;
			}
			n->post_initialize();
			n->set_name(TITLES[p_in.small(5)]);
			// The cap bounds the work for one input. A node that is turned away has no parent to
			// own it and must be freed here, or it would leak.
			if (tc->get_child_count() < 24) {
				tc->add_child(n);
			} else {
				free_object(n);
			}
		} break;
		case 13:
			if (tc->get_child_count() > 0) {
				Node *child = tc->get_child(p_in.small(tc->get_child_count()));
				// Removing a child hands it back to the caller, so it is freed by hand afterwards.
				tc->remove_child(child);
				free_object(child);
			}
			break;
		case 14: {
			const int n = tc->get_tab_count();
			tc->set_current_tab(p_in.small(n + 2) - 1);
			tc->set_tab_title(p_in.small(n + 1), TITLES[p_in.small(5)]);
			tc->set_tab_disabled(p_in.small(n + 1), p_in.byte() & 1);
		} break;
		// The index can equal the tab count, one past the last page, which is why the result is
		// tested before use.
		case 15:
			if (Control *page = tc->get_tab_control(p_in.small(tc->get_tab_count() + 1))) {
				const char *const keys[] = { "_tab_hidden", "_tab_disabled", "_tab_icon", "_tab_name" };
				const Variant values[] = { Variant(true), Variant(false), Variant(7), Variant(String("x")), Variant() };
				// Key and value are drawn separately, so the number 7 can land under the icon key
				// or a string under the hidden flag.
				page->set_meta(keys[p_in.small(4)], values[p_in.small(5)]);
			}
			break;
		case 16:
			tc->set_tabs_visible(p_in.byte() & 1);
			tc->set_all_tabs_in_front(p_in.byte() & 1);
			break;
		case 17: {
			const Variant v = drop_value(p_in);
			const Vector2 at = point(p_in);
			if (tc->can_drop_data(at, v) || (p_in.byte() & 1)) {
				tc->drop_data(at, v);
			}
		} break;
		case 18: {
			// A drag through the viewport: press, a long move with the button held, release.
			const Vector2 from = point(p_in);
			const Vector2 to = point(p_in);
			bar->set_drag_to_rearrange_enabled(p_in.byte() & 1);
			tc->set_drag_to_rearrange_enabled(p_in.byte() & 1);
			env.tree->input_event(mouse_button(p_in, from, true));
			// The whole drag is a single motion event with button mask 1. Going from (10, 5) to
			// (60, 5) gives a relative move of (50, 0).
			env.tree->input_event(motion(to, to - from, 1));
			env.tree->input_event(mouse_button(p_in, to, false));
		} break;
		default:
			bar->ensure_tab_visible(p_in.small(count + 2) - 1);
			// Groups run from -1 to 1, so two bars or two containers sometimes share a group and
			// sometimes do not.
			bar->set_tabs_rearrange_group(p_in.small(3) - 1);
			tc->set_tabs_rearrange_group(p_in.small(3) - 1);
			bar->set_select_with_rmb(p_in.byte() & 1);
			break;
	}
}

void check_bar(const Tabs *p_bar) {
	const int count = p_bar->get_tab_count();
	if (count == 0) {
		// An empty bar may report either value, so callers must not take a current index of 0 as
		// proof that a tab exists.
		FUZZ_CHECK(p_bar->get_current_tab() == -1 || p_bar->get_current_tab() == 0);
	} else {
		FUZZ_CHECK(p_bar->get_current_tab() >= 0 && p_bar->get_current_tab() < count);
	}
}

// Valid only after a flush, since the container may mend its index in a queued call. Unlike a bar,
// it may not report -1 even when it has no tabs.
void check_container(const TabContainer *p_tc) {
	const int count = p_tc->get_tab_count();
	FUZZ_CHECK(p_tc->get_current_tab() >= 0);
	FUZZ_CHECK(count == 0 || p_tc->get_current_tab() < count);
}

// The name is set before the node enters the tree, so paths such as /root/bar can find it. The
// root then holds the node until the loop at the end of run frees it.
template <class T>
T *add_named(const char *p_name) {
	T *node = new_object<T>();
	node->post_initialize();
	node->set_name(p_name);
	env.tree->get_root()->add_child(node);
	return node;
}

void run(const uint8_t *p_data, size_t p_size) {
	FuzzBytes in{ p_data, p_size };
	Tabs *bar = add_named<Tabs>("bar");
	Tabs *other = add_named<Tabs>("other");
	TabContainer *tc = add_named<TabContainer>("tc");
	TabContainer *peer = add_named<TabContainer>("peer");
	// The bars lie at heights 0 and 20 and the containers side by side at 40, reaching 210 by 80.
	// That fits the 220 by 80 area from which point draws its usual positions.
	bar->set_size(Size2(200, 20));
	other->set_position(Point2(0, 20));
	other->set_size(Size2(120, 20));
	tc->set_position(Point2(0, 40));
	tc->set_size(Size2(150, 40));
	peer->set_position(Point2(150, 40));
	peer->set_size(Size2(60, 40));
	Popup *popup = add_named<Popup>("popup");
	if (in.byte() & 1) {
		tc->set_popup(popup);
	}
	// A few tabs and pages to start from.
	for (int i = in.small(6); i > 0; i--) {
		// The second bar takes the title two places on, so the bars differ: i = 5 gives entry 0
		// here and entry 2 there.
		bar->add_tab(TITLES[i % 5]);
		other->add_tab(TITLES[(i + 2) % 5]);
	}
	for (TabContainer *c : { tc, peer }) {
		for (int i = in.small(7); i > 0; i--) {
			Control *page = new_object<Control>();
			page->post_initialize();
			page->set_name(TITLES[i % 5]);
			c->add_child(page);
		}
	}
	for (int i = 0; i < 64 && !in.done(); i++) {
		step(in, bar, other, tc, peer);
		// Both bars are checked although a step picks one, because a drop or a routed event can
		// reach the other.
		check_bar(bar);
		check_bar(other);
	}
	env.queue->flush();
	check_container(tc);
	check_container(peer);
	Viewport *root = env.tree->get_root();
	// Empties the root of whatever is under it, not just the named controls, and reads the count
	// afresh on each pass.
	while (root->get_child_count()) {
		Node *child = root->get_child(root->get_child_count() - 1);
		root->remove_child(child);
		free_object(child);
	}
	// Drains calls still queued from the teardown, so that they do not run during the next input.
	env.queue->flush();
	// The viewport outlives the controls, so a pointer kept here would refer to freed memory when
	// the next input sends an event.
	FUZZ_CHECK(root->gui_get_hovered_control() == nullptr);
	FUZZ_CHECK(root->gui_get_pressed_control() == nullptr);
}

// The tree goes first, while the queue still exists to take calls made by its teardown. Both theme
// references, the one in env and the default, are dropped before the class and name tables are
// cleared.
void release() {
	env.tree->finish();
	free_object(env.tree);
	env.queue->flush();
	env.theme.unref();
	Theme::set_default_theme(Ref<Theme>());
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
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	register_variant_methods();
	ClassDB::class_exists("Object");
	register_input_event_classes();
	ClassDB::register_class<InputMap>();
	ClassDB::register_class<InputDefault>();
	ClassDB::register_virtual_class<Font>();
	ClassDB::register_class<BitmapFont>();
	ClassDB::register_virtual_class<StyleBox>();
	ClassDB::register_class<StyleBoxEmpty>();
	ClassDB::register_class<Theme>();
	ClassDB::register_class<Control>();
	ClassDB::register_class<Container>();
	ClassDB::register_virtual_class<BoxContainer>();
	ClassDB::register_class<HBoxContainer>();
	ClassDB::register_class<Label>();
	ClassDB::register_class<TextureRect>();
	ClassDB::register_class<Panel>();
	ClassDB::register_class<Popup>();
	ClassDB::register_class<Timer>();
	ClassDB::register_class<Tabs>();
	ClassDB::register_class<TabContainer>();
	env.settings = new_object<ProjectSettings>();
	env.queue = new_object<MessageQueue>();
	env.engine = new_object<Engine>();
	env.map = new_object<InputMap>();
	env.map->load_from_globals();
	env.input = new_object<InputDefault>();
	env.tree = new_object<SceneTree>();
	env.tree->post_initialize();
	env.tree->init();
	env.tree->get_root()->set_attach_to_screen_rect(Rect2(0, 0, 220, 80));
	env.tree->get_root()->set_size(Size2(220, 80));

	// Glyphs 7 wide and styles with margins, so that tabs have widths to lay out.
	Ref<BitmapFont> font;
	font.create_new();
	font->set_height(9);
	font->set_ascent(7);
	// Codes 32 to 126 get an advance of 7, so "Tab" is 21 wide. Characters beyond them have no
	// glyph in this font.
	for (CharType c = 32; c < 127; c++) {
		font->add_char(c, -1, Rect2(), Size2(), 7);
	}
	Ref<StyleBoxEmpty> style;
	style.create_new();
	style->set_default_margin(MARGIN_LEFT, 3);
	style->set_default_margin(MARGIN_RIGHT, 4);
	style->set_default_margin(MARGIN_TOP, 1);
	env.theme.create_new();
	for (const char *type : { "Tabs", "TabContainer" }) {
		for (const char *box : { "tab_fg", "tab_bg", "tab_disabled", "button", "button_pressed", "panel" }) {
			env.theme->set_stylebox(box, type, style);
		}
		env.theme->set_font("font", type, font);
		env.theme->set_constant("hseparation", type, 2);
		env.theme->set_constant("side_margin", type, 5);
	}
	Theme::set_default_theme(env.theme);
	// Registered last, when every pointer that release uses has been set.
	atexit(release);
	return 0;
}

// Longer inputs are skipped to keep a run short.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 4096) {
		return 0;
	}
	run(p_data, p_size);
	return 0;
}
