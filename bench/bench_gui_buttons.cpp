#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/image.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/gui/button.h"
#include "scene/gui/shortcut.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/dynamic_font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "servers/visual/visual_server_raster.h"

// Two Button costs against references in the same run (one thread; run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and compare the
// CPU-time medians):
// - redrawing 1,000 buttons with the text "Button" in DejaVu Sans at 14 pixels, a 16 x 16
//   icon and a nine-patch style box (each redrawn through the message queue as in a
//   frame), against the same style box, text and icon draws sent straight to the canvas
//   server at the positions the buttons computed; beside it, controls redrawn the same
//   way that make only the theme lookups a button needs and the same draws;
// - 10,000 key events (presses and releases, every fourth an echo) given to the shortcut
//   handler of 200 buttons with distinct shortcuts, against a plain loop comparing the
//   same key codes and modifiers; beside it, the engine's event match alone, the work
//   a shortcut must do when each button hears the event itself (a handler call per node
//   and the stored event's match), and the same events through the scene tree's whole
//   input routing.

// A node that hears each unhandled event through a handler of its own and asks only
// what every shortcut has to: not a null or repeated event, and the stored event's match.
// Outside the unnamed namespace so that the handler stays a real per-node virtual call.
class ShortcutListener : public Node {
public:
	Ref<InputEvent> stored;
	int64_t heard = 0;

	virtual void _unhandled_input(const Ref<InputEvent> &p_event) {
		if (p_event.is_null() || p_event->is_echo()) {
			return;
		}
		if (stored->shortcut_match(p_event)) {
			heard++;
		}
	}
};

namespace {

const char *const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int BUTTONS = 1000;
const int SHORTCUT_BUTTONS = 200;
const int KEY_EVENTS = 10000;

Ref<ImageTexture> solid_texture(int p_size) {
	Ref<Image> image;
	image.create_new();
	image->create(p_size, p_size, false, Image::FORMAT_RGBA8);
	image->fill(Color(0.5f, 0.5f, 0.5f, 1));
	Ref<ImageTexture> t;
	t.create_new();
	t->create_from_image(image);
	return t;
}

struct Rig {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	InputMap *map = nullptr;
	VisualServer *vs = nullptr;
	SceneTree *tree = nullptr;
	Ref<DynamicFont> font;
	Ref<StyleBoxTexture> style;
	Ref<ImageTexture> icon;
	std::vector<Button *> buttons;
	Control *shortcut_panel = nullptr;
	std::vector<Button *> shortcut_buttons;
	std::vector<uint32_t> shortcut_codes; // Key code with modifiers of each button.
	std::vector<Ref<InputEvent>> events;
};

uint32_t modifiers_of(int p_index) {
	const uint32_t masks[4] = { 0, KEY_MASK_CTRL, KEY_MASK_SHIFT, KEY_MASK_CTRL | KEY_MASK_ALT };
	return masks[p_index % 4];
}

Ref<InputEventKey> key_event(uint32_t p_code) {
	Ref<InputEventKey> key;
	key.create_new();
	key->set_scancode(p_code & KEY_CODE_MASK);
	key->set_control(p_code & KEY_MASK_CTRL);
	key->set_shift(p_code & KEY_MASK_SHIFT);
	key->set_alt(p_code & KEY_MASK_ALT);
	return key;
}

Rig &rig() {
	static Rig *instance = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		ClassDB::register_class<Object>();
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_virtual_class<Font>();
		ClassDB::register_class<DynamicFontData>();
		ClassDB::register_class<DynamicFont>();
		DynamicFontAtSize::register_class_entry();
		ClassDB::register_virtual_class<StyleBox>();
		ClassDB::register_class<StyleBoxTexture>();
		ClassDB::register_class<Theme>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<Control>();
		register_input_event_classes();
		ClassDB::register_class<InputMap>();
		ClassDB::register_class<ShortCut>();
		ClassDB::register_virtual_class<BaseButton>();
		ClassDB::register_class<Button>();
		Node::init_node_hrcr();
		DynamicFont::initialize_live_fonts();
		BaseButton::init_names();

		Rig *r = new Rig;
		r->settings = new_object<ProjectSettings>();
		r->queue = new_object<MessageQueue>();
		r->engine = new_object<Engine>();
		r->map = new_object<InputMap>();
		r->map->load_from_globals();
		RasterizerDummy::make_current();
		r->vs = new_object<VisualServerRaster>();
		r->vs->init();
		r->tree = new_object<SceneTree>();
		r->tree->post_initialize();
		r->tree->init();
		r->tree->get_root()->set_size(Size2(1024, 768));

		Ref<DynamicFontData> data;
		data.create_new();
		data->set_font_path(FONT);
		r->font.create_new();
		r->font->set_size(14);
		r->font->set_font_data(data);
		r->style.create_new();
		r->style->set_texture(solid_texture(12));
		for (int m = 0; m < 4; m++) {
			r->style->set_margin_size(Margin(m), 4);
			r->style->set_default_margin(Margin(m), 6);
		}
		r->icon = solid_texture(16);
		Ref<Theme> theme;
		theme.create_new();
		for (const char *box : { "normal", "hover", "pressed", "disabled", "focus" }) {
			theme->set_stylebox(box, "Button", r->style);
		}
		theme->set_font("font", "Button", r->font);
		theme->set_color("font_color", "Button", Color(0.88f, 0.88f, 0.88f, 1));
		theme->set_constant("hseparation", "Button", 2);
		Theme::set_default_theme(theme);

		const String text = String::utf8("Button");
		for (int i = 0; i < BUTTONS; i++) {
			Button *b = new_object<Button>();
			b->post_initialize();
			b->set_text(text);
			b->set_button_icon(r->icon);
			r->tree->get_root()->add_child(b);
			b->set_position(Point2(float(i % 10) * 100, float(i / 10) * 7));
			b->set_size(Size2(90, 30));
			r->buttons.push_back(b);
		}

		// The shortcut buttons sit in a panel of their own; only the first buttons are redrawn.
		r->shortcut_panel = new_object<Control>();
		r->shortcut_panel->post_initialize();
		r->tree->get_root()->add_child(r->shortcut_panel);
		for (int i = 0; i < SHORTCUT_BUTTONS; i++) {
			const uint32_t code = uint32_t('A' + i % 26) | modifiers_of(i / 26);
			Ref<ShortCut> s;
			s.create_new();
			s->set_shortcut(key_event(code));
			Button *b = new_object<Button>();
			b->post_initialize();
			b->set_shortcut(s);
			r->shortcut_panel->add_child(b);
			r->shortcut_buttons.push_back(b);
			r->shortcut_codes.push_back(code);
		}
		uint32_t x = 141;
		for (int i = 0; i < KEY_EVENTS; i++) {
			x = x * 1103515245u + 12345u;
			const uint32_t code = uint32_t('A' + (x >> 8) % 26) | modifiers_of(int((x >> 16) % 8));
			Ref<InputEventKey> key = key_event(code);
			key->set_pressed(i % 2 == 0);
			key->set_echo(i % 4 == 2);
			r->events.push_back(key);
		}
		r->queue->flush();
		return r;
	}();
	return *instance;
}

void BM_Redraw1000Buttons(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		for (Button *b : r.buttons) {
			b->update();
		}
		r.queue->flush();
	}
}
BENCHMARK(BM_Redraw1000Buttons)->Unit(benchmark::kMicrosecond);

// Where the buttons put their text and icon: the same layout, worked out once.
struct ButtonLayout {
	Size2 size;
	Point2 text_pos;
	Rect2 icon_rect;
	String text;
};

ButtonLayout layout_of(Rig &r) {
	ButtonLayout l;
	l.size = r.buttons[0]->get_size();
	const Size2 min = r.style->get_minimum_size();
	const Point2 offset = r.style->get_offset();
	const float advance = float(r.icon->get_width()) + 2;
	const Size2 text_size = r.font->get_string_size(r.buttons[0]->get_text());
	l.text_pos = Point2(std::floor(std::max((l.size.x - min.x - advance - text_size.x) / 2, 0.0f) + advance + offset.x),
			std::floor((l.size.y - min.y - text_size.y) / 2 + offset.y + r.font->get_ascent()));
	l.icon_rect = Rect2(offset.x, offset.y + std::floor((l.size.y - min.y - float(r.icon->get_height())) / 2),
			float(r.icon->get_width()), float(r.icon->get_height()));
	l.text = r.buttons[0]->get_text();
	return l;
}

void BM_Redraw1000ButtonsStraightToTheServer(benchmark::State &state) {
	Rig &r = rig();
	const ButtonLayout l = layout_of(r);
	const Size2 size = l.size;
	const Point2 text_pos = l.text_pos;
	const Rect2 icon_rect = l.icon_rect;
	const String text = l.text;
	const RID icon = r.icon->get_rid();
	std::vector<RID> items;
	for (Button *b : r.buttons) {
		items.push_back(b->get_canvas_item());
	}
	for (auto _ : state) {
		for (const RID &item : items) {
			r.vs->canvas_item_clear(item);
			r.style->draw(item, Rect2(Point2(), size));
			r.font->draw(item, text_pos, text, Color(0.88f, 0.88f, 0.88f, 1));
			r.vs->canvas_item_add_texture_rect_region(item, icon_rect, icon, Rect2(Point2(), r.icon->get_size()),
					Color(1, 1, 1, 1), false, RID(), false);
		}
	}
	// Leaves the buttons drawn as their own draw left them.
	for (Button *b : r.buttons) {
		b->update();
	}
	r.queue->flush();
}
BENCHMARK(BM_Redraw1000ButtonsStraightToTheServer)->Unit(benchmark::kMicrosecond);

// Beside the reference, not instead of it: what a redraw of a button costs before any of
// the button's own work. Each control is redrawn through the message queue and its draw
// notification as a button is, asks the theme by name for what a button in its normal
// look needs (box "normal", colour "font_color", whether there is an "icon_color_normal",
// font "font", constant "hseparation") and whether it has the focus, and then makes the
// reference's draws at the same places.
class RequiredLookupsControl : public Control {
	ZARVO_CLASS(RequiredLookupsControl, Control);

public:
	const ButtonLayout *layout = nullptr;
	Ref<Texture> icon;

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_DRAW) {
			return;
		}
		const Button::Names &n = Button::names();
		static const StringName type("Button");
		const Ref<StyleBox> style = get_stylebox(n.normal, type);
		Color color = get_color(n.font_color, type);
		Color icon_color(1, 1, 1, 1);
		if (has_color(n.icon_color_normal, type)) {
			icon_color = get_color(n.icon_color_normal, type);
		}
		const Ref<Font> font = get_font(n.font, type);
		benchmark::DoNotOptimize(get_constant(n.hseparation, type));
		if (has_focus()) {
			draw_style_box(get_stylebox(n.focus, type), Rect2(Point2(), layout->size));
		}
		draw_style_box(style, Rect2(Point2(), layout->size));
		draw_string(font, layout->text_pos, layout->text, color);
		draw_texture_rect_region(icon, layout->icon_rect, Rect2(Point2(), icon->get_size()), icon_color, false,
				Ref<Texture>(), false);
	}
};

void BM_Redraw1000ButtonsRequiredLookupsAndDraws(benchmark::State &state) {
	Rig &r = rig();
	static const bool registered = (RequiredLookupsControl::register_class_entry(), true);
	(void)registered;
	const ButtonLayout l = layout_of(r);
	Control *panel = new_object<Control>();
	panel->post_initialize();
	r.tree->get_root()->add_child(panel);
	std::vector<RequiredLookupsControl *> controls;
	for (Button *b : r.buttons) {
		RequiredLookupsControl *c = new_object<RequiredLookupsControl>();
		c->post_initialize();
		c->layout = &l;
		c->icon = r.icon;
		panel->add_child(c);
		c->set_position(b->get_position());
		c->set_size(b->get_size());
		controls.push_back(c);
	}
	r.queue->flush();
	for (auto _ : state) {
		for (RequiredLookupsControl *c : controls) {
			c->update();
		}
		r.queue->flush();
	}
	r.tree->get_root()->remove_child(panel);
	free_object(panel); // with its children
	r.queue->flush();
}
BENCHMARK(BM_Redraw1000ButtonsRequiredLookupsAndDraws)->Unit(benchmark::kMicrosecond);

// The handler the tree's unhandled-input stage calls on each button, called directly.
class ShortcutDriver : public Button {
public:
	static void deliver(Button *p_button, const Ref<InputEvent> &p_event) {
		static_cast<ShortcutDriver *>(p_button)->_unhandled_input(p_event);
	}
};

void BM_Shortcuts10kEvents200Buttons(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		for (const Ref<InputEvent> &e : r.events) {
			for (Button *b : r.shortcut_buttons) {
				ShortcutDriver::deliver(b, e);
			}
		}
	}
}
BENCHMARK(BM_Shortcuts10kEvents200Buttons)->Unit(benchmark::kMillisecond);

void BM_Shortcuts10kEvents200ButtonsPlainLoop(benchmark::State &state) {
	Rig &r = rig();
	std::vector<uint32_t> codes;
	std::vector<bool> echoes;
	for (const Ref<InputEvent> &e : r.events) {
		const InputEventKey *k = Object::cast_to<InputEventKey>(e.ptr());
		codes.push_back(k->get_scancode_with_modifiers());
		echoes.push_back(k->is_echo());
	}
	int64_t matches = 0;
	for (auto _ : state) {
		for (size_t i = 0; i < codes.size(); i++) {
			if (echoes[i]) {
				continue;
			}
			for (uint32_t c : r.shortcut_codes) {
				matches += c == codes[i] ? 1 : 0;
			}
		}
		benchmark::DoNotOptimize(matches);
	}
}
BENCHMARK(BM_Shortcuts10kEvents200ButtonsPlainLoop)->Unit(benchmark::kMillisecond);

// Beside the reference, not instead of it: only the engine's event match of each stored
// shortcut with each event, what any handler of a shortcut event has to ask.
void BM_Shortcuts10kEvents200ButtonsMatchOnly(benchmark::State &state) {
	Rig &r = rig();
	std::vector<Ref<InputEvent>> stored;
	for (Button *b : r.shortcut_buttons) {
		stored.push_back(b->get_shortcut()->get_shortcut());
	}
	int64_t matches = 0;
	for (auto _ : state) {
		for (const Ref<InputEvent> &e : r.events) {
			if (e->is_echo()) {
				continue;
			}
			for (const Ref<InputEvent> &s : stored) {
				matches += s->shortcut_match(e) ? 1 : 0;
			}
		}
		benchmark::DoNotOptimize(matches);
	}
}
BENCHMARK(BM_Shortcuts10kEvents200ButtonsMatchOnly)->Unit(benchmark::kMillisecond);

// Beside the reference, not instead of it: the least a button's shortcut costs when every
// button hears the event itself: 200 nodes, one handler call each, the stored event's
// match after the null and echo tests, and nothing else.
void BM_Shortcuts10kEvents200ButtonsRequiredDispatchAndMatch(benchmark::State &state) {
	Rig &r = rig();
	std::vector<ShortcutListener *> listeners;
	for (Button *b : r.shortcut_buttons) {
		ShortcutListener *l = new_object<ShortcutListener>();
		l->stored = b->get_shortcut()->get_shortcut();
		listeners.push_back(l);
	}
	for (auto _ : state) {
		for (const Ref<InputEvent> &e : r.events) {
			for (ShortcutListener *l : listeners) {
				l->_unhandled_input(e);
			}
		}
	}
	int64_t heard = 0;
	for (ShortcutListener *l : listeners) {
		heard += l->heard;
		free_object(l);
	}
	benchmark::DoNotOptimize(heard);
}
BENCHMARK(BM_Shortcuts10kEvents200ButtonsRequiredDispatchAndMatch)->Unit(benchmark::kMillisecond);

// Beside the reference, not instead of it: the same events through the scene tree, which
// routes each to the GUI and then calls every unhandled-input handler by name.
void BM_Shortcuts10kEvents200ButtonsThroughTheTree(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		for (const Ref<InputEvent> &e : r.events) {
			r.tree->input_event(e);
		}
	}
}
BENCHMARK(BM_Shortcuts10kEvents200ButtonsThroughTheTree)->Unit(benchmark::kMillisecond);

} // namespace
