/*
 * Holds the points and the styling of a polyline and turns them into triangles when the node is
 * asked to draw. Setters store a value and call update(); no geometry is computed until
 * NOTIFICATION_DRAW reaches draw_line_mesh, which fills a temporary LineBuilder through
 * setup_builder, builds, and sends the arrays to the canvas item. The curve and the gradient can
 * also change from within, so the line listens to their changed signals and redraws on those as
 * well. No mesh is kept between draws.
 */
#include "scene/2d/line_2d.h"

#include "core/class_db.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

// Releases the references in the order in which the members would be destroyed anyway, the reverse
// of their declaration.
Line2D::~Line2D() {
	texture.unref();
	gradient.unref();
	width_curve.unref();
}

void Line2D::set_points(const PoolVector2Array &p_points) {
	_points = p_points;
	update();
}

void Line2D::set_point_position(int i, const Vector2 &p_pos) {
	// A bad index is reported and leaves the points as they were, with no redraw.
	ERR_FAIL_INDEX(i, _points.size());
	_points.set(i, p_pos);
	update();
}

Vector2 Line2D::get_point_position(int i) const {
	// A bad index is reported and gives the zero vector, which a caller can't tell from a real
	// point at the origin.
	ERR_FAIL_INDEX_V(i, _points.size(), Vector2());
	return _points[i];
}

// Inserts before index p_atpos, or appends when the index is negative or past the end. With 3
// points, 0 puts the new one first, 3 inserts at the end, and both -1 and 4 take the append
// branch.
void Line2D::add_point(const Vector2 &p_pos, int p_atpos) {
	if (p_atpos < 0 || _points.size() < p_atpos) {
		_points.push_back(p_pos);
	} else {
		_points.insert(p_atpos, p_pos);
	}
	update();
}

void Line2D::remove_point(int i) {
	_points.remove(i);
	update();
}

void Line2D::clear_points() {
	// Clearing a line that has no points asks for no redraw.
	if (_points.size() > 0) {
		_points.resize(0);
		update();
	}
}

void Line2D::set_width(float p_width) {
	// Negative widths become 0. The comparison is written so that a NaN, for which it is false, is
	// kept and not turned into 0; draw_line_mesh counts on that.
	width = 0 > p_width ? 0.0f : p_width;
	update();
}

// Moves the changed connection from the old curve to the new one. Null is allowed on either side
// and leaves the line at uniform width.
void Line2D::set_curve(const Ref<Curve> &p_curve) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (width_curve.is_valid()) {
		// Must run before width_curve is overwritten: afterwards the old curve is out of reach and
		// would go on triggering redraws of this line. Setting the same curve again disconnects
		// and reconnects it, so it never holds two connections.
		width_curve->disconnect(sn->changed, this, "_curve_changed");
	}
	width_curve = p_curve;
	if (width_curve.is_valid()) {
		width_curve->connect(sn->changed, this, "_curve_changed");
	}
	update();
}

void Line2D::set_default_color(const Color &p_color) {
	default_color = p_color;
	update();
}

// Follows the same steps as set_curve. With a null gradient the line goes back to default_color.
void Line2D::set_gradient(const Ref<Gradient> &p_gradient) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (gradient.is_valid()) {
		// The old gradient has to be disconnected while the member still refers to it.
		gradient->disconnect(sn->changed, this, "_gradient_changed");
	}
	gradient = p_gradient;
	if (gradient.is_valid()) {
		gradient->connect(sn->changed, this, "_gradient_changed");
	}
	update();
}

void Line2D::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	update();
}

void Line2D::set_texture_mode(int p_mode) {
	texture_mode = p_mode;
	update();
}

void Line2D::set_joint_mode(int p_mode) {
	joint_mode = p_mode;
	update();
}

void Line2D::set_begin_cap_mode(int p_mode) {
	begin_cap_mode = p_mode;
	update();
}

void Line2D::set_end_cap_mode(int p_mode) {
	end_cap_mode = p_mode;
	update();
}

void Line2D::set_sharp_limit(float p_limit) {
	// Negative limits become 0. The builder squares the limit, so a negative one would otherwise
	// act like its positive twin.
	sharp_limit = 0 > p_limit ? 0.0f : p_limit;
	update();
}

void Line2D::set_round_precision(int p_precision) {
	// More fan steps than this only cost vertices; a larger value is capped with a report.
	if (p_precision > LineBuilder::MAX_ROUND_PRECISION) {
		ERR_PRINT("Condition \"p_precision > LineBuilder::MAX_ROUND_PRECISION\" is true. Capped at 128.");
	}
	// Values below 1 are raised to 1 without a report; only the upper bound prints one.
	round_precision = CLAMP(p_precision, 1, LineBuilder::MAX_ROUND_PRECISION);
	update();
}

void Line2D::set_antialiased(bool p_antialiased) {
	antialiased = p_antialiased;
	update();
}

// Called through the signal by name, so the binding in register_methods must keep the same string.
void Line2D::_gradient_changed() {
	update();
}

void Line2D::_curve_changed() {
	update();
}

// Copies every setting the builder reads. It changes nothing in the line, so it can serve a caller
// that wants the mesh without drawing it.
void Line2D::setup_builder(LineBuilder &p_builder) const {
	p_builder.points.resize(_points.size());
	for (int i = 0; i < _points.size(); i++) {
		p_builder.points.set(i, _points[i]);
	}
	p_builder.default_color = default_color;
	// The builder gets bare pointers to the gradient and the curve, null when unset. It holds no
	// reference, so this line must keep both alive until build() is done.
	p_builder.gradient = gradient.ptr();
	p_builder.texture_mode = texture_mode;
	p_builder.joint_mode = joint_mode;
	p_builder.begin_cap_mode = begin_cap_mode;
	p_builder.end_cap_mode = end_cap_mode;
	p_builder.round_precision = round_precision;
	p_builder.sharp_limit = sharp_limit;
	p_builder.width = width;
	p_builder.curve = width_curve.ptr();
	// Width over height, so a 64 by 32 texture gives 2. Without a texture the builder keeps its
	// own initial tile_aspect.
	if (texture.is_valid()) {
		const Size2 size = texture->get_size();
		p_builder.tile_aspect = size.x / size.y;
	}
}

void Line2D::draw_line_mesh() {
	// A NaN width is drawn: only an exact zero is nothing to see.
	if (_points.size() < 2 || width == 0.0f) {
		return;
	}
	// A fresh builder for each draw, so no setting or vertex is carried over from the last one.
	LineBuilder lb;
	setup_builder(lb);
	const RID texture_rid = texture.is_valid() ? texture->get_rid() : RID();
	lb.build();
	// colors holds one entry for the whole line without a gradient and one per vertex with it. uvs
	// is empty when the texture mode is none, even if a texture is set.
	VisualServer::get_singleton()->canvas_item_add_triangle_array(get_canvas_item(), lb.indices, lb.vertices, lb.colors,
			lb.uvs, Vector<int>(), Vector<float>(), texture_rid, -1, RID(), antialiased, true);
}

void Line2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		draw_line_mesh();
	}
}

void Line2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_points", &Line2D::set_points);
	ClassDB::bind_method("get_points", &Line2D::get_points);
	ClassDB::bind_method("set_point_position", &Line2D::set_point_position);
	ClassDB::bind_method("get_point_position", &Line2D::get_point_position);
	ClassDB::bind_method("get_point_count", &Line2D::get_point_count);
	// The trailing -1 is the default for p_atpos and repeats the one in the header; the two have
	// to change together.
	ClassDB::bind_method("add_point", &Line2D::add_point, -1);
	ClassDB::bind_method("remove_point", &Line2D::remove_point);
	ClassDB::bind_method("clear_points", &Line2D::clear_points);
	ClassDB::bind_method("set_width", &Line2D::set_width);
	ClassDB::bind_method("get_width", &Line2D::get_width);
	ClassDB::bind_method("set_curve", &Line2D::set_curve);
	ClassDB::bind_method("get_curve", &Line2D::get_curve);
	ClassDB::bind_method("set_default_color", &Line2D::set_default_color);
	ClassDB::bind_method("get_default_color", &Line2D::get_default_color);
	ClassDB::bind_method("set_gradient", &Line2D::set_gradient);
	ClassDB::bind_method("get_gradient", &Line2D::get_gradient);
	ClassDB::bind_method("set_texture", &Line2D::set_texture);
	ClassDB::bind_method("get_texture", &Line2D::get_texture);
	ClassDB::bind_method("set_texture_mode", &Line2D::set_texture_mode);
	ClassDB::bind_method("get_texture_mode", &Line2D::get_texture_mode);
	ClassDB::bind_method("set_joint_mode", &Line2D::set_joint_mode);
	ClassDB::bind_method("get_joint_mode", &Line2D::get_joint_mode);
	ClassDB::bind_method("set_begin_cap_mode", &Line2D::set_begin_cap_mode);
	ClassDB::bind_method("get_begin_cap_mode", &Line2D::get_begin_cap_mode);
	ClassDB::bind_method("set_end_cap_mode", &Line2D::set_end_cap_mode);
	ClassDB::bind_method("get_end_cap_mode", &Line2D::get_end_cap_mode);
	ClassDB::bind_method("set_sharp_limit", &Line2D::set_sharp_limit);
	ClassDB::bind_method("get_sharp_limit", &Line2D::get_sharp_limit);
	ClassDB::bind_method("set_round_precision", &Line2D::set_round_precision);
	ClassDB::bind_method("get_round_precision", &Line2D::get_round_precision);
	ClassDB::bind_method("set_antialiased", &Line2D::set_antialiased);
	ClassDB::bind_method("get_antialiased", &Line2D::get_antialiased);
	// These two are bound so that the signals connected in set_gradient and set_curve can find
	// them by name.
	ClassDB::bind_method("_gradient_changed", &Line2D::_gradient_changed);
	ClassDB::bind_method("_curve_changed", &Line2D::_curve_changed);

	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "points"), "set_points", "get_points");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "width"), "set_width", "get_width");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "width_curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve"),
			"set_curve", "get_curve");
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "default_color"), "set_default_color", "get_default_color");
	// A group takes in the properties registered after it, up to the next group, so the order of
	// these calls shapes the layout.
	ClassDB::add_property_group(cls, "Fill", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "gradient", PROPERTY_HINT_RESOURCE_TYPE, "Gradient"),
			"set_gradient", "get_gradient");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_texture", "get_texture");
	// The order of the labels must match the values of the LINE_TEXTURE constants; the joint and
	// cap hints below follow the same rule.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "texture_mode", PROPERTY_HINT_ENUM, "None,Tile,Stretch"),
			"set_texture_mode", "get_texture_mode");
	ClassDB::add_property_group(cls, "Capping", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "joint_mode", PROPERTY_HINT_ENUM, "Sharp,Bevel,Round"),
			"set_joint_mode", "get_joint_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "begin_cap_mode", PROPERTY_HINT_ENUM, "None,Box,Round"),
			"set_begin_cap_mode", "get_begin_cap_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "end_cap_mode", PROPERTY_HINT_ENUM, "None,Box,Round"),
			"set_end_cap_mode", "get_end_cap_mode");
	ClassDB::add_property_group(cls, "Border", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "sharp_limit"), "set_sharp_limit", "get_sharp_limit");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "round_precision"), "set_round_precision",
			"get_round_precision");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "antialiased"), "set_antialiased", "get_antialiased");

	// The empty enum name registers these as constants of the class that belong to no named enum.
	ClassDB::bind_integer_constant(cls, StringName(), "LINE_JOINT_SHARP", LINE_JOINT_SHARP);
	ClassDB::bind_integer_constant(cls, StringName(), "LINE_JOINT_BEVEL", LINE_JOINT_BEVEL);
	ClassDB::bind_integer_constant(cls, StringName(), "LINE_JOINT_ROUND", LINE_JOINT_ROUND);
	ClassDB::bind_integer_constant(cls, StringName(), "LINE_CAP_NONE", LINE_CAP_NONE);
	ClassDB::bind_integer_constant(cls, StringName(), "LINE_CAP_BOX", LINE_CAP_BOX);
	ClassDB::bind_integer_constant(cls, StringName(), "LINE_CAP_ROUND", LINE_CAP_ROUND);
	ClassDB::bind_integer_constant(cls, StringName(), "LINE_TEXTURE_NONE", LINE_TEXTURE_NONE);
	ClassDB::bind_integer_constant(cls, StringName(), "LINE_TEXTURE_TILE", LINE_TEXTURE_TILE);
	ClassDB::bind_integer_constant(cls, StringName(), "LINE_TEXTURE_STRETCH", LINE_TEXTURE_STRETCH);
}
