#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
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
#include "scene/scene_string_names.h"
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
//   input routing;
// - at the end, both in plain C++ with none of the engine's queue, notification, theme,
//   node or event code (only the canvas server and the style box's and font's draws).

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
		SceneStringNames::create();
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

// Plain C++ beside the references: the work a button's redraw and shortcut must do, with
// none of the engine's own queue, notification, theme, node or event code; only the
// canvas server calls (and the style box's and font's draws into it) are the engine's.
namespace plain {

// ---- Redraw ----

struct Style {
	StyleBox *box = nullptr;
	float margin[4] = {}; // left, top, right, bottom
	Size2 minimum_size() const { return Size2(margin[0] + margin[2], margin[1] + margin[3]); }
	Point2 offset() const { return Point2(margin[0], margin[1]); }
};

struct FontItem {
	Font *font = nullptr;
	float ascent = 0;
};

// Items of one kind, by theme type and then by item name.
template <class V>
using ItemTable = std::unordered_map<std::string, std::unordered_map<std::string, V>>;

struct Theme {
	ItemTable<Style> styles;
	ItemTable<FontItem> fonts;
	ItemTable<Color> colors;
	ItemTable<int> constants;
};

template <class V>
const V *find_item(const ItemTable<V> &p_table, const std::string &p_type, const std::string &p_name) {
	const auto type = p_table.find(p_type);
	if (type == p_table.end()) {
		return nullptr;
	}
	const auto item = type->second.find(p_name);
	return item == type->second.end() ? nullptr : &item->second;
}

class CanvasItem;

struct Viewport {
	const CanvasItem *focus_owner = nullptr;
	bool snap_controls_to_pixels = true;
};

// The pending redraws, called in the order they were asked for.
struct Queue {
	struct Call {
		void (*function)(void *);
		void *target;
	};
	std::vector<Call> calls;
	std::vector<Call> running;

	void push(void (*p_function)(void *), void *p_target) { calls.push_back({ p_function, p_target }); }
	void flush() {
		while (!calls.empty()) {
			running.swap(calls);
			for (const Call &c : running) {
				c.function(c.target);
			}
			running.clear();
		}
	}
};

const int DRAW = 30;

class CanvasItem {
public:
	RID item;
	CanvasItem *parent = nullptr;
	Viewport *viewport = nullptr;
	Queue *queue = nullptr;
	bool inside_tree = true;
	bool visible = true;
	bool toplevel = false;
	bool update_pending = false;
	std::vector<void (*)(CanvasItem *)> draw_callbacks; // what the "draw" signal calls

	virtual ~CanvasItem() = default;
	virtual void notification(int p_what) = 0;

	bool is_visible_in_tree() const {
		if (!inside_tree) {
			return false;
		}
		for (const CanvasItem *i = this; i; i = i->parent) {
			if (!i->visible) {
				return false;
			}
			if (i->toplevel) {
				return true;
			}
		}
		return true;
	}

	void update() {
		if (!inside_tree || update_pending) {
			return;
		}
		update_pending = true;
		queue->push(&CanvasItem::update_callback, this);
	}

	static void update_callback(void *p_self) {
		CanvasItem *self = static_cast<CanvasItem *>(p_self);
		if (!self->inside_tree) {
			self->update_pending = false;
			return;
		}
		VisualServer::get_singleton()->canvas_item_clear(self->item);
		if (self->is_visible_in_tree()) {
			self->notification(DRAW);
			for (auto callback : self->draw_callbacks) {
				callback(self);
			}
		}
		self->update_pending = false;
	}
};

class Control : public CanvasItem {
public:
	Point2 position;
	Size2 size;
	Vector2 scale = Vector2(1, 1);
	Vector2 pivot;
	float rotation = 0;
	bool disable_visibility_clip = false;
	bool clip_contents = false;
	std::string class_name = "Control";
	const Theme *theme = nullptr; // the default theme; no theme owners, no project theme here
	std::unordered_map<std::string, Style> style_overrides;
	std::unordered_map<std::string, FontItem> font_overrides;
	std::unordered_map<std::string, Color> color_overrides;
	std::unordered_map<std::string, int> constant_overrides;

	bool has_focus() const { return inside_tree && viewport->focus_owner == this; }

	// The override first, only for the control's own type; then the theme under that type.
	template <class V>
	const V *lookup(const std::unordered_map<std::string, V> &p_overrides, const ItemTable<V> &p_items,
			const std::string &p_name) const {
		const auto o = p_overrides.find(p_name);
		if (o != p_overrides.end()) {
			return &o->second;
		}
		return find_item(p_items, class_name, p_name);
	}
	Style get_stylebox(const std::string &p_name) const {
		const Style *s = lookup(style_overrides, theme->styles, p_name);
		return s ? *s : Style();
	}
	FontItem get_font(const std::string &p_name) const {
		const FontItem *f = lookup(font_overrides, theme->fonts, p_name);
		return f ? *f : FontItem();
	}
	Color get_color(const std::string &p_name) const {
		const Color *c = lookup(color_overrides, theme->colors, p_name);
		return c ? *c : Color();
	}
	bool has_color(const std::string &p_name) const { return lookup(color_overrides, theme->colors, p_name); }
	int get_constant(const std::string &p_name) const {
		const int *c = lookup(constant_overrides, theme->constants, p_name);
		return c ? *c : 0;
	}

	void notification(int p_what) override {
		if (p_what != DRAW) {
			return;
		}
		Transform2D xform;
		const float c = std::cos(rotation);
		const float s = std::sin(rotation);
		xform.elements[0] = Vector2(c * scale.x, s * scale.x);
		xform.elements[1] = Vector2(-s * scale.y, c * scale.y);
		xform.elements[2] = pivot - xform.basis_xform(pivot) + position;
		if (std::fabs(std::sin(rotation * 4.0f)) < 0.00001f && viewport->snap_controls_to_pixels) {
			xform.elements[2] = Vector2(std::round(xform.elements[2].x), std::round(xform.elements[2].y));
		}
		VisualServer *vs = VisualServer::get_singleton();
		vs->canvas_item_set_transform(item, xform);
		vs->canvas_item_set_custom_rect(item, !disable_visibility_clip, Rect2(Point2(), size));
		vs->canvas_item_set_clip(item, clip_contents);
	}
};

struct Icon {
	RID texture;
	float width = 0;
	float height = 0;
};

// A button in its normal look, with an icon of its own, centred text and no insets.
class Button : public Control {
public:
	String text;
	Size2 text_size; // kept, as the button keeps it
	Icon icon;

	void notification(int p_what) override {
		Control::notification(p_what);
		if (p_what != DRAW) {
			return;
		}
		static const std::string normal = "normal", focus = "focus", font_name = "font", font_color = "font_color",
								 icon_color_normal = "icon_color_normal", hseparation = "hseparation";
		const Style style = get_stylebox(normal);
		const Color color = get_color(font_color);
		Color icon_color(1, 1, 1, 1);
		if (has_color(icon_color_normal)) {
			icon_color = get_color(icon_color_normal);
		}
		const Rect2 whole(Point2(), size);
		style.box->draw(item, whole);
		if (has_focus()) {
			get_stylebox(focus).box->draw(item, whole);
		}
		const FontItem font = get_font(font_name);
		const Size2 min = style.minimum_size();
		const Point2 offset = style.offset();
		const float separation = float(get_constant(hseparation));
		const int inner_height = int(size.height - min.height);
		const Rect2 icon_rect(offset.x, offset.y + float(std::floor((double(inner_height) - double(icon.height)) / 2)),
				icon.width, icon.height);
		const float icon_advance = icon_rect.size.width + separation;
		Point2 text_pos((size.width - min.width - icon_advance - text_size.width) / 2,
				(size.height - min.height - text_size.height) / 2);
		text_pos.x = std::max(text_pos.x, 0.0f) + icon_advance + offset.x;
		text_pos.y += offset.y + font.ascent;
		font.font->draw(item, Point2(std::floor(text_pos.x), std::floor(text_pos.y)), text, color);
		VisualServer::get_singleton()->canvas_item_add_texture_rect_region(item, icon_rect, icon.texture,
				Rect2(0, 0, icon.width, icon.height), icon_color, false, RID(), false);
	}
};

// ---- Shortcuts ----

// A count of references kept in the object, as every shared event and shortcut has.
class Counted {
public:
	int references = 0;
	virtual ~Counted() = default;
};

template <class T>
class Ref {
	T *object = nullptr;

public:
	Ref() = default;
	explicit Ref(T *p_object) : object(p_object) { object->references++; }
	Ref(const Ref &p_other) : object(p_other.object) {
		if (object) {
			object->references++;
		}
	}
	Ref &operator=(const Ref &p_other) {
		Ref copy(p_other);
		std::swap(object, copy.object);
		return *this;
	}
	~Ref() {
		if (object && --object->references == 0) {
			delete object;
		}
	}
	T *operator->() const { return object; }
	T *get() const { return object; }
	bool is_null() const { return object == nullptr; }
};

class KeyEvent;

class Event : public Counted {
public:
	bool echo = false;
	bool pressed = false;
	virtual const KeyEvent *as_key() const { return nullptr; }
	virtual bool shortcut_match(const Event &p_event) const = 0;
};

class KeyEvent : public Event {
public:
	uint32_t scancode = 0;
	bool shift = false, alt = false, control = false, meta = false;

	const KeyEvent *as_key() const override { return this; }
	// The key code and the modifier keys; the pressed state is not compared.
	bool shortcut_match(const Event &p_event) const override {
		const KeyEvent *key = p_event.as_key();
		return key && key->scancode == scancode && key->shift == shift && key->alt == alt &&
				key->control == control && key->meta == meta;
	}
};

class Shortcut : public Counted {
public:
	Ref<Event> event;
};

class Node {
public:
	Node *parent = nullptr;
	bool inside_tree = true;
	bool visible = true;
	bool is_canvas_item = true;
	virtual ~Node() = default;
	virtual void unhandled_input(const Ref<Event> &p_event) = 0;

	bool is_visible_in_tree() const {
		if (!inside_tree) {
			return false;
		}
		for (const Node *n = this; n && n->is_canvas_item; n = n->parent) {
			if (!n->visible) {
				return false;
			}
		}
		return true;
	}
	bool is_a_parent_of(const Node *p_node) const {
		for (const Node *n = p_node->parent; n; n = n->parent) {
			if (n == this) {
				return true;
			}
		}
		return false;
	}
};

class Panel : public Node {
public:
	void unhandled_input(const Ref<Event> &) override {}
};

struct ModalStack {
	std::vector<const Node *> controls;
};

class ShortcutButton : public Node {
public:
	bool disabled = false;
	Ref<Shortcut> shortcut;
	const ModalStack *modals = nullptr;
	int64_t pressed = 0;

	void unhandled_input(const Ref<Event> &p_event) override {
		if (p_event.is_null()) {
			return;
		}
		if (disabled || !is_visible_in_tree() || p_event->echo || shortcut.is_null() || shortcut->event.is_null() ||
				!shortcut->event->shortcut_match(*p_event.get())) {
			return;
		}
		if (!modals->controls.empty() && !modals->controls.back()->is_a_parent_of(this)) {
			return;
		}
		press(*p_event.get());
	}
	virtual void press(const Event &) { pressed++; }
};

Ref<Event> key_event(uint32_t p_code) {
	KeyEvent *key = new KeyEvent;
	key->scancode = p_code & KEY_CODE_MASK;
	key->control = p_code & KEY_MASK_CTRL;
	key->shift = p_code & KEY_MASK_SHIFT;
	key->alt = p_code & KEY_MASK_ALT;
	return Ref<Event>(key);
}

} // namespace plain

// Beside the references, not instead of them: the same redraw in plain C++ (a vector of
// pending calls, a virtual draw notification, the control's transform, custom rectangle
// and clip, the theme items by name from hash maps, the control's own overrides first),
// ending in the straight reference's draws plus the control's three canvas calls.
void BM_Redraw1000ButtonsPlainQueueNotificationAndLookups(benchmark::State &state) {
	Rig &r = rig();
	const ButtonLayout l = layout_of(r);
	plain::Theme theme;
	plain::Style style;
	style.box = r.style.ptr();
	for (int m = 0; m < 4; m++) {
		style.margin[m] = r.style->get_margin(Margin(m));
	}
	for (const char *box : { "normal", "hover", "pressed", "disabled", "focus" }) {
		theme.styles["Button"][box] = style;
	}
	theme.fonts["Button"]["font"] = plain::FontItem{ r.font.ptr(), r.font->get_ascent() };
	theme.colors["Button"]["font_color"] = Color(0.88f, 0.88f, 0.88f, 1);
	theme.constants["Button"]["hseparation"] = 2;
	plain::Viewport viewport;
	plain::Queue queue;
	std::vector<plain::Button *> buttons;
	for (Button *b : r.buttons) {
		plain::Button *p = new plain::Button;
		p->item = b->get_canvas_item();
		p->viewport = &viewport;
		p->queue = &queue;
		p->class_name = "Button";
		p->theme = &theme;
		p->position = b->get_position();
		p->size = b->get_size();
		p->text = l.text;
		p->text_size = r.font->get_string_size(l.text);
		p->icon = plain::Icon{ r.icon->get_rid(), float(r.icon->get_width()), float(r.icon->get_height()) };
		buttons.push_back(p);
	}
	for (auto _ : state) {
		for (plain::Button *b : buttons) {
			b->update();
		}
		queue.flush();
	}
	for (plain::Button *b : buttons) {
		delete b;
	}
	for (Button *b : r.buttons) {
		b->update();
	}
	r.queue->flush();
}
BENCHMARK(BM_Redraw1000ButtonsPlainQueueNotificationAndLookups)->Unit(benchmark::kMicrosecond);

// Beside the references, not instead of them: the shortcut work in plain C++, the button,
// its shortcut and the event each a heap object of its own, as the button owns them
// (button -> counted shortcut -> counted event): 200 buttons in a panel, each event given to each button's virtual handler, which asks in
// order: disabled, visible in the tree, echo, a shortcut set, an event held, the held
// event's virtual match with the incoming one; a match then checks the modal stack and
// counts a press.
void BM_Shortcuts10kEvents200ButtonsPlainOwnershipAndMatch(benchmark::State &state) {
	Rig &r = rig();
	plain::ModalStack modals;
	plain::Panel *panel = new plain::Panel;
	std::vector<plain::Node *> nodes;
	for (uint32_t code : r.shortcut_codes) {
		plain::Shortcut *s = new plain::Shortcut;
		s->event = plain::key_event(code);
		plain::ShortcutButton *b = new plain::ShortcutButton;
		b->parent = panel;
		b->modals = &modals;
		b->shortcut = plain::Ref<plain::Shortcut>(s);
		nodes.push_back(b);
	}
	std::vector<plain::Ref<plain::Event>> events;
	for (const Ref<InputEvent> &e : r.events) {
		const InputEventKey *k = Object::cast_to<InputEventKey>(e.ptr());
		plain::Ref<plain::Event> p = plain::key_event(k->get_scancode_with_modifiers());
		p->pressed = k->is_pressed();
		p->echo = k->is_echo();
		events.push_back(p);
	}
	for (auto _ : state) {
		for (const plain::Ref<plain::Event> &e : events) {
			for (plain::Node *n : nodes) {
				n->unhandled_input(e);
			}
		}
	}
	int64_t pressed = 0;
	for (plain::Node *n : nodes) {
		pressed += static_cast<plain::ShortcutButton *>(n)->pressed;
		delete n;
	}
	delete panel;
	benchmark::DoNotOptimize(pressed);
}
BENCHMARK(BM_Shortcuts10kEvents200ButtonsPlainOwnershipAndMatch)->Unit(benchmark::kMillisecond);
