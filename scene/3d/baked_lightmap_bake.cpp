// The bake entry of BakedLightmap and the helpers a lightmapper uses: gathering the meshes
// and lights in the node's box, finishing and writing a baked image, forwarding progress.

#include <cmath>

#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/project_settings.h"
#include "scene/3d/baked_lightmap.h"
#include "scene/3d/light.h"
#include "scene/3d/lightmapper.h"
#include "scene/3d/mesh_instance.h"

BakedLightmap::BakeError BakedLightmap::bake(Node *p_from_node, const String &p_data_save_path) {
	// Which part of the scene a bake starts from matters only once a lightmapper runs.
	(void)p_from_node;

	String save_path = p_data_save_path;
	if (save_path.empty() && light_data.is_valid()) {
		const String data_path = light_data->get_path();
		// A sub-resource of a scene ("::") has no file of its own to save next to.
		if (data_path.begins_with("res://") && data_path.find("::") == -1) {
			save_path = data_path;
		}
	}
	if (save_path.empty()) {
		if (image_path.empty()) {
			return BAKE_ERROR_NO_SAVE_PATH;
		}
		WARN_PRINT("Using the deprecated property \"image_path\" as a save path, consider providing a better save "
				   "path via the \"data_save_path\" parameter");
		save_path = image_path.plus_file("BakedLightmap.lmbake");
	}

	DirAccess *dir = DirAccess::open(save_path.get_base_dir());
	if (!dir) {
		ERR_FAIL_V(BAKE_ERROR_NO_SAVE_PATH);
	}
	free_object(dir);

	Ref<Lightmapper> lightmapper = Lightmapper::create();
	ERR_FAIL_COND_V(lightmapper.is_null(), BAKE_ERROR_NO_LIGHTMAPPER);
	// A lightmapper is never handed out, so no bake can get further than this.
	return BAKE_ERROR_NO_LIGHTMAPPER;
}

void BakedLightmap::find_meshes_and_lights(Node *p_at, Vector<FoundMesh> &r_meshes, Vector<FoundLight> &r_lights) const {
	ERR_FAIL_NULL(p_at);
	// The box and the way into the node's space are the same for the whole walk.
	_find_meshes_and_lights(p_at, get_aabb(), get_global_transform().affine_inverse(), r_meshes, r_lights);
}

namespace {

// Every triangle surface carries the second UV set and normals, and there is at least one.
bool bakeable_surfaces(const Ref<Mesh> &p_mesh) {
	bool any_triangles = false;
	for (int i = 0; i < p_mesh->get_surface_count(); i++) {
		if (p_mesh->surface_get_primitive_type(i) != Mesh::PRIMITIVE_TRIANGLES) {
			continue;
		}
		const uint32_t format = p_mesh->surface_get_format(i);
		if (!(format & Mesh::ARRAY_FORMAT_TEX_UV2) || !(format & Mesh::ARRAY_FORMAT_NORMAL)) {
			return false;
		}
		any_triangles = true;
	}
	return any_triangles;
}

} // namespace

void BakedLightmap::_find_meshes_and_lights(Node *p_at, const AABB &p_bounds, const Transform &p_inverse,
		Vector<FoundMesh> &r_meshes, Vector<FoundLight> &r_lights) const {
	MeshInstance *mi = Object::cast_to<MeshInstance>(p_at);
	if (mi) {
		const Ref<Mesh> mesh = mi->get_mesh();
		if (mi->get_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT) && mi->is_visible_in_tree() && mesh.is_valid() &&
				bakeable_surfaces(mesh)) {
			const Transform xf = p_inverse * mi->get_global_transform();
			if (xf.xform(mesh->get_aabb()).intersects(p_bounds)) {
				FoundMesh found;
				found.cast_shadows = mi->get_cast_shadows_setting() != GeometryInstance::SHADOW_CASTING_SETTING_OFF;
				found.generate_lightmap = mi->get_generate_lightmap();
				found.xform = xf;
				found.node_path = get_path_to(mi);
				found.subindex = -1;
				found.mesh = mesh;
				found.lightmap_scale = 1 << int(mi->get_lightmap_scale());
				const Ref<Material> override_material = mi->get_material_override();
				for (int i = 0; i < mesh->get_surface_count(); i++) {
					found.overrides.push_back(override_material.is_valid() ? override_material : mi->get_surface_material(i));
				}
				r_meshes.push_back(found);
			}
		}
	} else if (Spatial *spatial = Object::cast_to<Spatial>(p_at)) {
		const Array meshes = spatial->call("get_bake_meshes");
		if (meshes.size() && (meshes.size() & 1) == 0) {
			const Transform base = p_inverse * spatial->get_global_transform();
			GeometryInstance *gi = Object::cast_to<GeometryInstance>(spatial);
			const Ref<Material> override_material = gi ? gi->get_material_override() : Ref<Material>();
			for (int i = 0; i < meshes.size(); i += 2) {
				const Ref<Mesh> mesh = Ref<Mesh>::from_variant(meshes[i]);
				if (mesh.is_null()) {
					continue;
				}
				const Transform t = meshes[i + 1];
				const Transform xf = base * t;
				if (!xf.xform(mesh->get_aabb()).intersects(p_bounds)) {
					continue;
				}
				FoundMesh found;
				found.xform = xf;
				found.node_path = get_path_to(spatial);
				found.subindex = i / 2;
				found.lightmap_scale = 1;
				found.mesh = mesh;
				found.cast_shadows = !gi || gi->get_cast_shadows_setting() != GeometryInstance::SHADOW_CASTING_SETTING_OFF;
				found.generate_lightmap = !gi || gi->get_generate_lightmap();
				for (int j = 0; j < mesh->get_surface_count(); j++) {
					found.overrides.push_back(override_material);
				}
				r_meshes.push_back(found);
			}
		}
	}

	Light *light = Object::cast_to<Light>(p_at);
	if (light && light->get_bake_mode() != Light::BAKE_DISABLED) {
		FoundLight found;
		found.xform = p_inverse * light->get_global_transform();
		found.light = light;
		r_lights.push_back(found);
	}

	// Children a script made without an owner are not part of the scene, nor their subtrees.
	for (int i = 0; i < p_at->get_child_count(); i++) {
		Node *child = p_at->get_child(i);
		if (!child->get_owner()) {
			continue;
		}
		_find_meshes_and_lights(child, p_bounds, p_inverse, r_meshes, r_lights);
	}
}

namespace {

float srgb_encode(float p_value) {
	// The threshold and the scaling in double, the power in float, as baked files expect.
	if (double(p_value) < 0.0031308) {
		return float(12.92 * p_value);
	}
	return float(1.055 * double(std::pow(p_value, 0.41666666f)) - 0.055);
}

// The file a path of the project ("res://") or of the user data folder ("user://") stands
// for; empty for any other path, or one that climbs out of its root with "..".
String resolve_image_path(const String &p_path) {
	int scheme = 0;
	if (p_path.begins_with("res://")) {
		scheme = 6;
	} else if (p_path.begins_with("user://")) {
		scheme = 7;
	}
	if (!scheme || FileAccess::path_leaves_root(p_path.substr(scheme, p_path.length() - scheme))) {
		return String();
	}
	const ProjectSettings *settings = ProjectSettings::get_singleton();
	const String resolved = settings ? settings->globalize_path(p_path.simplify_path()) : String();
	// Without a project or a user folder the path would land in the working directory.
	return resolved.is_abs_path() ? resolved : String();
}

} // namespace

Error BakedLightmap::save_lightmap_image(String &r_base_path, const Ref<Image> &p_image, bool p_srgb) const {
	ERR_FAIL_COND_V(p_image.is_null(), ERR_INVALID_PARAMETER);
	r_base_path += use_hdr ? ".exr" : ".png";

	const String target = resolve_image_path(r_base_path);
	ERR_FAIL_COND_V_MSG(target.empty(), ERR_FILE_BAD_PATH,
			"A lightmap image is saved only inside the project (\"res://\") or the user data folder (\"user://\"): \"" +
					r_base_path + "\".");

	const bool grey = use_hdr && !use_color;
	p_image->lock();
	for (int y = 0; y < p_image->get_height(); y++) {
		for (int x = 0; x < p_image->get_width(); x++) {
			Color c = p_image->get_pixel(x, y);
			c.r = MAX(c.r, environment_min_light.r);
			c.g = MAX(c.g, environment_min_light.g);
			c.b = MAX(c.b, environment_min_light.b);
			if (grey) {
				c = Color(MAX(c.r, MAX(c.g, c.b)), 0, 0, 1);
			}
			if (p_srgb) {
				c.r = srgb_encode(c.r);
				c.g = srgb_encode(c.g);
				c.b = srgb_encode(c.b);
			}
			p_image->set_pixel(x, y, c);
		}
	}
	p_image->unlock();

	if (!use_color) {
		p_image->convert(use_hdr ? Image::FORMAT_RH : Image::FORMAT_L8);
	}

	// A failed write is reported, also the HDR one that no writer of this runtime can do.
	const Error err = use_hdr ? p_image->save_exr(target, grey) : p_image->save_png(target);
	ERR_FAIL_COND_V_MSG(err != OK, err, "Can't save the lightmap image \"" + r_base_path + "\".");
	return OK;
}

bool BakedLightmap::forward_bake_step(float p_completion, const String &p_text, const BakeStepRecord &p_record,
		bool p_refresh) {
	if (!p_record.func) {
		return false;
	}
	return p_record.func(p_record.from_percent + p_completion * (p_record.to_percent - p_record.from_percent), p_text,
			p_record.userdata, p_refresh);
}
