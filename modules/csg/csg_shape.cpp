/*
 * These are scene nodes that each build a triangle brush and fold their children's brushes into it
 * with boolean operations, so that the topmost shape shows and collides as one combined mesh. A
 * changed setting usually calls _mark_dirty, which climbs to the root shape; the root defers
 * _update_shape, so a burst of changes costs one rebuild. The rebuild descends through
 * _get_combined_brush, which calls _build_brush on dirty nodes, applies the visible children in
 * order and caches the result per node. Apart from CSGMesh and CSGCombiner, the builders count
 * their faces first and then add exactly that many triangles through CSGFaceArrays.
 */
#include "modules/csg/csg_shape.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/math/geometry.h"
#include "scene/resources/world.h"
#include "servers/physics_server.h"
#include "support/tangent_space.h"

namespace {

// Fetched anew at each use and tested for null by the callers, which then skip their physics work.
PhysicsServer *ps() {
	return PhysicsServer::get_singleton();
}

// Exact-position key of the smooth-normal map; -0 and +0 are one position.
struct PositionHash {
	// Float equality takes -0 and +0 as the same value, so their bits are made alike before
	// hashing; otherwise equal keys could land in different buckets and their normals would not be
	// summed. Such pairs do occur: the spin mode of CSGPolygon gets z = -0 at its first step, from
	// sin(-0), while its start cap writes z = 0.
	size_t operator()(const Vector3 &p_v) const {
		uint32_t h = 5381;
		for (int i = 0; i < 3; i++) {
			const float c = p_v[i] == 0.0f ? 0.0f : p_v[i];
			uint32_t bits;
			memcpy(&bits, &c, sizeof(bits));
			h = h * 33 + bits;
		}
		return h == 0 ? 1 : h;
	}
};

// Uses the winding rule of the kernel. For a = (0,0,0), b = (1,0,0), c = (0,1,0) the product
// (0,-1,0) x (-1,0,0) gives (0,0,-1), so a triangle that runs counter-clockwise seen from +Z faces
// -Z. The invert flag is ignored here; _update_shape turns the normal afterwards.
Vector3 brush_face_normal(const CSGBrush::BrushFace &p_face) {
	const Vector3 &a = p_face.vertices[0];
	const Vector3 &b = p_face.vertices[1];
	const Vector3 &c = p_face.vertices[2];
	return (a - c).cross(a - b).normalized();
}

// The output arrays of one material while _update_shape fills them. The write accesses stay open
// from the sizing until the tangents are computed, because the callbacks below read and write
// through them; they must be released before the arrays are handed to the mesh.
struct MaterialSurface {
	PoolVector<Vector3> vertices;
	PoolVector<Vector3> normals;
	PoolVector<Vector2> uvs;
	PoolVector<real_t> tangents;
	Ref<Material> material;
	// Counts vertices, not faces: it is the index of the next free corner and grows by 3 per face.
	int filled = 0;
	PoolVector<Vector3>::Write w_vertices;
	PoolVector<Vector3>::Write w_normals;
	PoolVector<Vector2>::Write w_uvs;
	PoolVector<real_t>::Write w_tangents;
};

// The arrays are sized for exactly the faces that get written, so their length already gives the
// face count.
int surface_face_count(const TangentSpaceContext *p_context) {
	return static_cast<MaterialSurface *>(p_context->user_data)->vertices.size() / 3;
}

int surface_face_vertices(const TangentSpaceContext *, int) {
	return 3;
}

void surface_position(const TangentSpaceContext *p_context, float r_position[3], int p_face, int p_corner) {
	const Vector3 &v = static_cast<MaterialSurface *>(p_context->user_data)->w_vertices[p_face * 3 + p_corner];
	r_position[0] = v.x;
	r_position[1] = v.y;
	r_position[2] = v.z;
}

void surface_normal(const TangentSpaceContext *p_context, float r_normal[3], int p_face, int p_corner) {
	const Vector3 &n = static_cast<MaterialSurface *>(p_context->user_data)->w_normals[p_face * 3 + p_corner];
	r_normal[0] = n.x;
	r_normal[1] = n.y;
	r_normal[2] = n.z;
}

void surface_tex_coord(const TangentSpaceContext *p_context, float r_tex_coord[2], int p_face, int p_corner) {
	const Vector2 &uv = static_cast<MaterialSurface *>(p_context->user_data)->w_uvs[p_face * 3 + p_corner];
	r_tex_coord[0] = uv.x;
	r_tex_coord[1] = uv.y;
}

// Writes four numbers per corner: the tangent and a sign that lets the bitangent be rebuilt from
// normal and tangent. With n = (0,0,1), t = (1,0,0) and b = (0,1,0), n x t is (0,1,0), its dot
// product with b is 1, and the stored sign is -1. A bitangent pointing the other way, or a dot
// product of zero, gives 1.
void surface_set_tangent(const TangentSpaceContext *p_context, const float p_tangent[3], const float p_bitangent[3],
		float, float, int, int p_face, int p_corner) {
	MaterialSurface &surface = *static_cast<MaterialSurface *>(p_context->user_data);
	const int i = p_face * 3 + p_corner;
	const Vector3 t(p_tangent[0], p_tangent[1], p_tangent[2]);
	const Vector3 b(p_bitangent[0], p_bitangent[1], p_bitangent[2]);
	const Vector3 &n = surface.w_normals[i];
	real_t *w = surface.w_tangents.ptr();
	w[i * 4 + 0] = t.x;
	w[i * 4 + 1] = t.y;
	w[i * 4 + 2] = t.z;
	w[i * 4 + 3] = n.cross(t).dot(b) > 0 ? -1 : 1;
}

} // namespace

// ---- CSGShape ----

CSGShape::CSGShape() {
	// Without this the node would not be told of changes to its local transform, and a moved child
	// would leave its parent's combined brush as it was.
	set_notify_local_transform(true);
}

CSGShape::~CSGShape() {
	// The instance lets go of the mesh before the mesh goes.
	set_base(RID());
	if (cached_brush) {
		delete cached_brush;
		cached_brush = nullptr;
	}
}

// Climbs to the root even through nodes that are already dirty, because a hidden child is skipped
// by a rebuild and may stay dirty while its parent is up to date. Outside the tree nothing is
// recorded; entering the tree marks the node.
void CSGShape::_mark_dirty() {
	if (!is_inside_tree()) {
		return;
	}
	if (parent_shape) {
		parent_shape->_mark_dirty();
	} else if (!brush_dirty) {
		// Only a root queues work, and only on its first change since the last rebuild. The flag
		// must therefore be set after this test, not before it.
		call_deferred("_update_shape");
	}
	brush_dirty = true;
}

void CSGShape::set_operation(Operation p_operation) {
	operation = p_operation;
	_mark_dirty();
}

// The condition is written as "not above zero" so that NaN is refused as well.
void CSGShape::set_snap(float p_snap) {
	// The welding grid divides by the snap distance.
	ERR_FAIL_COND_MSG(!(p_snap > 0), "The snap distance must be greater than zero.");
	snap = p_snap;
}

void CSGShape::set_calculate_tangents(bool p_calculate_tangents) {
	calculate_tangents = p_calculate_tangents;
	_mark_dirty();
}

// Works with or without a body: the stored value is what _create_collision_body hands over when a
// body is made later.
void CSGShape::set_collision_layer(uint32_t p_layer) {
	collision_layer = p_layer;
	if (collision_body.is_valid() && ps()) {
		ps()->body_set_collision_layer(collision_body, collision_layer);
	}
}

void CSGShape::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	if (collision_body.is_valid() && ps()) {
		ps()->body_set_collision_mask(collision_body, collision_mask);
	}
}

// Goes through set_collision_mask so that an existing body learns of the change. The shift is done
// on an unsigned 1, which keeps bit 31 well defined.
void CSGShape::set_collision_mask_bit(int p_bit, bool p_value) {
	ERR_FAIL_INDEX(p_bit, 32);
	uint32_t mask = collision_mask;
	if (p_value) {
		mask |= 1u << uint32_t(p_bit);
	} else {
		mask &= ~(1u << uint32_t(p_bit));
	}
	set_collision_mask(mask);
}

bool CSGShape::get_collision_mask_bit(int p_bit) const {
	ERR_FAIL_INDEX_V(p_bit, 32, false);
	return (collision_mask & (1u << uint32_t(p_bit))) != 0;
}

void CSGShape::set_collision_layer_bit(int p_bit, bool p_value) {
	ERR_FAIL_INDEX(p_bit, 32);
	uint32_t layer = collision_layer;
	if (p_value) {
		layer |= 1u << uint32_t(p_bit);
	} else {
		layer &= ~(1u << uint32_t(p_bit));
	}
	set_collision_layer(layer);
}

bool CSGShape::get_collision_layer_bit(int p_bit) const {
	ERR_FAIL_INDEX_V(p_bit, 32, false);
	return (collision_layer & (1u << uint32_t(p_bit))) != 0;
}

// Expects that no body exists, since it overwrites both handles. The new shape still has no
// triangles: _update_shape fills it, so callers follow up with _mark_dirty. Without a physics
// server both handles stay invalid, and the later code tests for that.
void CSGShape::_create_collision_body() {
	PhysicsServer *server = ps();
	if (!server) {
		return;
	}
	collision_shape.create_new();
	collision_body = server->body_create(PhysicsServer::BODY_MODE_STATIC, false);
	server->body_set_state(collision_body, PhysicsServer::BODY_STATE_TRANSFORM, get_global_transform());
	server->body_add_shape(collision_body, collision_shape->get_rid(), Transform(), false);
	const Ref<World> world = get_world();
	// A node without a world gets an empty space handle, which leaves the body outside any
	// simulation.
	server->body_set_space(collision_body, world.is_valid() ? world->get_space() : RID());
	server->body_attach_object_instance_id(collision_body, get_instance_id());
	server->body_set_collision_layer(collision_body, collision_layer);
	server->body_set_collision_mask(collision_body, collision_mask);
}

// The body goes first, as it still refers to the shape. Both members are reset even without a
// server, so that the validity tests elsewhere see that there is no body.
void CSGShape::_free_collision_body() {
	if (collision_body.is_valid() && ps()) {
		ps()->free_rid(collision_body);
	}
	collision_body = RID();
	collision_shape.unref();
}

// Outside the tree, or below another shape, only the flag is stored; entering the tree creates the
// body if the node is then a root. Switching on also needs a rebuild, because the triangles reach
// the shape only in _update_shape.
void CSGShape::set_use_collision(bool p_enable) {
	if (use_collision == p_enable) {
		return;
	}
	use_collision = p_enable;
	if (!is_inside_tree() || !is_root_shape()) {
		return;
	}
	if (use_collision) {
		_create_collision_body();
		_mark_dirty();
	} else {
		_free_collision_body();
	}
}

// Returns the brush of this node with its children applied, in this node's own space. The node
// keeps ownership: callers must not delete the pointer, and it dies at the next rebuild. A clean
// node answers from its cache, so a change in one branch does not rebuild the branches beside it.
CSGBrush *CSGShape::_get_combined_brush() {
	if (!brush_dirty) {
		return cached_brush;
	}
	if (cached_brush) {
		delete cached_brush;
		cached_brush = nullptr;
	}

	CSGBrush *n = _build_brush();
	// Order matters, since each child acts on what has been gathered so far. Below a combiner,
	// which starts empty, a union child A followed by a subtraction child B gives A minus B; with
	// the two swapped, B is taken from nothing and the result is the whole of A.
	for (int i = 0; i < get_child_count(); i++) {
		CSGShape *child = Object::cast_to<CSGShape>(get_child(i));
		if (!child || !child->is_visible_in_tree()) {
			continue;
		}
		// The child's brush is borrowed from its cache, so it is copied through the child's
		// transform below and never changed in place.
		CSGBrush *child_brush = child->_get_combined_brush();
		if (!child_brush) {
			continue;
		}
		// With nothing to combine with, the first brush is taken over as it is and its operation
		// plays no part.
		if (!n) {
			n = new CSGBrush;
			n->copy_transformed(child_brush, child->get_transform());
		} else {
			CSGBrush moved;
			moved.copy_transformed(child_brush, child->get_transform());
			// A separate result is needed because combine_brushes still reads the old brush while
			// it writes the new one. The snap distance is that of this node, not of the child.
			CSGBrush *result = new CSGBrush;
			combine_brushes(child->get_operation(), *n, moved, *result, snap);
			delete n;
			n = result;
		}
	}

	if (n && n->faces.size()) {
		// The box starts at a corner of the brush. Starting from a default box would draw the
		// origin into the bounds of a brush that lies away from it.
		brush_aabb = AABB(n->faces[0].vertices[0], Vector3());
		for (int i = 0; i < n->faces.size(); i++) {
			for (int j = 0; j < 3; j++) {
				brush_aabb.expand_to(n->faces[i].vertices[j]);
			}
		}
	} else {
		brush_aabb = AABB();
	}

	cached_brush = n;
	// Cleared only at the end, so that a _mark_dirty call made during the build finds the root
	// still dirty and queues nothing.
	brush_dirty = false;
	return n;
}

// Runs deferred. It rebuilds the brush if needed, sorts its faces into one surface per material,
// computes normals and tangents, and passes the triangles to the collision shape when there is
// one.
void CSGShape::_update_shape() {
	// The node may have been moved below another shape between the queued call and now; the root
	// above it then does the drawing.
	if (parent_shape) {
		return;
	}
	// The instance is detached before the old mesh is dropped, so it never refers to a mesh that
	// is gone.
	set_base(RID());
	combined_mesh.unref();

	CSGBrush *n = _get_combined_brush();
	ERR_FAIL_COND(!n);

	// The extra surface at the end takes the faces without a material. With two materials there
	// are surfaces 0, 1 and 2, and a face of index -1 goes to 2.
	const int surface_count = n->materials.size() + 1;
	Vector<int> face_count;
	face_count.resize(surface_count);
	for (int i = 0; i < surface_count; i++) {
		face_count.write_access[i] = 0;
	}

	// Sums the unit normals of all faces that meet at a position, flat ones and those of other
	// materials included, each with equal weight whatever its area. Normals (1,0,0) and (0,1,0)
	// add up to (1,1,0), which becomes about (0.71,0.71,0) when it is normalized on reading.
	std::unordered_map<Vector3, Vector3, PositionHash> smooth_normals;
	const int brush_faces = n->faces.size();
	const CSGBrush::BrushFace *faces = n->faces.ptr();
	for (int i = 0; i < brush_faces; i++) {
		const int mat = faces[i].material;
		// The fill loop below must skip exactly the same faces. The arrays are sized from this
		// count, so a difference would write past their end or leave unfilled corners.
		ERR_CONTINUE(mat < -1 || mat >= face_count.size());
		const int idx = mat == -1 ? face_count.size() - 1 : mat;
		const Vector3 normal = brush_face_normal(faces[i]);
		for (int j = 0; j < 3; j++) {
			smooth_normals[faces[i].vertices[j]] += normal;
		}
		face_count.write_access[idx]++;
	}

	// Created at full length at once: the tangent callbacks receive pointers to the elements,
	// which must not move.
	std::vector<MaterialSurface> surfaces(surface_count);
	for (int i = 0; i < surface_count; i++) {
		MaterialSurface &s = surfaces[i];
		const int c = face_count[i];
		s.vertices.resize(c * 3);
		s.normals.resize(c * 3);
		s.uvs.resize(c * 3);
		if (calculate_tangents) {
			s.tangents.resize(c * 3 * 4);
		}
		// The last surface keeps a null material.
		if (i != surface_count - 1) {
			s.material = n->materials[i];
		}
		s.w_vertices = s.vertices.write();
		s.w_normals = s.normals.write();
		s.w_uvs = s.uvs.write();
		if (calculate_tangents) {
			s.w_tangents = s.tangents.write();
		}
	}

	// Physics gets one list for all materials. An inverted face has its second and third corners
	// swapped, which turns the side it faces.
	if (collision_shape.is_valid()) {
		PoolVector<Vector3> physics_faces;
		physics_faces.resize(brush_faces * 3);
		{
			PoolVector<Vector3>::Write w = physics_faces.write();
			for (int i = 0; i < brush_faces; i++) {
				w[i * 3 + 0] = faces[i].vertices[0];
				w[i * 3 + 1] = faces[i].vertices[faces[i].invert ? 2 : 1];
				w[i * 3 + 2] = faces[i].vertices[faces[i].invert ? 1 : 2];
			}
		}
		collision_shape->set_faces(physics_faces);
	}

	for (int i = 0; i < brush_faces; i++) {
		static const int order_plain[3] = { 0, 1, 2 };
		// Maps a corner to its slot in the output triangle. For an inverted face corner 1 goes to
		// slot 2 and corner 2 to slot 1, so position, UV and normal travel together while the
		// winding turns round.
		static const int order_inverted[3] = { 0, 2, 1 };
		const int *order = faces[i].invert ? order_inverted : order_plain;
		const int mat = faces[i].material;
		ERR_CONTINUE(mat < -1 || mat >= face_count.size());
		MaterialSurface &s = surfaces[mat == -1 ? face_count.size() - 1 : mat];
		const int base = s.filled;
		const Vector3 face_normal = brush_face_normal(faces[i]);
		for (int j = 0; j < 3; j++) {
			const Vector3 &position = faces[i].vertices[j];
			Vector3 normal = face_normal;
			if (faces[i].smooth) {
				auto it = smooth_normals.find(position);
				if (it != smooth_normals.end()) {
					normal = it->second.normalized();
				}
			}
			// The summed normals ignore the invert flag, so the turn comes after the lookup and
			// holds for flat and smooth faces alike.
			if (faces[i].invert) {
				normal = -normal;
			}
			const int k = base + order[j];
			s.w_vertices[k] = position;
			s.w_uvs[k] = faces[i].uvs[j];
			s.w_normals[k] = normal;
			if (calculate_tangents) {
				// Zeroed first, so that a corner the tangent generator never reports does not
				// carry leftover memory into the mesh.
				real_t *t = s.w_tangents.ptr();
				t[k * 4 + 0] = 0;
				t[k * 4 + 1] = 0;
				t[k * 4 + 2] = 0;
				t[k * 4 + 3] = 0;
			}
		}
		s.filled += 3;
	}

	combined_mesh.create_new();

	static const TangentSpaceInterface tangent_interface = {
		surface_face_count,
		surface_face_vertices,
		surface_position,
		surface_normal,
		surface_tex_coord,
		nullptr,
		surface_set_tangent,
	};
	for (int i = 0; i < surface_count; i++) {
		MaterialSurface &s = surfaces[i];
		bool have_tangents = false;
		// This has to happen while the write accesses are still open. When the generator reports
		// failure, the surface is added without a tangent array.
		if (calculate_tangents) {
			TangentSpaceContext context;
			context.interface = &tangent_interface;
			context.user_data = &s;
			have_tangents = generate_tangent_space(&context);
		}
		// The arrays are released before they are stored in the variant array, so that nothing
		// holds write access while the mesh reads them.
		s.w_vertices.release();
		s.w_normals.release();
		s.w_uvs.release();
		s.w_tangents.release();
		// A material whose faces were all cut away leaves an empty surface, which is not added to
		// the mesh.
		if (s.filled == 0) {
			continue;
		}
		Array array;
		array.resize(Mesh::ARRAY_MAX);
		array[Mesh::ARRAY_VERTEX] = s.vertices;
		array[Mesh::ARRAY_NORMAL] = s.normals;
		array[Mesh::ARRAY_TEX_UV] = s.uvs;
		if (have_tangents) {
			array[Mesh::ARRAY_TANGENT] = s.tangents;
		}
		// The mesh numbers surfaces by insertion, which differs from i once an empty one has been
		// skipped: if material 0 has no faces, material 1 ends up on surface 0.
		const int idx = combined_mesh->get_surface_count();
		combined_mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, array, Array(), Mesh::ARRAY_COMPRESS_DEFAULT);
		combined_mesh->surface_set_material(idx, s.material);
	}

	// Attached last, when the surfaces are complete.
	set_base(combined_mesh->get_rid());
}

// Gives a transform followed by the mesh, or an empty array where there is no mesh, as on a shape
// below another shape.
Array CSGShape::get_meshes() const {
	Array arr;
	if (combined_mesh.is_valid()) {
		arr.resize(2);
		arr[0] = Transform();
		arr[1] = combined_mesh;
	}
	return arr;
}

// Builds the brush on the spot if it is dirty; a queued _update_shape then uses the cached result.
// Corners come in stored order, so the invert flag does not show in the returned triangles.
PoolVector3Array CSGShape::get_brush_faces() {
	ERR_FAIL_COND_V(!is_inside_tree(), PoolVector<Vector3>());
	CSGBrush *b = _get_combined_brush();
	if (!b) {
		return PoolVector3Array();
	}
	PoolVector3Array faces;
	const int fc = b->faces.size();
	faces.resize(fc * 3);
	{
		PoolVector<Vector3>::Write w = faces.write();
		for (int i = 0; i < fc; i++) {
			for (int j = 0; j < 3; j++) {
				w[i * 3 + j] = b->faces[i].vertices[j];
			}
		}
	}
	return faces;
}

// Reports no triangles at all; get_brush_faces is the way to obtain the geometry.
PoolVector<Face3> CSGShape::get_faces(uint32_t) const {
	return PoolVector<Face3>();
}

void CSGShape::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Node *parent = get_parent();
			if (parent) {
				// Only a direct parent counts. Any other node in between makes this shape a root
				// with a mesh of its own. A shape below another drops its mesh, since the root
				// draws the combined result.
				parent_shape = Object::cast_to<CSGShape>(parent);
				if (parent_shape) {
					set_base(RID());
					combined_mesh.unref();
				}
			}
			if (use_collision && is_root_shape()) {
				_create_collision_body();
			}
			// Comes after the parent link is settled, because _mark_dirty uses it to choose
			// between climbing and queueing. It also leads to the rebuild that fills the collision
			// shape created just above.
			_mark_dirty();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// The parent has to be told while the link still exists. Clearing the link before the
			// last _mark_dirty keeps that call from climbing to the parent a second time.
			if (parent_shape) {
				parent_shape->_mark_dirty();
			}
			parent_shape = nullptr;
			if (use_collision && collision_body.is_valid()) {
				_free_collision_body();
			}
			_mark_dirty();
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED:
		// The node's own brush is in local space and does not depend on its transform or
		// visibility. The parent applies the transform and leaves hidden children out, so the
		// parent alone is out of date.
		case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
			if (parent_shape) {
				parent_shape->_mark_dirty();
			}
		} break;
		// Moving a root needs no rebuild, as its brush is in local space; only the physics body
		// has to follow.
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (use_collision && is_root_shape() && collision_body.is_valid() && ps()) {
				ps()->body_set_state(collision_body, PhysicsServer::BODY_STATE_TRANSFORM, get_global_transform());
			}
		} break;
	}
}

// A shape below another has no body, so its collision settings are kept out of the editor. On a
// root without collision the layer and mask are hidden, while use_collision itself stays visible
// so that it can be switched on.
void CSGShape::validate_property(PropertyInfo &p_property) const {
	const String &name = p_property.name;
	const bool is_collision_prop = name.begins_with("collision_");
	if (!is_collision_prop && !name.begins_with("use_collision")) {
		return;
	}
	if (is_inside_tree() && !is_root_shape()) {
		p_property.usage = PROPERTY_USAGE_NOEDITOR;
	} else if (is_collision_prop && !use_collision) {
		p_property.usage = PROPERTY_USAGE_NOEDITOR | 1048576;
	}
}

void CSGShape::register_methods() {
	const StringName cls = get_class_static();
	// Bound because call_deferred finds the method by this name; without the binding the queued
	// rebuild would not run.
	ClassDB::bind_method("_update_shape", &CSGShape::_update_shape);
	ClassDB::bind_method("is_root_shape", &CSGShape::is_root_shape);
	ClassDB::bind_method("set_operation", &CSGShape::set_operation);
	ClassDB::bind_method("get_operation", &CSGShape::get_operation);
	ClassDB::bind_method("set_snap", &CSGShape::set_snap);
	ClassDB::bind_method("get_snap", &CSGShape::get_snap);
	ClassDB::bind_method("set_use_collision", &CSGShape::set_use_collision);
	ClassDB::bind_method("is_using_collision", &CSGShape::is_using_collision);
	ClassDB::bind_method("set_collision_layer", &CSGShape::set_collision_layer);
	ClassDB::bind_method("get_collision_layer", &CSGShape::get_collision_layer);
	ClassDB::bind_method("set_collision_mask", &CSGShape::set_collision_mask);
	ClassDB::bind_method("get_collision_mask", &CSGShape::get_collision_mask);
	ClassDB::bind_method("set_collision_mask_bit", &CSGShape::set_collision_mask_bit);
	ClassDB::bind_method("get_collision_mask_bit", &CSGShape::get_collision_mask_bit);
	ClassDB::bind_method("set_collision_layer_bit", &CSGShape::set_collision_layer_bit);
	ClassDB::bind_method("get_collision_layer_bit", &CSGShape::get_collision_layer_bit);
	ClassDB::bind_method("set_calculate_tangents", &CSGShape::set_calculate_tangents);
	ClassDB::bind_method("is_calculating_tangents", &CSGShape::is_calculating_tangents);
	ClassDB::bind_method("get_meshes", &CSGShape::get_meshes);

	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "operation", PROPERTY_HINT_ENUM, "Union,Intersection,Subtraction"),
			"set_operation", "get_operation");
	// The range guides the editor only. Scripts can pass any positive value, as set_snap checks
	// nothing more.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "snap", PROPERTY_HINT_RANGE, "0.0001,1,0.001"), "set_snap",
			"get_snap");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "calculate_tangents"), "set_calculate_tangents",
			"is_calculating_tangents");
	ClassDB::add_property_group(cls, "Collision", "collision_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_collision"), "set_use_collision", "is_using_collision");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_layer", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collision_layer", "get_collision_layer");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collision_mask", "get_collision_mask");

	ClassDB::bind_integer_constant(cls, "Operation", "OPERATION_UNION", OPERATION_UNION);
	ClassDB::bind_integer_constant(cls, "Operation", "OPERATION_INTERSECTION", OPERATION_INTERSECTION);
	ClassDB::bind_integer_constant(cls, "Operation", "OPERATION_SUBTRACTION", OPERATION_SUBTRACTION);
}

// ---- CSGCombiner, CSGPrimitive ----

CSGBrush *CSGCombiner::_build_brush() {
	return new CSGBrush;
}

// An unchanged value returns early and so avoids a needless rebuild of the whole tree above.
void CSGPrimitive::set_invert_faces(bool p_invert) {
	if (invert_faces == p_invert) {
		return;
	}
	invert_faces = p_invert;
	_mark_dirty();
}

// Takes 64 bits so that a builder can multiply its counts without overflow and have them tested
// before they are narrowed to int. A count equal to the limit passes; above it the builders return
// an empty brush.
bool CSGPrimitive::check_face_count(int64_t p_count) {
	ERR_FAIL_COND_V_MSG(p_count > MAX_BUILD_FACES, false,
			"Face count " + String::from_int64(p_count) + " is above the limit of " + String::from_int64(MAX_BUILD_FACES) + "; nothing is built.");
	return true;
}

void CSGPrimitive::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_invert_faces", &CSGPrimitive::set_invert_faces);
	ClassDB::bind_method("is_inverting_faces", &CSGPrimitive::is_inverting_faces);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "invert_faces"), "set_invert_faces", "is_inverting_faces");
}

// Sizes the lists for a fixed number of faces and opens them for writing until finish. An object
// serves for one brush, since the running face index is not set back here. Material and invert
// flag are the same for all its faces.
void CSGFaceArrays::begin(int p_face_count, const Ref<Material> &p_material, bool p_invert) {
	face_count = p_face_count;
	material = p_material;
	invert_flag = p_invert;
	vertices.resize(p_face_count * 3);
	uvs.resize(p_face_count * 3);
	smooth.resize(p_face_count);
	materials.resize(p_face_count);
	invert.resize(p_face_count);
	w_vertices = vertices.write();
	w_uvs = uvs.write();
	w_smooth = smooth.write();
	w_materials = materials.write();
	w_invert = invert.write();
}

void CSGFaceArrays::add(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c, const Vector2 &p_ua,
		const Vector2 &p_ub, const Vector2 &p_uc, bool p_smooth) {
	// Writing past the counted size would be the builder's own fault; it is caught below.
	if (face < face_count) {
		w_vertices[face * 3 + 0] = p_a;
		w_vertices[face * 3 + 1] = p_b;
		w_vertices[face * 3 + 2] = p_c;
		w_uvs[face * 3 + 0] = p_ua;
		w_uvs[face * 3 + 1] = p_ub;
		w_uvs[face * 3 + 2] = p_uc;
		w_smooth[face] = p_smooth;
		w_materials[face] = material;
		w_invert[face] = invert_flag;
	}
	// Counts surplus faces too, so that finish can notice both too many and too few.
	face++;
}

// Closes the lists and turns them into a brush owned by the caller. The flip has to come first, as
// it needs the UV list open: a V of 0.25 becomes 0.75. The release has to come before
// build_from_faces reads the lists.
CSGBrush *CSGFaceArrays::finish(bool p_flip_v) {
	if (face != face_count) {
		ERR_PRINT("Face mismatch bug! fix code");
	}
	if (p_flip_v) {
		for (int i = 0; i < face_count * 3; i++) {
			w_uvs[i].y = 1.0f - w_uvs[i].y;
		}
	}
	w_vertices.release();
	w_uvs.release();
	w_smooth.release();
	w_materials.release();
	w_invert.release();
	CSGBrush *brush = new CSGBrush;
	brush->build_from_faces(vertices, uvs, smooth, materials, invert);
	return brush;
}

// ---- CSGMesh ----

CSGMesh::~CSGMesh() {
	if (mesh.is_valid()) {
		mesh->disconnect("changed", this, "_mesh_changed");
	}
}

void CSGMesh::_mesh_changed() {
	_mark_dirty();
}

// Keeps exactly one connection, to the current mesh. Setting the same mesh again returns early,
// which avoids connecting twice.
void CSGMesh::set_mesh(const Ref<Mesh> &p_mesh) {
	if (mesh == p_mesh) {
		return;
	}
	if (mesh.is_valid()) {
		mesh->disconnect("changed", this, "_mesh_changed");
	}
	mesh = p_mesh;
	if (mesh.is_valid()) {
		mesh->connect("changed", this, "_mesh_changed");
	}
	_mark_dirty();
}

void CSGMesh::set_material(const Ref<Material> &p_material) {
	if (material == p_material) {
		return;
	}
	material = p_material;
	_mark_dirty();
}

CSGBrush *CSGMesh::_build_brush() {
	if (!mesh.is_valid()) {
		return new CSGBrush;
	}
	CSGBrush *brush = brush_from_mesh(mesh, material, invert_faces);
	if (!brush) {
		// Happens while this node is being rebuilt, so it queues nothing of its own.
		_mark_dirty();
		return new CSGBrush;
	}
	return brush;
}

// Unpacks the triangle surfaces of a mesh into one unindexed brush. Null means that a surface gave
// no arrays; a mesh without usable triangles gives an empty brush instead. The caller owns the
// result. A given material replaces those of all surfaces.
CSGBrush *CSGMesh::brush_from_mesh(const Ref<Mesh> &p_mesh, const Ref<Material> &p_material, bool p_invert) {
	const Ref<Mesh> &mesh = p_mesh;
	const Ref<Material> &material = p_material;

	PoolVector<Vector3> vertices;
	PoolVector<bool> smooth;
	PoolVector<Ref<Material>> materials;
	PoolVector<Vector2> uvs;

	for (int s = 0; s < mesh->get_surface_count(); s++) {
		// Strips, lines and points are passed over without a report.
		if (mesh->surface_get_primitive_type(s) != Mesh::PRIMITIVE_TRIANGLES) {
			continue;
		}
		const Array arrays = mesh->surface_get_arrays(s);
		if (arrays.size() == 0) {
			report_error("_build_brush", __FILE__, __LINE__,
					"Condition \"arrays.size() == 0\" is true. Returned: _post_initialize(new (\"\") CSGBrush)");
			return nullptr;
		}
		const PoolVector<Vector3> avertices = arrays.size() > Mesh::ARRAY_VERTEX ?
				PoolVector<Vector3>(arrays[Mesh::ARRAY_VERTEX]) :
				PoolVector<Vector3>();
		if (avertices.size() == 0) {
			continue;
		}
		const int vertex_count = avertices.size();
		PoolVector<Vector3> anormals =
				arrays.size() > Mesh::ARRAY_NORMAL ? PoolVector<Vector3>(arrays[Mesh::ARRAY_NORMAL]) : PoolVector<Vector3>();
		PoolVector<Vector2> auvs =
				arrays.size() > Mesh::ARRAY_TEX_UV ? PoolVector<Vector2>(arrays[Mesh::ARRAY_TEX_UV]) : PoolVector<Vector2>();
		// A normal or UV list that does not cover every vertex is treated as absent rather
		// than read past its end.
		const bool has_normals = anormals.size() >= vertex_count;
		const bool has_uvs = auvs.size() >= vertex_count;
		const Ref<Material> mat = material.is_valid() ? material : mesh->surface_get_material(s);
		const PoolVector<int> aindices =
				arrays.size() > Mesh::ARRAY_INDEX ? PoolVector<int>(arrays[Mesh::ARRAY_INDEX]) : PoolVector<int>();

		PoolVector<Vector3>::Read vr = avertices.read();
		PoolVector<Vector3>::Read nr = anormals.read();
		PoolVector<Vector2>::Read uvr = auvs.read();
		PoolVector<int>::Read ir = aindices.read();

		// Whole triangles only: a partial tail is left out, and so is a triangle that names
		// a vertex outside the list.
		const int is = aindices.size();
		// Without indices the vertices are taken in order, three per triangle. Eight indices give
		// 6 corners, thus two triangles, and the last two indices are ignored.
		const int corner_count = is > 0 ? is - is % 3 : vertex_count - vertex_count % 3;
		// The valid triangles are counted before anything is written, because the lists are
		// resized once per surface. The loop that fills them repeats the same test, so it writes
		// exactly this many faces.
		int valid = 0;
		for (int k = 0; k < corner_count; k += 3) {
			bool ok = true;
			if (is > 0) {
				for (int c = 0; c < 3; c++) {
					ok = ok && ir[k + c] >= 0 && ir[k + c] < vertex_count;
				}
			}
			valid += ok ? 1 : 0;
		}
		if (valid < corner_count / 3) {
			report_error("_build_brush", __FILE__, __LINE__,
					"Mesh surface " + String::from_int64(s) + " has " + String::from_int64(corner_count / 3 - valid) +
							" triangles with indices outside its vertex list; they are left out.");
		}

		// Each surface is appended behind the faces of the earlier ones. The read and write
		// accesses end with the loop body, which leaves the lists free to be resized for the next
		// surface.
		const int start_face = smooth.size();
		const int total_faces = start_face + valid;
		vertices.resize(total_faces * 3);
		uvs.resize(total_faces * 3);
		smooth.resize(total_faces);
		materials.resize(total_faces);

		PoolVector<Vector3>::Write vw = vertices.write();
		PoolVector<Vector2>::Write uvw = uvs.write();
		PoolVector<bool>::Write sw = smooth.write();
		PoolVector<Ref<Material>>::Write mw = materials.write();

		int face = start_face;
		for (int k = 0; k < corner_count; k += 3) {
			int corners[3];
			bool ok = true;
			for (int c = 0; c < 3; c++) {
				corners[c] = is > 0 ? ir[k + c] : k + c;
				ok = ok && corners[c] >= 0 && corners[c] < vertex_count;
			}
			if (!ok) {
				continue;
			}
			Vector3 normals[3];
			for (int c = 0; c < 3; c++) {
				vw[face * 3 + c] = vr[corners[c]];
				uvw[face * 3 + c] = has_uvs ? uvr[corners[c]] : Vector2();
				normals[c] = has_normals ? nr[corners[c]] : Vector3();
			}
			// Three equal normals, within 0.00001, mean a flat face; a difference marks the face
			// as smooth. The mesh's normals go no further than this flag, since _update_shape
			// computes new ones. Without a normal list all three are zero and the face counts as
			// flat.
			const bool flat = double(normals[0].distance_to(normals[1])) < 0.00001 &&
					double(normals[0].distance_to(normals[2])) < 0.00001;
			sw[face] = !flat;
			mw[face] = mat;
			face++;
		}
	}

	if (vertices.size() == 0) {
		return new CSGBrush;
	}
	PoolVector<bool> invert;
	invert.resize(vertices.size() / 3);
	{
		PoolVector<bool>::Write w = invert.write();
		for (int i = 0; i < invert.size(); i++) {
			w[i] = p_invert;
		}
	}
	CSGBrush *brush = new CSGBrush;
	brush->build_from_faces(vertices, uvs, smooth, materials, invert);
	return brush;
}

void CSGMesh::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_mesh", &CSGMesh::set_mesh);
	ClassDB::bind_method("get_mesh", &CSGMesh::get_mesh);
	// Needed for the signal connection in set_mesh, which refers to the method by name.
	ClassDB::bind_method("_mesh_changed", &CSGMesh::_mesh_changed);
	ClassDB::bind_method("set_material", &CSGMesh::set_material);
	ClassDB::bind_method("get_material", &CSGMesh::get_material);
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh",
			"get_mesh");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "SpatialMaterial,ShaderMaterial"),
			"set_material", "get_material");
}

// ---- CSGSphere ----

void CSGSphere::set_radius(float p_radius) {
	ERR_FAIL_COND(p_radius <= 0);
	radius = p_radius;
	_mark_dirty();
}

// Values below 4 are raised rather than refused, so an editor entry of 1 to 3 ends up as 4.
void CSGSphere::set_radial_segments(int p_radial_segments) {
	radial_segments = p_radial_segments > 4 ? p_radial_segments : 4;
	_mark_dirty();
}

void CSGSphere::set_rings(int p_rings) {
	rings = p_rings > 1 ? p_rings : 1;
	_mark_dirty();
}

void CSGSphere::set_material(const Ref<Material> &p_material) {
	material = p_material;
	_mark_dirty();
}

void CSGSphere::set_smooth_faces(bool p_smooth_faces) {
	smooth_faces = p_smooth_faces;
	_mark_dirty();
}

CSGBrush *CSGSphere::_build_brush() {
	// Each ring has two triangles per segment except the first and the last, which touch a pole
	// and have one. With 6 rings and 12 segments that is (72 - 12) * 2 = 120. A single ring gives
	// 0 and therefore an empty brush.
	const int64_t face_count = (int64_t(rings) * radial_segments - radial_segments) * 2;
	if (!check_face_count(face_count)) {
		return new CSGBrush;
	}
	CSGFaceArrays arrays;
	arrays.begin(int(face_count), material, invert_faces);

	const int ring_count = rings;
	const int segments = radial_segments;
	// Ring 0 is the pole at -Y and the last ring the pole at +Y; the longitude turns from +X
	// towards +Z. The last segment meets the first only up to rounding, because the sine of a full
	// turn is not exactly zero.
	auto point = [this, ring_count, segments](int p_i, int p_j) {
		const double lat = Math_PI * (double(p_i) / ring_count - 0.5);
		const double lon = 2.0 * Math_PI * (double(p_j) / segments);
		const double ring_cos = std::cos(lat);
		return Vector3(float(std::cos(lon) * ring_cos) * radius, float(std::sin(lat)) * radius,
				float(std::sin(lon) * ring_cos) * radius);
	};
	for (int i = 1; i <= rings; i++) {
		const float v0 = float(double(i - 1) / rings);
		const float v1 = float(double(i) / rings);
		for (int j = radial_segments; j > 0; j--) {
			const float u0 = float(double(j - 1) / radial_segments);
			const float u1 = float(double(j) / radial_segments);
			// In the last ring the points at i all lie on the pole, so this triangle would have no
			// area. The test below drops the other triangle in the first ring for the same reason.
			if (i < rings) {
				arrays.add(point(i - 1, j), point(i, j), point(i, j - 1), Vector2(u1, v0), Vector2(u1, v1),
						Vector2(u0, v1), smooth_faces);
			}
			if (i > 1) {
				arrays.add(point(i, j - 1), point(i - 1, j - 1), point(i - 1, j), Vector2(u0, v1), Vector2(u0, v0),
						Vector2(u1, v0), smooth_faces);
			}
		}
	}
	return arrays.finish();
}

void CSGSphere::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_radius", &CSGSphere::set_radius);
	ClassDB::bind_method("get_radius", &CSGSphere::get_radius);
	ClassDB::bind_method("set_radial_segments", &CSGSphere::set_radial_segments);
	ClassDB::bind_method("get_radial_segments", &CSGSphere::get_radial_segments);
	ClassDB::bind_method("set_rings", &CSGSphere::set_rings);
	ClassDB::bind_method("get_rings", &CSGSphere::get_rings);
	ClassDB::bind_method("set_smooth_faces", &CSGSphere::set_smooth_faces);
	ClassDB::bind_method("get_smooth_faces", &CSGSphere::get_smooth_faces);
	ClassDB::bind_method("set_material", &CSGSphere::set_material);
	ClassDB::bind_method("get_material", &CSGSphere::get_material);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.001,100.0,0.001"),
			"set_radius", "get_radius");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "radial_segments", PROPERTY_HINT_RANGE, "1,100,1"),
			"set_radial_segments", "get_radial_segments");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "rings", PROPERTY_HINT_RANGE, "1,100,1"), "set_rings",
			"get_rings");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "smooth_faces"), "set_smooth_faces", "get_smooth_faces");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "SpatialMaterial,ShaderMaterial"),
			"set_material", "get_material");
}

// ---- CSGBox ----

void CSGBox::set_width(float p_width) {
	width = p_width;
	_mark_dirty();
}

void CSGBox::set_height(float p_height) {
	height = p_height;
	_mark_dirty();
}

void CSGBox::set_depth(float p_depth) {
	depth = p_depth;
	_mark_dirty();
}

void CSGBox::set_material(const Ref<Material> &p_material) {
	material = p_material;
	_mark_dirty();
}

// Twelve faces: two for each of the six sides.
CSGBrush *CSGBox::_build_brush() {
	CSGFaceArrays arrays;
	arrays.begin(12, material, invert_faces);
	const Vector3 half(width * 0.5f, height * 0.5f, depth * 0.5f);
	// Corner signs along the side's axes a, b, c: three positive and three negative sides.
	static const float signs[2][4][3] = {
		{ { 1, 1, 1 }, { 1, 1, -1 }, { 1, -1, -1 }, { 1, -1, 1 } },
		{ { -1, 1, -1 }, { -1, 1, 1 }, { -1, -1, 1 }, { -1, -1, -1 } },
	};
	for (int i = 0; i < 6; i++) {
		// Sides 0 to 2 face +X, +Y and +Z, sides 3 to 5 the negative directions. The axes are
		// rotated cyclically, which preserves the winding, so two sign tables serve all sides. For
		// i = 1 the axes are Y, Z, X, and the signs (1,1,-1) become the corner (-1,1,1).
		const int axes[3] = { i % 3, (i + 1) % 3, (i + 2) % 3 };
		const float(*q)[3] = signs[i < 3 ? 0 : 1];
		Vector3 corners[4];
		for (int k = 0; k < 4; k++) {
			Vector3 sign;
			for (int c = 0; c < 3; c++) {
				sign[axes[c]] = q[k][c];
			}
			corners[k] = Vector3(sign.x * half.x, sign.y * half.y, sign.z * half.z);
		}
		// Both triangles share the diagonal between corners 2 and 0 and run round the side in the
		// same sense, so they face the same way.
		arrays.add(corners[0], corners[1], corners[2], Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), false);
		arrays.add(corners[2], corners[3], corners[0], Vector2(1, 1), Vector2(1, 0), Vector2(0, 0), false);
	}
	return arrays.finish();
}

void CSGBox::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_width", &CSGBox::set_width);
	ClassDB::bind_method("get_width", &CSGBox::get_width);
	ClassDB::bind_method("set_height", &CSGBox::set_height);
	ClassDB::bind_method("get_height", &CSGBox::get_height);
	ClassDB::bind_method("set_depth", &CSGBox::set_depth);
	ClassDB::bind_method("get_depth", &CSGBox::get_depth);
	ClassDB::bind_method("set_material", &CSGBox::set_material);
	ClassDB::bind_method("get_material", &CSGBox::get_material);
	// The setter and getter names are put together from the property name, so they must match the
	// methods bound above.
	for (const char *name : { "width", "height", "depth" }) {
		ClassDB::add_property(cls,
				PropertyInfo(Variant::REAL, name, PROPERTY_HINT_EXP_RANGE, "0.001,1000.0,0.001,or_greater"),
				String("set_") + name, String("get_") + name);
	}
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "SpatialMaterial,ShaderMaterial"),
			"set_material", "get_material");
}

// ---- CSGCylinder ----

void CSGCylinder::set_radius(float p_radius) {
	radius = p_radius;
	_mark_dirty();
}

void CSGCylinder::set_height(float p_height) {
	height = p_height;
	_mark_dirty();
}

void CSGCylinder::set_sides(int p_sides) {
	ERR_FAIL_COND(p_sides < 3);
	sides = p_sides;
	_mark_dirty();
}

void CSGCylinder::set_cone(bool p_cone) {
	cone = p_cone;
	_mark_dirty();
}

void CSGCylinder::set_smooth_faces(bool p_smooth_faces) {
	smooth_faces = p_smooth_faces;
	_mark_dirty();
}

void CSGCylinder::set_material(const Ref<Material> &p_material) {
	material = p_material;
	_mark_dirty();
}

// 2 pi t formed in double and rounded to single before single-precision sine and cosine.
static float turn_angle(float p_t) {
	return float(Math_PI * 2.0 * double(p_t));
}

CSGBrush *CSGCylinder::_build_brush() {
	// A side of a cylinder needs two wall triangles and one in each cap; a cone has a single wall
	// triangle and no top cap. Eight sides give 32 faces, or 16 for a cone.
	const int64_t face_count = int64_t(sides) * (cone ? 2 : 4);
	if (!check_face_count(face_count)) {
		return new CSGBrush;
	}
	CSGFaceArrays arrays;
	arrays.begin(int(face_count), material, invert_faces);
	const float h = height * 0.5f;
	const Vector3 bottom_center(0, -h, 0);
	const Vector3 top_center(0, h, 0);
	for (int i = 0; i < sides; i++) {
		const float t0 = float(i) / float(sides);
		const float t1 = float(i + 1) / float(sides);
		const float a0 = turn_angle(t0);
		const float a1 = turn_angle(t1);
		const float c0 = std::cos(a0), s0 = std::sin(a0);
		const float c1 = std::cos(a1), s1 = std::sin(a1);
		const Vector3 b0(radius * c0, -h, radius * s0);
		const Vector3 b1(radius * c1, -h, radius * s1);
		// On a cone both upper points fall together at the tip. The second wall triangle and the
		// top cap would then have no area, so they are left out below.
		const Vector3 t0p = cone ? top_center : Vector3(radius * c0, h, radius * s0);
		const Vector3 t1p = cone ? top_center : Vector3(radius * c1, h, radius * s1);

		arrays.add(b0, b1, t1p, Vector2(t0, 0), Vector2(t1, 0), Vector2(t1, 1), smooth_faces);
		if (!cone) {
			arrays.add(t1p, t0p, b0, Vector2(t1, 1), Vector2(t0, 1), Vector2(t0, 0), smooth_faces);
		}
		// Cap UVs on a circle around the cap's centre, both rims alike.
		const Vector2 rim0(0.5f + 0.5f * c0, 0.5f + 0.5f * s0);
		const Vector2 rim1(0.5f + 0.5f * c1, 0.5f + 0.5f * s1);
		// The bottom cap runs from b1 to b0 and the top cap from t0p to t1p. The opposite order
		// makes one face down and the other up. Caps are flat whatever smooth_faces says.
		arrays.add(b1, b0, bottom_center, rim1, rim0, Vector2(0.5f, 0.5f), false);
		if (!cone) {
			arrays.add(t0p, t1p, top_center, rim0, rim1, Vector2(0.5f, 0.5f), false);
		}
	}
	return arrays.finish();
}

void CSGCylinder::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_radius", &CSGCylinder::set_radius);
	ClassDB::bind_method("get_radius", &CSGCylinder::get_radius);
	ClassDB::bind_method("set_height", &CSGCylinder::set_height);
	ClassDB::bind_method("get_height", &CSGCylinder::get_height);
	ClassDB::bind_method("set_sides", &CSGCylinder::set_sides);
	ClassDB::bind_method("get_sides", &CSGCylinder::get_sides);
	ClassDB::bind_method("set_cone", &CSGCylinder::set_cone);
	ClassDB::bind_method("is_cone", &CSGCylinder::is_cone);
	ClassDB::bind_method("set_material", &CSGCylinder::set_material);
	ClassDB::bind_method("get_material", &CSGCylinder::get_material);
	ClassDB::bind_method("set_smooth_faces", &CSGCylinder::set_smooth_faces);
	ClassDB::bind_method("get_smooth_faces", &CSGCylinder::get_smooth_faces);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_EXP_RANGE, "0.001,1000.0,0.001,or_greater"),
			"set_radius", "get_radius");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "height", PROPERTY_HINT_EXP_RANGE, "0.001,1000.0,0.001,or_greater"),
			"set_height", "get_height");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "sides", PROPERTY_HINT_RANGE, "3,64,1"), "set_sides",
			"get_sides");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "cone"), "set_cone", "is_cone");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "smooth_faces"), "set_smooth_faces", "get_smooth_faces");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "SpatialMaterial,ShaderMaterial"),
			"set_material", "get_material");
}

// ---- CSGTorus ----

void CSGTorus::set_inner_radius(float p_inner_radius) {
	inner_radius = p_inner_radius;
	_mark_dirty();
}

void CSGTorus::set_outer_radius(float p_outer_radius) {
	outer_radius = p_outer_radius;
	_mark_dirty();
}

void CSGTorus::set_sides(int p_sides) {
	ERR_FAIL_COND(p_sides < 3);
	sides = p_sides;
	_mark_dirty();
}

void CSGTorus::set_ring_sides(int p_ring_sides) {
	ERR_FAIL_COND(p_ring_sides < 3);
	ring_sides = p_ring_sides;
	_mark_dirty();
}

void CSGTorus::set_smooth_faces(bool p_smooth_faces) {
	smooth_faces = p_smooth_faces;
	_mark_dirty();
}

void CSGTorus::set_material(const Ref<Material> &p_material) {
	material = p_material;
	_mark_dirty();
}

CSGBrush *CSGTorus::_build_brush() {
	// The two radii may be given in either order. Equal radii leave a tube without thickness and
	// give an empty brush.
	const float min_radius = MIN(inner_radius, outer_radius);
	const float max_radius = MAX(inner_radius, outer_radius);
	if (min_radius == max_radius) {
		return new CSGBrush;
	}
	const int64_t face_count = int64_t(sides) * ring_sides * 2;
	if (!check_face_count(face_count)) {
		return new CSGBrush;
	}
	CSGFaceArrays arrays;
	arrays.begin(int(face_count), material, invert_faces);
	const float tube = (max_radius - min_radius) * 0.5f;
	// The first parameter goes round the Y axis, the second round the tube. The distance from the
	// axis runs from the smaller to the larger radius: with radii 2 and 3 the tube radius is 0.5,
	// so d is 0.5 + 0.5 + 2 = 3 at p_v = 0 and 2 at p_v = 0.5.
	auto point = [tube, min_radius](float p_u, float p_v) {
		const float au = turn_angle(p_u);
		const float av = turn_angle(p_v);
		const float d = std::cos(av) * tube + tube + min_radius;
		return Vector3(std::cos(au) * d, std::sin(av) * tube, std::sin(au) * d);
	};
	for (int i = 0; i < sides; i++) {
		const float ti = float(i) / float(sides);
		const float ti1 = float(i + 1) / float(sides);
		for (int j = 0; j < ring_sides; j++) {
			const float tj = float(j) / float(ring_sides);
			const float tj1 = float(j + 1) / float(ring_sides);
			// Neighbouring quads compute their shared corners from the same fractions and so get
			// identical coordinates. Smooth normals rely on this, as they are gathered by exact
			// position.
			arrays.add(point(ti, tj), point(ti1, tj1), point(ti, tj1), Vector2(ti, tj), Vector2(ti1, tj1),
					Vector2(ti, tj1), smooth_faces);
			arrays.add(point(ti1, tj), point(ti1, tj1), point(ti, tj), Vector2(ti1, tj), Vector2(ti1, tj1),
					Vector2(ti, tj), smooth_faces);
		}
	}
	return arrays.finish();
}

void CSGTorus::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_inner_radius", &CSGTorus::set_inner_radius);
	ClassDB::bind_method("get_inner_radius", &CSGTorus::get_inner_radius);
	ClassDB::bind_method("set_outer_radius", &CSGTorus::set_outer_radius);
	ClassDB::bind_method("get_outer_radius", &CSGTorus::get_outer_radius);
	ClassDB::bind_method("set_sides", &CSGTorus::set_sides);
	ClassDB::bind_method("get_sides", &CSGTorus::get_sides);
	ClassDB::bind_method("set_ring_sides", &CSGTorus::set_ring_sides);
	ClassDB::bind_method("get_ring_sides", &CSGTorus::get_ring_sides);
	ClassDB::bind_method("set_material", &CSGTorus::set_material);
	ClassDB::bind_method("get_material", &CSGTorus::get_material);
	ClassDB::bind_method("set_smooth_faces", &CSGTorus::set_smooth_faces);
	ClassDB::bind_method("get_smooth_faces", &CSGTorus::get_smooth_faces);
	for (const char *name : { "inner_radius", "outer_radius" }) {
		ClassDB::add_property(cls,
				PropertyInfo(Variant::REAL, name, PROPERTY_HINT_EXP_RANGE, "0.001,1000.0,0.001,or_greater"),
				String("set_") + name, String("get_") + name);
	}
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "sides", PROPERTY_HINT_RANGE, "3,64,1"), "set_sides",
			"get_sides");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "ring_sides", PROPERTY_HINT_RANGE, "3,64,1"),
			"set_ring_sides", "get_ring_sides");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "smooth_faces"), "set_smooth_faces", "get_smooth_faces");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "SpatialMaterial,ShaderMaterial"),
			"set_material", "get_material");
}

// ---- CSGPolygon ----

CSGPolygon::CSGPolygon() {
	polygon.push_back(Vector2(0, 0));
	polygon.push_back(Vector2(0, 1));
	polygon.push_back(Vector2(1, 1));
	polygon.push_back(Vector2(1, 0));
}

CSGPolygon::~CSGPolygon() {
	_disconnect_path();
}

// Takes back both connections and forgets the path. Each is tested first, so calling this with a
// connection already gone raises no error. The cleared pointer makes the next build in path mode
// connect anew.
void CSGPolygon::_disconnect_path() {
	if (!path) {
		return;
	}
	if (path->is_connected("tree_exited", this, "_path_exited")) {
		path->disconnect("tree_exited", this, "_path_exited");
	}
	if (path->is_connected("curve_changed", this, "_path_changed")) {
		path->disconnect("curve_changed", this, "_path_changed");
	}
	path = nullptr;
}

void CSGPolygon::_path_exited() {
	// Both connections go with the path: a path that comes back is connected again by
	// the next build, once.
	_disconnect_path();
}

void CSGPolygon::_path_changed() {
	_mark_dirty();
}

// The raw path pointer is not kept while this node is outside the tree.
void CSGPolygon::_notification(int p_what) {
	if (p_what == NOTIFICATION_EXIT_TREE) {
		_disconnect_path();
	}
}

// Settings of the modes not in use get usage 0, so they are neither shown nor stored. The base
// class then applies its collision rules to the same property.
void CSGPolygon::validate_property(PropertyInfo &p_property) const {
	const String &name = p_property.name;
	if (name.begins_with("spin") && mode != MODE_SPIN) {
		p_property.usage = 0;
	}
	if (name.begins_with("path") && mode != MODE_PATH) {
		p_property.usage = 0;
	}
	if (name == "depth" && mode != MODE_DEPTH) {
		p_property.usage = 0;
	}
	CSGShape::validate_property(p_property);
}

void CSGPolygon::set_polygon(const PoolVector<Vector2> &p_polygon) {
	polygon = p_polygon;
	_mark_dirty();
}

void CSGPolygon::set_mode(Mode p_mode) {
	mode = p_mode;
	_mark_dirty();
}

void CSGPolygon::set_depth(float p_depth) {
	// The argument is widened to double for this test. The single-precision 0.001 is slightly
	// above the double one, about 0.00100000005, so the limit itself is accepted.
	ERR_FAIL_COND(p_depth < 0.001);
	depth = p_depth;
	_mark_dirty();
}

void CSGPolygon::set_spin_degrees(float p_spin_degrees) {
	// 0.01 in double on the widened argument, 360 in single precision.
	ERR_FAIL_COND(p_spin_degrees < 0.01 || p_spin_degrees > 360);
	spin_degrees = p_spin_degrees;
	_mark_dirty();
}

void CSGPolygon::set_spin_sides(int p_spin_sides) {
	ERR_FAIL_COND(p_spin_sides < 3);
	spin_sides = p_spin_sides;
	_mark_dirty();
}

// The name is resolved at build time, so a path that does not exist yet can be set here.
void CSGPolygon::set_path_node(const NodePath &p_path) {
	path_node = p_path;
	_mark_dirty();
}

void CSGPolygon::set_path_interval(float p_interval) {
	ERR_FAIL_COND(p_interval < 0.001);
	path_interval = p_interval;
	_mark_dirty();
}

void CSGPolygon::set_path_rotation(PathRotation p_rotation) {
	path_rotation = p_rotation;
	_mark_dirty();
}

void CSGPolygon::set_path_local(bool p_enable) {
	path_local = p_enable;
	_mark_dirty();
}

void CSGPolygon::set_path_continuous_u(bool p_enable) {
	path_continuous_u = p_enable;
	_mark_dirty();
}

void CSGPolygon::set_path_joined(bool p_enable) {
	path_joined = p_enable;
	_mark_dirty();
}

void CSGPolygon::set_smooth_faces(bool p_smooth_faces) {
	smooth_faces = p_smooth_faces;
	_mark_dirty();
}

void CSGPolygon::set_material(const Ref<Material> &p_material) {
	material = p_material;
	_mark_dirty();
}

// The look-at frame at p_eye towards p_direction with up (0, 1, 0), then turned by the tilt
// about its own Z axis.
static Transform path_frame(const Vector3 &p_eye, const Vector3 &p_direction, float p_tilt) {
	const Vector3 target = p_eye + p_direction;
	const Vector3 z = (p_eye - target).normalized();
	const Vector3 x = Vector3(0, 1, 0).cross(z).normalized();
	const Vector3 y = z.cross(x).normalized();
	Transform frame;
	frame.basis.set_axis(0, x);
	frame.basis.set_axis(1, y);
	frame.basis.set_axis(2, z);
	frame.origin = p_eye;
	return frame * Transform(Basis(Vector3(0, 0, 1), p_tilt), Vector3());
}

// Brings the outline into one orientation, triangulates it for the caps, counts the faces of the
// chosen mode and then sweeps the outline along a line, around the Y axis or along a curve. Too
// few points, a failed triangulation or a missing or empty path give an empty brush.
CSGBrush *CSGPolygon::_build_brush() {
	if (polygon.size() < 3) {
		return new CSGBrush;
	}
	Vector<Vector2> points;
	{
		PoolVector<Vector2>::Read r = polygon.read();
		for (int i = 0; i < polygon.size(); i++) {
			points.push_back(r[i]);
		}
	}
	// The walls face outward only for a clockwise outline. For the edge from (0,0) to (0,1) of the
	// default square the wall normal points to -X, away from the square. A positive area means
	// counter-clockwise, so that outline is reversed.
	if (Geometry::polygon_area(points) > 0) {
		Vector<Vector2> reversed;
		for (int i = points.size() - 1; i >= 0; i--) {
			reversed.push_back(points[i]);
		}
		points = reversed;
	}
	Vector<int> triangles;
	// A failed triangulation may leave a partial list behind; it is not used.
	if (!Geometry::triangulate_polygon(points, triangles) || triangles.size() < 3) {
		return new CSGBrush;
	}

	const int n = points.size();
	const Vector2 *p = points.ptr();
	Vector2 min = p[0];
	Vector2 max = p[0];
	for (int i = 1; i < n; i++) {
		min.x = MIN(min.x, p[i].x);
		min.y = MIN(min.y, p[i].y);
		max.x = MAX(max.x, p[i].x);
		max.y = MAX(max.y, p[i].y);
	}
	const Vector2 size = max - min;
	// A polygon without width or height maps that direction to 0 instead of dividing by it.
	auto cap_uv = [min, size](const Vector2 &p_point, bool p_mirrored) {
		const float u = size.x != 0 ? (p_point.x - min.x) / size.x : 0.0f;
		const float v = size.y != 0 ? (p_point.y - min.y) / size.y : 0.0f;
		return Vector2(p_mirrored ? 1.0f - u : u, v);
	};

	Path *current_path = nullptr;
	Ref<Curve3D> curve;
	int64_t splits = 0;
	if (mode == MODE_PATH) {
		// Node paths can be resolved only inside the tree; elsewhere path mode gives an empty
		// brush.
		Node *node = is_inside_tree() ? get_node_or_null(path_node) : nullptr;
		current_path = Object::cast_to<Path>(node);
		if (!current_path) {
			return new CSGBrush;
		}
		// Connections are made only when the path is a new one, so repeated rebuilds do not add
		// further ones.
		if (current_path != path) {
			_disconnect_path();
			path = current_path;
			path->connect("tree_exited", this, "_path_exited");
			path->connect("curve_changed", this, "_path_changed");
		}
		curve = path->get_curve();
		if (curve.is_null() || !(curve->get_baked_length() > 0)) {
			return new CSGBrush;
		}
		// The number of segments, rounded up so that the last one reaches the end of the curve: a
		// length of 1 at an interval of 0.3 gives 4. At least two are used.
		const double quotient = std::ceil(double(curve->get_baked_length() / path_interval));
		// Tested as a double, because converting a value too large for the integer type would be
		// undefined. The negated comparison stops NaN as well. The call below is made for its
		// error report.
		if (!(quotient < double(MAX_BUILD_FACES))) {
			check_face_count(MAX_BUILD_FACES + 1);
			return new CSGBrush;
		}
		splits = MAX(int64_t(quotient), int64_t(2));
	}

	const int64_t triangle_count = triangles.size() / 3;
	int64_t face_count = 0;
	switch (mode) {
		case MODE_DEPTH:
			// Must agree with the triangles added further down, since finish reports any
			// difference. The unit square has two cap triangles and four edges, so it needs 2 * 2
			// + 4 * 2 = 12 faces.
			face_count = triangle_count * 2 + int64_t(n) * 2;
			break;
		case MODE_SPIN:
			// A full turn closes on itself and has no caps. A square over 8 steps needs 64 faces,
			// and 68 when it turns by less than 360 degrees.
			face_count = int64_t(n) * 2 * spin_sides + (spin_degrees < 360 ? triangle_count * 2 : 0);
			break;
		case MODE_PATH:
			// A joined path has no ends and so no caps: a square over 4 segments needs 32 faces
			// joined and 36 open.
			face_count = int64_t(n) * 2 * splits + (path_joined ? 0 : triangle_count * 2);
			break;
		default:
			// A mode value outside the enumeration adds no faces and ends as an empty brush.
			face_count = 0;
			break;
	}
	if (!check_face_count(face_count)) {
		return new CSGBrush;
	}

	CSGFaceArrays arrays;
	arrays.begin(int(face_count), material, invert_faces);
	const int *tri = triangles.ptr();

	switch (mode) {
		case MODE_DEPTH: {
			for (int t = 0; t < triangle_count * 3; t += 3) {
				const Vector2 &a = p[tri[t]], &b = p[tri[t + 1]], &c = p[tri[t + 2]];
				// The far cap keeps the corner order of the triangulation and the cap at z = 0
				// swaps two corners, so the caps face away from each other. The far one is seen
				// from behind, hence its mirrored UVs.
				arrays.add(Vector3(a.x, a.y, -depth), Vector3(b.x, b.y, -depth), Vector3(c.x, c.y, -depth),
						cap_uv(a, true), cap_uv(b, true), cap_uv(c, true), false);
			}
			for (int t = 0; t < triangle_count * 3; t += 3) {
				const Vector2 &a = p[tri[t]], &b = p[tri[t + 1]], &c = p[tri[t + 2]];
				arrays.add(Vector3(a.x, a.y, 0), Vector3(c.x, c.y, 0), Vector3(b.x, b.y, 0), cap_uv(a, false),
						cap_uv(c, false), cap_uv(b, false), false);
			}
			for (int j = 0; j < n; j++) {
				const Vector2 &a = p[j];
				const Vector2 &b = p[(j + 1) % n];
				// Along the depth u runs from 0 at the far end to 1 at z = 0, and v runs along the
				// edge, so each edge shows the full texture.
				arrays.add(Vector3(a.x, a.y, -depth), Vector3(b.x, b.y, -depth), Vector3(b.x, b.y, 0), Vector2(0, 0),
						Vector2(0, 1), Vector2(1, 1), smooth_faces);
				arrays.add(Vector3(b.x, b.y, 0), Vector3(a.x, a.y, 0), Vector3(a.x, a.y, -depth), Vector2(1, 1),
						Vector2(1, 0), Vector2(0, 0), smooth_faces);
			}
		} break;
		case MODE_SPIN: {
			// The angle is negative, so the outline leaves the plane z = 0 towards -Z. With 90
			// degrees over 4 steps, step 2 gives 45 degrees, or about -0.785.
			auto angle = [this](int p_step) {
				const float q = float(p_step) / float(spin_sides) * spin_degrees;
				return float(-Math_PI * 2.0 * double(q) / 360.0);
			};
			// The X coordinate of the outline is its distance from the Y axis, and its height is
			// kept.
			auto place = [](const Vector2 &p_point, float p_cos, float p_sin) {
				return Vector3(p_point.x * p_cos, p_point.y, p_point.x * p_sin);
			};
			float c0 = std::cos(angle(0));
			float s0 = std::sin(angle(0));
			for (int i = 0; i < spin_sides; i++) {
				const float a1 = angle(i + 1);
				const float c1 = std::cos(a1);
				const float s1 = std::sin(a1);
				for (int j = 0; j < n; j++) {
					const Vector2 &pj = p[j];
					const Vector2 &pn = p[(j + 1) % n];
					const Vector3 a = place(pj, c0, s0);
					const Vector3 b = place(pn, c1, s1);
					const Vector3 k = place(pn, c0, s0);
					const Vector3 e = place(pj, c1, s1);
					arrays.add(a, b, k, Vector2(0, 0), Vector2(1, 1), Vector2(0, 1), smooth_faces);
					arrays.add(b, a, e, Vector2(1, 1), Vector2(0, 0), Vector2(1, 0), smooth_faces);
				}
				// The start cap lies in the plane z = 0 and faces +Z, against the direction of the
				// sweep.
				if (i == 0 && spin_degrees < 360) {
					for (int t = 0; t < triangle_count * 3; t += 3) {
						const Vector2 &a = p[tri[t]], &b = p[tri[t + 1]], &c = p[tri[t + 2]];
						arrays.add(Vector3(a.x, a.y, 0), Vector3(c.x, c.y, 0), Vector3(b.x, b.y, 0), cap_uv(a, false),
								cap_uv(c, false), cap_uv(b, false), false);
					}
				}
				if (i == spin_sides - 1 && spin_degrees < 360) {
					for (int t = 0; t < triangle_count * 3; t += 3) {
						const Vector2 &a = p[tri[t]], &b = p[tri[t + 1]], &c = p[tri[t + 2]];
						// The end cap is placed at the last angle. Its corners run the other way
						// round than those of the start cap, so that it faces out of the solid as
						// well.
						arrays.add(place(a, c1, s1), place(b, c1, s1), place(c, c1, s1), cap_uv(a, true),
								cap_uv(b, true), cap_uv(c, true), false);
					}
				}
				// The next step starts from the very same sine and cosine, so neighbouring strips
				// share their corners exactly.
				c0 = c1;
				s0 = s1;
			}
		} break;
		case MODE_PATH: {
			const float length = curve->get_baked_length();
			float u0 = 0;
			// Without continuous U each strip runs from 0 to 1. With it, both values start at 0
			// and U grows by the distance between ring origins: rings 1 apart give strips from 0
			// to 1, then 1 to 2. The sum is not scaled to the path's length.
			float u1 = path_continuous_u ? 0.0f : 1.0f;
			// The curve is given in the space of the path node. In local mode its points are used
			// directly as points of this node; otherwise they go through world space, so the solid
			// follows the path where it stands.
			const Transform base =
					path_local ? Transform() : get_global_transform().affine_inverse() * path->get_global_transform();
			Vector3 initial_direction;
			if (path_rotation == PATH_ROTATION_POLYGON) {
				initial_direction = (path->get_global_transform().affine_inverse() * get_global_transform())
											.xform(Vector3(0, 0, -1));
			} else {
				// The direction of the first 0.1 units of the curve. In path rotation mode it
				// holds for all rings; in follow mode only for those at offset 0.
				initial_direction = (curve->interpolate_baked(0.1f) - curve->interpolate_baked(0)).normalized();
			}
			auto at = [](const Transform &p_xform, const Vector2 &p_point) {
				return p_xform.xform(Vector3(p_point.x, p_point.y, 0));
			};
			// Faces are wound as in depth and spin mode, the normal (a - c) x (a - b) out of
			// the swept solid, so booleans see its inside where it is.
			Transform previous;
			for (int64_t i = 0; i <= splits; i++) {
				// The multiple of the interval is capped at the curve's end. For a length of 1 and
				// an interval of 0.3 the five rings lie at 0, 0.3, 0.6, 0.9 and 1.
				float offset = MIN(float(i) * path_interval, length);
				if (i == splits && path_joined) {
					// The last ring of a joined path returns to the start. At offset 0 it also
					// takes the initial direction and the same tilt, so it coincides with the
					// first ring and closes the solid.
					offset = 0;
				}
				const Vector3 point = curve->interpolate_baked(offset);
				Vector3 direction = initial_direction;
				// In follow mode each ring faces along the stretch of 0.1 units just before it. At
				// offset 0 there is no such stretch, so the initial direction remains.
				if (path_rotation == PATH_ROTATION_PATH_FOLLOW && offset > 0) {
					const float back = float(double(offset) - 0.1);
					direction = (curve->interpolate_baked(offset) - curve->interpolate_baked(back)).normalized();
				}
				// The ring is laid out in the space of the path and only then moved into the space
				// of this node.
				const Transform ring = base * path_frame(point, direction, curve->interpolate_baked_tilt(offset));

				if (i == 0 && !path_joined) {
					for (int t = 0; t < triangle_count * 3; t += 3) {
						const Vector2 &a = p[tri[t]], &b = p[tri[t + 1]], &c = p[tri[t + 2]];
						arrays.add(at(ring, a), at(ring, c), at(ring, b), cap_uv(a, false), cap_uv(c, false),
								cap_uv(b, false), false);
					}
				}
				// A strip joins a ring to the one before it, so the first ring adds no walls and
				// the splits + 1 rings give splits strips.
				if (i >= 1) {
					if (path_continuous_u) {
						u0 = u1;
						u1 += previous.origin.distance_to(ring.origin);
					}
					for (int j = 0; j < n; j++) {
						const Vector2 &pj = p[j];
						const Vector2 &pn = p[(j + 1) % n];
						arrays.add(at(previous, pj), at(ring, pn), at(previous, pn), Vector2(u0, 1), Vector2(u1, 0),
								Vector2(u0, 0), smooth_faces);
						arrays.add(at(ring, pn), at(previous, pj), at(ring, pj), Vector2(u1, 0), Vector2(u0, 1),
								Vector2(u1, 1), smooth_faces);
					}
				}
				if (i == splits && !path_joined) {
					for (int t = 0; t < triangle_count * 3; t += 3) {
						const Vector2 &a = p[tri[t]], &b = p[tri[t + 1]], &c = p[tri[t + 2]];
						arrays.add(at(ring, a), at(ring, b), at(ring, c), cap_uv(a, true), cap_uv(b, true),
								cap_uv(c, true), false);
					}
				}
				previous = ring;
			}
		} break;
		default:
			break;
	}
	// The UVs of all modes are written with V running upwards and are turned over here in one go.
	return arrays.finish(true);
}

void CSGPolygon::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_polygon", &CSGPolygon::set_polygon);
	ClassDB::bind_method("get_polygon", &CSGPolygon::get_polygon);
	ClassDB::bind_method("set_mode", &CSGPolygon::set_mode);
	ClassDB::bind_method("get_mode", &CSGPolygon::get_mode);
	ClassDB::bind_method("set_depth", &CSGPolygon::set_depth);
	ClassDB::bind_method("get_depth", &CSGPolygon::get_depth);
	ClassDB::bind_method("set_spin_degrees", &CSGPolygon::set_spin_degrees);
	ClassDB::bind_method("get_spin_degrees", &CSGPolygon::get_spin_degrees);
	ClassDB::bind_method("set_spin_sides", &CSGPolygon::set_spin_sides);
	ClassDB::bind_method("get_spin_sides", &CSGPolygon::get_spin_sides);
	ClassDB::bind_method("set_path_node", &CSGPolygon::set_path_node);
	ClassDB::bind_method("get_path_node", &CSGPolygon::get_path_node);
	ClassDB::bind_method("set_path_interval", &CSGPolygon::set_path_interval);
	ClassDB::bind_method("get_path_interval", &CSGPolygon::get_path_interval);
	ClassDB::bind_method("set_path_rotation", &CSGPolygon::set_path_rotation);
	ClassDB::bind_method("get_path_rotation", &CSGPolygon::get_path_rotation);
	ClassDB::bind_method("set_path_local", &CSGPolygon::set_path_local);
	ClassDB::bind_method("is_path_local", &CSGPolygon::is_path_local);
	ClassDB::bind_method("set_path_continuous_u", &CSGPolygon::set_path_continuous_u);
	ClassDB::bind_method("is_path_continuous_u", &CSGPolygon::is_path_continuous_u);
	ClassDB::bind_method("set_path_joined", &CSGPolygon::set_path_joined);
	ClassDB::bind_method("is_path_joined", &CSGPolygon::is_path_joined);
	ClassDB::bind_method("set_material", &CSGPolygon::set_material);
	ClassDB::bind_method("get_material", &CSGPolygon::get_material);
	ClassDB::bind_method("set_smooth_faces", &CSGPolygon::set_smooth_faces);
	ClassDB::bind_method("get_smooth_faces", &CSGPolygon::get_smooth_faces);
	ClassDB::bind_method("_is_editable_3d_polygon", &CSGPolygon::_is_editable_3d_polygon);
	ClassDB::bind_method("_has_editable_3d_polygon_no_depth", &CSGPolygon::_has_editable_3d_polygon_no_depth);
	// This and the next method are targets of the path's signals, which find them by name.
	ClassDB::bind_method("_path_exited", &CSGPolygon::_path_exited);
	ClassDB::bind_method("_path_changed", &CSGPolygon::_path_changed);

	const char *exp_range = "0.001,1000.0,0.001,or_greater";
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Depth,Spin,Path"), "set_mode",
			"get_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "depth", PROPERTY_HINT_EXP_RANGE, exp_range), "set_depth",
			"get_depth");
	// The editor offers whole turns from 1 degree up, while the setter lets scripts go lower.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "spin_degrees", PROPERTY_HINT_RANGE, "1,360,0.1"),
			"set_spin_degrees", "get_spin_degrees");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "spin_sides", PROPERTY_HINT_RANGE, "3,64,1"),
			"set_spin_sides", "get_spin_sides");
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "path_node", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Path"),
			"set_path_node", "get_path_node");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "path_interval", PROPERTY_HINT_EXP_RANGE, exp_range),
			"set_path_interval", "get_path_interval");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "path_rotation", PROPERTY_HINT_ENUM, "Polygon,Path,PathFollow"),
			"set_path_rotation", "get_path_rotation");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "path_local"), "set_path_local", "is_path_local");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "path_continuous_u"), "set_path_continuous_u",
			"is_path_continuous_u");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "path_joined"), "set_path_joined", "is_path_joined");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "smooth_faces"), "set_smooth_faces", "get_smooth_faces");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "SpatialMaterial,ShaderMaterial"),
			"set_material", "get_material");

	ClassDB::bind_integer_constant(cls, "Mode", "MODE_DEPTH", MODE_DEPTH);
	ClassDB::bind_integer_constant(cls, "Mode", "MODE_SPIN", MODE_SPIN);
	ClassDB::bind_integer_constant(cls, "Mode", "MODE_PATH", MODE_PATH);
	ClassDB::bind_integer_constant(cls, "PathRotation", "PATH_ROTATION_POLYGON", PATH_ROTATION_POLYGON);
	ClassDB::bind_integer_constant(cls, "PathRotation", "PATH_ROTATION_PATH", PATH_ROTATION_PATH);
	ClassDB::bind_integer_constant(cls, "PathRotation", "PATH_ROTATION_PATH_FOLLOW", PATH_ROTATION_PATH_FOLLOW);
}

// ---- Registration ----

void register_csg_types() {
	// The base classes come before those that derive from them. They are registered as virtual, so
	// they exist as types but cannot be instantiated by name.
	ClassDB::register_virtual_class<CSGShape>();
	ClassDB::register_virtual_class<CSGPrimitive>();
	ClassDB::register_class<CSGMesh>();
	ClassDB::register_class<CSGSphere>();
	ClassDB::register_class<CSGBox>();
	ClassDB::register_class<CSGCylinder>();
	ClassDB::register_class<CSGTorus>();
	ClassDB::register_class<CSGPolygon>();
	ClassDB::register_class<CSGCombiner>();
}
