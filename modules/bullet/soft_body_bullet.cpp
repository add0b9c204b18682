/*
 * Simulates a mesh surface as a Bullet soft body and copies the moving nodes back to a vertex
 * buffer. set_soft_mesh welds vertices at equal positions into nodes and builds the body, and
 * setup_soft_body then applies the stored parameters, mass and pins. node_vertex_map links each
 * node to its mesh vertices, and both update_visual and set_soft_transform depend on it.
 * Parameters and pins can be set before there is a mesh: they are kept in members and applied at
 * each build. A new mesh replaces the Bullet body while the space, parameters and pins stay.
 */
#include "modules/bullet/soft_body_bullet.h"

#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "core/error_macros.h"
#include "modules/bullet/bullet_types_converter.h"
#include "modules/bullet/space_bullet.h"
#include "scene/resources/mesh.h"
#include "servers/visual_server.h"

// Whole vertices that fit, or -1 when the layout is unusable. Position and normal take 12 bytes
// each, so with a stride of 24 an offset may be at most 12. The stride is tested first, which
// keeps stride - 12 from going below zero and rules out a division by zero. A buffer of 100 bytes
// with stride 32 holds 3 vertices.
int SoftBodyByteBufferSink::get_vertex_capacity() const {
	if (!data || stride < 12 || position_offset > stride - 12 || normal_offset > stride - 12) {
		ERR_PRINT("The vertex buffer's offsets leave no room for a position and a normal within its stride.");
		return -1;
	}
	const size_t vertices = size / stride;
	return vertices > size_t(INT32_MAX) ? INT32_MAX : int(vertices);
}

// Does not check p_vertex: update_visual compares the highest index with the capacity before the
// first write. The bytes are copied with memcpy because the offsets need not be aligned for
// floats.
void SoftBodyByteBufferSink::write(int p_vertex, const Vector3 &p_position, const Vector3 &p_normal) {
	const float position[3] = { float(p_position.x), float(p_position.y), float(p_position.z) };
	const float normal[3] = { float(p_normal.x), float(p_normal.y), float(p_normal.z) };
	uint8_t *vertex = data + size_t(p_vertex) * stride;
	std::memcpy(vertex + position_offset, position, sizeof(position));
	std::memcpy(vertex + normal_offset, normal, sizeof(normal));
}

SoftBodyBullet::SoftBodyBullet() :
		CollisionObjectBullet(KIND_SOFT_BODY) {
	set_collision_layer(1);
	set_collision_mask(1);
}

SoftBodyBullet::~SoftBodyBullet() {
	// The base deletes the Bullet soft body.
	bt_soft_body = nullptr;
}

// Being 0 without a body, it makes has_node refuse every index then.
int SoftBodyBullet::node_count() const {
	return bt_soft_body ? bt_soft_body->m_nodes.size() : 0;
}

// Reports under the caller's function name, so the message points to the method that was given the
// bad index.
bool SoftBodyBullet::has_node(int p_index, const char *p_function) const {
	if (p_index < 0 || p_index >= node_count()) {
		report_error(p_function, __FILE__, __LINE__,
				"Index p_index = " + String::from_int64(p_index) + " is out of bounds (node count = " + String::from_int64(node_count()) + ").");
		return false;
	}
	return true;
}

// The body leaves the world before it is deleted, as the world would otherwise keep a dangling
// pointer. bt_object is cleared too, because the base deletes through it, and material belonged to
// the deleted body. The space member stays set, so the next build joins the same space.
void SoftBodyBullet::release_bullet_soft_body() {
	if (!bt_soft_body) {
		return;
	}
	if (space) {
		space->remove_soft_body(this);
	}
	delete bt_soft_body;
	bt_soft_body = nullptr;
	bt_object = nullptr;
	material = nullptr;
}

namespace {

// Equal positions weld: the map is keyed by the three coordinates, -0 taken as 0.
typedef std::tuple<float, float, float> PositionKey;

PositionKey key_of(const Vector3 &p_v) {
	return PositionKey(p_v.x + 0.0f, p_v.y + 0.0f, p_v.z + 0.0f);
}

} // namespace

// Uses surface 0 only. A cube with 24 vertices, three at each corner, becomes 8 nodes, which keeps
// its sides joined. A null mesh removes the body but leaves the pins.
void SoftBodyBullet::set_soft_mesh(const Ref<Mesh> &p_mesh) {
	if (p_mesh.is_null()) {
		mesh = Ref<Mesh>();
		release_bullet_soft_body();
		node_vertex_map.clear();
		return;
	}
	// Everything is checked before the body changes: a refused mesh keeps the old one.
	ERR_FAIL_COND_MSG(p_mesh->get_surface_count() < 1, "The soft body's mesh has no surface.");
	const Ref<Mesh> &soft_mesh = p_mesh;
	ERR_FAIL_COND(!(soft_mesh->surface_get_format(0) & VisualServer::ARRAY_FORMAT_INDEX));
	const Array arrays = p_mesh->surface_get_arrays(0);
	ERR_FAIL_COND_MSG(arrays.size() <= VisualServer::ARRAY_INDEX, "The soft body's mesh surface has no arrays.");
	const PoolVector<Vector3> vertices = arrays[VisualServer::ARRAY_VERTEX];
	const PoolVector<int> indices = arrays[VisualServer::ARRAY_INDEX];
	const int vertex_count = vertices.size();
	// Leftover indices are dropped: 8 indices give 2 triangles.
	const int triangle_count = indices.size() / 3;
	ERR_FAIL_COND_MSG(triangle_count == 0, "The soft body's mesh has no triangles.");

	PoolVector<Vector3>::Read v = vertices.read();
	PoolVector<int>::Read idx = indices.read();
	// The indices are later used to look up node_of_vertex without another check.
	for (int i = 0; i < triangle_count * 3; i++) {
		if (idx[i] < 0 || idx[i] >= vertex_count) {
			ERR_FAIL_MSG("The soft body's mesh has the index " + String::from_int64(idx[i]) + " outside its " + String::from_int64(vertex_count) + " vertices.");
		}
	}

	Vector<Vector<int>> welded;
	Vector<int> node_of_vertex;
	node_of_vertex.resize(vertex_count);
	{
		std::map<PositionKey, int> ids;
		for (int i = 0; i < vertex_count; i++) {
			// A NaN would also break the ordering that the map relies on.
			if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y) || !std::isfinite(v[i].z)) {
				ERR_FAIL_MSG("The soft body's mesh has a vertex that is not a finite position.");
			}
			// The proposed id is the next free slot in welded and is used only if the position is
			// new. Positions A, B, A, C give the nodes {0, 2}, {1}, {3}, and node_of_vertex
			// becomes 0, 1, 0, 2.
			const std::pair<std::map<PositionKey, int>::iterator, bool> at = ids.insert(std::make_pair(key_of(v[i]), welded.size()));
			if (at.second) {
				if (welded.size() >= MAX_NODES) {
					ERR_FAIL_MSG("The soft body's mesh has more than " + String::from_int64(MAX_NODES) + " distinct vertex positions.");
				}
				welded.push_back(Vector<int>());
			}
			// Vertices arrive in rising order, so each list ends with its highest index;
			// update_visual relies on that.
			welded.write_access[at.first->second].push_back(i);
			node_of_vertex.write_access[i] = at.first->second;
		}
	}

	// From here on nothing can refuse the mesh, so the old body may go.
	mesh = p_mesh;
	release_bullet_soft_body();
	node_vertex_map = welded;

	Vector<btScalar> positions;
	positions.resize(node_vertex_map.size() * 3);
	for (int i = 0; i < node_vertex_map.size(); i++) {
		const Vector3 &p = v[node_vertex_map[i][0]];
		positions.write_access[i * 3] = p.x;
		positions.write_access[i * 3 + 1] = p.y;
		positions.write_access[i * 3 + 2] = p.z;
	}
	Vector<int> triangles;
	triangles.resize(triangle_count * 3);
	for (int j = 0; j < triangle_count; j++) {
		// Bullet winds its faces the other way round.
		triangles.write_access[j * 3] = node_of_vertex[idx[j * 3 + 2]];
		triangles.write_access[j * 3 + 1] = node_of_vertex[idx[j * 3 + 1]];
		triangles.write_access[j * 3 + 2] = node_of_vertex[idx[j * 3]];
	}
	// This lives only until the function returns, while the new body keeps a pointer to it;
	// setup_soft_body clears that pointer.
	btSoftBodyWorldInfo build_info;
	bt_soft_body = btSoftBodyHelpers::CreateFromTriMesh(build_info, positions.ptr(), triangles.ptr(), triangle_count, false);
	setup_soft_body();
}

void SoftBodyBullet::setup_soft_body() {
	if (!bt_soft_body) {
		return;
	}
	setup_bullet_object(bt_soft_body);
	bt_soft_body->m_worldInfo = nullptr;
	bt_soft_body->getCollisionShape()->setMargin(0.01f);
	// A Bullet collision object starts out flagged as static.
	bt_soft_body->setCollisionFlags(bt_soft_body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
	if (space) {
		space->add_soft_body(this);
	}
	material = bt_soft_body->appendMaterial();
	// Links nodes that are two links apart, a to c where a-b and b-c are linked, so the surface
	// resists folding.
	bt_soft_body->generateBendingConstraints(2, material);
	apply_parameters();
	// Mass is spread before the pins are set. With a mass of 2 on 8 nodes each gets 0.25; had one
	// been pinned first, the other seven would share the full 2.
	bt_soft_body->setTotalMass(total_mass);
	btSoftBodyHelpers::ReoptimizeLinkOrder(bt_soft_body);
	bt_soft_body->updateBounds();
	for (int i = pinned_points.size() - 1; i >= 0; i--) {
		// Pins given for another mesh may name no node of this one.
		if (pinned_points[i] >= 0 && pinned_points[i] < node_count()) {
			bt_soft_body->setMass(pinned_points[i], 0);
		}
	}
}

// Needs a body and its material, so callers test bt_soft_body first. The one precision value sets
// all four solver iteration counts.
void SoftBodyBullet::apply_parameters() {
	material->m_kLST = linear_stiffness;
	material->m_kAST = areaAngular_stiffness;
	material->m_kVST = volume_stiffness;
	btSoftBody::Config &config = bt_soft_body->m_cfg;
	config.viterations = simulation_precision;
	config.piterations = simulation_precision;
	config.diterations = simulation_precision;
	config.citerations = simulation_precision;
	config.kDP = damping_coefficient;
	config.kDG = drag_coefficient;
	config.kPR = pressure_coefficient;
	config.kMT = pose_matching_coefficient;
}

// Nothing is written unless the whole body fits, so a buffer that is too small is never left half
// updated.
void SoftBodyBullet::update_visual(SoftBodyVisualSink &p_sink) {
	if (!bt_soft_body) {
		return;
	}
	int last_vertex = -1;
	for (int i = 0; i < node_vertex_map.size(); i++) {
		last_vertex = MAX(last_vertex, node_vertex_map[i][node_vertex_map[i].size() - 1]);
	}
	// The buffer may belong to another mesh than the one the body was built from.
	const int capacity = p_sink.get_vertex_capacity();
	if (capacity < 0) {
		return;
	}
	ERR_FAIL_COND_MSG(last_vertex >= capacity, "The vertex buffer holds " + String::from_int64(capacity) + " vertices, the soft body writes " + String::from_int64(last_vertex + 1) + ".");
	// Bullet creates nodes only up to the highest one a triangle uses, so trailing vertices
	// outside every triangle have a map entry but no node.
	const int nodes = MIN(node_vertex_map.size(), node_count());
	for (int i = 0; i < nodes; i++) {
		const btSoftBody::Node &node = bt_soft_body->m_nodes[i];
		const Vector3 position = from_bullet(node.m_x);
		const Vector3 normal = from_bullet(node.m_n);
		// Welded vertices all get the node's one normal, so edges that were split in the mesh are
		// shaded smooth.
		for (int k = 0; k < node_vertex_map[i].size(); k++) {
			p_sink.write(node_vertex_map[i][k], position, normal);
		}
	}
	btVector3 min, max;
	bt_soft_body->getAabb(min, max);
	p_sink.set_aabb(AABB(from_bullet(min), from_bullet(max - min)));
}

// Puts the nodes back at the mesh's positions before transforming, since Bullet's transform
// applies to where they are now. Without that, moving to x = 5 twice would end at 10. Any
// deformation and motion is lost.
void SoftBodyBullet::set_soft_transform(const Transform &p_transform) {
	if (!bt_soft_body) {
		return;
	}
	if (mesh.is_valid() && mesh->get_surface_count() > 0) {
		const Array arrays = mesh->surface_get_arrays(0);
		const PoolVector<Vector3> vertices = arrays.size() > VisualServer::ARRAY_VERTEX ? PoolVector<Vector3>(arrays[VisualServer::ARRAY_VERTEX]) : PoolVector<Vector3>();
		PoolVector<Vector3>::Read v = vertices.read();
		for (int i = MIN(node_vertex_map.size(), node_count()) - 1; i >= 0; i--) {
			const int vertex = node_vertex_map[i][0];
			// The mesh may have changed since the body was built from it.
			if (vertex >= vertices.size()) {
				continue;
			}
			btSoftBody::Node &node = bt_soft_body->m_nodes[i];
			node.m_x = to_bullet(v[vertex]);
			// m_q is the previous position; making it equal to m_x leaves no apparent movement.
			node.m_q = node.m_x;
			node.m_v = btVector3(0, 0, 0);
			node.m_f = btVector3(0, 0, 0);
		}
	}
	bt_soft_body->transform(to_bullet(p_transform));
}

void SoftBodyBullet::set_simulation_precision(int p_value) {
	simulation_precision = p_value;
	if (bt_soft_body) {
		apply_parameters();
	}
}

void SoftBodyBullet::set_total_mass(real_t p_value) {
	// Zero, negative and NaN values all fail the test and become 1.
	total_mass = p_value > 0 ? p_value : 1.0f;
	if (bt_soft_body) {
		// Bullet scales the masses the nodes already have, so pinned nodes, whose mass is 0, stay
		// pinned.
		bt_soft_body->setTotalMass(total_mass);
	}
}

// Each setter stores its member and pushes the full parameter set to an existing body; without
// one, the next build picks the value up.
#define SOFT_BODY_PARAMETER_SETTER(m_name)               \
	void SoftBodyBullet::set_##m_name(real_t p_value) { \
		m_name = p_value;                                \
		if (bt_soft_body) {                              \
			apply_parameters();                          \
		}                                                \
	}

SOFT_BODY_PARAMETER_SETTER(linear_stiffness)
SOFT_BODY_PARAMETER_SETTER(areaAngular_stiffness)
SOFT_BODY_PARAMETER_SETTER(volume_stiffness)
SOFT_BODY_PARAMETER_SETTER(pressure_coefficient)
SOFT_BODY_PARAMETER_SETTER(pose_matching_coefficient)
SOFT_BODY_PARAMETER_SETTER(damping_coefficient)
SOFT_BODY_PARAMETER_SETTER(drag_coefficient)

#undef SOFT_BODY_PARAMETER_SETTER

Vector3 SoftBodyBullet::get_node_position(int p_index) const {
	// Testing the body first keeps a call made before a mesh is set from reporting an error.
	if (!bt_soft_body || !has_node(p_index, FUNCTION_STR)) {
		return Vector3();
	}
	return from_bullet(bt_soft_body->m_nodes[p_index].m_x);
}

void SoftBodyBullet::move_node(int p_index, const Vector3 &p_position) {
	if (!bt_soft_body || !has_node(p_index, FUNCTION_STR)) {
		return;
	}
	btSoftBody::Node &node = bt_soft_body->m_nodes[p_index];
	// The old position must be saved before m_x is overwritten. The node's velocity is left as it
	// was.
	node.m_q = node.m_x;
	node.m_x = to_bullet(p_position);
}

// Takes a mesh vertex index, not a node index, and reads the mesh as it is now, without the body's
// transform. An index out of range gives a zero vector and no error.
Vector3 SoftBodyBullet::get_vertex_rest_position(int p_index) const {
	if (mesh.is_null() || mesh->get_surface_count() < 1) {
		return Vector3();
	}
	const Array arrays = mesh->surface_get_arrays(0);
	if (arrays.size() <= VisualServer::ARRAY_VERTEX) {
		return Vector3();
	}
	const PoolVector<Vector3> vertices = arrays[VisualServer::ARRAY_VERTEX];
	if (p_index < 0 || p_index >= vertices.size()) {
		return Vector3();
	}
	return vertices[p_index];
}

void SoftBodyBullet::pin_node(int p_index, bool p_pin) {
	// Before a mesh there is nothing to check the index against: the build skips a pin
	// that names no node.
	if (bt_soft_body && !has_node(p_index, FUNCTION_STR)) {
		return;
	}
	// Ends at -1 when the node is not listed. Adding only in that case keeps the list free of
	// duplicates, so one removal is enough to unpin.
	int at = pinned_points.size() - 1;
	while (at >= 0 && pinned_points[at] != p_index) {
		at--;
	}
	if (p_pin) {
		if (at == -1) {
			pinned_points.push_back(p_index);
		}
	} else if (at != -1) {
		pinned_points.remove(at);
	}
	if (bt_soft_body) {
		// A freed node takes its share of the body's mass back.
		bt_soft_body->setMass(p_index, p_pin ? 0 : total_mass / node_count());
	}
}

void SoftBodyBullet::unpin_all_nodes() {
	if (bt_soft_body) {
		for (int i = pinned_points.size() - 1; i >= 0; i--) {
			// Passing this test also means node_count() is not 0 in the division below.
			if (pinned_points[i] >= 0 && pinned_points[i] < node_count()) {
				bt_soft_body->setMass(pinned_points[i], total_mass / node_count());
			}
		}
	}
	pinned_points.clear();
}

bool SoftBodyBullet::is_node_pinned(int p_index) const {
	if (bt_soft_body) {
		if (!has_node(p_index, FUNCTION_STR)) {
			return false;
		}
		// Bullet stores the inverse mass, which is 0 for a pinned node. With a body the answer
		// comes from the node itself, without one from the stored list.
		return bt_soft_body->m_nodes[p_index].m_im <= 0;
	}
	return pinned_points.find(p_index) != -1;
}

void SoftBodyBullet::on_collision_filters_changed() {
	// Bullet reads the group and mask when the body enters the world.
	reload_in_space();
}

// The space still remembers the body throughout, so only the world entry is renewed.
void SoftBodyBullet::reload_in_space() {
	if (space) {
		space->remove_soft_body(this);
		space->add_soft_body(this);
	}
}

// Leaving comes first, while space still names the old one. Remembering is separate from adding: a
// mesh change only removes and adds, and the body is forgotten only here. A null p_space just
// takes the body out.
void SoftBodyBullet::set_space(SpaceBullet *p_space) {
	if (space) {
		space->remove_soft_body(this);
		space->forget_soft_body(this);
	}
	space = p_space;
	if (space) {
		space->remember_soft_body(this);
		space->add_soft_body(this);
	}
}
