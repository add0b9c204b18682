/*
 * Holds the result of a light bake and puts it on the meshes of a scene. The resource keeps a list
 * of users (node path, lightmap, slice, UV rectangle, instance index) and passes its settings on
 * to a capture object it owns on the visual server. The node takes that capture as its base, walks
 * the users, turns each into a server instance and gives it its lightmap; on leaving the tree it
 * walks the same list to take the lightmaps off. Users are found by path, so data set outside the
 * tree waits for the ready notification. A slice of -1 marks a whole texture instead of one layer
 * of an atlas in both classes.
 */
#include "scene/3d/baked_lightmap.h"

#include "core/class_db.h"
#include "core/os/os.h"
#include "servers/visual_server.h"

namespace {

// Fetched anew on each call and not cached, since the resource may outlive the server; its methods
// test the result before use.
VisualServer *vs() {
	return VisualServer::get_singleton();
}

// The driver number the OS reports for the GLES2 renderer, which has no layered textures.
const int video_driver_gles2 = 1;

// Answers false when there is no OS singleton, so the atlas settings stay visible and no warning
// is raised then.
bool uses_gles2() {
	return OS::get_singleton() && OS::get_singleton()->get_current_video_driver() == video_driver_gles2;
}

// An object value holding a reference-counted object, as the older stored form has.
bool holds_counted_object(const Variant &p_value) {
	// The type is tested first, so a value that is no object never reaches the object lookup.
	return p_value.get_type() == Variant::OBJECT && Object::cast_to<Reference>(p_value.get_validated_object());
}

} // namespace

// ---- BakedLightmapData ----

BakedLightmapData::BakedLightmapData() {
	// Without a server the RID stays invalid and the resource is a plain container: the setters
	// below still store what they are given.
	if (vs()) {
		capture_rid = vs()->lightmap_capture_create();
	}
}

BakedLightmapData::~BakedLightmapData() {
	// Both tests are needed: the server can be gone before the last resource is released, and a
	// resource made without a server has no capture to free.
	if (vs() && capture_rid.is_valid()) {
		vs()->free(capture_rid);
	}
}

// Every setter sends its value on, changed or not: the capture may have been replaced.
void BakedLightmapData::set_bounds(const AABB &p_bounds) {
	// The member is stored before the server is asked for, so the value can be read back and saved
	// even when there is no server.
	bounds = p_bounds;
	if (vs()) {
		vs()->lightmap_capture_set_bounds(capture_rid, bounds);
	}
}

void BakedLightmapData::set_cell_space_transform(const Transform &p_xform) {
	cell_space_transform = p_xform;
	if (vs()) {
		vs()->lightmap_capture_set_octree_cell_transform(capture_rid, cell_space_transform);
	}
}

void BakedLightmapData::set_cell_subdiv(int p_cell_subdiv) {
	cell_subdiv = p_cell_subdiv;
	if (vs()) {
		vs()->lightmap_capture_set_octree_cell_subdiv(capture_rid, cell_subdiv);
	}
}

void BakedLightmapData::set_octree(const PoolByteArray &p_octree) {
	octree = p_octree;
	if (vs()) {
		vs()->lightmap_capture_set_octree(capture_rid, octree);
	}
}

void BakedLightmapData::set_energy(float p_energy) {
	energy = p_energy;
	if (vs()) {
		vs()->lightmap_capture_set_energy(capture_rid, energy);
	}
}

void BakedLightmapData::set_interior(bool p_interior) {
	interior = p_interior;
	if (vs()) {
		vs()->lightmap_capture_set_interior(capture_rid, interior);
	}
}

// Records that a node, or one instance inside it, uses a lightmap. Slice -1 demands a Texture and
// any other slice a TextureLayered; a null or mismatched lightmap is reported and nothing is
// added. Duplicates are not looked for, so adding a path twice gives two users.
void BakedLightmapData::add_user(const NodePath &p_path, const Ref<Resource> &p_lightmap, int p_lightmap_slice,
		const Rect2 &p_lightmap_uv_rect, int p_instance) {
	ERR_FAIL_COND(p_lightmap.is_null());
	ERR_FAIL_COND(p_lightmap_slice == -1 && !Object::cast_to<Texture>(p_lightmap.ptr()));
	ERR_FAIL_COND(p_lightmap_slice != -1 && !Object::cast_to<TextureLayered>(p_lightmap.ptr()));

	LightmapUser user;
	user.path = p_path;
	// Only one of the two references is filled. Readers choose between them by the same test on
	// the slice, so the slice and the filled reference must stay in step.
	if (p_lightmap_slice == -1) {
		user.single_lightmap = Ref<Texture>(Object::cast_to<Texture>(p_lightmap.ptr()));
	} else {
		user.layered_lightmap = Ref<TextureLayered>(Object::cast_to<TextureLayered>(p_lightmap.ptr()));
	}
	user.lightmap_slice = p_lightmap_slice;
	user.lightmap_uv_rect = p_lightmap_uv_rect;
	user.instance_index = p_instance;
	users.push_back(user);
}

NodePath BakedLightmapData::get_user_path(int p_user) const {
	ERR_FAIL_INDEX_V(p_user, users.size(), NodePath());
	return users[p_user].path;
}

// Hides from the caller which of the two references holds the lightmap. A null result comes with
// an index out of range.
Ref<Resource> BakedLightmapData::get_user_lightmap(int p_user) const {
	ERR_FAIL_INDEX_V(p_user, users.size(), Ref<Resource>());
	const LightmapUser &user = users[p_user];
	if (user.lightmap_slice == -1) {
		return user.single_lightmap;
	}
	return user.layered_lightmap;
}

// The -1 answered for a bad index equals the mark for a whole texture, so it can't serve as an
// error test.
int BakedLightmapData::get_user_lightmap_slice(int p_user) const {
	ERR_FAIL_INDEX_V(p_user, users.size(), -1);
	return users[p_user].lightmap_slice;
}

// A bad index answers the full 0 to 1 rectangle, which is also what a user of a whole texture gets
// from the older stored form.
Rect2 BakedLightmapData::get_user_lightmap_uv_rect(int p_user) const {
	ERR_FAIL_INDEX_V(p_user, users.size(), Rect2(0, 0, 1, 1));
	return users[p_user].lightmap_uv_rect;
}

// A negative index means that the node at the path is itself the instance; see _user_instance for
// how 0 and above are resolved.
int BakedLightmapData::get_user_instance(int p_user) const {
	ERR_FAIL_INDEX_V(p_user, users.size(), -1);
	return users[p_user].instance_index;
}

// Drops the list only; the capture and its octree stay. Instances that already carry a lightmap
// keep it, so a node showing this data should clear them while the list is still complete.
void BakedLightmapData::clear_users() {
	users.clear();
}

// Empties the resource for a new bake. The server capture is replaced and not emptied, so
// capture_rid differs afterwards and an RID copied earlier names the freed one.
void BakedLightmapData::clear_data() {
	users.clear();
	if (vs()) {
		if (capture_rid.is_valid()) {
			vs()->free(capture_rid);
		}
		capture_rid = vs()->lightmap_capture_create();
	}
	// The new capture holds no octree: what the resource answers and saves follows it.
	// The other settings stay as they were and are not sent again.
	octree = PoolByteArray();
}

// Reads the flat array that _get_user_data writes, or the older form of three values per user.
// Users are appended to those already held. An empty array is reported and changes nothing.
void BakedLightmapData::_set_user_data(const Array &p_data) {
	ERR_FAIL_COND(p_data.size() <= 0);

	// The older form: (path, lightmap, instance) triples, each user a whole texture.
	if (p_data.size() % 3 == 0) {
		// A length divisible by 3 proves nothing by itself, since three users of the newer form
		// make 15 values. The types settle it: there the second triple would start at index 3,
		// which holds a Rect2 and not a path, so the array is read as fives.
		bool triples = true;
		for (int i = 0; i < p_data.size(); i += 3) {
			if (p_data[i].get_type() != Variant::NODE_PATH || !holds_counted_object(p_data[i + 1]) ||
					p_data[i + 2].get_type() != Variant::INT) {
				triples = false;
				break;
			}
		}
		if (triples) {
			// Each triple is widened with slice -1 and the full rectangle: (path, lightmap, 2)
			// becomes (path, lightmap, -1, Rect2(0, 0, 1, 1), 2).
			Array users_data;
			for (int i = 0; i < p_data.size(); i += 3) {
				users_data.push_back(p_data[i]);
				users_data.push_back(p_data[i + 1]);
				users_data.push_back(-1);
				users_data.push_back(Rect2(0, 0, 1, 1));
				users_data.push_back(p_data[i + 2]);
			}
			// The recursion goes one level deep. Two triples become 10 values, which 3 does not
			// divide; three become 15, which fail the type test at index 3. Both then take the
			// path for fives.
			_set_user_data(users_data);
			return;
		}
	}

	// Also catches arrays that looked like triples by length but not by type, such as 6 mixed
	// values. Nothing has been added at this point.
	ERR_FAIL_COND((p_data.size() % 5) != 0);

	for (int i = 0; i < p_data.size(); i += 5) {
		const int instance = p_data[i + 4];
		// A fourth value of another type does not reject the user; it gets a default Rect2
		// instead.
		const Rect2 uv_rect = p_data[i + 3].get_type() == Variant::RECT2 ? Rect2(p_data[i + 3]) : Rect2();
		const int slice = p_data[i + 2];
		const Ref<Resource> lightmap = Ref<Resource>::from_variant(p_data[i + 1]);
		const NodePath path = p_data[i];
		// add_user checks each record by itself, so one with a missing or unsuitable lightmap is
		// reported and left out while the rest still load.
		add_user(path, lightmap, slice, uv_rect, instance);
	}
}

// Writes five values per user in the order _set_user_data reads them, so the two must change
// together. Data loaded from triples is written back in this longer form.
Array BakedLightmapData::_get_user_data() const {
	Array data;
	for (int i = 0; i < users.size(); i++) {
		const LightmapUser &user = users[i];
		data.push_back(user.path);
		if (user.lightmap_slice == -1) {
			data.push_back(user.single_lightmap);
		} else {
			data.push_back(user.layered_lightmap);
		}
		data.push_back(user.lightmap_slice);
		data.push_back(user.lightmap_uv_rect);
		data.push_back(user.instance_index);
	}
	return data;
}

void BakedLightmapData::register_base_extension() {
	ClassDB::register_resource_extension(StringName("lmbake"), StringName("BakedLightmapData"));
}

// The slice, rectangle and instance getters are not bound here; scripts see those values only
// inside the array of _get_user_data.
void BakedLightmapData::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_set_user_data", &BakedLightmapData::_set_user_data);
	ClassDB::bind_method("_get_user_data", &BakedLightmapData::_get_user_data);
	ClassDB::bind_method("set_bounds", &BakedLightmapData::set_bounds);
	ClassDB::bind_method("get_bounds", &BakedLightmapData::get_bounds);
	ClassDB::bind_method("set_cell_space_transform", &BakedLightmapData::set_cell_space_transform);
	ClassDB::bind_method("get_cell_space_transform", &BakedLightmapData::get_cell_space_transform);
	ClassDB::bind_method("set_cell_subdiv", &BakedLightmapData::set_cell_subdiv);
	ClassDB::bind_method("get_cell_subdiv", &BakedLightmapData::get_cell_subdiv);
	ClassDB::bind_method("set_octree", &BakedLightmapData::set_octree);
	ClassDB::bind_method("get_octree", &BakedLightmapData::get_octree);
	ClassDB::bind_method("set_energy", &BakedLightmapData::set_energy);
	ClassDB::bind_method("get_energy", &BakedLightmapData::get_energy);
	ClassDB::bind_method("set_interior", &BakedLightmapData::set_interior);
	ClassDB::bind_method("is_interior", &BakedLightmapData::is_interior);
	ClassDB::bind_method("add_user", &BakedLightmapData::add_user);
	ClassDB::bind_method("get_user_count", &BakedLightmapData::get_user_count);
	ClassDB::bind_method("get_user_path", &BakedLightmapData::get_user_path);
	ClassDB::bind_method("get_user_lightmap", &BakedLightmapData::get_user_lightmap);
	ClassDB::bind_method("clear_users", &BakedLightmapData::clear_users);
	ClassDB::bind_method("clear_data", &BakedLightmapData::clear_data);

	// Energy and interior have the default usage and can be edited by hand. The others come from a
	// bake and are kept out of the editor, and user_data is marked internal as well.
	const struct {
		Variant::Type type;
		const char *name;
		PropertyHint hint;
		const char *hint_string;
		uint32_t usage;
		const char *setter;
		const char *getter;
	} properties[] = {
		{ Variant::AABB, "bounds", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR, "set_bounds", "get_bounds" },
		{ Variant::TRANSFORM, "cell_space_transform", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR,
				"set_cell_space_transform", "get_cell_space_transform" },
		{ Variant::INT, "cell_subdiv", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR, "set_cell_subdiv", "get_cell_subdiv" },
		{ Variant::REAL, "energy", PROPERTY_HINT_RANGE, "0,16,0.01,or_greater", PROPERTY_USAGE_DEFAULT, "set_energy",
				"get_energy" },
		{ Variant::BOOL, "interior", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, "set_interior", "is_interior" },
		{ Variant::POOL_BYTE_ARRAY, "octree", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR, "set_octree", "get_octree" },
		{ Variant::ARRAY, "user_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL,
				"_set_user_data", "_get_user_data" },
	};
	// The setter and getter names in the table must be spelled as they were bound above.
	for (const auto &p : properties) {
		ClassDB::add_property(cls, PropertyInfo(p.type, p.name, p.hint, p.hint_string, p.usage), p.setter, p.getter);
	}
}

// ---- BakedLightmap ----

BakedLightmap::BakedLightmap() {
	set_disable_scale(true);
}

BakedLightmap::~BakedLightmap() {}

// A negative density is raised to 0 without a report, unlike the setters below that refuse a bad
// value.
void BakedLightmap::set_default_texels_per_unit(float p_texels) {
	default_texels_per_unit = MAX(p_texels, 0.0f);
}

// A value under 0.00001, the lowest the editor's range offers, is reported and the old bias stays.
void BakedLightmap::set_bias(float p_bias) {
	ERR_FAIL_COND(p_bias < 0.00001f);
	bias = p_bias;
}

// Sizes under 2048 are refused and the old one stays: 1024 changes nothing, 2048 is taken. There
// is no upper limit here.
void BakedLightmap::set_max_atlas_size(int p_size) {
	ERR_FAIL_COND(p_size < 2048);
	max_atlas_size = p_size;
}

void BakedLightmap::set_capture_enabled(bool p_enable) {
	capture_enabled = p_enable;
}

// Both ends are allowed, so 0 and 16 pass and 17 is refused. The range hint of the property
// repeats these limits.
void BakedLightmap::set_bounces(int p_bounces) {
	ERR_FAIL_COND(p_bounces < 0 || p_bounces > 16);
	bounces = p_bounces;
}

// The mode also decides which environment properties validate_property leaves visible.
void BakedLightmap::set_environment_mode(EnvironmentMode p_mode) {
	environment_mode = p_mode;
}

// Small sizes are raised and not refused: 0.05 becomes 0.1. The editor's range starts at 0.25, so
// sizes between 0.1 and 0.25 are accepted here although the slider does not offer them.
void BakedLightmap::set_capture_cell_size(float p_size) {
	// Compared in double: a float just under 0.1 still counts as below it.
	capture_cell_size = double(p_size) < 0.1 ? 0.1f : p_size;
}

// Swaps the data shown by this node. The old lightmaps must come off before light_data changes,
// because _clear_lightmaps finds the instances through the users of the current data. Null leaves
// the node with no base. Outside the tree only the base is set, and the ready notification assigns
// the lightmaps later.
void BakedLightmap::set_light_data(const Ref<BakedLightmapData> &p_data) {
	if (light_data.is_valid()) {
		if (is_inside_tree()) {
			_clear_lightmaps();
		}
		set_base(RID());
	}
	light_data = p_data;
	if (light_data.is_valid()) {
		set_base(light_data->get_rid());
		if (is_inside_tree()) {
			_assign_lightmaps();
		}
	}
}

// Turns a user into the server instance that carries its lightmap. An invalid RID means there is
// none, and both callers then skip that user. Needs valid light_data and a node inside the tree,
// as the path is resolved from here.
RID BakedLightmap::_user_instance(int p_user) const {
	Node *node = get_node(light_data->get_user_path(p_user));
	const int instance_index = light_data->get_user_instance(p_user);
	// With an index of 0 or more, the node holds several meshes and is asked for the instance of
	// one of them.
	if (instance_index >= 0) {
		if (!node) {
			return RID();
		}
		// Called by name, so this code need not know the class of the node; any class that takes
		// part must answer to this method.
		return node->call("get_bake_mesh_instance", instance_index);
	}
	// A missing node and a node that is no VisualInstance both end in the error below.
	VisualInstance *vi = Object::cast_to<VisualInstance>(node);
	if (!vi) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!vi\" is true. Continuing.");
		return RID();
	}
	return vi->get_instance();
}

// Gives each user's instance its lightmap. A user that can't be resolved is passed over, so one
// deleted mesh does not keep the others from being lit.
void BakedLightmap::_assign_lightmaps() {
	ERR_FAIL_COND(!light_data.is_valid());

	bool atlas_under_gles2 = false;
	for (int i = 0; i < light_data->get_user_count(); i++) {
		Ref<Resource> lightmap = light_data->get_user_lightmap(i);
		// Reported per user; the loop goes on with the next one.
		ERR_CONTINUE(!lightmap.is_valid());
		ERR_CONTINUE(!Object::cast_to<Texture>(lightmap.ptr()) && !Object::cast_to<TextureLayered>(lightmap.ptr()));

		const RID instance = _user_instance(i);
		if (!instance.is_valid()) {
			continue;
		}
		const int slice = light_data->get_user_lightmap_slice(i);
		// Only remembers that a layer was asked for under GLES2, so that a scene with hundreds of
		// users prints one message after the loop and not one for each. The assignment itself
		// still goes ahead.
		if (!atlas_under_gles2 && slice != -1 && uses_gles2()) {
			atlas_under_gles2 = true;
		}
		// The server is given this node's own instance next to the lightmap, which ties the mesh
		// to the node whose capture is the base.
		vs()->instance_set_use_lightmap(instance, get_instance(), lightmap->get_rid(), slice,
				light_data->get_user_lightmap_uv_rect(i));
	}

	if (atlas_under_gles2) {
		ERR_PRINT("GLES2 doesn't support layered textures, so lightmap atlassing is not supported. Please re-bake the "
				  "lightmap or switch to GLES3.");
	}
}

// Undoes _assign_lightmaps over the same users. It reaches only those listed now, so the list must
// not be emptied first. The resource itself is untouched and can be assigned again.
void BakedLightmap::_clear_lightmaps() {
	ERR_FAIL_COND(!light_data.is_valid());
	for (int i = 0; i < light_data->get_user_count(); i++) {
		const RID instance = _user_instance(i);
		if (!instance.is_valid()) {
			continue;
		}
		// An empty RID with slice -1 and the full rectangle stands for no lightmap.
		vs()->instance_set_use_lightmap(instance, get_instance(), RID(), -1, Rect2(0, 0, 1, 1));
	}
}

void BakedLightmap::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY: {
			// A node without data is normal, so it is tested here; _assign_lightmaps would report
			// it as an error.
			if (light_data.is_valid()) {
				_assign_lightmaps();
			}
			// Entering a tree again must assign again, and assignment happens at ready.
			request_ready();
		} break;
		// The meshes may stay in the tree when this node leaves, so their link to its instance has
		// to be cut here.
		case NOTIFICATION_EXIT_TREE: {
			if (light_data.is_valid()) {
				_clear_lightmaps();
			}
		} break;
		default:
			break;
	}
}

// Adjusts which properties are offered under the current settings. Usage 0 removes every flag,
// storing included, while NOEDITOR hides a property and still keeps it in the saved scene.
void BakedLightmap::validate_property(PropertyInfo &p_property) const {
	const String &name = p_property.name;
	// The prefix covers both the sky and its rotation.
	if (name.begins_with("environment_custom_sky") && environment_mode != ENVIRONMENT_MODE_CUSTOM_SKY) {
		p_property.usage = 0;
	}
	if (name == "environment_custom_color" && environment_mode != ENVIRONMENT_MODE_CUSTOM_COLOR) {
		p_property.usage = 0;
	}
	// The energy serves two modes, custom colour and custom sky, so it disappears only when
	// neither is chosen.
	if (name == "environment_custom_energy" && environment_mode != ENVIRONMENT_MODE_CUSTOM_COLOR &&
			environment_mode != ENVIRONMENT_MODE_CUSTOM_SKY) {
		p_property.usage = 0;
	}
	// Atlas settings are hidden but still saved, so opening a scene under GLES2 does not lose them
	// for GLES3.
	if (name.begins_with("atlas") && uses_gles2()) {
		p_property.usage = PROPERTY_USAGE_NOEDITOR;
	}
	// The switch itself is left out of the test; hidden with the rest, it could not be turned on
	// again.
	if (name.begins_with("capture") && name != "capture_enabled" && !capture_enabled) {
		p_property.usage = 0;
	}
}

// Extents are half sizes around the node's origin: (10, 5, 10) gives a box from (-10, -5, -10)
// with size (20, 10, 20).
AABB BakedLightmap::get_aabb() const {
	return AABB(-extents, extents * 2);
}

// The node has no geometry of its own, so the answer is empty whatever the flags are.
PoolVector<Face3> BakedLightmap::get_faces(uint32_t) const {
	return PoolVector<Face3>();
}

void BakedLightmap::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_light_data", &BakedLightmap::set_light_data);
	ClassDB::bind_method("get_light_data", &BakedLightmap::get_light_data);
	ClassDB::bind_method("set_bake_quality", &BakedLightmap::set_bake_quality);
	ClassDB::bind_method("get_bake_quality", &BakedLightmap::get_bake_quality);
	ClassDB::bind_method("set_bounces", &BakedLightmap::set_bounces);
	ClassDB::bind_method("get_bounces", &BakedLightmap::get_bounces);
	ClassDB::bind_method("set_bias", &BakedLightmap::set_bias);
	ClassDB::bind_method("get_bias", &BakedLightmap::get_bias);
	ClassDB::bind_method("set_environment_mode", &BakedLightmap::set_environment_mode);
	ClassDB::bind_method("get_environment_mode", &BakedLightmap::get_environment_mode);
	ClassDB::bind_method("set_environment_custom_sky", &BakedLightmap::set_environment_custom_sky);
	ClassDB::bind_method("get_environment_custom_sky", &BakedLightmap::get_environment_custom_sky);
	ClassDB::bind_method("set_environment_custom_sky_rotation_degrees",
			&BakedLightmap::set_environment_custom_sky_rotation_degrees);
	ClassDB::bind_method("get_environment_custom_sky_rotation_degrees",
			&BakedLightmap::get_environment_custom_sky_rotation_degrees);
	ClassDB::bind_method("set_environment_custom_color", &BakedLightmap::set_environment_custom_color);
	ClassDB::bind_method("get_environment_custom_color", &BakedLightmap::get_environment_custom_color);
	ClassDB::bind_method("set_environment_custom_energy", &BakedLightmap::set_environment_custom_energy);
	ClassDB::bind_method("get_environment_custom_energy", &BakedLightmap::get_environment_custom_energy);
	ClassDB::bind_method("set_environment_min_light", &BakedLightmap::set_environment_min_light);
	ClassDB::bind_method("get_environment_min_light", &BakedLightmap::get_environment_min_light);
	ClassDB::bind_method("set_use_denoiser", &BakedLightmap::set_use_denoiser);
	ClassDB::bind_method("is_using_denoiser", &BakedLightmap::is_using_denoiser);
	ClassDB::bind_method("set_use_hdr", &BakedLightmap::set_use_hdr);
	ClassDB::bind_method("is_using_hdr", &BakedLightmap::is_using_hdr);
	ClassDB::bind_method("set_use_color", &BakedLightmap::set_use_color);
	ClassDB::bind_method("is_using_color", &BakedLightmap::is_using_color);
	ClassDB::bind_method("set_generate_atlas", &BakedLightmap::set_generate_atlas);
	ClassDB::bind_method("is_generate_atlas_enabled", &BakedLightmap::is_generate_atlas_enabled);
	ClassDB::bind_method("set_max_atlas_size", &BakedLightmap::set_max_atlas_size);
	ClassDB::bind_method("get_max_atlas_size", &BakedLightmap::get_max_atlas_size);
	ClassDB::bind_method("set_capture_quality", &BakedLightmap::set_capture_quality);
	ClassDB::bind_method("get_capture_quality", &BakedLightmap::get_capture_quality);
	ClassDB::bind_method("set_extents", &BakedLightmap::set_extents);
	ClassDB::bind_method("get_extents", &BakedLightmap::get_extents);
	ClassDB::bind_method("set_default_texels_per_unit", &BakedLightmap::set_default_texels_per_unit);
	ClassDB::bind_method("get_default_texels_per_unit", &BakedLightmap::get_default_texels_per_unit);
	ClassDB::bind_method("set_capture_propagation", &BakedLightmap::set_capture_propagation);
	ClassDB::bind_method("get_capture_propagation", &BakedLightmap::get_capture_propagation);
	ClassDB::bind_method("set_capture_enabled", &BakedLightmap::set_capture_enabled);
	ClassDB::bind_method("get_capture_enabled", &BakedLightmap::get_capture_enabled);
	ClassDB::bind_method("set_capture_cell_size", &BakedLightmap::set_capture_cell_size);
	ClassDB::bind_method("get_capture_cell_size", &BakedLightmap::get_capture_cell_size);
	ClassDB::bind_method("set_image_path", &BakedLightmap::set_image_path);
	ClassDB::bind_method("get_image_path", &BakedLightmap::get_image_path);
	// The two trailing values are defaults, so a script may call it without arguments.
	ClassDB::bind_method("bake", &BakedLightmap::bake, Variant(), String());

	// Named, unlike the table type in the data class, because the lambda and several tables share
	// it.
	struct Entry {
		Variant::Type type;
		const char *name;
		PropertyHint hint;
		const char *hint_string;
		const char *setter;
		const char *getter;
		uint32_t usage;
	};
	const auto add = [&cls](const Entry &p) {
		ClassDB::add_property(cls, PropertyInfo(p.type, p.name, p.hint, p.hint_string, p.usage), p.setter, p.getter);
	};
	const uint32_t usage = PROPERTY_USAGE_DEFAULT;

	// Added before the first group, so it stands outside all of them.
	add({ Variant::VECTOR3, "extents", PROPERTY_HINT_NONE, "", "set_extents", "get_extents", usage });

	// A group takes in the properties added after it until the next group starts, so the order of
	// these calls is the layout seen in the editor.
	ClassDB::add_property_group(cls, "Tweaks", "");
	// The labels of an enum hint are numbered from 0 in the order written, so they must follow the
	// order of the enumerators.
	const Entry tweaks[] = {
		{ Variant::INT, "quality", PROPERTY_HINT_ENUM, "Low,Medium,High,Ultra", "set_bake_quality", "get_bake_quality", usage },
		{ Variant::INT, "bounces", PROPERTY_HINT_RANGE, "0,16,1", "set_bounces", "get_bounces", usage },
		{ Variant::BOOL, "use_denoiser", PROPERTY_HINT_NONE, "", "set_use_denoiser", "is_using_denoiser", usage },
		{ Variant::BOOL, "use_hdr", PROPERTY_HINT_NONE, "", "set_use_hdr", "is_using_hdr", usage },
		{ Variant::BOOL, "use_color", PROPERTY_HINT_NONE, "", "set_use_color", "is_using_color", usage },
		{ Variant::REAL, "bias", PROPERTY_HINT_RANGE, "0.00001,0.1,0.00001,or_greater", "set_bias", "get_bias", usage },
		{ Variant::REAL, "default_texels_per_unit", PROPERTY_HINT_RANGE, "0.0,64.0,0.01,or_greater",
				"set_default_texels_per_unit", "get_default_texels_per_unit", usage },
	};
	for (const Entry &p : tweaks) {
		add(p);
	}

	ClassDB::add_property_group(cls, "Atlas", "atlas_");
	add({ Variant::BOOL, "atlas_generate", PROPERTY_HINT_NONE, "", "set_generate_atlas", "is_generate_atlas_enabled", usage });
	add({ Variant::INT, "atlas_max_size", PROPERTY_HINT_NONE, "", "set_max_atlas_size", "get_max_atlas_size", usage });

	ClassDB::add_property_group(cls, "Environment", "environment_");
	// The minimum light matches none of the tests in validate_property, so it is offered in every
	// mode, unlike the custom entries.
	const Entry environment[] = {
		{ Variant::INT, "environment_mode", PROPERTY_HINT_ENUM, "Disabled,Scene,Custom Sky,Custom Color",
				"set_environment_mode", "get_environment_mode", usage },
		{ Variant::OBJECT, "environment_custom_sky", PROPERTY_HINT_RESOURCE_TYPE, "Sky", "set_environment_custom_sky",
				"get_environment_custom_sky", usage },
		{ Variant::VECTOR3, "environment_custom_sky_rotation_degrees", PROPERTY_HINT_NONE, "",
				"set_environment_custom_sky_rotation_degrees", "get_environment_custom_sky_rotation_degrees", usage },
		{ Variant::COLOR, "environment_custom_color", PROPERTY_HINT_COLOR_NO_ALPHA, "", "set_environment_custom_color",
				"get_environment_custom_color", usage },
		{ Variant::REAL, "environment_custom_energy", PROPERTY_HINT_RANGE, "0,64,0.01", "set_environment_custom_energy",
				"get_environment_custom_energy", usage },
		{ Variant::COLOR, "environment_min_light", PROPERTY_HINT_COLOR_NO_ALPHA, "", "set_environment_min_light",
				"get_environment_min_light", usage },
	};
	for (const Entry &p : environment) {
		add(p);
	}

	ClassDB::add_property_group(cls, "Capture", "capture_");
	const Entry capture[] = {
		{ Variant::BOOL, "capture_enabled", PROPERTY_HINT_NONE, "", "set_capture_enabled", "get_capture_enabled", usage },
		{ Variant::REAL, "capture_cell_size", PROPERTY_HINT_RANGE, "0.25,2.0,0.05,or_greater", "set_capture_cell_size",
				"get_capture_cell_size", usage },
		{ Variant::INT, "capture_quality", PROPERTY_HINT_ENUM, "Low,Medium,High", "set_capture_quality",
				"get_capture_quality", usage },
		{ Variant::REAL, "capture_propagation", PROPERTY_HINT_RANGE, "0,1,0.01", "set_capture_propagation",
				"get_capture_propagation", usage },
	};
	for (const Entry &p : capture) {
		add(p);
	}

	ClassDB::add_property_group(cls, "Data", "");
	// Usage 0 leaves the path reachable by name from scripts but neither shown nor saved.
	add({ Variant::STRING, "image_path", PROPERTY_HINT_DIR, "", "set_image_path", "get_image_path", 0 });
	add({ Variant::OBJECT, "light_data", PROPERTY_HINT_RESOURCE_TYPE, "BakedLightmapData", "set_light_data",
			"get_light_data", usage });

	// Lets scripts use these values by name. A new bake quality or environment mode needs a row
	// here and a label in the matching enum hint above.
	const struct {
		const char *name;
		int32_t value;
	} constants[] = {
		{ "BAKE_QUALITY_LOW", BAKE_QUALITY_LOW },
		{ "BAKE_QUALITY_MEDIUM", BAKE_QUALITY_MEDIUM },
		{ "BAKE_QUALITY_HIGH", BAKE_QUALITY_HIGH },
		{ "BAKE_QUALITY_ULTRA", BAKE_QUALITY_ULTRA },
		{ "BAKE_ERROR_OK", BAKE_ERROR_OK },
		{ "BAKE_ERROR_NO_SAVE_PATH", BAKE_ERROR_NO_SAVE_PATH },
		{ "BAKE_ERROR_NO_MESHES", BAKE_ERROR_NO_MESHES },
		{ "BAKE_ERROR_CANT_CREATE_IMAGE", BAKE_ERROR_CANT_CREATE_IMAGE },
		{ "BAKE_ERROR_LIGHTMAP_SIZE", BAKE_ERROR_LIGHTMAP_SIZE },
		{ "BAKE_ERROR_INVALID_MESH", BAKE_ERROR_INVALID_MESH },
		{ "BAKE_ERROR_USER_ABORTED", BAKE_ERROR_USER_ABORTED },
		{ "BAKE_ERROR_NO_LIGHTMAPPER", BAKE_ERROR_NO_LIGHTMAPPER },
		{ "ENVIRONMENT_MODE_DISABLED", ENVIRONMENT_MODE_DISABLED },
		{ "ENVIRONMENT_MODE_SCENE", ENVIRONMENT_MODE_SCENE },
		{ "ENVIRONMENT_MODE_CUSTOM_SKY", ENVIRONMENT_MODE_CUSTOM_SKY },
		{ "ENVIRONMENT_MODE_CUSTOM_COLOR", ENVIRONMENT_MODE_CUSTOM_COLOR },
	};
	for (const auto &c : constants) {
		ClassDB::bind_integer_constant(cls, StringName(), c.name, c.value);
	}
}
