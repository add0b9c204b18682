/*
 * Shows a mesh and, when a skin is bound, has it deformed either by the server's skeleton or on
 * the processor. For the processor a copy of the mesh is built without bone data; each
 * skeleton_updated signal then blends the kept source bytes into the copy's bytes and uploads
 * them. Changes that affect skinning go through _initialize_skinning, which picks the path, sets
 * the base the server draws and sends the surface materials again. Blend shape weights and surface
 * materials are also offered as dynamic properties, and the tools build collision bodies and
 * tangent lines as child nodes.
 */
#include "scene/3d/mesh_instance.h"

#include <cstring>
#include <mutex>

#include "core/class_db.h"
#include "core/project_settings.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

// ---- Mesh and materials ----

AABB MeshInstance::get_aabb() const {
	if (mesh.is_valid()) {
		return mesh->get_aabb();
	}
	return AABB();
}

PoolVector<Face3> MeshInstance::get_faces(uint32_t p_usage_flags) const {
	// Faces are given out only for solid or enclosing use; other flags, like a missing mesh, yield
	// an empty array.
	if (!(p_usage_flags & (FACES_SOLID | FACES_ENCLOSING)) || mesh.is_null()) {
		return PoolVector<Face3>();
	}
	return mesh->get_faces();
}

void MeshInstance::set_material_override(const Ref<Material> &p_material) {
	if (p_material == get_material_override()) {
		return;
	}
	GeometryInstance::set_material_override(p_material);
	// The build reads the normal mapping and correct-normals switches from the active material,
	// which an override replaces, so the copy has to be made again.
	if (software_skinning) {
		_initialize_skinning(true);
	}
}

// Brings the surface materials in line with the mesh's surface count; the caller must have checked
// that there is a mesh. Going from 3 surfaces to 1 drops the materials of surfaces 1 and 2, and
// growing again brings null entries, not the old ones.
void MeshInstance::_resize_materials() {
	const int count = mesh->get_surface_count();
	// Vector::resize keeps the entries below the new size and adds null ones.
	materials.resize(count);
}

void MeshInstance::set_mesh(const Ref<Mesh> &p_mesh) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	// Setting the same mesh again changes nothing, which also keeps the blend shape weights that a
	// real change clears below.
	if (mesh == p_mesh) {
		return;
	}
	// Checked before anything changes: a refusal leaves the old mesh fully connected.
	Skeleton *skeleton_to_disconnect = nullptr;
	if (skin_ref.is_valid() && mesh.is_valid() && _is_software_skinning_enabled() && is_visible_in_tree()) {
		ERR_FAIL_COND(!skin_ref->get_skeleton_node());
		skeleton_to_disconnect = skin_ref->get_skeleton_node();
	}
	if (mesh.is_valid()) {
		mesh->disconnect(sn->changed, this, sn->_mesh_changed);
	}
	if (skeleton_to_disconnect && skeleton_to_disconnect->is_connected("skeleton_updated", this, "_update_skinning")) {
		skeleton_to_disconnect->disconnect("skeleton_updated", this, "_update_skinning");
	}
	// The copy was built from the old mesh. It must go here, since the unforced
	// _initialize_skinning call below builds a copy only when there is none.
	if (software_skinning) {
		_destroy_software_skinning();
	}

	mesh = p_mesh;
	blend_shape_entries.clear();
	if (mesh.is_valid()) {
		// Entries are keyed by their property name, so that _set and _get need a single lookup: a
		// shape called Smile is found under blend_shapes/Smile. Of two shapes with the same name,
		// the later index wins.
		for (int i = 0; i < mesh->get_blend_shape_count(); i++) {
			BlendShapeEntry entry;
			entry.index = i;
			blend_shape_entries[StringName("blend_shapes/" + String(mesh->get_blend_shape_name(i)))] = entry;
		}
		mesh->connect(sn->changed, this, sn->_mesh_changed);
		_resize_materials();
		// The mesh changes but the binding to the skin does not, so the skeleton attached to the
		// instance is left alone.
		_initialize_skinning(false, false);
	} else {
		// An empty RID leaves the instance with nothing to draw. The materials list stays and is
		// fitted to the next mesh.
		set_base(RID());
	}
}

// Called through the mesh's changed signal, when surfaces may have come or gone. The copy still
// holds the old geometry, so a forced reset replaces it.
void MeshInstance::_mesh_changed() {
	ERR_FAIL_COND(mesh.is_null());
	_resize_materials();
	if (software_skinning) {
		_initialize_skinning(true);
	}
}

void MeshInstance::set_surface_material(int p_surface, const Ref<Material> &p_material) {
	// The bound is the list sized by the mesh, so no index is valid before the first mesh is set.
	ERR_FAIL_INDEX(p_surface, materials.size());
	materials.ptrw()[p_surface] = p_material;
	VisualServer::get_singleton()->instance_set_surface_material(get_instance(), p_surface,
			p_material.is_valid() ? p_material->get_rid() : RID());
	// The forced rebuild ends in _send_surface_materials, which uses the copy's surface numbers;
	// these can differ from p_surface when the build left surfaces out.
	if (software_skinning) {
		_initialize_skinning(true);
	}
}

Ref<Material> MeshInstance::get_surface_material(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, materials.size(), Ref<Material>());
	return materials[p_surface];
}

// The override of the whole instance wins, then the surface's own material, then the one stored in
// the mesh. An index outside the list is reported by get_surface_material, and the question still
// goes on to the mesh.
Ref<Material> MeshInstance::get_active_material(int p_surface) const {
	if (get_material_override().is_valid()) {
		return get_material_override();
	}
	const Ref<Material> surface_material = get_surface_material(p_surface);
	if (surface_material.is_valid()) {
		return surface_material;
	}
	if (mesh.is_valid()) {
		return mesh->surface_get_material(p_surface);
	}
	return Ref<Material>();
}

// ---- Skeleton and skin ----

void MeshInstance::set_skeleton_path(const NodePath &p_skeleton) {
	skeleton_path = p_skeleton;
	// A path can't be resolved outside the tree, so it is only stored; entering the tree resolves
	// it.
	if (is_inside_tree()) {
		_resolve_skeleton_path();
	}
}

void MeshInstance::set_skin(const Ref<Skin> &p_skin) {
	skin = p_skin;
	// active_skin is what gets registered and may later be filled with the skeleton's own skin,
	// while skin keeps what the caller gave, null included.
	active_skin = p_skin;
	if (is_inside_tree()) {
		_resolve_skeleton_path();
	}
}

// Binds the instance to the skeleton that the path names. An empty path, or a node that is not a
// Skeleton, leaves the new reference null, and with a mesh set _initialize_skinning then detaches
// the skeleton.
void MeshInstance::_resolve_skeleton_path() {
	// Checked before anything changes: a refusal keeps the current binding whole.
	Skeleton *skeleton_to_disconnect = nullptr;
	if (skin_ref.is_valid() && mesh.is_valid() && _is_software_skinning_enabled() && is_visible_in_tree()) {
		ERR_FAIL_COND(!skin_ref->get_skeleton_node());
		skeleton_to_disconnect = skin_ref->get_skeleton_node();
	}

	Ref<SkinReference> new_skin_reference;
	if (!skeleton_path.is_empty()) {
		Skeleton *skeleton = Object::cast_to<Skeleton>(get_node(skeleton_path));
		if (skeleton) {
			new_skin_reference = skeleton->register_skin(active_skin);
			// With no skin set, the skeleton supplies one. Keeping it makes the next resolve
			// register that same skin again.
			if (active_skin.is_null() && new_skin_reference.is_valid()) {
				active_skin = new_skin_reference->get_skin();
			}
		}
	}
	if (skeleton_to_disconnect && skeleton_to_disconnect->is_connected("skeleton_updated", this, "_update_skinning")) {
		skeleton_to_disconnect->disconnect("skeleton_updated", this, "_update_skinning");
	}
	skin_ref = new_skin_reference;
	// No pose has been computed for the new binding yet. With the flag cleared,
	// _initialize_skinning runs no pass itself and the first one comes with the skeleton's signal.
	skinning_flags &= ~uint32_t(SKIN_UPDATED_ONCE);
	_initialize_skinning();
}

// Follows set_base, so that the instance's own materials sit on the surfaces of the new base. Null
// entries are passed over and leave the base's material in effect. The mesh must be valid.
void MeshInstance::_send_surface_materials() {
	VisualServer *vs = VisualServer::get_singleton();
	const int count = mesh->get_surface_count();
	if (software_skinning) {
		// The copy may lack refused surfaces: each copy surface takes its source's material.
		for (uint32_t i = 0; i < software_skinning->surface_data.size(); i++) {
			// If the build left out surface 0 of three, copy surface 0 takes materials[1] and copy
			// surface 1 takes materials[2].
			const int source = software_skinning->surface_data[i].source_surface;
			if (source >= 0 && source < materials.size() && materials[source].is_valid()) {
				vs->instance_set_surface_material(get_instance(), int(i), materials[source]->get_rid());
			}
		}
		return;
	}
	for (int i = 0; i < count && i < materials.size(); i++) {
		if (materials[i].is_valid()) {
			vs->instance_set_surface_material(get_instance(), i, materials[i]->get_rid());
		}
	}
}

// Chooses between processor and server skinning and brings the signal, the copy and the base in
// line with the choice. p_force_reset throws away an existing copy so that it is built from
// current data; p_call_attach_skeleton is false when the binding has not changed. Without a mesh
// nothing is done.
void MeshInstance::_initialize_skinning(bool p_force_reset, bool p_call_attach_skeleton) {
	if (mesh.is_null()) {
		return;
	}
	VisualServer *vs = VisualServer::get_singleton();
	bool update_mesh = false;
	RID mesh_rid = mesh->get_rid();

	if (skin_ref.is_valid() && _is_software_skinning_enabled()) {
		// Only a visible instance listens, so hidden ones cost no pass when the skeleton moves.
		// The visibility notification makes or cuts the connection later.
		if (is_visible_in_tree()) {
			ERR_FAIL_COND(!skin_ref->get_skeleton_node());
			Skeleton *skeleton = skin_ref->get_skeleton_node();
			if (!skeleton->is_connected("skeleton_updated", this, "_update_skinning")) {
				skeleton->connect("skeleton_updated", this, "_update_skinning");
			}
		}
		if (p_force_reset && software_skinning) {
			_destroy_software_skinning();
		}
		if (!software_skinning) {
			_build_software_skinning();
			update_mesh = true;
		}
		if (p_call_attach_skeleton) {
			// Detaches the server's skeleton: the copy arrives already deformed and carries no
			// bone data, so the server must not skin it as well.
			vs->instance_attach_skeleton(get_instance(), RID());
		}
		// A fresh copy stands in its rest pose. If a pass has already run for this binding, the
		// pose is put back at once, since a skeleton at rest may send no further signal.
		if (is_visible_in_tree() && (skinning_flags & SKIN_UPDATED_ONCE)) {
			_update_skinning();
		}
		if (software_skinning) {
			mesh_rid = software_skinning->skinned_mesh->get_rid();
		}
	} else {
		if (skin_ref.is_valid()) {
			ERR_FAIL_COND(!skin_ref->get_skeleton_node());
			Skeleton *skeleton = skin_ref->get_skeleton_node();
			if (skeleton->is_connected("skeleton_updated", this, "_update_skinning")) {
				skeleton->disconnect("skeleton_updated", this, "_update_skinning");
			}
			if (p_call_attach_skeleton) {
				vs->instance_attach_skeleton(get_instance(), skin_ref->get_skeleton());
			}
		} else if (p_call_attach_skeleton) {
			vs->instance_attach_skeleton(get_instance(), RID());
		}
		// The server's path draws the source mesh, so the copy is dropped and update_mesh has the
		// source put back as the base below.
		if (software_skinning) {
			_destroy_software_skinning();
			update_mesh = true;
		}
	}

	// On the server's path a new mesh leaves update_mesh false; the comparison with the current
	// base is what notices it.
	if (update_mesh || mesh_rid != get_base()) {
		set_base(mesh_rid);
		_send_surface_materials();
	}
}

Ref<ArrayMesh> MeshInstance::get_software_skinned_mesh() const {
	return software_skinning ? software_skinning->skinned_mesh : Ref<ArrayMesh>();
}

// ---- Processor skinning ----

namespace {

// Held for the whole of both functions that touch the switch, so two threads can't decide it at
// the same time.
std::mutex software_skinning_switch_lock;
int software_skinning_switch = -1; // -1 not decided yet

} // namespace

// Decides once and keeps the answer for all instances. The force setting turns processor skinning
// on; failing that, a disabled fallback setting turns it off; otherwise the server's
// skinning_fallback feature decides, and without a server the answer is no. Later changes to the
// settings count only after reset_software_skinning_switch.
bool MeshInstance::_is_software_skinning_enabled() {
	std::lock_guard<std::mutex> guard(software_skinning_switch_lock);
	if (software_skinning_switch < 0) {
		ProjectSettings *settings = ProjectSettings::get_singleton();
		VisualServer *vs = VisualServer::get_singleton();
		bool enabled = false;
		if (settings && bool(settings->get_setting("rendering/quality/skinning/force_software_skinning"))) {
			enabled = true;
		} else if (settings && !bool(settings->get_setting("rendering/quality/skinning/software_skinning_fallback"))) {
			enabled = false;
		} else {
			enabled = vs && vs->has_os_feature("skinning_fallback");
		}
		software_skinning_switch = enabled ? 1 : 0;
	}
	return software_skinning_switch == 1;
}

// Makes the next question read the settings again. An instance that is already set up keeps its
// copy or its attached skeleton until _initialize_skinning runs for it.
void MeshInstance::reset_software_skinning_switch() {
	std::lock_guard<std::mutex> guard(software_skinning_switch_lock);
	software_skinning_switch = -1;
}

// Does nothing without a copy, so callers need no test. The pointer is cleared after the release,
// which keeps a second call from freeing the state twice.
void MeshInstance::_destroy_software_skinning() {
	if (!software_skinning) {
		return;
	}
	free_object(software_skinning);
	software_skinning = nullptr;
}

// Reports of the copy's build go under the name of the step that asks for it.
#define SKINNING_BUILD_CONTINUE(m_cond)                                                                          \
	if (unlikely(m_cond)) {                                                                                     \
		report_error("_initialize_skinning", __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Continuing."); \
		continue;                                                                                                \
	} else                                                                                                       \
		((void)0)

// Makes the copy surface by surface, taking only triangles that have positions, bones and weights.
// A refused surface is reported and left out, so later copy surfaces get lower numbers than their
// sources. No state may be in place when this is called, because the pointer is overwritten
// without a release.
void MeshInstance::_build_software_skinning() {
	VisualServer *vs = VisualServer::get_singleton();
	SoftwareSkinningState *state = new_object<SoftwareSkinningState>();
	if (mesh->get_blend_shape_count() > 0) {
		// Only a report: the build goes on, and the copy is made without blend shapes.
		report_error("_initialize_skinning", __FILE__, __LINE__, "Blend shapes are not supported for software skinning.");
	}
	Ref<ArrayMesh> software_mesh;
	software_mesh.create_new();
	const RID mesh_rid = software_mesh->get_rid();

	const int surface_count = mesh->get_surface_count();
	for (int surface_index = 0; surface_index < surface_count; surface_index++) {
		SKINNING_BUILD_CONTINUE(Mesh::PRIMITIVE_TRIANGLES != mesh->surface_get_primitive_type(surface_index));
		SkinnedSurface entry;
		// Keeps the link back to the mesh, whose surface number can be higher than the copy's.
		entry.source_surface = surface_index;
		const uint32_t format = mesh->surface_get_format(surface_index);
		SKINNING_BUILD_CONTINUE(0 == (format & Mesh::ARRAY_FORMAT_VERTEX));
		SKINNING_BUILD_CONTINUE(0 == (format & Mesh::ARRAY_FORMAT_BONES));
		SKINNING_BUILD_CONTINUE(0 == (format & Mesh::ARRAY_FORMAT_WEIGHTS));

		Array write_arrays = mesh->surface_get_arrays(surface_index);
		// The surface is split in two: read_arrays gets what the blend takes in, and write_arrays
		// keeps everything but bones and weights. An empty Variant in a slot means that the
		// attribute is absent.
		Array read_arrays;
		read_arrays.resize(Mesh::ARRAY_MAX);
		read_arrays[Mesh::ARRAY_VERTEX] = write_arrays[Mesh::ARRAY_VERTEX];
		read_arrays[Mesh::ARRAY_BONES] = write_arrays[Mesh::ARRAY_BONES];
		read_arrays[Mesh::ARRAY_WEIGHTS] = write_arrays[Mesh::ARRAY_WEIGHTS];
		write_arrays[Mesh::ARRAY_BONES] = Variant();
		write_arrays[Mesh::ARRAY_WEIGHTS] = Variant();

		// The pass copies plain floats, three for a position, normal or tangent and four for the
		// weights, so the packing of what it touches is switched off. The 16-bit bone flag goes
		// too, because the loop reads each bone index as one byte. Attributes that are not touched
		// keep their packing.
		uint32_t format_write;
		if (skinning_flags & SKIN_TRANSFORM_NORMALS) {
			// A surface without normals is left out while normals are to be transformed, though it
			// is accepted with that option off.
			SKINNING_BUILD_CONTINUE(0 == (format & Mesh::ARRAY_FORMAT_NORMAL));
			read_arrays[Mesh::ARRAY_NORMAL] = write_arrays[Mesh::ARRAY_NORMAL];
			const Ref<Material> material = get_active_material(surface_index);
			if (material.is_valid()) {
				const Ref<SpatialMaterial> spatial_material = material;
				if (spatial_material.is_valid()) {
					entry.skin_tangents = spatial_material->get_feature(SpatialMaterial::FEATURE_NORMAL_MAPPING);
					entry.correct_normals = spatial_material->get_flag(SpatialMaterial::FLAG_ENSURE_CORRECT_NORMALS);
				}
				// Other materials ask the back end; the headless one needs neither.
			}
			if (entry.skin_tangents) {
				SKINNING_BUILD_CONTINUE(0 == (format & Mesh::ARRAY_FORMAT_TANGENT));
				read_arrays[Mesh::ARRAY_TANGENT] = write_arrays[Mesh::ARRAY_TANGENT];
				format_write = format & ~uint32_t(Mesh::ARRAY_COMPRESS_VERTEX | Mesh::ARRAY_COMPRESS_NORMAL |
						Mesh::ARRAY_COMPRESS_TANGENT | Mesh::ARRAY_COMPRESS_WEIGHTS | Mesh::ARRAY_FLAG_USE_16_BIT_BONES);
			} else {
				// Tangents may stay packed here, as no pass will read or write them.
				format_write = format & ~uint32_t(Mesh::ARRAY_COMPRESS_VERTEX | Mesh::ARRAY_COMPRESS_NORMAL |
						Mesh::ARRAY_COMPRESS_WEIGHTS | Mesh::ARRAY_FLAG_USE_16_BIT_BONES);
			}
		} else {
			format_write = format & ~uint32_t(Mesh::ARRAY_COMPRESS_VERTEX | Mesh::ARRAY_COMPRESS_WEIGHTS |
					Mesh::ARRAY_FLAG_USE_16_BIT_BONES);
		}
		// The surface is uploaded again with every pass, so the server is told to expect frequent
		// updates.
		format_write |= uint32_t(Mesh::ARRAY_FLAG_USE_DYNAMIC_UPDATE);

		// Taken from the copy and not from surface_index, since the two part ways once a surface
		// has been refused.
		const int copy_index = software_mesh->get_surface_count();
		// This surface is temporary. Adding it makes the server lay out the inputs as bytes; those
		// are fetched and the surface is removed, which frees the same index for the one that is
		// drawn.
		software_mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, read_arrays, Array(), format_write);
		// A refused add leaves the count as it was: with copy_index 2, success shows as a count of
		// 3.
		SKINNING_BUILD_CONTINUE(software_mesh->get_surface_count() != copy_index + 1);
		entry.source_bytes = vs->mesh_surface_get_array(mesh_rid, copy_index);
		entry.source_format = software_mesh->surface_get_format(copy_index);
		software_mesh->surface_remove(copy_index);

		software_mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, write_arrays, Array(), format_write);
		SKINNING_BUILD_CONTINUE(software_mesh->get_surface_count() != copy_index + 1);
		// The mesh's own material goes along, so a surface with no material set on the instance
		// keeps its look.
		software_mesh->surface_set_material(copy_index, mesh->surface_get_material(surface_index));
		entry.target_bytes = vs->mesh_surface_get_array(mesh_rid, copy_index);
		// The bytes may still be shared with the server's copy: taken apart once here,
		// every pass writes in place instead of copying the buffer first.
		{
			PoolByteArray::Write own = entry.target_bytes.write();
		}
		// Reached only when the surface is in the copy, so entry i of surface_data describes copy
		// surface i, as _update_skinning relies on.
		state->surface_data.push_back(entry);
	}
	state->skinned_mesh = software_mesh;
	software_skinning = state;
}

#undef SKINNING_BUILD_CONTINUE

namespace {

// Four lanes of floats: a column of a bone matrix (its fourth lane zero) or a broadcast
// weight. Lane by lane the arithmetic is that of the scalar form, in the same order.
typedef float SkinLanes __attribute__((vector_size(16)));

// What one pass over one surface reads and writes: the bone columns, and the vertex
// records on both sides with the byte offset of each attribute inside them.
struct SkinningPass {
	// Sixteen floats a bone, so bone 2 starts at float 32.
	const float *bone_data = nullptr;
	int num_bones = 0;
	const uint8_t *src = nullptr;
	uint8_t *dst = nullptr;
	int vertex_count = 0;
	// Bytes from one vertex record to the next. The two sides differ, as only the read side
	// carries bones and weights and only the write side carries attributes such as texture
	// coordinates.
	uint32_t stride_read = 0;
	uint32_t stride_write = 0;
	uint32_t read_vertex = 0;
	uint32_t read_normal = 0;
	uint32_t read_tangent = 0;
	uint32_t read_bones = 0;
	uint32_t read_weights = 0;
	uint32_t write_vertex = 0;
	uint32_t write_normal = 0;
	uint32_t write_tangent = 0;
};

inline SkinLanes skin_lanes(const float *p_src) {
	SkinLanes v;
	// Copied rather than read through a cast pointer, because the source need not be aligned to 16
	// bytes.
	memcpy(&v, p_src, sizeof(v));
	return v;
}

inline SkinLanes skin_broadcast(float p_value) {
	return SkinLanes{ p_value, p_value, p_value, p_value };
}

// The three first lanes of c0 * x + c1 * y + c2 * z (+ c3 for a point), stored as three
// floats.
inline void skin_store(uint8_t *p_dst, const SkinLanes &p_value) {
	// Twelve bytes and no more: storing the fourth lane would overwrite whatever follows in the
	// vertex record.
	memcpy(p_dst, &p_value, 3 * sizeof(float));
}

// One loop per combination of switches, so that none is tested per vertex and the
// blended matrix stays in registers.
template <bool NORMALS, bool TANGENTS, bool CORRECT_NORMALS>
void skin_vertices(const SkinningPass &p_pass) {
	const float *bone_data = p_pass.bone_data;
	const uint32_t num_bones = uint32_t(p_pass.num_bones);
	for (int v = 0; v < p_pass.vertex_count; v++) {
		const uint8_t *vr = p_pass.src + size_t(v) * p_pass.stride_read;
		uint8_t *vw = p_pass.dst + size_t(v) * p_pass.stride_write;
		float weights[4];
		memcpy(weights, vr + p_pass.read_weights, sizeof(weights));
		// One byte an index, so a vertex can name bones 0 to 255; the build clears the 16-bit flag
		// to get this layout.
		const uint8_t *bones = vr + p_pass.read_bones;

		// Indices past the server skeleton's bones come from bad mesh data: that
		// influence is left out (its weight counts as 0 on bone 0).
		const float *bt[4];
		SkinLanes w[4];
		for (int k = 0; k < 4; k++) {
			const bool valid = bones[k] < num_bones;
			bt[k] = bone_data + (valid ? size_t(bones[k]) * 16 : 0);
			w[k] = skin_broadcast(valid ? weights[k] : 0.0f);
		}
		// The blended basis columns and origin.
		SkinLanes m[4];
		for (int c = 0; c < 4; c++) {
			// Column c of a bone lies 4 * c floats into its sixteen: column 1 of bone 3 is floats
			// 52 to 55. With weights 0.75 and 0.25 and origins at x = 4 and x = 8, the blended
			// origin is 3 + 2 = 5. The weights are used as stored and are not scaled to a sum of
			// 1.
			m[c] = w[0] * skin_lanes(bt[0] + 4 * c) + w[1] * skin_lanes(bt[1] + 4 * c) +
					w[2] * skin_lanes(bt[2] + 4 * c) + w[3] * skin_lanes(bt[3] + 4 * c);
		}

		float p[3];
		memcpy(p, vr + p_pass.read_vertex, sizeof(p));
		skin_store(vw + p_pass.write_vertex,
				m[0] * skin_broadcast(p[0]) + m[1] * skin_broadcast(p[1]) + m[2] * skin_broadcast(p[2]) + m[3]);
		if (!NORMALS) {
			continue;
		}
		if (CORRECT_NORMALS) {
			// The inverse transpose keeps normals upright under uneven scale.
			float f[16];
			memcpy(f, m, sizeof(f));
			// The floats in f run by columns while Basis takes rows, so 0, 4, 8 picks out the
			// first row. For a scale of (2, 1, 1) the inverse transpose is (0.5, 1, 1), which
			// keeps a normal at right angles to the stretched surface.
			const Basis nb = Basis(f[0], f[4], f[8], f[1], f[5], f[9], f[2], f[6], f[10]).inverse().transposed();
			for (int r = 0; r < 3; r++) {
				for (int c = 0; c < 3; c++) {
					// Goes back from rows to columns: row 1 of column 2 lands in f[9].
					f[c * 4 + r] = nb[r][c];
				}
			}
			// This replaces the blended basis, so the position has to be computed before it. The
			// origin column stays out, as directions don't use it.
			memcpy(m, f, 3 * sizeof(SkinLanes));
		}
		float n[3];
		memcpy(n, vr + p_pass.read_normal, sizeof(n));
		// A direction leaves out m[3], because moving a surface does not turn it. The length is
		// not brought back to 1 here.
		skin_store(vw + p_pass.write_normal,
				m[0] * skin_broadcast(n[0]) + m[1] * skin_broadcast(n[1]) + m[2] * skin_broadcast(n[2]));
		if (TANGENTS) {
			// Only three of the four tangent floats are handled. The fourth, the sign for the
			// bitangent, keeps the value that the build left in the target bytes.
			float t[3];
			memcpy(t, vr + p_pass.read_tangent, sizeof(t));
			skin_store(vw + p_pass.write_tangent,
					m[0] * skin_broadcast(t[0]) + m[1] * skin_broadcast(t[1]) + m[2] * skin_broadcast(t[2]));
		}
	}
}

} // namespace

// Runs one pass over the whole copy, called by the skeleton's signal and by _initialize_skinning.
// The checks come before any write, so a refusal leaves the last pose on show. The pass starts
// from the unchanged source bytes every time, so rounding errors don't add up from pose to pose.
void MeshInstance::_update_skinning() {
	ERR_FAIL_COND(!_is_software_skinning_enabled());
	ERR_FAIL_COND(!is_visible());
	ERR_FAIL_COND(!software_skinning);
	const Ref<ArrayMesh> software_skinning_mesh = software_skinning->skinned_mesh;
	ERR_FAIL_COND(!software_skinning_mesh.is_valid());
	const RID mesh_rid = software_skinning_mesh->get_rid();
	ERR_FAIL_COND(!mesh_rid.is_valid());
	ERR_FAIL_COND(!mesh.is_valid());
	const RID source_mesh_rid = mesh->get_rid();
	ERR_FAIL_COND(!source_mesh_rid.is_valid());
	ERR_FAIL_COND(skin_ref.is_null());
	const RID skeleton = skin_ref->get_skeleton();
	ERR_FAIL_COND(!skeleton.is_valid());

	VisualServer *vs = VisualServer::get_singleton();
	const int num_bones = vs->skeleton_get_bone_count(skeleton);
	ERR_FAIL_COND(num_bones <= 0);

	// The buffer belongs to the state and is filled anew for each pass, rather than being created
	// for each one.
	LocalArray<float> &bone_transforms = software_skinning->bone_transforms;
	bone_transforms.resize(uint32_t(num_bones) * 16);
	for (int b = 0; b < num_bones; b++) {
		const Transform t = vs->skeleton_bone_get_transform(skeleton, b);
		// Four columns of four: the basis columns, then the origin, each with a zero
		// fourth lane, so that blends and products run over whole columns.
		float *dst = &bone_transforms[uint32_t(b) * 16];
		for (int r = 0; r < 3; r++) {
			// The basis is indexed row first, so the loop turns it into columns: basis[1][0] goes
			// to dst[1], basis[0][1] to dst[4] and origin.y to dst[13].
			dst[0 + r] = t.basis[r][0];
			dst[4 + r] = t.basis[r][1];
			dst[8 + r] = t.basis[r][2];
			dst[12 + r] = t.origin[r];
		}
		dst[3] = dst[7] = dst[11] = dst[15] = 0.0f;
	}

	const bool transform_normals = skinning_flags & SKIN_TRANSFORM_NORMALS;
	const int copy_surface_count = software_skinning_mesh->get_surface_count();
	for (int surface_index = 0; surface_index < copy_surface_count; surface_index++) {
		ERR_CONTINUE((uint32_t)surface_index >= software_skinning->surface_data.size());
		SkinnedSurface &data = software_skinning->surface_data[uint32_t(surface_index)];

		const uint32_t format_write = software_skinning_mesh->surface_get_format(surface_index);
		const int vertex_count_write = software_skinning_mesh->surface_get_array_len(surface_index);
		const int index_count_write = software_skinning_mesh->surface_get_array_index_len(surface_index);
		uint32_t offsets_write[Mesh::ARRAY_MAX];
		// Offsets are asked for on both sides, because the same attribute can sit at different
		// places in the two records.
		const uint32_t stride_write =
				vs->mesh_surface_make_offsets_from_format(format_write, vertex_count_write, index_count_write, offsets_write);

		const uint32_t format_read = data.source_format;
		ERR_CONTINUE(0 == (format_read & Mesh::ARRAY_FORMAT_BONES));
		ERR_CONTINUE(0 == (format_read & Mesh::ARRAY_FORMAT_WEIGHTS));
		const int vertex_count = mesh->surface_get_array_len(data.source_surface);
		const int index_count = mesh->surface_get_array_index_len(data.source_surface);
		// The counts differ when the mesh was altered after the copy was built. The loop uses one
		// count for both buffers, so such a surface is skipped.
		ERR_CONTINUE(vertex_count != vertex_count_write);
		uint32_t offsets_read[Mesh::ARRAY_MAX];
		const uint32_t stride_read = vs->mesh_surface_make_offsets_from_format(format_read, vertex_count, index_count, offsets_read);

		// The byte arrays were made by the server for these formats and counts; a shorter
		// one would send the loop past its end.
		ERR_CONTINUE(int64_t(data.source_bytes.size()) < int64_t(stride_read) * vertex_count);
		// The product is formed in 64 bits: 40 million vertices of 64 bytes make 2560000000, which
		// is more than a signed 32-bit number holds.
		ERR_CONTINUE(int64_t(data.target_bytes.size()) < int64_t(stride_write) * vertex_count);

		{
			// Both accessors end with this block, so the target bytes are no longer held for
			// writing when they are passed to the server below.
			PoolByteArray::Read read = data.source_bytes.read();
			PoolByteArray::Write write = data.target_bytes.write();
			SkinningPass pass;
			pass.bone_data = bone_transforms.ptr();
			pass.num_bones = num_bones;
			pass.src = read.ptr();
			pass.dst = write.ptr();
			pass.vertex_count = vertex_count;
			pass.stride_read = stride_read;
			pass.stride_write = stride_write;
			pass.read_vertex = offsets_read[Mesh::ARRAY_VERTEX];
			pass.read_normal = offsets_read[Mesh::ARRAY_NORMAL];
			pass.read_tangent = offsets_read[Mesh::ARRAY_TANGENT];
			pass.read_bones = offsets_read[Mesh::ARRAY_BONES];
			pass.read_weights = offsets_read[Mesh::ARRAY_WEIGHTS];
			pass.write_vertex = offsets_write[Mesh::ARRAY_VERTEX];
			pass.write_normal = offsets_write[Mesh::ARRAY_NORMAL];
			pass.write_tangent = offsets_write[Mesh::ARRAY_TANGENT];
			const bool normals = transform_normals;
			const bool tangents = transform_normals && data.skin_tangents;
			// Five of the eight combinations are used, since tangents and corrected normals mean
			// nothing while normals are left alone.
			if (!normals) {
				skin_vertices<false, false, false>(pass);
			} else if (data.correct_normals) {
				if (tangents) {
					skin_vertices<true, true, true>(pass);
				} else {
					skin_vertices<true, false, true>(pass);
				}
			} else if (tangents) {
				skin_vertices<true, true, false>(pass);
			} else {
				skin_vertices<true, false, false>(pass);
			}
		}
		vs->mesh_surface_update_region(mesh_rid, surface_index, 0, data.target_bytes);
	}
	// Records that this binding has had a pose, so that a later rebuild applies it at once.
	// _resolve_skeleton_path clears the flag again.
	skinning_flags |= SKIN_UPDATED_ONCE;
}

void MeshInstance::set_software_skinning_transform_normals(bool p_enabled) {
	if (p_enabled == is_software_skinning_transform_normals_enabled()) {
		return;
	}
	if (p_enabled) {
		skinning_flags |= SKIN_TRANSFORM_NORMALS;
	} else {
		skinning_flags &= ~uint32_t(SKIN_TRANSFORM_NORMALS);
	}
	// The option decides which arrays are read and how the copy's normals are stored, so an
	// existing copy no longer fits.
	if (software_skinning) {
		_initialize_skinning(true);
	}
}

bool MeshInstance::is_software_skinning_transform_normals_enabled() const {
	return skinning_flags & SKIN_TRANSFORM_NORMALS;
}

// ---- Dynamic properties ----

bool MeshInstance::_set(const StringName &p_name, const Variant &p_value) {
	if (!get_instance().is_valid()) {
		return false;
	}
	Map<StringName, BlendShapeEntry>::Element *e = blend_shape_entries.find(p_name);
	if (e) {
		// The weight is kept in the entry as well as sent, so _get can answer without the server.
		e->value().weight = p_value;
		VisualServer::get_singleton()->instance_set_blend_shape_weight(get_instance(), e->value().index, e->value().weight);
		return true;
	}
	const String name = p_name;
	if (name.begins_with("material/")) {
		// The number is the part after the first slash, so material/2 gives 2. It is held against
		// the materials list, which follows the mesh; a material stored for a surface is therefore
		// accepted only after the mesh has been set.
		const int idx = name.field_at_char('/', 1).to_int();
		if (idx >= materials.size() || idx < 0) {
			return false;
		}
		// A saved surface without a material of its own holds null.
		Material *material = Object::cast_to<Material>(p_value.operator Object *());
		set_surface_material(idx, material ? Ref<Material>(material) : Ref<Material>());
		return true;
	}
	return false;
}

bool MeshInstance::_get(const StringName &p_name, Variant &r_ret) const {
	if (!get_instance().is_valid()) {
		return false;
	}
	const Map<StringName, BlendShapeEntry>::Element *e = blend_shape_entries.find(p_name);
	if (e) {
		r_ret = e->value().weight;
		return true;
	}
	const String name = p_name;
	if (name.begins_with("material/")) {
		const int idx = name.field_at_char('/', 1).to_int();
		if (idx >= materials.size() || idx < 0) {
			return false;
		}
		r_ret = materials[idx];
		return true;
	}
	return false;
}

void MeshInstance::_get_property_list(List<PropertyInfo> *p_list) const {
	// The names are gathered and sorted first, so that the properties appear by name whatever
	// order the map keeps.
	List<String> names;
	for (const Map<StringName, BlendShapeEntry>::Element *e = blend_shape_entries.front(); e; e = e->next()) {
		names.push_back(e->key());
	}
	names.sort();
	for (const List<String>::Element *e = names.front(); e; e = e->next()) {
		p_list->push_back(PropertyInfo(Variant::REAL, e->get(), PROPERTY_HINT_RANGE, "-1,1,0.00001"));
	}
	if (mesh.is_valid()) {
		for (int i = 0; i < mesh->get_surface_count(); i++) {
			p_list->push_back(PropertyInfo(Variant::OBJECT, "material/" + String::from_int64(i),
					PROPERTY_HINT_RESOURCE_TYPE, "ShaderMaterial,SpatialMaterial"));
		}
	}
}

// ---- Tools ----

Node *MeshInstance::_create_collision_body(const Ref<Resource> &p_shape) const {
	// The physics node classes are reached by name, as the mesh makes its shapes.
	Node *body = Object::cast_to<Node>(ClassDB::instance("StaticBody"));
	if (!body) {
		ERR_FAIL_V_MSG(nullptr, "StaticBody is not a registered node class: no collision body is made.");
	}
	// A null shape gives a bare body, which create_multiple_convex_collisions asks for and then
	// fills itself.
	if (p_shape.is_valid()) {
		Node *collision = Object::cast_to<Node>(ClassDB::instance("CollisionShape"));
		if (!collision) {
			// The body has no parent yet, so it has to be freed here or it would leak.
			free_object(body);
			ERR_FAIL_V_MSG(nullptr, "CollisionShape is not a registered node class: no collision body is made.");
		}
		collision->call("set_shape", p_shape);
		body->add_child(collision);
	}
	return body;
}

void MeshInstance::_add_collision_body(Node *p_body) {
	// A node named Rock gets a body named Rock_col.
	p_body->set_name(String(get_name()) + "_col");
	add_child(p_body);
	// The owner comes after add_child, since it must be an ancestor of the node. Nodes without an
	// owner are not saved with the scene, and children don't inherit one, so each shape node is
	// given it too.
	if (get_owner()) {
		p_body->set_owner(get_owner());
		for (int i = 0; i < p_body->get_child_count(); i++) {
			p_body->get_child(i)->set_owner(get_owner());
		}
	}
}

// A missing mesh and a mesh that yields no shape end in the same report, and no child is added.
void MeshInstance::create_trimesh_collision() {
	const Ref<Resource> shape = mesh.is_valid() ? mesh->create_trimesh_shape() : Ref<Resource>();
	Node *static_body = shape.is_valid() ? _create_collision_body(shape) : nullptr;
	ERR_FAIL_COND(!static_body);
	_add_collision_body(static_body);
}

void MeshInstance::create_convex_collision() {
	const Ref<Resource> shape = mesh.is_valid() ? mesh->create_convex_shape() : Ref<Resource>();
	Node *static_body = shape.is_valid() ? _create_collision_body(shape) : nullptr;
	ERR_FAIL_COND(!static_body);
	_add_collision_body(static_body);
}

// Makes one body with a shape node for each convex part, so a mesh split into 4 parts gets a body
// with 4 children. If a shape node can't be made, the partly filled body is freed and this node
// stays as it was.
void MeshInstance::create_multiple_convex_collisions() {
	Vector<Ref<Resource>> shapes;
	if (mesh.is_valid()) {
		shapes = mesh->convex_decompose();
	}
	Node *static_body = shapes.empty() ? nullptr : _create_collision_body(Ref<Resource>());
	for (int i = 0; static_body && i < shapes.size(); i++) {
		Node *collision = Object::cast_to<Node>(ClassDB::instance("CollisionShape"));
		if (!collision) {
			free_object(static_body);
			static_body = nullptr;
			ERR_PRINT("CollisionShape is not a registered node class: no collision body is made.");
			break;
		}
		collision->call("set_shape", shapes[i]);
		static_body->add_child(collision);
	}
	ERR_FAIL_COND(!static_body);
	_add_collision_body(static_body);
}

// Draws the normal, tangent and bitangent of the mesh's vertices as lines in a new child. Surfaces
// without normals or tangents are passed over, and if no line results no child is made. The arrays
// come from the source mesh, so the lines show the rest pose, not the skinned one.
void MeshInstance::create_debug_tangents() {
	if (mesh.is_null()) {
		return;
	}
	Vector<Vector3> lines;
	Vector<Color> colors;
	for (int i = 0; i < mesh->get_surface_count(); i++) {
		const Array arrays = mesh->surface_get_arrays(i);
		const PoolVector3Array verts = arrays[Mesh::ARRAY_VERTEX];
		const PoolVector3Array norms = arrays[Mesh::ARRAY_NORMAL];
		if (norms.size() == 0) {
			continue;
		}
		const PoolRealArray tangents = arrays[Mesh::ARRAY_TANGENT];
		if (tangents.size() == 0) {
			continue;
		}
		// Every vertex reads its own normal and four tangent floats.
		ERR_CONTINUE_MSG(norms.size() < verts.size() || int64_t(tangents.size()) < int64_t(verts.size()) * 4,
				"Surface " + String::from_int64(i) + " has fewer normals or tangents than vertices; no tangents are drawn for it.");
		PoolVector3Array::Read vr = verts.read();
		PoolVector3Array::Read nr = norms.read();
		PoolRealArray::Read tr = tangents.read();
		for (int j = 0; j < verts.size(); j++) {
			const Vector3 v = vr[j];
			const Vector3 n = nr[j];
			const Vector3 t = Vector3(tr[j * 4 + 0], tr[j * 4 + 1], tr[j * 4 + 2]);
			const Vector3 c = n.cross(t);
			// The fourth tangent float gives the bitangent its direction: n = (0, 0, 1), t = (1,
			// 0, 0) and a sign of 1 give (0, 1, 0). When n and t are parallel the cross product is
			// zero, and a zero vector is used instead of normalizing it.
			const Vector3 b = (c.length_squared() == 0 ? Vector3() : c.normalized()) * tr[j * 4 + 3];
			const float len = 0.04f;
			const Vector3 ends[3][2] = { { v, v + n * len }, { v, v + t * len }, { v, v + b * len } };
			// In the order of ends: normal blue, tangent red, bitangent green.
			const Color tints[3] = { Color(0, 0, 1, 1), Color(1, 0, 0, 1), Color(0, 1, 0, 1) };
			// Adds six points and six colours a vertex, so 100 vertices give 600 of each. Both
			// lists grow together, which lets the copy loop below use one index for the two.
			for (int k = 0; k < 3; k++) {
				lines.push_back(ends[k][0]);
				colors.push_back(tints[k]);
				lines.push_back(ends[k][1]);
				colors.push_back(tints[k]);
			}
		}
	}
	if (lines.size() == 0) {
		return;
	}

	Ref<SpatialMaterial> material;
	material.create_new();
	// Unshaded, with the colour taken from the vertices, so the tints show the same under any
	// lighting.
	material->set_flag(SpatialMaterial::FLAG_UNSHADED, true);
	material->set_flag(SpatialMaterial::FLAG_SRGB_VERTEX_COLOR, true);
	material->set_flag(SpatialMaterial::FLAG_ALBEDO_FROM_VERTEX_COLOR, true);

	Ref<ArrayMesh> am;
	am.create_new();
	Array a;
	a.resize(Mesh::ARRAY_MAX);
	PoolVector3Array points;
	PoolColorArray point_colors;
	points.resize(lines.size());
	point_colors.resize(colors.size());
	{
		// The write accessors are confined to this block, so the arrays are released before they
		// go into the surface.
		PoolVector3Array::Write pw = points.write();
		PoolColorArray::Write cw = point_colors.write();
		for (int i = 0; i < lines.size(); i++) {
			pw[i] = lines[i];
			cw[i] = colors[i];
		}
	}
	a[Mesh::ARRAY_VERTEX] = points;
	a[Mesh::ARRAY_COLOR] = point_colors;
	am->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, a);
	am->surface_set_material(0, material);

	MeshInstance *mi = new_object<MeshInstance>();
	mi->set_mesh(am);
	mi->set_name("DebugTangents");
	// No owner is set, so the lines are not saved with the scene; as a child the node is freed
	// together with this one.
	add_child(mi);
}

// ---- Tree ----

void MeshInstance::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			_resolve_skeleton_path();
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			// Keeps the connection in step with visibility. The present state is tested first,
			// because the notification can come when it is already right, and connecting the same
			// signal twice is an error.
			if (skin_ref.is_valid() && mesh.is_valid() && _is_software_skinning_enabled()) {
				ERR_FAIL_COND(!skin_ref->get_skeleton_node());
				Skeleton *skeleton = skin_ref->get_skeleton_node();
				const bool connected = skeleton->is_connected("skeleton_updated", this, "_update_skinning");
				if (is_visible_in_tree()) {
					if (!connected) {
						skeleton->connect("skeleton_updated", this, "_update_skinning");
					}
				} else if (connected) {
					skeleton->disconnect("skeleton_updated", this, "_update_skinning");
				}
			}
		} break;
		default:
			break;
	}
}

void MeshInstance::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_mesh", &MeshInstance::set_mesh);
	ClassDB::bind_method("get_mesh", &MeshInstance::get_mesh);
	ClassDB::bind_method("set_skeleton_path", &MeshInstance::set_skeleton_path);
	ClassDB::bind_method("get_skeleton_path", &MeshInstance::get_skeleton_path);
	ClassDB::bind_method("set_skin", &MeshInstance::set_skin);
	ClassDB::bind_method("get_skin", &MeshInstance::get_skin);
	ClassDB::bind_method("get_surface_material_count", &MeshInstance::get_surface_material_count);
	ClassDB::bind_method("set_surface_material", &MeshInstance::set_surface_material);
	ClassDB::bind_method("get_surface_material", &MeshInstance::get_surface_material);
	ClassDB::bind_method("get_active_material", &MeshInstance::get_active_material);
	ClassDB::bind_method("set_software_skinning_transform_normals", &MeshInstance::set_software_skinning_transform_normals);
	ClassDB::bind_method("is_software_skinning_transform_normals_enabled",
			&MeshInstance::is_software_skinning_transform_normals_enabled);
	ClassDB::bind_method("create_trimesh_collision", &MeshInstance::create_trimesh_collision);
	ClassDB::set_method_flags(cls, "create_trimesh_collision", METHOD_FLAGS_DEFAULT);
	ClassDB::bind_method("create_multiple_convex_collisions", &MeshInstance::create_multiple_convex_collisions);
	ClassDB::set_method_flags(cls, "create_multiple_convex_collisions", METHOD_FLAGS_DEFAULT);
	ClassDB::bind_method("create_convex_collision", &MeshInstance::create_convex_collision);
	ClassDB::set_method_flags(cls, "create_convex_collision", METHOD_FLAGS_DEFAULT);
	// This and _update_skinning are bound although they are internal, because signals reach their
	// targets by method name.
	ClassDB::bind_method("_mesh_changed", &MeshInstance::_mesh_changed);
	ClassDB::bind_method("_update_skinning", &MeshInstance::_update_skinning);
	ClassDB::bind_method("create_debug_tangents", &MeshInstance::create_debug_tangents);
	ClassDB::set_method_flags(cls, "create_debug_tangents", METHOD_FLAG_NORMAL | METHOD_FLAG_EDITOR);

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh",
			"get_mesh");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "skin", PROPERTY_HINT_RESOURCE_TYPE, "Skin"), "set_skin",
			"get_skin");
	// 35: a node path limited to nodes of the classes the hint string names.
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "skeleton", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Skeleton"),
			"set_skeleton_path", "get_skeleton_path");
	ClassDB::add_property_group(cls, "Software Skinning", "software_skinning");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "software_skinning_transform_normals"),
			"set_software_skinning_transform_normals", "is_software_skinning_transform_normals_enabled");
}

MeshInstance::~MeshInstance() {
	// The state is held by a plain pointer, so nothing else would release it along with the node.
	_destroy_software_skinning();
}
