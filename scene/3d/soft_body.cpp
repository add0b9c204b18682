/*
 * Lets the physics server deform a rendered mesh. The node swaps its mesh for an uncompressed,
 * dynamically updatable copy, gives that copy to a server-side body, and connects to the visual
 * server's pre-draw signal. Before a frame is drawn, attached pinned points are moved to follow
 * their nodes, the server writes vertices into a byte copy of the surface, and that copy is
 * uploaded. A buffer must be bound to the mesh before it is opened for writing, and closed before
 * it is uploaded. Collision settings and pinned points are also kept on the node, while the
 * material parameters are held by the server alone.
 */
#include "scene/3d/soft_body.h"

#include <cstring>

#include "core/class_db.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/world.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

namespace {
// Looked up again on each call and may be null, so callers test it or go through
// SoftBody::_server().
PhysicsServer *ps() {
	return PhysicsServer::get_singleton();
}
VisualServer *vs() {
	return VisualServer::get_singleton();
}
const char *const FRAME_PRE_DRAW = "frame_pre_draw";
// Connected by name, so it must match the string bound in register_methods(), or the draw callback
// cannot be found.
const char *const DRAW_SOFT_MESH = "_draw_soft_mesh";
} // namespace

// ---- SoftBodyMeshBuffer ----

void SoftBodyMeshBuffer::prepare(RID p_mesh, int p_surface) {
	// An open writer points into the buffer's memory, so rebinding is refused until end_write()
	// has run.
	ERR_FAIL_COND(writing);
	if (mesh.is_valid()) {
		buffer.resize(0);
	}
	// The old binding is cleared before any check. Whichever check below fails, the mesh handle
	// stays empty and commit_surface() refuses to upload.
	mesh = RID();
	stride = 0;
	vertex_count = 0;
	ERR_FAIL_COND(!p_mesh.is_valid());
	ERR_FAIL_COND(!vs());

	const uint32_t format = vs()->mesh_surface_get_format(p_mesh, p_surface);
	const int array_len = vs()->mesh_surface_get_array_len(p_mesh, p_surface);
	const int index_len = vs()->mesh_surface_get_array_index_len(p_mesh, p_surface);
	PoolVector<uint8_t> bytes = vs()->mesh_surface_get_array(p_mesh, p_surface);
	uint32_t offsets[VS::ARRAY_MAX];
	const uint32_t format_stride = vs()->mesh_surface_make_offsets_from_format(format, array_len, index_len, offsets);

	// The server writes three floats at each offset of every vertex it names: the bytes
	// must hold that many vertices of that layout, positions as three floats. Without a
	// normal array of three floats the normal offset would land on other data, so normal
	// writes are then dropped.
	const bool position_floats = (format & VS::ARRAY_FORMAT_VERTEX) &&
			!(format & (VS::ARRAY_COMPRESS_VERTEX | VS::ARRAY_FLAG_USE_2D_VERTICES));
	// Missing or compressed normals do not reject the surface. They only switch normal writes off,
	// whereas unsuitable positions fail the whole call.
	const bool normal_floats = (format & VS::ARRAY_FORMAT_NORMAL) && !(format & VS::ARRAY_COMPRESS_NORMAL);
	ERR_FAIL_COND(array_len < 0);
	ERR_FAIL_COND(!position_floats);
	// Twelve bytes are three 32-bit floats. With positions at offset 0 and normals at 12, a stride
	// of 24 just passes, since 12 + 12 = 24. The sums are made in 64 bits so that a large offset
	// cannot wrap round and pass.
	ERR_FAIL_COND(uint64_t(offsets[VS::ARRAY_VERTEX]) + 12 > format_stride);
	ERR_FAIL_COND(normal_floats && uint64_t(offsets[VS::ARRAY_NORMAL]) + 12 > format_stride);
	// The last vertex must fit as well: 100 vertices with a stride of 24 need at least 2400 bytes.
	// This check is what lets the write methods test the vertex index alone.
	ERR_FAIL_COND(uint64_t(bytes.size()) < uint64_t(format_stride) * uint64_t(array_len));

	// The binding is filled in only after every check has passed, so a valid mesh handle implies
	// usable offsets, stride and vertex count.
	mesh = p_mesh;
	surface = p_surface;
	buffer = bytes;
	stride = format_stride;
	vertex_offset = offsets[VS::ARRAY_VERTEX];
	normal_offset = offsets[VS::ARRAY_NORMAL];
	vertex_count = array_len;
	has_normals = normal_floats;
}

// Opens the buffer for write_vertex() and write_normal(), which refuse to work outside a
// begin_write()/end_write() pair.
void SoftBodyMeshBuffer::begin_write() {
	writer = buffer.write();
	writing = true;
}

// Gives up write access to the bytes. It has to come before commit_surface(), which hands the same
// buffer to the visual server.
void SoftBodyMeshBuffer::end_write() {
	writer.release();
	writing = false;
}

// Uploads the whole buffer from byte 0, not just the vertices that changed. Attributes nobody
// wrote keep the bytes that prepare() fetched.
void SoftBodyMeshBuffer::commit_surface() {
	ERR_FAIL_COND(!mesh.is_valid());
	vs()->mesh_surface_update_region(mesh, surface, 0, buffer);
}

// Converts to 32-bit floats first, so the stored layout does not depend on the precision of
// Vector3. Vertex 2 with stride 24 and offset 12 is written at byte 2 * 24 + 12 = 60. Callers have
// already checked the index and the writer.
void SoftBodyMeshBuffer::_write_vector(int p_vertex, uint32_t p_offset, const Vector3 &p_value) {
	const float values[3] = { float(p_value.x), float(p_value.y), float(p_value.z) };
	std::memcpy(writer.ptr() + size_t(p_vertex) * stride + p_offset, values, sizeof(values));
}

void SoftBodyMeshBuffer::write_vertex(int p_vertex, const Vector3 &p_position) {
	ERR_FAIL_COND(!writing || !writer.ptr());
	ERR_FAIL_INDEX(p_vertex, vertex_count);
	_write_vector(p_vertex, vertex_offset, p_position);
}

// On a surface without float normals a valid call does nothing, so the server can send normals
// without knowing the layout.
void SoftBodyMeshBuffer::write_normal(int p_vertex, const Vector3 &p_normal) {
	ERR_FAIL_COND(!writing || !writer.ptr());
	ERR_FAIL_INDEX(p_vertex, vertex_count);
	if (has_normals) {
		_write_vector(p_vertex, normal_offset, p_normal);
	}
}

// Goes straight to the visual server and does not touch the byte buffer, so it needs a bound mesh
// but no open writer.
void SoftBodyMeshBuffer::write_aabb(const AABB &p_aabb) {
	ERR_FAIL_COND(!mesh.is_valid());
	vs()->mesh_set_custom_aabb(mesh, p_aabb);
}

// ---- SoftBody ----

Spatial *SoftBody::PinnedPoint::get_attachment() const {
	// The attachment is held by instance id, not by pointer: once the node is freed the lookup
	// gives null instead of a dangling pointer. An id of 0 means no attachment.
	return attachment_id ? Object::cast_to<Spatial>(ObjectDB::get_instance(attachment_id)) : nullptr;
}

SoftBody::SoftBody() {
	mesh_buffer = new_object<SoftBodyMeshBuffer>();
	if (ps()) {
		soft_body_rid = ps()->soft_body_create(false);
	}
	// A server without soft bodies answers the empty handle, which it would refuse here.
	if (soft_body_rid.is_valid()) {
		// Lets code that only has the server's handle find this node again, in the way
		// get_collision_exceptions() maps handles to objects.
		ps()->body_attach_object_instance_id(soft_body_rid, get_instance_id());
	}
}

// The body is freed before the buffer that the server writes into during a draw.
SoftBody::~SoftBody() {
	if (ps() && soft_body_rid.is_valid()) {
		ps()->free_rid(soft_body_rid);
	}
	free_object(mesh_buffer);
}

// The single gate for calls on the body: null when there is no server or when it created no soft
// body. Other methods test this result instead of checking the handle themselves.
PhysicsServer *SoftBody::_server() const {
	return soft_body_rid.is_valid() ? ps() : nullptr;
}

void SoftBody::_notification(int p_what) {
	switch (p_what) {
		// The path is resolved here because looking up a node by path needs this node to be in the
		// tree.
		case NOTIFICATION_READY: {
			if (!parent_collision_ignore.is_empty()) {
				add_collision_exception_with(get_node(parent_collision_ignore));
			}
		} break;
		case NOTIFICATION_ENTER_WORLD: {
			if (_server()) {
				const Ref<World> world = get_world();
				// A node without a valid world puts the body in no space, shown by the empty
				// handle.
				_server()->soft_body_set_space(soft_body_rid, world.is_valid() ? world->get_space() : RID());
			}
			_prepare_server_mesh();
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (_server()) {
				// Only the space is taken away. The body and its settings live on, so entering a
				// world again just assigns a new space.
				_server()->soft_body_set_space(soft_body_rid, RID());
			}
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			_refresh_ray_pickable();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			// The server owns the body's placement; the node itself sits at the identity,
			// so the vertices the server writes are used as they are.
			if (_server()) {
				// Must run before the reset below, which wipes the placement. A node moved to (0,
				// 3, 0) passes that on to the server and then returns to the identity.
				_server()->soft_body_set_transform(soft_body_rid, get_global_transform());
			}
			// Notifications are off during the reset, since set_transform() would otherwise report
			// a change and send the identity to the server as a new placement. Being top level
			// keeps the parent's transform out of the global one.
			set_notify_transform(false);
			set_as_toplevel(true);
			set_transform(Transform());
			set_notify_transform(true);
		} break;
		default:
			break;
	}
}

// Whatever changed, the mesh setup is run again. That is cheap when nothing relevant changed,
// because the steps in _prepare_server_mesh() can be repeated.
void SoftBody::changed_callback(Object *p_changed, const char *p_prop) {
	(void)p_changed;
	(void)p_prop;
	_prepare_server_mesh();
}

// Brings the server's mesh and the pre-draw connection in line with the current mesh. The
// connection is tested first in both branches, so repeated calls neither connect twice nor
// disconnect something absent.
void SoftBody::_prepare_server_mesh() {
	const StringName signal(FRAME_PRE_DRAW);
	const StringName method(DRAW_SOFT_MESH);
	if (get_mesh().is_valid()) {
		// Comes first because it may replace the node's mesh. The next call reads get_mesh()
		// again, so the server receives the copy and not the source mesh.
		become_mesh_owner();
		if (_server()) {
			_server()->soft_body_set_mesh(soft_body_rid, get_mesh());
		}
		if (vs() && !vs()->is_connected(signal, this, method)) {
			vs()->connect(signal, this, method);
		}
	} else {
		if (_server()) {
			_server()->soft_body_set_mesh(soft_body_rid, Ref<Reference>());
		}
		if (vs() && vs()->is_connected(signal, this, method)) {
			vs()->disconnect(signal, this, method);
		}
	}
}

// Replaces the node's mesh with a private copy of its first surface, so that simulation does not
// write into a mesh resource others may share. Does nothing when there is no mesh or the current
// one is already owned.
void SoftBody::become_mesh_owner() {
	const Ref<Mesh> mesh = get_mesh();
	if (mesh.is_null() || (owns_mesh && mesh == owned_mesh)) {
		return;
	}
	owns_mesh = true;
	// Kept even when it cannot be copied, so that it is not tried again every frame.
	owned_mesh = mesh;

	// The node's material overrides are collected before set_mesh() and put back after it, so they
	// do not depend on surviving the swap.
	Vector<Ref<Material>> overrides;
	for (int i = 0; i < get_surface_material_count(); i++) {
		overrides.push_back(get_surface_material(i));
	}
	ERR_FAIL_COND(!mesh->get_surface_count());

	// Only surface 0 is copied and simulated, which matches the surface index that
	// _draw_soft_mesh() passes to prepare().
	const Array arrays = mesh->surface_get_arrays(0);
	const Array blend_shapes = mesh->surface_get_blend_shape_arrays(0);
	uint32_t format = mesh->surface_get_format(0);
	// SoftBodyMeshBuffer::prepare() rejects compressed positions and drops writes to compressed
	// normals, so both flags are removed. The dynamic flag is added because the surface is
	// uploaded again while drawing.
	format &= ~uint32_t(Mesh::ARRAY_COMPRESS_VERTEX | Mesh::ARRAY_COMPRESS_NORMAL);
	format |= Mesh::ARRAY_FLAG_USE_DYNAMIC_UPDATE;

	Ref<ArrayMesh> soft_mesh;
	soft_mesh.create_new();
	soft_mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, blend_shapes, format);
	soft_mesh->surface_set_material(0, mesh->surface_get_material(0));
	// Recorded before set_mesh(), so if that call leads back into this method, the guard at the
	// top sees an owned mesh and does not copy the copy.
	owned_mesh = soft_mesh;
	set_mesh(soft_mesh);
	for (int i = overrides.size() - 1; i >= 0; i--) {
		set_surface_material(i, overrides[i]);
	}
}

// Pre-draw callback: checks ownership, binds the buffer if needed, moves the pins, lets the server
// write the vertices and uploads them.
void SoftBody::_draw_soft_mesh() {
	const Ref<Mesh> mesh = get_mesh();
	if (mesh.is_null()) {
		return;
	}
	// A mesh set after the node became owner is copied and simulated in its turn; the
	// buffer follows whatever mesh the node now renders.
	if (owns_mesh && mesh != owned_mesh) {
		_prepare_server_mesh();
	}
	// The mesh is fetched again because _prepare_server_mesh() may just have replaced it. The
	// local variable still refers to the earlier one.
	const RID mesh_rid = get_mesh()->get_rid();
	if (!mesh_buffer->is_bound() || mesh_buffer->get_mesh() != mesh_rid) {
		mesh_buffer->prepare(mesh_rid, 0);
		// Runs once, at the first binding. Later mesh changes bind the buffer again but skip this.
		// The transform reset is deferred so that it does not happen in the middle of the draw
		// callback. The flag also lets _push_pinned_points() start working.
		if (!simulation_running) {
			simulation_running = true;
			call_deferred("set_as_toplevel", true);
			call_deferred("set_transform", Transform());
		}
	}
	// An unbound buffer has nothing the server could write into.
	if (!mesh_buffer->is_bound()) {
		return;
	}
	_push_pinned_points();
	mesh_buffer->begin_write();
	if (_server()) {
		_server()->soft_body_update_visual_server(soft_body_rid, mesh_buffer);
	}
	mesh_buffer->end_write();
	mesh_buffer->commit_surface();
}

// The body can be picked only while the flag is set and the node is visible in the tree. Outside
// the tree nothing is sent, and the stored flag waits for the next refresh.
void SoftBody::_refresh_ray_pickable() {
	if (!is_inside_tree()) {
		return;
	}
	if (_server()) {
		_server()->soft_body_set_ray_pickable(soft_body_rid, ray_pickable && is_visible_in_tree());
	}
}

void SoftBody::set_ray_pickable(bool p_ray_pickable) {
	ray_pickable = p_ray_pickable;
	_refresh_ray_pickable();
}

// The value is stored even without a body, since the per-bit methods build on the stored mask.
void SoftBody::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	if (_server()) {
		_server()->soft_body_set_collision_mask(soft_body_rid, p_mask);
	}
}

void SoftBody::set_collision_layer(uint32_t p_layer) {
	collision_layer = p_layer;
	if (_server()) {
		_server()->soft_body_set_collision_layer(soft_body_rid, p_layer);
	}
}

// Goes through the full setter so that the field and the server stay equal. The layer version
// works the same way.
void SoftBody::set_collision_mask_bit(int p_bit, bool p_value) {
	set_collision_mask(CollisionObject::with_bit(collision_mask, p_bit, p_value));
}

bool SoftBody::get_collision_mask_bit(int p_bit) const {
	return CollisionObject::has_bit(collision_mask, p_bit);
}

void SoftBody::set_collision_layer_bit(int p_bit, bool p_value) {
	set_collision_layer(CollisionObject::with_bit(collision_layer, p_bit, p_value));
}

bool SoftBody::get_collision_layer_bit(int p_bit) const {
	return CollisionObject::has_bit(collision_layer, p_bit);
}

// Turns the server's handles back into nodes. An exception whose object is gone or is not a
// PhysicsBody appears as a null entry, so callers must check each element.
Array SoftBody::get_collision_exceptions() {
	Array ret;
	if (!_server()) {
		return ret;
	}
	List<RID> exceptions;
	_server()->soft_body_get_collision_exceptions(soft_body_rid, &exceptions);
	for (const List<RID>::Element *E = exceptions.front(); E; E = E->next()) {
		const ObjectID id = _server()->body_get_object_instance_id(E->get());
		ret.push_back(Object::cast_to<PhysicsBody>(ObjectDB::get_instance(id)));
	}
	return ret;
}

// Accepts any CollisionObject and fails on other nodes. The exception is recorded only by the
// server, so without a body the call has no effect.
void SoftBody::add_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	CollisionObject *collision_object = Object::cast_to<CollisionObject>(p_node);
	ERR_FAIL_COND(!collision_object);
	if (_server()) {
		_server()->soft_body_add_collision_exception(soft_body_rid, collision_object->get_rid());
	}
}

void SoftBody::remove_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	CollisionObject *collision_object = Object::cast_to<CollisionObject>(p_node);
	ERR_FAIL_COND(!collision_object);
	if (_server()) {
		_server()->soft_body_remove_collision_exception(soft_body_rid, collision_object->get_rid());
	}
}

// The parameters live in the server only: a node without a soft body reads 0, as a
// server without soft bodies answers.
#define SOFT_BODY_PARAMETER(m_type, m_name)                            \
	void SoftBody::set_##m_name(m_type p_value) {                      \
		if (_server()) {                                               \
			_server()->soft_body_set_##m_name(soft_body_rid, p_value); \
		}                                                              \
	}                                                                  \
	m_type SoftBody::get_##m_name() {                                  \
		return _server() ? _server()->soft_body_get_##m_name(soft_body_rid) : m_type(0); \
	}

// Each line expands to one setter and one getter. The name is pasted into the server's function
// names as well, so the odd spelling of areaAngular_stiffness has to match there.
SOFT_BODY_PARAMETER(int, simulation_precision)
SOFT_BODY_PARAMETER(real_t, total_mass)
SOFT_BODY_PARAMETER(real_t, linear_stiffness)
SOFT_BODY_PARAMETER(real_t, areaAngular_stiffness)
SOFT_BODY_PARAMETER(real_t, volume_stiffness)
SOFT_BODY_PARAMETER(real_t, pressure_coefficient)
SOFT_BODY_PARAMETER(real_t, pose_matching_coefficient)
SOFT_BODY_PARAMETER(real_t, damping_coefficient)
SOFT_BODY_PARAMETER(real_t, drag_coefficient)

#undef SOFT_BODY_PARAMETER

String SoftBody::get_configuration_warning() const {
	String warning = Node::get_configuration_warning();
	// The condition texts are empty in this runtime: each failed condition adds only its
	// separator.
	if (get_mesh().is_null() && !warning.empty()) {
		warning += "\n\n";
	}
	const Basis &basis = get_transform().basis;
	bool unscaled = true;
	for (int i = 0; i < 3; i++) {
		// An axis may differ from unit length by up to 0.05: a scale of 1.04 counts as unscaled,
		// 1.06 does not. The length is never negative, so a mirrored axis passes.
		if (Math::abs(basis.get_axis(i).length() - 1.0f) > 0.05f) {
			unscaled = false;
		}
	}
	if (!unscaled && !warning.empty()) {
		warning += "\n\n";
	}
	return warning;
}

// ---- Pinned points ----

int SoftBody::_find_pinned_point(int p_point_index) const {
	PoolVector<PinnedPoint>::Read r = pinned_points.read();
	for (int i = pinned_points.size() - 1; i >= 0; i--) {
		if (r[i].point_index == p_point_index) {
			return i;
		}
	}
	return -1;
}

// Finds the node at the path and stores where the point lies in that node's space. An empty path,
// or one that finds nothing, leaves the id and offset as they were. A node that is not a Spatial
// clears the id but keeps the offset.
void SoftBody::_attach_pinned_point(PinnedPoint &r_point, const NodePath &p_path) {
	if (p_path.is_empty()) {
		return;
	}
	Node *node = get_node_or_null(p_path);
	if (!node) {
		return;
	}
	Spatial *attachment = Object::cast_to<Spatial>(node);
	r_point.attachment_id = attachment ? attachment->get_instance_id() : 0;
	if (!attachment) {
		return;
	}
	// With this node at the identity, an attachment at (0, 2, 0) and a point at (1, 5, 0) give the
	// offset (1, 3, 0). When the attachment moves to (0, 4, 0), _push_pinned_points() sends the
	// point to (1, 7, 0).
	Transform to_attachment = attachment->get_global_transform().affine_inverse();
	to_attachment *= get_global_transform();
	const Vector3 position = _server() ? _server()->soft_body_get_point_global_position(soft_body_rid, r_point.point_index)
									   : Vector3();
	r_point.offset = to_attachment.xform(position);
}

// Updates the entry for this point or appends a new one. It starts from the existing entry so that
// an offset which _attach_pinned_point() does not recompute is kept.
void SoftBody::store_pinned_point(int p_point_index, const NodePath &p_path) {
	const int found = _find_pinned_point(p_point_index);
	PinnedPoint point;
	if (found >= 0) {
		point = pinned_points[found];
	}
	point.point_index = p_point_index;
	point.spatial_attachment_path = p_path;
	_attach_pinned_point(point, p_path);
	if (found >= 0) {
		pinned_points.set(found, point);
	} else {
		pinned_points.push_back(point);
	}
}

void SoftBody::_drop_pinned_point(int p_point_index) {
	const int found = _find_pinned_point(p_point_index);
	if (found >= 0) {
		pinned_points.remove(found);
	}
}

// Pins on the server and then records the point. Pinning a point again is how its attachment path
// is changed, as _set() does.
void SoftBody::pin_soft_point(int p_point_index, const NodePath &p_path) {
	if (_server()) {
		_server()->soft_body_pin_point(soft_body_rid, p_point_index, true);
	}
	store_pinned_point(p_point_index, p_path);
}

void SoftBody::unpin_soft_point(int p_point_index) {
	if (_server()) {
		_server()->soft_body_pin_point(soft_body_rid, p_point_index, false);
	}
	_drop_pinned_point(p_point_index);
}

// Resolves the stored paths to instance ids again, once after each time the cache is marked stale.
// Offsets are not touched, so a value loaded through _set() survives.
void SoftBody::_update_cache_pin_points_datas() {
	if (!pin_cache_stale) {
		return;
	}
	// Cleared before the work, so a path that cannot be resolved is reported once and not on every
	// frame.
	pin_cache_stale = false;
	PoolVector<PinnedPoint>::Write w = pinned_points.write();
	if (!w.ptr()) {
		return;
	}
	for (int i = pinned_points.size() - 1; i >= 0; i--) {
		PinnedPoint &point = w[i];
		// Points without a path keep the id they have.
		if (!point.spatial_attachment_path.is_empty()) {
			Spatial *attachment = Object::cast_to<Spatial>(get_node(point.spatial_attachment_path));
			point.attachment_id = attachment ? attachment->get_instance_id() : 0;
		}
		if (!point.get_attachment()) {
			ERR_PRINT("Spatial node not defined in the pinned point, this is undefined behavior for SoftBody!");
		}
	}
}

// Moves each pinned point with a living attachment to that node's current position plus the stored
// offset. Points without one get no move command.
void SoftBody::_push_pinned_points() {
	if (!simulation_running) {
		return;
	}
	// Must finish before the read access below is opened, since it takes write access to the same
	// list.
	_update_cache_pin_points_datas();
	PhysicsServer *server = _server();
	PoolVector<PinnedPoint>::Read r = pinned_points.read();
	const int count = pinned_points.size();
	for (int i = 0; i < count; i++) {
		const PinnedPoint &point = r[i];
		const Spatial *attachment = point.get_attachment();
		if (attachment && server) {
			server->soft_body_move_point(soft_body_rid, point.point_index,
					attachment->get_global_transform().xform(point.offset));
		}
	}
}

// Makes the list match the given indices by position, telling the server only about differences.
// Going from [3, 7, 9] to [3, 8] unpins 9, leaves 3 alone, unpins 7 and pins 8.
void SoftBody::_set_pinned_points_indices(const Array &p_indices) {
	const int count = p_indices.size();
	const int old_count = pinned_points.size();
	// Surplus entries are unpinned before the resize, while their point indices can still be read.
	for (int i = old_count - 1; i >= count; i--) {
		if (_server()) {
			_server()->soft_body_pin_point(soft_body_rid, pinned_points[i].point_index, false);
		}
	}
	pinned_points.resize(count);
	for (int i = 0; i < count; i++) {
		const int index = p_indices[i];
		PinnedPoint point = pinned_points[i];
		if (point.point_index == index) {
			continue;
		}
		// An index of -1 stands for an entry that holds no point yet, so there is nothing to
		// unpin.
		if (point.point_index != -1 && _server()) {
			_server()->soft_body_pin_point(soft_body_rid, point.point_index, false);
		}
		point.point_index = index;
		// The new index is written first so that pin_soft_point() finds this entry and updates it.
		// Otherwise it would append another one and the list would outgrow the given indices.
		pinned_points.set(i, point);
		pin_soft_point(index, NodePath());
	}
}

Array SoftBody::_get_pinned_points_indices() const {
	Array ret;
	PoolVector<PinnedPoint>::Read r = pinned_points.read();
	for (int i = 0; i < pinned_points.size(); i++) {
		ret.push_back(r[i].point_index);
	}
	return ret;
}

// Splits a name such as "attachments/2/offset" into 2 and "offset". The index must lie within the
// current list, so "pinned_points" has to be set before any attachment property. The outputs may
// be written even when the result is false, so use them only on true.
bool SoftBody::_parse_attachment_property(const StringName &p_name, int &r_index, String &r_what) const {
	const String name = p_name;
	if (!name.begins_with("attachments/") || name.count_fields("/") != 3) {
		return false;
	}
	r_index = name.field_at_char('/', 1).to_int();
	r_what = name.field_at_char('/', 2);
	if (r_index < 0 || r_index >= pinned_points.size()) {
		return false;
	}
	return r_what == "point_index" || r_what == "spatial_attachment_path" || r_what == "offset";
}

bool SoftBody::_set(const StringName &p_name, const Variant &p_value) {
	if (String(p_name) == "pinned_points") {
		// Only a value that is a list of some kind is one: anything else would unpin all.
		if (!p_value.is_array()) {
			return false;
		}
		_set_pinned_points_indices(p_value);
		return true;
	}
	int index = 0;
	String what;
	if (!_parse_attachment_property(p_name, index, what)) {
		return false;
	}
	if (what == "spatial_attachment_path") {
		// Tries to attach at once, but the target may not be reachable yet, for example while
		// properties are being loaded. The stale mark makes the next push resolve the stored path
		// again.
		pin_soft_point(pinned_points[index].point_index, p_value);
		pin_cache_stale = true;
		return true;
	}
	if (what == "offset") {
		PinnedPoint point = pinned_points[index];
		point.offset = p_value;
		pinned_points.set(index, point);
		return true;
	}
	// The point index changes only through "pinned_points".
	return false;
}

bool SoftBody::_get(const StringName &p_name, Variant &r_ret) const {
	if (String(p_name) == "pinned_points") {
		r_ret = _get_pinned_points_indices();
		return true;
	}
	int index = 0;
	String what;
	if (!_parse_attachment_property(p_name, index, what)) {
		return false;
	}
	const PinnedPoint point = pinned_points[index];
	if (what == "point_index") {
		r_ret = point.point_index;
	} else if (what == "spatial_attachment_path") {
		r_ret = point.spatial_attachment_path;
	} else {
		// Only "offset" is left here, as _parse_attachment_property() admits just three names.
		r_ret = point.offset;
	}
	return true;
}

// The order matters when values are restored in sequence: the list sets the size, the path pins
// the point and may compute an offset, and the stored offset then replaces it.
void SoftBody::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::POOL_INT_ARRAY, "pinned_points"));
	for (int i = 0; i < pinned_points.size(); i++) {
		const String prefix = "attachments/" + String::from_int64(i) + "/";
		p_list->push_back(PropertyInfo(Variant::INT, prefix + "point_index"));
		p_list->push_back(PropertyInfo(Variant::NODE_PATH, prefix + "spatial_attachment_path"));
		p_list->push_back(PropertyInfo(Variant::VECTOR3, prefix + "offset"));
	}
}

// Pinned points are missing from the properties below because their number varies. They are
// exposed through _set(), _get() and _get_property_list().
void SoftBody::register_methods() {
	const StringName cls = get_class_static();
	// Needed for more than scripts: the pre-draw signal reaches this method through its bound
	// name.
	ClassDB::bind_method("_draw_soft_mesh", &SoftBody::_draw_soft_mesh);
	ClassDB::bind_method("set_collision_mask", &SoftBody::set_collision_mask);
	ClassDB::bind_method("get_collision_mask", &SoftBody::get_collision_mask);
	ClassDB::bind_method("set_collision_layer", &SoftBody::set_collision_layer);
	ClassDB::bind_method("get_collision_layer", &SoftBody::get_collision_layer);
	ClassDB::bind_method("set_collision_mask_bit", &SoftBody::set_collision_mask_bit);
	ClassDB::bind_method("get_collision_mask_bit", &SoftBody::get_collision_mask_bit);
	ClassDB::bind_method("set_collision_layer_bit", &SoftBody::set_collision_layer_bit);
	ClassDB::bind_method("get_collision_layer_bit", &SoftBody::get_collision_layer_bit);
	ClassDB::bind_method("set_parent_collision_ignore", &SoftBody::set_parent_collision_ignore);
	ClassDB::bind_method("get_parent_collision_ignore", &SoftBody::get_parent_collision_ignore);
	ClassDB::bind_method("get_collision_exceptions", &SoftBody::get_collision_exceptions);
	ClassDB::bind_method("add_collision_exception_with", &SoftBody::add_collision_exception_with);
	ClassDB::bind_method("remove_collision_exception_with", &SoftBody::remove_collision_exception_with);
	ClassDB::bind_method("set_simulation_precision", &SoftBody::set_simulation_precision);
	ClassDB::bind_method("get_simulation_precision", &SoftBody::get_simulation_precision);
	ClassDB::bind_method("set_total_mass", &SoftBody::set_total_mass);
	ClassDB::bind_method("get_total_mass", &SoftBody::get_total_mass);
	ClassDB::bind_method("set_linear_stiffness", &SoftBody::set_linear_stiffness);
	ClassDB::bind_method("get_linear_stiffness", &SoftBody::get_linear_stiffness);
	ClassDB::bind_method("set_areaAngular_stiffness", &SoftBody::set_areaAngular_stiffness);
	ClassDB::bind_method("get_areaAngular_stiffness", &SoftBody::get_areaAngular_stiffness);
	ClassDB::bind_method("set_volume_stiffness", &SoftBody::set_volume_stiffness);
	ClassDB::bind_method("get_volume_stiffness", &SoftBody::get_volume_stiffness);
	ClassDB::bind_method("set_pressure_coefficient", &SoftBody::set_pressure_coefficient);
	ClassDB::bind_method("get_pressure_coefficient", &SoftBody::get_pressure_coefficient);
	ClassDB::bind_method("set_pose_matching_coefficient", &SoftBody::set_pose_matching_coefficient);
	ClassDB::bind_method("get_pose_matching_coefficient", &SoftBody::get_pose_matching_coefficient);
	ClassDB::bind_method("set_damping_coefficient", &SoftBody::set_damping_coefficient);
	ClassDB::bind_method("get_damping_coefficient", &SoftBody::get_damping_coefficient);
	ClassDB::bind_method("set_drag_coefficient", &SoftBody::set_drag_coefficient);
	ClassDB::bind_method("get_drag_coefficient", &SoftBody::get_drag_coefficient);
	ClassDB::bind_method("set_ray_pickable", &SoftBody::set_ray_pickable);
	ClassDB::bind_method("is_ray_pickable", &SoftBody::is_ray_pickable);

	// The group gathers properties by the prefix "collision_", so the layer and mask must keep it
	// in their names.
	ClassDB::add_property_group(cls, "Collision", "collision_");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_layer", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collision_layer", "get_collision_layer");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collision_mask", "get_collision_mask");
	// Hint 30 names the collision object a path should point at, for editors.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::NODE_PATH, "parent_collision_ignore", PropertyHint(30), "Parent collision object"),
			"set_parent_collision_ignore", "get_parent_collision_ignore");
	// Range hints give minimum, maximum and step for editors. The setters pass values on without
	// clamping, so code can still send numbers outside them.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "simulation_precision", PROPERTY_HINT_RANGE, "1,100,1"),
			"set_simulation_precision", "get_simulation_precision");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "total_mass", PROPERTY_HINT_RANGE, "0.01,10000,1"),
			"set_total_mass", "get_total_mass");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "linear_stiffness", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_linear_stiffness", "get_linear_stiffness");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "areaAngular_stiffness", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_areaAngular_stiffness", "get_areaAngular_stiffness");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "volume_stiffness", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_volume_stiffness", "get_volume_stiffness");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pressure_coefficient"), "set_pressure_coefficient",
			"get_pressure_coefficient");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "damping_coefficient", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_damping_coefficient", "get_damping_coefficient");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "drag_coefficient", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_drag_coefficient", "get_drag_coefficient");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "pose_matching_coefficient", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_pose_matching_coefficient", "get_pose_matching_coefficient");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "ray_pickable"), "set_ray_pickable", "is_ray_pickable");
}
