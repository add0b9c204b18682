/*
 * Bakes the meshes found below a scene node into voxel data for global illumination and passes the
 * result to the visual server. GIProbeData is the resource that holds a bake and owns a server
 * probe; its setters store a value and forward it to that probe. GIProbe is the node that holds
 * the box, the resolution and the lighting settings. Its bake() collects meshes in probe space,
 * runs them through a VoxelOctreeBaker, writes the outcome into a GIProbeData and makes that the
 * base of the node's render instance. Later changes to most lighting settings travel from the node
 * to the data, and from there to the server.
 */
#include "scene/3d/gi_probe.h"

#include "core/class_db.h"
#include "core/os/os.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/voxel_octree_baker.h"
#include "scene/resources/multimesh.h"
#include "servers/visual_server.h"

namespace {

// Looked up on every call instead of being cached, since there may be no server. Callers test the
// result for null, which lets both classes be created, changed and destroyed without one.
VisualServer *vs() {
	return VisualServer::get_singleton();
}

// The driver number the OS reports for the GLES2 renderer.
const int video_driver_gles2 = 1;

// The default usage with bit 21 of the usage flags, which has no name in this runtime.
const uint32_t usage_data = PROPERTY_USAGE_DEFAULT | (1u << 21);

} // namespace

// ---- GIProbeData ----

GIProbeData::GIProbeData() {
	if (vs()) {
		probe = vs()->gi_probe_create();
	}
}

GIProbeData::~GIProbeData() {
	// The last reference may be dropped when the server is already gone, so it is looked up again
	// here rather than assumed from the constructor.
	if (vs()) {
		vs()->free(probe);
	}
}

// Builds one setter from a property name. For bias it yields set_bias(), which stores the value
// and then calls gi_probe_set_bias() with the stored field. The name is pasted into both calls, so
// a property can use the macro only if the server has a function of the matching name.
#define GI_PROBE_DATA_SETTER(m_name, m_type, m_field)  \
	void GIProbeData::set_##m_name(m_type p_value) {   \
		m_field = p_value;                             \
		if (vs()) {                                    \
			vs()->gi_probe_set_##m_name(probe, m_field); \
		}                                              \
	}

// None of these setters compares old and new values: assigning the same value again still makes a
// server call, and for dynamic_data that call passes the whole array.
GI_PROBE_DATA_SETTER(bounds, const AABB &, bounds)
GI_PROBE_DATA_SETTER(cell_size, float, cell_size)
GI_PROBE_DATA_SETTER(to_cell_xform, const Transform &, to_cell_xform)
GI_PROBE_DATA_SETTER(dynamic_data, const PoolIntArray &, dynamic_data)
GI_PROBE_DATA_SETTER(dynamic_range, int, dynamic_range)
GI_PROBE_DATA_SETTER(energy, float, energy)
GI_PROBE_DATA_SETTER(bias, float, bias)
GI_PROBE_DATA_SETTER(normal_bias, float, normal_bias)
GI_PROBE_DATA_SETTER(propagation, float, propagation)
GI_PROBE_DATA_SETTER(interior, bool, interior)
GI_PROBE_DATA_SETTER(compress, bool, compress)

#undef GI_PROBE_DATA_SETTER

void GIProbeData::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_bounds", &GIProbeData::set_bounds);
	ClassDB::bind_method("get_bounds", &GIProbeData::get_bounds);
	ClassDB::bind_method("set_cell_size", &GIProbeData::set_cell_size);
	ClassDB::bind_method("get_cell_size", &GIProbeData::get_cell_size);
	ClassDB::bind_method("set_to_cell_xform", &GIProbeData::set_to_cell_xform);
	ClassDB::bind_method("get_to_cell_xform", &GIProbeData::get_to_cell_xform);
	ClassDB::bind_method("set_dynamic_data", &GIProbeData::set_dynamic_data);
	ClassDB::bind_method("get_dynamic_data", &GIProbeData::get_dynamic_data);
	ClassDB::bind_method("set_dynamic_range", &GIProbeData::set_dynamic_range);
	ClassDB::bind_method("get_dynamic_range", &GIProbeData::get_dynamic_range);
	ClassDB::bind_method("set_energy", &GIProbeData::set_energy);
	ClassDB::bind_method("get_energy", &GIProbeData::get_energy);
	ClassDB::bind_method("set_bias", &GIProbeData::set_bias);
	ClassDB::bind_method("get_bias", &GIProbeData::get_bias);
	ClassDB::bind_method("set_normal_bias", &GIProbeData::set_normal_bias);
	ClassDB::bind_method("get_normal_bias", &GIProbeData::get_normal_bias);
	ClassDB::bind_method("set_propagation", &GIProbeData::set_propagation);
	ClassDB::bind_method("get_propagation", &GIProbeData::get_propagation);
	ClassDB::bind_method("set_interior", &GIProbeData::set_interior);
	ClassDB::bind_method("is_interior", &GIProbeData::is_interior);
	ClassDB::bind_method("set_compress", &GIProbeData::set_compress);
	ClassDB::bind_method("is_compressed", &GIProbeData::is_compressed);

	// The setter and getter columns are looked up by name, so they must match the names bound
	// above, and the binding has to come first.
	const struct {
		Variant::Type type;
		const char *name;
		const char *setter;
		const char *getter;
	} properties[] = {
		{ Variant::AABB, "bounds", "set_bounds", "get_bounds" },
		{ Variant::REAL, "cell_size", "set_cell_size", "get_cell_size" },
		{ Variant::TRANSFORM, "to_cell_xform", "set_to_cell_xform", "get_to_cell_xform" },
		{ Variant::POOL_INT_ARRAY, "dynamic_data", "set_dynamic_data", "get_dynamic_data" },
		{ Variant::INT, "dynamic_range", "set_dynamic_range", "get_dynamic_range" },
		{ Variant::REAL, "energy", "set_energy", "get_energy" },
		{ Variant::REAL, "bias", "set_bias", "get_bias" },
		{ Variant::REAL, "normal_bias", "set_normal_bias", "get_normal_bias" },
		{ Variant::REAL, "propagation", "set_propagation", "get_propagation" },
		{ Variant::BOOL, "interior", "set_interior", "is_interior" },
		{ Variant::BOOL, "compress", "set_compress", "is_compressed" },
	};
	// The no-editor usage keeps these values stored with the resource but out of the inspector;
	// they are results of a bake, not settings to edit by hand.
	for (const auto &p : properties) {
		ClassDB::add_property(cls, PropertyInfo(p.type, p.name, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), p.setter,
				p.getter);
	}
}

// ---- GIProbe ----

GIProbe::GIProbe() {
	if (vs()) {
		// This server probe belongs to the node itself. The instance is pointed at the data's
		// probe by set_probe_data(), not at this one.
		gi_probe = vs()->gi_probe_create();
	}
	// Without node scale, extents alone decide the size of the baked box.
	set_disable_scale(true);
}

GIProbe::~GIProbe() {
	if (vs()) {
		vs()->free(gi_probe);
	}
}

// The depth counts the root as a level, so a depth of n gives 2^(n-1) cells along an axis: 7 gives
// 64 and 10 gives 512. The index is not checked here; set_subdiv() keeps bad values out of the
// field that bake() passes in.
int GIProbe::subdiv_depth(Subdiv p_subdiv) {
	static const int depths[SUBDIV_MAX] = { 7, 8, 9, 10 };
	return depths[p_subdiv];
}

// The instance is switched to the new base before the old reference is released. If that was the
// last reference, its destructor frees the old server probe, which must no longer be the base by
// then. Null data clears the base. The node's settings are not copied to the data here; that
// happens in their setters and in bake().
void GIProbe::set_probe_data(const Ref<GIProbeData> &p_data) {
	if (vs()) {
		vs()->instance_set_base(get_instance(), p_data.is_valid() ? p_data->get_rid() : RID());
	}
	probe_data = p_data;
}

// A bad value is reported and the previous one stays. For example, -1 turns into 4294967295, which
// is not below SUBDIV_MAX. A new value has no effect on existing data until the next bake().
void GIProbe::set_subdiv(Subdiv p_subdiv) {
	// Compared as an unsigned number, so a negative value fails as well.
	if (unlikely(uint32_t(p_subdiv) >= uint32_t(SUBDIV_MAX))) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_subdiv, SUBDIV_MAX, "p_subdiv", "SUBDIV_MAX");
		return;
	}
	subdiv = p_subdiv;
}

// The settings reach the held data through its own setters, which send them on to the
// data's server probe: the resource keeps what its probe was given.
void GIProbe::set_energy(float p_energy) {
	// Kept on the node even when there is no data yet, because bake() copies it into the data it
	// creates. The setters below follow the same pattern.
	energy = p_energy;
	if (probe_data.is_valid()) {
		probe_data->set_energy(p_energy);
	}
}

void GIProbe::set_bias(float p_bias) {
	bias = p_bias;
	if (probe_data.is_valid()) {
		probe_data->set_bias(p_bias);
	}
}

void GIProbe::set_normal_bias(float p_normal_bias) {
	normal_bias = p_normal_bias;
	if (probe_data.is_valid()) {
		probe_data->set_normal_bias(p_normal_bias);
	}
}

void GIProbe::set_propagation(float p_propagation) {
	propagation = p_propagation;
	if (probe_data.is_valid()) {
		probe_data->set_propagation(p_propagation);
	}
}

void GIProbe::set_interior(bool p_enable) {
	interior = p_enable;
	if (probe_data.is_valid()) {
		probe_data->set_interior(p_enable);
	}
}

void GIProbe::set_compress(bool p_enable) {
	compress = p_enable;
	if (probe_data.is_valid()) {
		probe_data->set_compress(p_enable);
	}
}

// The extents are half sizes around the node's origin: (10, 10, 10) gives a box from -10 to 10 on
// each axis. The same box is used to select meshes and to bound the bake, so the two always agree.
AABB GIProbe::get_aabb() const {
	return AABB(-extents, extents * 2);
}

PoolVector<Face3> GIProbe::get_faces(uint32_t) const {
	return PoolVector<Face3>();
}

String GIProbe::get_configuration_warning() const {
	String warning = Node::get_configuration_warning();
	// Both messages are meant for an editor; only their separators show here.
	if (OS::get_singleton() && OS::get_singleton()->get_current_video_driver() == video_driver_gles2) {
		if (warning != String()) {
			warning += "\n\n";
		}
	}
	if (compress) {
		if (warning != String()) {
			warning += "\n\n";
		}
	}
	return warning;
}

void GIProbe::_add_entry(const Transform &p_local, const Ref<Mesh> &p_mesh, const Vector<Ref<Material>> &p_materials,
		const Ref<Material> &p_override, Vector<ProbeMeshEntry> &r_entries) const {
	// The mesh box is moved into probe space and enclosed in an axis-aligned box there. For a
	// rotated mesh that is larger than the mesh itself, so a mesh just outside may be let in. With
	// extents of 10, a mesh 2 units wide centred at x = 10.5 spans 9.5 to 11.5 and is kept;
	// centred at x = 11 it only touches and is dropped.
	const AABB box = p_local.xform(p_mesh->get_aabb());
	// Boxes that only touch share no volume and are left out.
	if (!box.intersects(get_aabb())) {
		return;
	}
	ProbeMeshEntry entry;
	entry.local_xform = p_local;
	entry.mesh = p_mesh;
	entry.instance_materials = p_materials;
	entry.override_material = p_override;
	r_entries.push_back(entry);
}

// Walks the tree depth first, adding a node's own meshes before those of its children. Children
// are visited even if their parent is hidden or is no Spatial; each node is tested for itself.
void GIProbe::_collect_meshes(Node *p_node, Vector<ProbeMeshEntry> &r_entries) const {
	// Takes world space to probe space: with an unrotated probe at x = 5, a mesh at x = 8 ends up
	// at x = 3.
	const Transform to_probe = get_global_transform().affine_inverse();

	MeshInstance *mesh_instance = Object::cast_to<MeshInstance>(p_node);
	if (mesh_instance && mesh_instance->get_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT) &&
			mesh_instance->is_visible_in_tree() && mesh_instance->get_mesh().is_valid()) {
		const Ref<Mesh> mesh = mesh_instance->get_mesh();
		Vector<Ref<Material>> materials;
		// One entry is pushed per surface, with unset materials included, so that index i in the
		// list stays the material of surface i.
		for (int i = 0; i < mesh->get_surface_count(); i++) {
			materials.push_back(mesh_instance->get_surface_material(i));
		}
		_add_entry(to_probe * mesh_instance->get_global_transform(), mesh, materials,
				mesh_instance->get_material_override(), r_entries);
	}

	Spatial *spatial = Object::cast_to<Spatial>(p_node);
	// Any visible Spatial offering get_meshes is accepted, whatever its class. The baked-light
	// flag is not consulted on this path, and a mesh instance that also has the method would
	// contribute through both.
	if (spatial && spatial->is_visible_in_tree() && spatial->has_method("get_meshes")) {
		const Array meshes = spatial->call("get_meshes");
		const Transform global = spatial->get_global_transform();
		// The array alternates transform and mesh. Testing i + 1 ignores an unpaired last element:
		// of five elements, pairs 0-1 and 2-3 are read and element 4 is skipped.
		for (int i = 0; i + 1 < meshes.size(); i += 2) {
			const Transform xform = meshes[i];
			const Ref<Mesh> mesh = Ref<Mesh>::from_variant(meshes[i + 1]);
			// Has to come before _add_entry(), which dereferences the mesh to get its box.
			if (mesh.is_null()) {
				continue;
			}
			// The listed transform is relative to the node, so it goes to world space first and
			// then to probe space. The array carries no materials, hence the empty list and null
			// override.
			_add_entry(to_probe * (global * xform), mesh, Vector<Ref<Material>>(), Ref<Material>(), r_entries);
		}
	}

	for (int i = 0; i < p_node->get_child_count(); i++) {
		_collect_meshes(p_node->get_child(i), r_entries);
	}
}

// Without a start node the bake covers the parent's subtree, which includes the probe's siblings.
// With no parent either, it reports an error and changes nothing.
void GIProbe::bake(Node *p_from_node, bool p_create_visual_debug) {
	if (!p_from_node) {
		p_from_node = get_parent();
	}
	ERR_FAIL_NULL(p_from_node);

	// The baker is used in a fixed order: begin() with depth and box, the meshes, finish(), and
	// only then the encoded result, cell size and transform.
	VoxelOctreeBaker baker;
	baker.begin(subdiv_depth(subdiv), get_aabb());

	Vector<ProbeMeshEntry> entries;
	_collect_meshes(p_from_node, entries);
	for (int i = 0; i < entries.size(); i++) {
		const ProbeMeshEntry &entry = entries[i];
		baker.add_mesh(entry.local_xform, entry.mesh, entry.instance_materials, entry.override_material);
	}
	baker.finish();
	const PoolIntArray data = baker.encode_probe_data();

	// The debug path adds the cubes as a child and returns, leaving any existing probe data as it
	// was.
	if (p_create_visual_debug) {
		MultiMeshInstance *cubes = new_object<MultiMeshInstance>();
		cubes->set_multimesh(baker.build_debug_multimesh());
		add_child(cubes);
		// An owner must be an ancestor of the node, so this can only follow add_child(). Sharing
		// the probe's owner lets the cubes be saved with the same scene.
		cubes->set_owner(get_owner());
		return;
	}

	// Existing data is refilled in place, so others holding the same resource get the new bake
	// too.
	Ref<GIProbeData> target = probe_data;
	if (target.is_null()) {
		target.create_new();
	}
	target->set_bounds(get_aabb());
	target->set_cell_size(baker.get_cell_size());
	target->set_dynamic_data(data);
	target->set_dynamic_range(dynamic_range);
	target->set_energy(energy);
	target->set_bias(bias);
	target->set_normal_bias(normal_bias);
	target->set_propagation(propagation);
	target->set_interior(interior);
	target->set_compress(compress);
	target->set_to_cell_xform(baker.get_to_cell());
	// Done last, so that newly created data is complete before the instance starts to use it.
	set_probe_data(target);
}

void GIProbe::debug_bake() {
	bake(nullptr, true);
}

void GIProbe::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_probe_data", &GIProbe::set_probe_data);
	ClassDB::bind_method("get_probe_data", &GIProbe::get_probe_data);
	ClassDB::bind_method("set_subdiv", &GIProbe::set_subdiv);
	ClassDB::bind_method("get_subdiv", &GIProbe::get_subdiv);
	ClassDB::bind_method("set_extents", &GIProbe::set_extents);
	ClassDB::bind_method("get_extents", &GIProbe::get_extents);
	ClassDB::bind_method("set_dynamic_range", &GIProbe::set_dynamic_range);
	ClassDB::bind_method("get_dynamic_range", &GIProbe::get_dynamic_range);
	ClassDB::bind_method("set_energy", &GIProbe::set_energy);
	ClassDB::bind_method("get_energy", &GIProbe::get_energy);
	ClassDB::bind_method("set_bias", &GIProbe::set_bias);
	ClassDB::bind_method("get_bias", &GIProbe::get_bias);
	ClassDB::bind_method("set_normal_bias", &GIProbe::set_normal_bias);
	ClassDB::bind_method("get_normal_bias", &GIProbe::get_normal_bias);
	ClassDB::bind_method("set_propagation", &GIProbe::set_propagation);
	ClassDB::bind_method("get_propagation", &GIProbe::get_propagation);
	ClassDB::bind_method("set_interior", &GIProbe::set_interior);
	ClassDB::bind_method("is_interior", &GIProbe::is_interior);
	ClassDB::bind_method("set_compress", &GIProbe::set_compress);
	ClassDB::bind_method("is_compressed", &GIProbe::is_compressed);
	// The defaults make a script call without arguments start from the parent and write probe data
	// rather than debug cubes.
	ClassDB::bind_method("bake", &GIProbe::bake, Variant(), false);
	ClassDB::bind_method("debug_bake", &GIProbe::debug_bake);
	ClassDB::set_method_flags(cls, "debug_bake", METHOD_FLAG_NORMAL | METHOD_FLAG_EDITOR);

	// The position of a name in the subdiv hint is the number stored: choosing 256 passes 2, which
	// must equal SUBDIV_256. Reordering either list would break the match.
	const struct {
		Variant::Type type;
		const char *name;
		PropertyHint hint;
		const char *hint_string;
		const char *setter;
		const char *getter;
		uint32_t usage;
	} properties[] = {
		{ Variant::INT, "subdiv", PROPERTY_HINT_ENUM, "64,128,256,512", "set_subdiv", "get_subdiv", PROPERTY_USAGE_DEFAULT },
		{ Variant::VECTOR3, "extents", PROPERTY_HINT_NONE, "", "set_extents", "get_extents", PROPERTY_USAGE_DEFAULT },
		{ Variant::INT, "dynamic_range", PROPERTY_HINT_RANGE, "1,16,1", "set_dynamic_range", "get_dynamic_range", PROPERTY_USAGE_DEFAULT },
		{ Variant::REAL, "energy", PROPERTY_HINT_RANGE, "0,16,0.01,or_greater", "set_energy", "get_energy", PROPERTY_USAGE_DEFAULT },
		{ Variant::REAL, "propagation", PROPERTY_HINT_RANGE, "0,1,0.01", "set_propagation", "get_propagation", PROPERTY_USAGE_DEFAULT },
		{ Variant::REAL, "bias", PROPERTY_HINT_RANGE, "0,4,0.001", "set_bias", "get_bias", PROPERTY_USAGE_DEFAULT },
		{ Variant::REAL, "normal_bias", PROPERTY_HINT_RANGE, "0,4,0.001", "set_normal_bias", "get_normal_bias", PROPERTY_USAGE_DEFAULT },
		{ Variant::BOOL, "interior", PROPERTY_HINT_NONE, "", "set_interior", "is_interior", PROPERTY_USAGE_DEFAULT },
		{ Variant::BOOL, "compress", PROPERTY_HINT_NONE, "", "set_compress", "is_compressed", PROPERTY_USAGE_DEFAULT },
		{ Variant::OBJECT, "data", PROPERTY_HINT_RESOURCE_TYPE, "GIProbeData", "set_probe_data", "get_probe_data", usage_data },
	};
	for (const auto &p : properties) {
		ClassDB::add_property(cls, PropertyInfo(p.type, p.name, p.hint, p.hint_string, p.usage), p.setter, p.getter);
	}

	ClassDB::bind_integer_constant(cls, "Subdiv", "SUBDIV_64", SUBDIV_64);
	ClassDB::bind_integer_constant(cls, "Subdiv", "SUBDIV_128", SUBDIV_128);
	ClassDB::bind_integer_constant(cls, "Subdiv", "SUBDIV_256", SUBDIV_256);
	ClassDB::bind_integer_constant(cls, "Subdiv", "SUBDIV_512", SUBDIV_512);
	// Scripts can read this as the number of choices; set_subdiv() refuses it as a value.
	ClassDB::bind_integer_constant(cls, "Subdiv", "SUBDIV_MAX", SUBDIV_MAX);
}
