#include "scene/gui/graph_node.h"

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

namespace {

const char *const slot_keys[6] = { "left_enabled", "left_type", "left_color", "right_enabled", "right_type", "right_color" };
const Variant::Type slot_key_types[6] = { Variant::BOOL, Variant::INT, Variant::COLOR, Variant::BOOL, Variant::INT,
	Variant::COLOR };

int slot_key_index(const String &p_key) {
	for (int k = 0; k < 6; k++) {
		if (p_key == slot_keys[k]) {
			return k;
		}
	}
	return -1;
}

bool is_default_white(const Color &p_color) {
	return p_color.r == 1 && p_color.g == 1 && p_color.b == 1 && p_color.a == 1;
}

} // namespace

GraphNode::GraphNode() {
	set_mouse_filter(MOUSE_FILTER_STOP);
}

GraphNode::~GraphNode() {}

bool GraphNode::is_eligible(const Node *p_child) {
	const Control *c = Object::cast_to<Control>(p_child);
	return c && !c->is_set_as_toplevel();
}

const GraphNode::PortSlot &GraphNode::slot_or_default(int32_t p_idx) const {
	static const PortSlot default_slot;
	const auto it = slots.find(p_idx);
	return it == slots.end() ? default_slot : it->second;
}

bool GraphNode::parse_slot_name(const String &p_name, int32_t &r_index, String &r_key) {
	if (!p_name.begins_with("slot/")) {
		return false;
	}
	r_index = p_name.field_at("/", 1).to_int();
	r_key = p_name.field_at("/", 2);
	return true;
}

// ---- Titles, flags and offset ----

void GraphNode::set_title(const String &p_title) {
	if (title == p_title) {
		return;
	}
	title = p_title;
	update();
	minimum_size_changed();
}

void GraphNode::set_offset(const Vector2 &p_offset) {
	offset = p_offset;
	emit_signal("offset_changed");
	update();
}

void GraphNode::set_comment(bool p_enable) {
	comment = p_enable;
	update();
}

void GraphNode::set_resizable(bool p_enable) {
	resizable = p_enable;
	update();
}

void GraphNode::set_selected(bool p_selected) {
	selected = p_selected;
	update();
}

void GraphNode::set_show_close_button(bool p_enable) {
	show_close = p_enable;
	update();
	// The close icon takes part in the minimum width, as the title does.
	minimum_size_changed();
}

void GraphNode::set_overlay(int p_overlay) {
	overlay = p_overlay;
	update();
}

void GraphNode::set_dragging(bool p_drag) {
	if (p_drag) {
		drag_start_offset = offset;
	} else {
		emit_signal("dragged", drag_start_offset, offset);
	}
}

// ---- Slots ----

void GraphNode::set_slot(int p_idx, bool p_enable_left, int p_type_left, const Color &p_color_left, bool p_enable_right,
		int p_type_right, const Color &p_color_right, const Ref<Texture> &p_custom_left, const Ref<Texture> &p_custom_right) {
	ERR_FAIL_COND(p_idx < 0);

	if (!p_enable_left && p_type_left == 0 && is_default_white(p_color_left) && !p_enable_right && p_type_right == 0 &&
			is_default_white(p_color_right)) {
		slots.erase(p_idx);
		update();
		ports_dirty = true;
		return;
	}

	PortSlot s;
	s.left_enabled = p_enable_left;
	s.left_type = p_type_left;
	s.left_color = p_color_left;
	s.right_enabled = p_enable_right;
	s.right_type = p_type_right;
	s.right_color = p_color_right;
	s.left_icon = p_custom_left;
	s.right_icon = p_custom_right;
	slots[p_idx] = s;
	update();
	ports_dirty = true;
	emit_signal("slot_updated", p_idx);
}

void GraphNode::clear_slot(int p_idx) {
	slots.erase(p_idx);
	update();
	ports_dirty = true;
}

void GraphNode::clear_all_slots() {
	slots.clear();
	update();
	ports_dirty = true;
}

bool GraphNode::_set(const StringName &p_name, const Variant &p_value) {
	int32_t idx = 0;
	String key;
	if (!parse_slot_name(p_name, idx, key)) {
		return false;
	}
	const int k = slot_key_index(key);
	if (k < 0) {
		return false;
	}
	PortSlot s = slot_or_default(idx);
	switch (k) {
		case 0:
			s.left_enabled = p_value.truth_value();
			break;
		case 1:
			s.left_type = int(p_value);
			break;
		case 2:
			s.left_color = Color(p_value);
			break;
		case 3:
			s.right_enabled = p_value.truth_value();
			break;
		case 4:
			s.right_type = int(p_value);
			break;
		default:
			s.right_color = Color(p_value);
			break;
	}
	// The icons the row had stay: a property write changes only the field it names.
	set_slot(idx, s.left_enabled, s.left_type, s.left_color, s.right_enabled, s.right_type, s.right_color, s.left_icon,
			s.right_icon);
	update();
	return true;
}

bool GraphNode::_get(const StringName &p_name, Variant &r_ret) const {
	int32_t idx = 0;
	String key;
	if (!parse_slot_name(p_name, idx, key)) {
		return false;
	}
	const int k = slot_key_index(key);
	if (k < 0) {
		return false;
	}
	const PortSlot &s = slot_or_default(idx);
	switch (k) {
		case 0:
			r_ret = s.left_enabled;
			break;
		case 1:
			r_ret = s.left_type;
			break;
		case 2:
			r_ret = s.left_color;
			break;
		case 3:
			r_ret = s.right_enabled;
			break;
		case 4:
			r_ret = s.right_type;
			break;
		default:
			r_ret = s.right_color;
			break;
	}
	return true;
}

void GraphNode::_get_property_list(List<PropertyInfo> *p_list) const {
	int n = 0;
	for (int i = 0; i < get_child_count(); i++) {
		if (!is_eligible(get_child(i))) {
			continue;
		}
		const String base = "slot/" + String::from_int64(n) + "/";
		for (int k = 0; k < 6; k++) {
			p_list->push_back(PropertyInfo(slot_key_types[k], base + slot_keys[k]));
		}
		n++;
	}
}

// ---- Layout and drawing ----

void GraphNode::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_THEME_CHANGED:
			minimum_size_changed();
			break;
		case NOTIFICATION_SORT_CHILDREN:
			layout_rows();
			break;
		case NOTIFICATION_DRAW:
			draw_node();
			break;
		default:
			break;
	}
}

void GraphNode::layout_rows() {
	const int sep = get_constant("separation");
	const Ref<StyleBox> sb = get_stylebox("frame");
	const Size2 sb_min = sb.is_valid() ? sb->get_minimum_size() : Size2();
	const float left = sb.is_valid() ? sb->get_margin(MARGIN_LEFT) : 0;
	const float top = sb.is_valid() ? sb->get_margin(MARGIN_TOP) : 0;
	const int w = to_int(get_size().x - sb_min.x);

	row_centers.clear();
	int vofs = 0;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || c->is_set_as_toplevel()) {
			continue;
		}
		const int h = to_int(c->get_combined_minimum_size().y);
		fit_child_in_rect(c, Rect2(left, float(vofs) + top, float(w), float(h)));
		row_centers.push_back(to_int(float(vofs) + float(h) * 0.5f));
		vofs += h + sep;
	}
	update();
	ports_dirty = true;
}

Size2 GraphNode::get_minimum_size() const {
	const int sep = get_constant("separation");
	const Ref<Font> font = get_font("title_font");
	float width = font.is_valid() ? font->get_string_size(title).x : 0;
	float height = 0;
	if (show_close) {
		const Ref<Texture> close = get_icon("close");
		width += float(sep) + (close.is_valid() ? float(close->get_width()) : 0);
	}
	bool first = true;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || c->is_set_as_toplevel()) {
			continue;
		}
		const Size2 ms = c->get_combined_minimum_size();
		if (!first) {
			height += float(sep);
		}
		first = false;
		height += float(to_int(ms.y));
		width = MAX(width, float(to_int(ms.x)));
	}
	const Ref<StyleBox> sb = get_stylebox("frame");
	return Size2(width, height) + (sb.is_valid() ? sb->get_minimum_size() : Size2());
}

void GraphNode::draw_node() {
	Ref<StyleBox> sb;
	if (comment) {
		sb = get_stylebox(selected ? "commentfocus" : "comment");
	} else {
		sb = get_stylebox(selected ? "selectedframe" : "frame");
	}
	const Ref<Texture> port = get_icon("port");
	const Ref<Texture> close = get_icon("close");
	const Ref<Texture> resizer = get_icon("resizer");
	const int close_offset = get_constant("close_offset");
	const int close_h_offset = get_constant("close_h_offset");
	const Color close_color = get_color("close_color");
	const Color resizer_color = get_color("resizer_color");
	const Ref<Font> title_font = get_font("title_font");
	const int title_offset = get_constant("title_offset");
	const int title_h_offset = get_constant("title_h_offset");
	const Color title_color = get_color("title_color");

	const float sb_left = sb.is_valid() ? sb->get_margin(MARGIN_LEFT) : 0;
	const float sb_top = sb.is_valid() ? sb->get_margin(MARGIN_TOP) : 0;
	const Size2 sb_min = sb.is_valid() ? sb->get_minimum_size() : Size2();
	const Size2 port_size = port.is_valid() ? port->get_size() : Size2();
	const int icon_x = to_int(-port_size.x * 0.5f);
	const int icon_y = to_int(float(to_int(-port_size.y * 0.5f)) + sb_top);
	const int edge = get_constant("port_offset");
	const Size2 size = get_size();

	if (sb.is_valid()) {
		draw_style_box(sb, Rect2(0, 0, size.x, size.y));
	}
	if (overlay == OVERLAY_BREAKPOINT || overlay == OVERLAY_POSITION) {
		const Ref<StyleBox> marker = get_stylebox(overlay == OVERLAY_BREAKPOINT ? "breakpoint" : "position");
		if (marker.is_valid()) {
			draw_style_box(marker, Rect2(0, 0, size.x, size.y));
		}
	}

	int w = to_int(size.x - sb_min.x);
	if (show_close && close.is_valid()) {
		w -= close->get_width();
	}
	if (title_font.is_valid()) {
		draw_string(title_font,
				Point2(sb_left + float(title_h_offset),
						title_font->get_ascent() - title_font->get_height() + float(title_offset)),
				title, title_color, w);
	}
	if (show_close && close.is_valid()) {
		const Point2 p(float(w) + sb_left + float(close_h_offset), float(close_offset) - float(close->get_height()));
		draw_texture(close, p, close_color);
		close_button_rect = Rect2(p, close->get_size());
	} else {
		close_button_rect = Rect2();
	}

	for (const auto &entry : slots) {
		const int k = entry.first;
		if (k < 0 || k >= row_centers.size()) {
			continue;
		}
		const PortSlot &s = entry.second;
		const int y = row_centers[k] + icon_y;
		if (s.left_enabled) {
			const Ref<Texture> marker = s.left_icon.is_valid() ? s.left_icon : port;
			if (marker.is_valid()) {
				draw_texture(marker, Point2(float(edge + icon_x), float(y)), s.left_color);
			}
		}
		if (s.right_enabled) {
			const Ref<Texture> marker = s.right_icon.is_valid() ? s.right_icon : port;
			if (marker.is_valid()) {
				draw_texture(marker, Point2(float(to_int(size.x - float(edge)) + icon_x), float(y)), s.right_color);
			}
		}
	}

	if (resizable && resizer.is_valid()) {
		draw_texture(resizer, Point2(size.x - float(resizer->get_width()), size.y - float(resizer->get_height())), resizer_color);
	}
}

// ---- Port caches ----

void GraphNode::update_port_cache() const {
	const int edge = get_constant("port_offset");
	const int sep = get_constant("separation");
	const Ref<StyleBox> sb = get_stylebox("frame");
	const float top = sb.is_valid() ? sb->get_margin(MARGIN_TOP) : 0;

	conn_input_cache.clear();
	conn_output_cache.clear();
	int vofs = 0;
	int n = 0;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || c->is_set_as_toplevel()) {
			continue;
		}
		const int h = to_int(c->get_combined_minimum_size().y);
		const auto it = slots.find(n);
		if (it != slots.end()) {
			const int y = to_int(float(vofs) + top);
			const int half = h / 2;
			const PortSlot &s = it->second;
			if (s.left_enabled) {
				PortCacheEntry e;
				e.position = Vector2(float(edge), float(y + half));
				e.type = s.left_type;
				e.color = s.left_color;
				conn_input_cache.push_back(e);
			}
			if (s.right_enabled) {
				PortCacheEntry e;
				e.position = Vector2(float(to_int(get_size().x - float(edge))), float(y + half));
				e.type = s.right_type;
				e.color = s.right_color;
				conn_output_cache.push_back(e);
			}
		}
		vofs += sep + h;
		n++;
	}
	ports_dirty = false;
}

int GraphNode::get_connection_input_count() const {
	if (ports_dirty) {
		update_port_cache();
	}
	return conn_input_cache.size();
}

int GraphNode::get_connection_output_count() const {
	if (ports_dirty) {
		update_port_cache();
	}
	return conn_output_cache.size();
}

Vector2 GraphNode::get_connection_input_position(int p_idx) const {
	if (ports_dirty) {
		update_port_cache();
	}
	ERR_FAIL_INDEX_V(p_idx, conn_input_cache.size(), Vector2());
	const Vector2 pos = conn_input_cache[p_idx].position;
	return Vector2(pos.x * get_scale().x, pos.y * get_scale().y);
}

int GraphNode::get_connection_input_type(int p_idx) const {
	if (ports_dirty) {
		update_port_cache();
	}
	ERR_FAIL_INDEX_V(p_idx, conn_input_cache.size(), 0);
	return conn_input_cache[p_idx].type;
}

Color GraphNode::get_connection_input_color(int p_idx) const {
	if (ports_dirty) {
		update_port_cache();
	}
	ERR_FAIL_INDEX_V(p_idx, conn_input_cache.size(), Color(0, 0, 0, 1));
	return conn_input_cache[p_idx].color;
}

Vector2 GraphNode::get_connection_output_position(int p_idx) const {
	if (ports_dirty) {
		update_port_cache();
	}
	ERR_FAIL_INDEX_V(p_idx, conn_output_cache.size(), Vector2());
	const Vector2 pos = conn_output_cache[p_idx].position;
	return Vector2(pos.x * get_scale().x, pos.y * get_scale().y);
}

int GraphNode::get_connection_output_type(int p_idx) const {
	if (ports_dirty) {
		update_port_cache();
	}
	ERR_FAIL_INDEX_V(p_idx, conn_output_cache.size(), 0);
	return conn_output_cache[p_idx].type;
}

Color GraphNode::get_connection_output_color(int p_idx) const {
	if (ports_dirty) {
		update_port_cache();
	}
	ERR_FAIL_INDEX_V(p_idx, conn_output_cache.size(), Color(0, 0, 0, 1));
	return conn_output_cache[p_idx].color;
}

// ---- Hit test and input ----

bool GraphNode::has_point(const Point2 &p_point) const {
	if (!comment) {
		return Control::has_point(p_point);
	}
	const Size2 size = get_size();
	const Ref<Texture> resizer = get_icon("resizer");
	if (resizer.is_valid()) {
		const Size2 rs = resizer->get_size();
		if (Rect2(size.x - rs.x, size.y - rs.y, rs.x, rs.y).has_point(p_point)) {
			return true;
		}
	}
	const Ref<StyleBox> sb = get_stylebox("comment");
	const float strip = sb.is_valid() ? sb->get_margin(MARGIN_TOP) : 0;
	return Rect2(0, 0, size.x, strip).has_point(p_point);
}

void GraphNode::_gui_input(const Ref<InputEvent> &p_event) {
	if (p_event.is_null()) {
		return;
	}
	if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		ERR_FAIL_COND(get_parent_control() == nullptr);
		if (mb->get_button_index() != BUTTON_LEFT) {
			return;
		}
		if (!mb->is_pressed()) {
			resize_active = false;
			return;
		}
		const Vector2 mp = mb->get_position();
		if ((close_button_rect.size.x != 0 || close_button_rect.size.y != 0) && close_button_rect.has_point(mp)) {
			get_parent_control()->grab_focus();
			emit_signal("close_request");
			accept_event();
			return;
		}
		const Ref<Texture> resizer = get_icon("resizer");
		const Size2 rs = resizer.is_valid() ? resizer->get_size() : Size2();
		if (resizable && mp.x > get_size().x - rs.x && mp.y > get_size().y - rs.y) {
			resize_active = true;
			resize_start_mouse = mp;
			resize_start_size = get_size();
			accept_event();
			return;
		}
		emit_signal("raise_request");
		return;
	}
	if (const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		if (resize_active) {
			emit_signal("resize_request", resize_start_size + (mm->get_position() - resize_start_mouse));
		}
	}
}

// ---- Registration ----

void GraphNode::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_title", &GraphNode::set_title);
	ClassDB::bind_method("get_title", &GraphNode::get_title);
	ClassDB::bind_method("_gui_input", &GraphNode::_gui_input);
	ClassDB::bind_method("set_slot", &GraphNode::set_slot, Ref<Texture>(), Ref<Texture>());
	ClassDB::bind_method("clear_slot", &GraphNode::clear_slot);
	ClassDB::bind_method("clear_all_slots", &GraphNode::clear_all_slots);
	ClassDB::bind_method("is_slot_enabled_left", &GraphNode::is_slot_enabled_left);
	ClassDB::bind_method("get_slot_type_left", &GraphNode::get_slot_type_left);
	ClassDB::bind_method("get_slot_color_left", &GraphNode::get_slot_color_left);
	ClassDB::bind_method("is_slot_enabled_right", &GraphNode::is_slot_enabled_right);
	ClassDB::bind_method("get_slot_type_right", &GraphNode::get_slot_type_right);
	ClassDB::bind_method("get_slot_color_right", &GraphNode::get_slot_color_right);
	ClassDB::bind_method("set_offset", &GraphNode::set_offset);
	ClassDB::bind_method("get_offset", &GraphNode::get_offset);
	ClassDB::bind_method("set_comment", &GraphNode::set_comment);
	ClassDB::bind_method("is_comment", &GraphNode::is_comment);
	ClassDB::bind_method("set_resizable", &GraphNode::set_resizable);
	ClassDB::bind_method("is_resizable", &GraphNode::is_resizable);
	ClassDB::bind_method("set_selected", &GraphNode::set_selected);
	ClassDB::bind_method("is_selected", &GraphNode::is_selected);
	ClassDB::bind_method("get_connection_output_count", &GraphNode::get_connection_output_count);
	ClassDB::bind_method("get_connection_input_count", &GraphNode::get_connection_input_count);
	ClassDB::bind_method("get_connection_output_position", &GraphNode::get_connection_output_position);
	ClassDB::bind_method("get_connection_output_type", &GraphNode::get_connection_output_type);
	ClassDB::bind_method("get_connection_output_color", &GraphNode::get_connection_output_color);
	ClassDB::bind_method("get_connection_input_position", &GraphNode::get_connection_input_position);
	ClassDB::bind_method("get_connection_input_type", &GraphNode::get_connection_input_type);
	ClassDB::bind_method("get_connection_input_color", &GraphNode::get_connection_input_color);
	ClassDB::bind_method("set_show_close_button", &GraphNode::set_show_close_button);
	ClassDB::bind_method("is_close_button_visible", &GraphNode::is_close_button_visible);
	ClassDB::bind_method("set_overlay", &GraphNode::set_overlay);
	ClassDB::bind_method("get_overlay", &GraphNode::get_overlay);

	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "title"), "set_title", "get_title");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "show_close"), "set_show_close_button", "is_close_button_visible");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "resizable"), "set_resizable", "is_resizable");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "selected"), "set_selected", "is_selected");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "comment"), "set_comment", "is_comment");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "overlay", PROPERTY_HINT_ENUM, "Disabled,Breakpoint,Position"),
			"set_overlay", "get_overlay");

	ClassDB::add_signal(cls, MethodSignature("offset_changed"));
	ClassDB::add_signal(cls, MethodSignature("slot_updated", PropertyInfo(Variant::INT, "idx")));
	ClassDB::add_signal(cls, MethodSignature("dragged", PropertyInfo(Variant::VECTOR2, "from"), PropertyInfo(Variant::VECTOR2, "to")));
	ClassDB::add_signal(cls, MethodSignature("raise_request"));
	ClassDB::add_signal(cls, MethodSignature("close_request"));
	ClassDB::add_signal(cls, MethodSignature("resize_request", PropertyInfo(Variant::VECTOR2, "new_minsize")));

	ClassDB::bind_integer_constant(cls, "Overlay", "OVERLAY_DISABLED", OVERLAY_DISABLED);
	ClassDB::bind_integer_constant(cls, "Overlay", "OVERLAY_BREAKPOINT", OVERLAY_BREAKPOINT);
	ClassDB::bind_integer_constant(cls, "Overlay", "OVERLAY_POSITION", OVERLAY_POSITION);
}
