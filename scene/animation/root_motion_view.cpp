/*
 * Keeps a grid of lines in one immediate-geometry object and shifts it by the inverse of an
 * AnimationTree's root motion. The setters here store a value and raise needs_redraw; the next
 * internal process step reads the tree's motion and calls _redraw if there is motion or a pending
 * change. _redraw folds the inverse motion into accumulated_motion, the state carried from step to
 * step, and emits the lines anew from it.
 */
#include "scene/animation/root_motion_view.h"

#include "core/class_db.h"
#include "core/math/math_funcs.h"
#include "scene/animation/animation_tree.h"
#include "scene/resources/material.h"
#include "servers/visual_server.h"

namespace {
VisualServer *vs() {
	return VisualServer::get_singleton();
}
} // namespace

RootMotionView::RootMotionView() {
	set_process_internal(true);
	if (vs()) {
		immediate_geometry = vs()->immediate_create();
	}
	set_base(immediate_geometry);
}

RootMotionView::~RootMotionView() {
	// The base is cleared first, so the instance no longer refers to the geometry when it is
	// freed.
	set_base(RID());
	if (vs() && immediate_geometry.is_valid()) {
		vs()->free(immediate_geometry);
	}
}

void RootMotionView::set_animation_path(const NodePath &p_path) {
	animation_path = p_path;
	needs_redraw = true;
}

void RootMotionView::set_color(const Color &p_color) {
	color = p_color;
	needs_redraw = true;
}

// The negated comparison turns NaN away as well; a refused value leaves the old size in place and
// asks for no redraw.
void RootMotionView::set_cell_size(float p_size) {
	// The grid folds its offset by the cell and draws radius / cell lines each way: a size
	// of 0 or below (or none at all) has neither.
	ERR_FAIL_COND_MSG(!(p_size > 0), "The cell size must be greater than 0.");
	cell_size = p_size;
	needs_redraw = true;
}

void RootMotionView::set_radius(float p_radius) {
	radius = p_radius;
	needs_redraw = true;
}

// With a radius of 10 the box starts at (-10, 0, -10) and measures (20, 0.001, 20).
AABB RootMotionView::get_aabb() const {
	return AABB(Vector3(-radius, 0, -radius), Vector3(radius * 2, 0.001f, radius * 2));
}

PoolVector<Face3> RootMotionView::get_faces(uint32_t) const {
	return PoolVector<Face3>();
}

void RootMotionView::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (vs()) {
				vs()->immediate_set_material(immediate_geometry,
						SpatialMaterial::get_shared_sprite_material(false, true, false, false, false));
			}
			needs_redraw = true;
		} break;
		case NOTIFICATION_INTERNAL_PROCESS:
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
			// Stays the identity unless an active tree with a root motion track is found; the
			// identity counts as no movement below.
			Transform motion;
			AnimationTree *tree = Object::cast_to<AnimationTree>(get_node_or_null(animation_path));
			if (tree && tree->is_active() && tree->get_root_motion_track() != NodePath()) {
				// Stepping follows the tree's own mode, idle or physics. The step that makes the
				// switch still uses the motion it reads.
				if (is_processing_internal() && tree->get_process_mode() == AnimationTree::ANIMATION_PROCESS_PHYSICS) {
					set_process_internal(false);
					set_physics_process_internal(true);
				}
				if (is_physics_processing_internal() && tree->get_process_mode() == AnimationTree::ANIMATION_PROCESS_IDLE) {
					set_process_internal(true);
					set_physics_process_internal(false);
				}
				motion = tree->get_root_motion_transform();
			}
			if (!needs_redraw && motion == Transform()) {
				return;
			}
			needs_redraw = false;
			_redraw(motion);
		} break;
	}
}

void RootMotionView::_redraw(const Transform &p_motion) {
	Transform motion = p_motion;
	// Scale is dropped before inverting, so the cells keep their size. Multiplying on the left
	// applies the new step after the motion gathered so far.
	motion.basis.orthonormalize();
	motion.affine_invert();
	accumulated_motion = motion * accumulated_motion;
	// An unrotated grid looks the same after a shift by a whole cell, so the remainder is enough:
	// with a cell of 1, moving 0.3 along z gives -0.3, which folds to 0.7.
	accumulated_motion.origin.x = Math::fposmod(accumulated_motion.origin.x, cell_size);
	if (zero_y) {
		accumulated_motion.origin.y = 0;
	}
	accumulated_motion.origin.z = Math::fposmod(accumulated_motion.origin.z, cell_size);

	if (!vs()) {
		return;
	}
	vs()->immediate_clear(immediate_geometry);
	// The extra cell makes up for the fold: radius 10 and cell 1 give 11, and with an origin of
	// 0.7 the lowest corner still lies at -10.3.
	const int n = int(double(radius / cell_size) + 1.0);
	vs()->immediate_begin(immediate_geometry, VisualServer::PRIMITIVE_LINES);
	// Alpha falls linearly with the distance from the view's origin: half at 5 for a radius of 10,
	// and clamped to 0 past the radius.
	auto faded = [this](const Vector3 &p_point) {
		Color c = color;
		c.a *= MAX(0.0, 1.0 - p_point.length() / radius);
		return c;
	};
	// Lines take vertices in pairs. A corner draws to its next neighbour on x and on z, so no edge
	// is emitted twice.
	for (int i = -n; i < n; i++) {
		for (int j = -n; j < n; j++) {
			const Vector3 p = accumulated_motion.xform(Vector3(i * cell_size, 0, j * cell_size));
			const Vector3 pi = accumulated_motion.xform(Vector3((i + 1) * cell_size, 0, j * cell_size));
			const Vector3 pj = accumulated_motion.xform(Vector3(i * cell_size, 0, (j + 1) * cell_size));
			const Color c = faded(p);
			const Color ci = faded(pi);
			const Color cj = faded(pj);
			vs()->immediate_color(immediate_geometry, c);
			vs()->immediate_vertex(immediate_geometry, p);
			vs()->immediate_color(immediate_geometry, ci);
			vs()->immediate_vertex(immediate_geometry, pi);
			vs()->immediate_color(immediate_geometry, c);
			vs()->immediate_vertex(immediate_geometry, p);
			vs()->immediate_color(immediate_geometry, cj);
			vs()->immediate_vertex(immediate_geometry, pj);
		}
	}
	vs()->immediate_end(immediate_geometry);
}

void RootMotionView::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_animation_path", &RootMotionView::set_animation_path);
	ClassDB::bind_method("get_animation_path", &RootMotionView::get_animation_path);
	ClassDB::bind_method("set_color", &RootMotionView::set_color);
	ClassDB::bind_method("get_color", &RootMotionView::get_color);
	ClassDB::bind_method("set_cell_size", &RootMotionView::set_cell_size);
	ClassDB::bind_method("get_cell_size", &RootMotionView::get_cell_size);
	ClassDB::bind_method("set_radius", &RootMotionView::set_radius);
	ClassDB::bind_method("get_radius", &RootMotionView::get_radius);
	ClassDB::bind_method("set_zero_y", &RootMotionView::set_zero_y);
	ClassDB::bind_method("get_zero_y", &RootMotionView::get_zero_y);

	ClassDB::add_property(cls,
			PropertyInfo(Variant::NODE_PATH, "animation_path", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "AnimationTree"),
			"set_animation_path", "get_animation_path");
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
	// The 0.1 minimum is a hint for the editor; set_cell_size itself accepts smaller positive
	// values.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "cell_size", PROPERTY_HINT_RANGE, "0.1,16,0.01,or_greater"),
			"set_cell_size", "get_cell_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.1,16,0.01,or_greater"),
			"set_radius", "get_radius");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "zero_y"), "set_zero_y", "get_zero_y");
}
