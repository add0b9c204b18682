// Turns bytes into a small tree of controls under the root viewport (anchors, margins,
// minimum sizes and transforms of any value, focus modes, filters, windows, focus paths
// and themes; buttons of every kind with toggles, groups, shortcuts and click masks; scroll
// bars, sliders, progress bars and scroll containers), then into mouse, key, shortcut and
// action events routed through the viewport, with modals, hiding, focus grabs, presses set
// by code, range numbers, touch emulation, physics steps and removals in between and the
// message queue flushed as frames pass. After every click at most one member of a group is
// pressed, and every range's value stays finite and inside its limits. No input may crash,
// hang, read out of range or trip a sanitizer.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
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
#include "main/input_default.h"
#include "scene/2d/node_2d.h"
#include "scene/gui/button.h"
#include "scene/gui/button_group.h"
#include "scene/gui/check_box.h"
#include "scene/gui/check_button.h"
#include "scene/gui/control.h"
#include "scene/gui/link_button.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/scroll_container.h"
#include "scene/gui/shortcut.h"
#include "scene/gui/slider.h"
#include "scene/gui/texture_button.h"
#include "scene/gui/texture_progress.h"
#include "scene/gui/tool_button.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/bit_map.h"
#include "scene/resources/theme.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct FuzzEnvironment {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	InputMap *map = nullptr;
	InputDefault *input = nullptr;
	SceneTree *tree = nullptr;
} env;

const char *const ACTIONS[] = { "ui_accept", "ui_cancel", "ui_focus_next", "ui_focus_prev", "ui_left", "ui_right",
	"ui_up", "ui_down", "ui_select" };
const uint32_t KEYS[] = { KEY_TAB, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_ESCAPE, KEY_ENTER, KEY_SPACE, KEY_HOME };
const char *const ITEMS[] = { "x", "font_color", "panel", "" };

enum {
	MAX_CONTROLS = 12,
	SHORTCUT_KEY = 'S',
};

// What the buttons of one run share. The groups' members are toggle buttons that join
// unpressed and never leave but by being freed, so each group has at most one pressed.
struct Shared {
	Ref<ButtonGroup> groups[2];
	Ref<ShortCut> shortcut;
};

Vector2 point(FuzzBytes &p_in) {
	const float x = p_in.number(2);
	return Vector2(x, p_in.number(2));
}

Vector2 screen_point(FuzzBytes &p_in) {
	// Mostly on screen, where the controls are.
	if (p_in.byte() & 0x80) {
		return point(p_in);
	}
	const float x = p_in.small(120);
	return Vector2(x, p_in.small(70));
}

NodePath some_path(FuzzBytes &p_in) {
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
		mask->set_bit_rect(Rect2(float(p_in.small(40)), float(p_in.small(40)), float(p_in.small(20)), float(p_in.small(20))), true);
	}
	return mask;
}

// A plain control, or a button of one of the kinds with its modes.
Control *make_control(FuzzBytes &p_in, Shared &p_shared) {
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

void build(FuzzBytes &p_in, Vector<ObjectID> &r_controls, Shared &p_shared) {
	Viewport *root = env.tree->get_root();
	Vector<Node *> parents;
	parents.push_back(root);
	Ref<Theme> theme;
	theme.create_new();
	theme->set_color("x", "Control", Color(1, 0, 0));
	theme->set_constant("x", "CanvasItem", 3);
	const int count = 1 + p_in.small(MAX_CONTROLS);
	for (int i = 0; i < count; i++) {
		Node *parent = parents[p_in.small(parents.size())];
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

Control *pick(FuzzBytes &p_in, const Vector<ObjectID> &p_controls) {
	if (p_controls.empty()) {
		return nullptr;
	}
	return Object::cast_to<Control>(ObjectDB::get_instance(p_controls[p_in.small(p_controls.size())]));
}

void step(FuzzBytes &p_in, Vector<ObjectID> &r_controls, const Shared &p_shared) {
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
					c->get_parent()->remove_child(c);
				}
				free_object(c);
			}
		} break;
		case 12: {
			if (Control *c = pick(p_in, r_controls)) {
				c->set_size(point(p_in), p_in.byte() & 1);
				c->set_anchors_and_margins_preset(Control::LayoutPreset(p_in.small(16)),
						Control::LayoutPresetMode(p_in.small(4)), int(int8_t(p_in.byte())));
			}
		} break;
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
	env.queue->flush();
	for (int i = 0; i < 64 && !in.done(); i++) {
		step(in, controls, shared);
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
		FUZZ_CHECK(r->is_lesser_allowed() || v >= r->get_min());
		FUZZ_CHECK(r->is_greater_allowed() || v <= r->get_max() - r->get_page() || v == r->get_min());
	}
	env.input->set_emulate_touch_from_mouse(false);
	Viewport *root = env.tree->get_root();
	while (root->get_child_count()) {
		Node *child = root->get_child(root->get_child_count() - 1);
		root->remove_child(child);
		free_object(child);
	}
	env.queue->flush();
	// Nothing the viewport keeps may outlive the controls.
	FUZZ_CHECK(root->gui_get_focus_owner() == nullptr);
	FUZZ_CHECK(root->gui_get_hovered_control() == nullptr);
	FUZZ_CHECK(root->gui_get_pressed_control() == nullptr);
	FUZZ_CHECK(!root->gui_has_modal_stack());
	for (const Ref<ButtonGroup> &g : shared.groups) {
		FUZZ_CHECK(g->get_members().empty());
	}
}

void release() {
	env.tree->finish();
	free_object(env.tree);
	env.queue->flush();
	free_object(env.input);
	free_object(env.map);
	free_object(env.engine);
	free_object(env.queue);
	free_object(env.settings);
	BaseButton::finish_names();
	unregister_variant_methods();
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
	CoreNameTable::release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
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
	env.settings = new_object<ProjectSettings>();
	env.queue = new_object<MessageQueue>();
	env.engine = new_object<Engine>();
	env.map = new_object<InputMap>();
	env.map->load_from_globals();
	env.input = new_object<InputDefault>();
	env.tree = new_object<SceneTree>();
	env.tree->post_initialize();
	env.tree->init();
	env.tree->get_root()->set_attach_to_screen_rect(Rect2(0, 0, 100, 60));
	env.tree->get_root()->set_size(Size2(100, 60));
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 4096) {
		return 0;
	}
	run(p_data, p_size);
	return 0;
}
