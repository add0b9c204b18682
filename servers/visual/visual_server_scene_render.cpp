/*
 * Turns a camera, an AR/VR eye or a reflection probe face into a culled, shadowed and drawn view.
 * _prepare_scene fills member arrays with the view's geometry, lights and probes and renders the
 * shadow maps; _render_view then hands those arrays to the renderer, so the two must run in that
 * order with no other cull between them. Shadow passes cull into an array of their own, which
 * leaves the camera's list in place but is overwritten by the next shadow cull. The camera cull
 * also queues reflection and GI probes, which render_pending_probes works through in a separate
 * call, reusing the same arrays for probe faces.
 */
#include "servers/visual/visual_server_scene.h"

#include <cmath>

#include "core/error_macros.h"
#include "core/math/camera_matrix.h"
#include "core/math/math_funcs.h"
#include "servers/arvr_server.h"
#include "servers/visual/visual_server_globals.h"

// The 3D render path: the view cull that sorts a scenario's instances into what the
// renderer draws, the shadow views of the visible lights, the camera and AR/VR entry
// points and the reflection probe faces stepped over frames.

namespace {

// Cube faces: the direction each face looks in and its up vector, shared by omni shadow
// cubes and reflection probes.
const Vector3 view_normals[6] = {
	Vector3(-1, 0, 0),
	Vector3(1, 0, 0),
	Vector3(0, -1, 0),
	Vector3(0, 1, 0),
	Vector3(0, 0, -1),
	Vector3(0, 0, 1),
};
// Each entry pairs with the normal at the same index and is perpendicular to it, which looking_at
// needs to build a basis. The two faces that look along Y therefore take their up vector from Z.
const Vector3 view_ups[6] = {
	Vector3(0, -1, 0),
	Vector3(0, -1, 0),
	Vector3(0, 0, -1),
	Vector3(0, 0, 1),
	Vector3(0, -1, 0),
	Vector3(0, -1, 0),
};

// Works on its own by-value copy, so the caller's vector is unchanged. A zero vector stays zero
// instead of being divided by its length.
Vector3 normalized_or_zero(Vector3 p_vector) {
	p_vector.normalize();
	return p_vector;
}

// The plane through p_point with p_normal as it is, not normalised.
Plane plane_through(const Vector3 &p_point, const Vector3 &p_normal) {
	// A plane's distance is normal.dot(point) - d, so this d gives p_point a distance of 0.
	// Distances scale with the normal's length: a normal of (0, 0, -2) through the origin puts the
	// point (0, 0, -3) at 6.
	return Plane(p_normal, p_normal.dot(p_point));
}

// A plane carried by a transform through two of its points.
Plane transformed_plane(const Transform &p_xform, const Plane &p_plane) {
	// normal * d lies on the plane only when the normal has unit length, so callers must pass a
	// unit normal.
	const Vector3 point = p_plane.normal * p_plane.d;
	const Vector3 point_dir = point + p_plane.normal;
	const Vector3 a = p_xform.xform(point);
	// Subtracting the two transformed points cancels the translation and leaves the turned normal.
	// This holds for rotation and uniform scale; the shadow code passes an orthonormalised
	// transform.
	const Vector3 normal = normalized_or_zero(p_xform.xform(point_dir) - a);
	return Plane(normal, normal.dot(a));
}

// The extent of a box along a plane's normal: the lowest and highest signed distance.
void project_box(const Plane &p_plane, const AABB &p_box, real_t *r_min, real_t *r_max) {
	const Vector3 half = p_box.size * 0.5f;
	const Vector3 center = p_box.position + half;
	// Absolute values pick the corner farthest along the normal without testing all eight. For a
	// box of size (2, 4, 6) centred at z = -10 and a plane of normal (0, 0, -1) with d = 0, the
	// radius is 3 and the centre distance 10, giving 7 to 13.
	const real_t radius = std::fabs(p_plane.normal.x) * half.x + std::fabs(p_plane.normal.y) * half.y +
			std::fabs(p_plane.normal.z) * half.z;
	const real_t dist = p_plane.distance_to(center);
	*r_min = dist - radius;
	*r_max = dist + radius;
}

bool is_geometry(VS::InstanceKind p_kind) {
	// Tests the same mask that the shadow culls pass to the spatial index, so both agree on which
	// kinds are geometry.
	return ((1 << p_kind) & VS::INSTANCE_GEOMETRY_MASK) != 0;
}

} // namespace

// Culls one view and leaves the results in members for _render_view. An empty p_shadow_atlas turns
// off shadow work for the lights found here. p_reflection_probe names the probe being rendered, or
// is empty for a camera view.
void VisualServerScene::_prepare_scene(const Transform &p_cam_transform, const CameraMatrix &p_cam_projection,
		bool p_cam_orthogonal, uint32_t p_visible_layers, RID p_scenario, RID p_shadow_atlas, RID p_reflection_probe) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND(!scenario);

	// The new number must be set before the cull loop, which stamps kept instances with it; the
	// renderer is given the same value.
	render_pass++;
	VSG::scene_render->set_scene_pass(render_pass);

	const Vector<Plane> planes = p_cam_projection.get_frustum_planes(p_cam_transform);
	// A camera looks down its negative Z axis, so this normal points into the view and distances
	// grow with depth. The plane passes through the camera's origin, not through its near
	// distance.
	const Vector3 near_normal = -normalized_or_zero(p_cam_transform.basis.get_axis(2));
	const Plane near_plane(near_normal, near_normal.dot(p_cam_transform.origin));
	const real_t z_far = p_cam_projection.get_z_far();

	// The full mask lets every instance kind through, because lights and probes are picked out of
	// the same result as geometry.
	camera_cull_count = scenario->spatial_index->cull_convex(planes, camera_cull_results, MAX_INSTANCE_CULL, 0xFFFFFFFF);
	visible_light_count = 0;
	probe_instance_count = 0;

	int i = 0;
	// Partitions the array in place: a kept instance advances i, while a dropped one swaps with
	// the last and shrinks the count, so the swapped-in instance is tested next at the same index.
	// With [A, light, B], A stays, the light swaps with B, and B is then tested at index 1 with a
	// count of 2. Lights and probes are dropped here because they go into lists of their own.
	while (i < camera_cull_count) {
		Instance *ins = camera_cull_results[i];
		bool keep = false;

		if ((p_visible_layers & ins->layer_mask) == 0) {
			// Not on a layer this view sees.
		} else if (ins->base_type == VS::INSTANCE_LIGHT && ins->visible) {
			InstanceLightData *light = static_cast<InstanceLightData *>(ins->kind_data);
			// A light paired with no geometry takes no slot, and lights past the limit are left
			// out of the view.
			if (visible_light_count < MAX_LIGHTS_CULLED && !light->paired_geometries.empty()) {
				// Both arrays use the same index here. visible_lights keeps the instance for the
				// shadow loop below, while light_instance_list is what the renderer receives.
				visible_lights[visible_light_count] = ins;
				light_instance_list[visible_light_count] = light->light_instance;
				if (p_shadow_atlas.is_valid() && VSG::storage->light_get_shadow(ins->base)) {
					VSG::scene_render->light_instance_mark_visible(light->light_instance);
				}
				visible_light_count++;
			}
		} else if (ins->base_type == VS::INSTANCE_REFLECTION_PROBE && ins->visible) {
			InstanceReflectionProbeData *probe = static_cast<InstanceReflectionProbeData *>(ins->kind_data);
			// The probe being rendered is skipped so that its faces do not sample its own
			// unfinished result.
			if (probe_instance_count < MAX_REFLECTION_PROBES_CULLED && probe->probe_instance != p_reflection_probe &&
					!probe->paired_geometries.empty()) {
				if (probe->reflection_dirty || VSG::scene_render->reflection_probe_instance_needs_redraw(probe->probe_instance)) {
					// A probe that is already queued keeps its render_step, so a new request does
					// not restart a capture halfway through its faces.
					if (!probe->render_link.in_list()) {
						probe->render_step = 0;
						probe_render_queue.add_last(&probe->render_link);
					}
					probe->reflection_dirty = false;
				}
				// Checked apart from the queueing above, so a probe waiting for a redraw is still
				// listed as long as its instance reports ready.
				if (VSG::scene_render->reflection_probe_instance_is_ready(probe->probe_instance)) {
					probe_instance_list[probe_instance_count++] = probe->probe_instance;
				}
			}
		} else if (ins->base_type == VS::INSTANCE_GI_PROBE && ins->visible) {
			InstanceGIProbeData *gi_probe = static_cast<InstanceGIProbeData *>(ins->kind_data);
			// Several views can see the same probe before the queue is processed; the test keeps
			// its link from being added twice.
			if (!gi_probe->update_link.in_list()) {
				gi_probe_update_queue.add(&gi_probe->update_link);
			}
		} else if (is_geometry(ins->base_type) && ins->visible && ins->cast_shadows != VS::SHADOW_CASTING_SETTING_SHADOWS_ONLY) {
			// Shadows-only instances fail the condition above and leave the camera list, yet the
			// shadow culls can still pick them up because those do not test this setting.
			keep = true;
			InstanceGeometryData *geom = static_cast<InstanceGeometryData *>(ins->kind_data);
			if (ins->redraw_if_visible) {
				VSG::changes++;
			}
			if (ins->base_type == VS::INSTANCE_PARTICLES) {
				// Inactive particles are not drawn but still get their lists and depth.
				if (VSG::storage->particles_is_inactive(ins->base)) {
					keep = false;
				} else {
					VSG::storage->particles_request_process(ins->base);
					VSG::changes++;
				}
			}
			// The renderer-side lists are cached on the instance and rebuilt only when a pairing
			// changed. An instance out of view keeps its dirty flag, so the rebuild waits until it
			// is next seen. The two blocks below work the same way.
			if (geom->lights_dirty) {
				ins->light_instances.resize(geom->paired_lights.size());
				int l = 0;
				for (List<Instance *>::Element *E = geom->paired_lights.front(); E; E = E->next()) {
					ins->light_instances.ptrw()[l++] = static_cast<InstanceLightData *>(E->get()->kind_data)->light_instance;
				}
				geom->lights_dirty = false;
			}
			if (geom->reflection_probes_dirty) {
				ins->reflection_probe_instances.resize(geom->paired_reflection_probes.size());
				int l = 0;
				for (List<Instance *>::Element *E = geom->paired_reflection_probes.front(); E; E = E->next()) {
					ins->reflection_probe_instances.ptrw()[l++] =
							static_cast<InstanceReflectionProbeData *>(E->get()->kind_data)->probe_instance;
				}
				geom->reflection_probes_dirty = false;
			}
			if (geom->gi_probes_dirty) {
				ins->gi_probe_instances.resize(geom->paired_gi_probes.size());
				int l = 0;
				for (List<Instance *>::Element *E = geom->paired_gi_probes.front(); E; E = E->next()) {
					ins->gi_probe_instances.ptrw()[l++] = static_cast<InstanceGIProbeData *>(E->get()->kind_data)->probe_instance;
				}
				geom->gi_probes_dirty = false;
			}
			// Measured from the instance's origin, not its box, so it is negative when the origin
			// lies behind the camera.
			ins->sort_depth = near_plane.distance_to(ins->transform.origin);
			// Truncated toward zero; a far distance of 0 or NaN gives a value the clamp
			// cannot order, so it is clamped in float before the conversion.
			const float layer = ins->sort_depth * 16 / z_far;
			// Splits the view depth into 16 layers: with a far distance of 100, a depth of 30
			// gives 4.8 and so layer 4, while a depth of 100 gives 16 and is held at 15. Negative
			// and NaN values fail the first test and become 0.
			ins->draw_layer = (layer >= 0.0f) ? (layer < 15.0f ? int(layer) : 15) : 0;
		}

		if (keep) {
			ins->last_render_pass = render_pass;
			i++;
		} else {
			camera_cull_count--;
			camera_cull_results[i] = camera_cull_results[camera_cull_count];
			camera_cull_results[camera_cull_count] = ins;
			// Clears the stamp so that an instance kept in an earlier pass does not still count as
			// drawn in this one.
			ins->last_render_pass = 0;
		}
	}

	// Directional lights reach everything: no layer or pairing test. The shadowed ones go
	// in a list on the heap, however many the scenario holds.
	directional_light_count = 0;
	// Gathered before any is rendered because the renderer must be told how many directional
	// shadows there are before the first pass.
	Vector<Instance *> lights_with_shadow;
	for (List<Instance *>::Element *E = scenario->directional_lights.front();
			E && visible_light_count + directional_light_count < MAX_LIGHTS_CULLED; E = E->next()) {
		Instance *ins = E->get();
		if (!ins->visible || !ins->kind_data) {
			continue;
		}
		InstanceLightData *light = static_cast<InstanceLightData *>(ins->kind_data);
		if (p_shadow_atlas.is_valid() && VSG::storage->light_get_shadow(ins->base)) {
			lights_with_shadow.push_back(ins);
		}
		// Directional lights follow the positional ones in the same array and share its limit.
		// _render_view passes the sum of both counts.
		light_instance_list[visible_light_count + directional_light_count] = light->light_instance;
		directional_light_count++;
	}

	VSG::scene_render->directional_shadow_set_count(lights_with_shadow.size());
	for (int j = 0; j < lights_with_shadow.size(); j++) {
		// The result is ignored: directional splits follow the camera, so these maps are rendered
		// on each prepare whether or not a caster is animated.
		_light_instance_update_shadow(lights_with_shadow[j], p_cam_transform, p_cam_projection, p_cam_orthogonal, p_shadow_atlas, scenario);
	}

	if (!p_shadow_atlas.is_valid()) {
		return;
	}
	// visible_lights holds positional lights only, so the directional ones rendered above are not
	// visited again.
	for (int j = 0; j < visible_light_count; j++) {
		Instance *ins = visible_lights[j];
		if (!VSG::storage->light_get_shadow(ins->base)) {
			continue;
		}
		InstanceLightData *light = static_cast<InstanceLightData *>(ins->kind_data);

		// How large the light shows on screen, for the atlas to size its slot.
		float coverage = 0.0f;
		{
			const real_t zn = p_cam_projection.get_z_near();
			const Vector3 a2 = p_cam_transform.basis.get_axis(2);
			const Plane p = plane_through(p_cam_transform.origin - a2 * zn, -a2);
			const Vector2 he = p_cam_projection.get_near_half_extents();
			const Vector3 a0 = p_cam_transform.basis.get_axis(0);
			Vector3 points[2];
			bool valid = true;
			switch (VSG::storage->light_get_type(ins->base)) {
				case VS::LIGHT_OMNI: {
					const real_t r = VSG::storage->light_get_param(ins->base, VS::LIGHT_PARAM_RANGE);
					// The light's centre and a point one range away along the camera's X axis; the
					// distance between them stands for the light's radius on screen.
					points[0] = ins->transform.origin;
					points[1] = ins->transform.origin + a0 * r;
				} break;
				case VS::LIGHT_SPOT: {
					const real_t r = VSG::storage->light_get_param(ins->base, VS::LIGHT_PARAM_RANGE);
					const real_t angle = VSG::storage->light_get_param(ins->base, VS::LIGHT_PARAM_SPOT_ANGLE);
					const float rad = float(double(angle) * 3.141592653589793 / 180.0);
					// Measures the disc at the end of the cone. With a range of 10 and an angle of
					// 30 degrees, the disc's centre lies about 8.66 along the light's negative Z
					// axis and its radius is 5.
					const real_t w = r * std::sin(rad);
					const real_t dist = r * std::cos(rad);
					const Vector3 base = ins->transform.origin - normalized_or_zero(ins->transform.basis.get_axis(2)) * dist;
					points[0] = base;
					points[1] = base + a0 * w;
				} break;
				default:
					ERR_PRINT("Invalid Light Type");
					valid = false;
					break;
			}
			if (valid) {
				// In perspective, each point is pulled along its line to the camera onto the near
				// plane, so distant lights measure smaller. An orthogonal view has no such
				// shrinking and uses the points as they are.
				if (!p_cam_orthogonal) {
					for (int k = 0; k < 2; k++) {
						if (p.distance_to(points[k]) < 0) {
							points[k].z = -zn;
						}
						Vector3 hit;
						if (p.intersects_segment(p_cam_transform.origin, points[k], &hit)) {
							points[k] = hit;
						}
					}
				}
				// The light's diameter over the mean of the near plane's width and height. With
				// half extents of 0.08 and 0.06 and points 0.035 apart, the result is 0.07 / 0.14
				// = 0.5.
				coverage = 2 * points[0].distance_to(points[1]) / (he.x + he.y);
			}
		}

		// The version moves only when the light was marked dirty, which lets the atlas tell a
		// changed light from one whose stored map can still serve.
		if (light->shadow_dirty) {
			light->last_version++;
			light->shadow_dirty = false;
		}
		if (VSG::scene_render->shadow_atlas_place_light(p_shadow_atlas, light->light_instance, coverage, light->last_version)) {
			// An animated caster sets the flag again, so the version moves on the next time the
			// light is seen. Otherwise the light stays unmarked until something else dirties it.
			light->shadow_dirty = _light_instance_update_shadow(ins, p_cam_transform, p_cam_projection, p_cam_orthogonal, p_shadow_atlas, scenario);
		}
	}
}

// Moves the casters to the front of shadow_cull_results and returns their number; the result lasts
// until the next shadow cull. r_animated may be null and is only ever set to true, so one flag can
// gather the answer over several faces.
int VisualServerScene::_cull_shadow_casters(Scenario *p_scenario, const Vector<Plane> &p_planes, const Plane &p_near, bool *r_animated) {
	int count = p_scenario->spatial_index->cull_convex(p_planes, shadow_cull_results, MAX_INSTANCE_CULL, VS::INSTANCE_GEOMETRY_MASK);
	int j = 0;
	while (j < count) {
		Instance *ins = shadow_cull_results[j];
		// Non-casters are swapped to the end and the swapped-in instance is tested at the same
		// index, as in the camera cull. kind_data is cast only after the kind has been checked.
		if (ins->visible && is_geometry(ins->base_type) && static_cast<InstanceGeometryData *>(ins->kind_data)->can_cast_shadows) {
			ins->draw_layer = 0;
			ins->sort_depth = p_near.distance_to(ins->transform.origin);
			if (r_animated && static_cast<InstanceGeometryData *>(ins->kind_data)->material_animated) {
				*r_animated = true;
			}
			j++;
		} else {
			count--;
			shadow_cull_results[j] = shadow_cull_results[count];
			shadow_cull_results[count] = ins;
		}
	}
	return count;
}

// Renders the shadow views of one light and returns whether an animated caster was met. Each view
// sets its camera first, then renders with the same pass index, and must finish before the next
// cull replaces the caster array.
bool VisualServerScene::_light_instance_update_shadow(Instance *p_instance, const Transform &p_cam_transform,
		const CameraMatrix &p_cam_projection, bool p_cam_orthogonal, RID p_shadow_atlas, Scenario *p_scenario) {
	InstanceLightData *light = static_cast<InstanceLightData *>(p_instance->kind_data);
	// Scale is stripped so that the light's range stays in world units and the cull planes are
	// moved rigidly.
	const Transform light_transform = p_instance->transform.orthonormalized();
	// Reinterpreting the pointer array relies on the InstanceBase part sitting at the very start
	// of Instance. Placing another base class ahead of it would make these pointers wrong.
	RasterizerScene::InstanceBase **casters = reinterpret_cast<RasterizerScene::InstanceBase **>(shadow_cull_results);
	bool animated = false;

	switch (VSG::storage->light_get_type(p_instance->base)) {
		case VS::LIGHT_DIRECTIONAL: {
			real_t max_d = p_cam_projection.get_z_far();
			const real_t s = VSG::storage->light_get_param(p_instance->base, VS::LIGHT_PARAM_SHADOW_MAX_DISTANCE);
			// A setting of 0 means shadows reach the camera's far distance. With a far distance of
			// 100, a setting of 50 ends them at 50. Orthogonal cameras ignore the setting.
			if (s > 0 && !p_cam_orthogonal) {
				max_d = MIN(s, max_d);
			}
			const real_t znear = p_cam_projection.get_z_near();
			// Keeps the range from being empty or reversed. The negated comparison also catches
			// NaN, which a plain less-or-equal test would let through.
			if (!(double(max_d) > double(znear) + 0.001)) {
				max_d = real_t(double(znear) + 0.001);
			}
			real_t min_d = max_d > znear ? znear : max_d;

			if (VSG::storage->light_directional_get_shadow_depth_range_mode(p_instance->base) ==
					VS::LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_OPTIMIZED) {
				// Narrow the range to the casters the camera sees.
				const Vector<Plane> planes = p_cam_projection.get_frustum_planes(p_cam_transform);
				const int count = p_scenario->spatial_index->cull_convex(planes, shadow_cull_results, MAX_INSTANCE_CULL, VS::INSTANCE_GEOMETRY_MASK);
				const Plane base = plane_through(p_cam_transform.origin, -p_cam_transform.basis.get_axis(2));
				real_t z_min = 1e20f;
				real_t z_max = -1e20f;
				bool found = false;
				for (int j = 0; j < count; j++) {
					Instance *ins = shadow_cull_results[j];
					if (!ins->visible || !is_geometry(ins->base_type) ||
							!static_cast<InstanceGeometryData *>(ins->kind_data)->can_cast_shadows) {
						continue;
					}
					real_t lo, hi;
					// The plane faces along the view, so lo and hi are the nearest and farthest
					// view depths of the caster's box.
					project_box(base, ins->world_aabb, &lo, &hi);
					z_max = MAX(z_max, hi);
					z_min = MIN(z_min, lo);
					found = true;
					if (static_cast<InstanceGeometryData *>(ins->kind_data)->material_animated) {
						animated = true;
					}
				}
				// Without a caster the sentinel bounds must not be used, so the full range stays.
				// With a range of 0.1 to 100 and casters from 5 to 40, the result is 5 to 40.
				if (found) {
					min_d = MAX(min_d, z_min);
					max_d = MIN(max_d, z_max);
				}
			}

			const real_t range = max_d - min_d;
			int splits = 0;
			switch (VSG::storage->light_directional_get_shadow_mode(p_instance->base)) {
				case VS::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL:
					splits = 1;
					break;
				case VS::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS:
					splits = 2;
					break;
				case VS::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS:
					splits = 4;
					break;
			}
			// Holds the borders of the splits, one more than there are splits, so the largest mode
			// with four fills five entries.
			real_t distances[5];
			distances[0] = min_d;
			for (int i = 1; i < splits; i++) {
				// Offsets are fractions of the range. From 0 to 100, offsets of 0.1, 0.2 and 0.5
				// give borders at 0, 10, 20, 50 and 100. The split offset parameters must stay
				// consecutive in the enum for this indexing to work.
				distances[i] = min_d +
						VSG::storage->light_get_param(p_instance->base, VS::LightParam(VS::LIGHT_PARAM_SHADOW_SPLIT_1_OFFSET + i - 1)) * range;
			}
			distances[splits] = max_d;

			const real_t texture_size = real_t(VSG::scene_render->directional_shadow_get_size(light->light_instance));
			const bool overlap = VSG::storage->light_directional_get_blend_splits(p_instance->base);
			const bool stable = VSG::storage->light_directional_get_shadow_depth_range_mode(p_instance->base) ==
					VS::LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_STABLE;
			real_t first_radius = 0;

			for (int i = 0; i < splits; i++) {
				CameraMatrix camera_matrix;
				// With blending on, a split starts one border early so that it overlaps its
				// neighbour. For borders 0, 10, 20, 50, 100, the third split covers 10 to 50
				// instead of 20 to 50.
				const real_t near = (i > 0 && overlap) ? distances[i - 1] : distances[i];
				const real_t far = distances[i + 1];
				const Vector2 half = p_cam_projection.get_near_half_extents();
				const real_t aspect = half.x / half.y;
				if (p_cam_orthogonal) {
					camera_matrix.set_orthogonal(half.y * 2.0f, aspect, near, far, false);
				} else {
					camera_matrix.set_perspective(p_cam_projection.get_fov(), aspect, near, far, false);
				}

				Vector3 endpoints[8];
				const bool res = camera_matrix.get_endpoints(p_cam_transform, endpoints);
				// Skips only this split; the others are still tried.
				ERR_CONTINUE(!res);

				const Vector3 x_vec = normalized_or_zero(light_transform.basis.get_axis(0));
				const Vector3 y_vec = normalized_or_zero(light_transform.basis.get_axis(1));
				const Vector3 z_vec = normalized_or_zero(light_transform.basis.get_axis(2));

				// Bounds of the slice's eight corners along the light's axes. These tight bounds
				// select the casters, while the sphere computed below sizes the map.
				real_t x_min = 0, x_max = 0, y_min = 0, y_max = 0, z_min = 0, z_max = 0;
				Vector3 center;
				for (int j = 0; j < 8; j++) {
					const real_t dx = x_vec.dot(endpoints[j]);
					const real_t dy = y_vec.dot(endpoints[j]);
					const real_t dz = z_vec.dot(endpoints[j]);
					if (j == 0 || dx < x_min) {
						x_min = dx;
					}
					if (j == 0 || dx > x_max) {
						x_max = dx;
					}
					if (j == 0 || dy < y_min) {
						y_min = dy;
					}
					if (j == 0 || dy > y_max) {
						y_max = dy;
					}
					if (j == 0 || dz < z_min) {
						z_min = dz;
					}
					if (j == 0 || dz > z_max) {
						z_max = dz;
					}
					center += endpoints[j];
				}
				center *= 0.125f;

				real_t radius = 0;
				// A sphere around the corners keeps its size when the camera turns, whereas the
				// tight bounds would change with each rotation.
				for (int j = 0; j < 8; j++) {
					radius = MAX(radius, center.distance_to(endpoints[j]));
				}
				// The map loses a texel at each edge to filtering; a map of 2 texels or
				// less has none to spare, so the radius stays as it is.
				if (texture_size > 2.0f) {
					// With a radius of 10 and a map of 1024 texels, this gives 10 * 1024 / 1022,
					// about 10.02.
					radius = real_t(double(radius) * (double(texture_size) / (double(texture_size) - 2.0)));
				}

				// A split that failed before the first good one left no reference radius:
				// the first split that renders sets it.
				real_t bias_scale = 1.0f;
				if (first_radius == 0) {
					first_radius = radius;
				} else {
					// A wider split has larger texels and needs more bias in proportion: a radius
					// of 40 after a first radius of 10 gives 4.
					bias_scale = radius / first_radius;
				}

				real_t x_max_cam = x_vec.dot(center) + radius;
				real_t x_min_cam = x_vec.dot(center) - radius;
				real_t y_max_cam = y_vec.dot(center) + radius;
				real_t y_min_cam = y_vec.dot(center) - radius;
				const real_t z_min_cam = z_vec.dot(center) - radius;

				if (stable) {
					// Snapped to whole texels so the map does not shimmer as the camera moves;
					// a renderer without a map has no texel to snap to.
					const real_t unit = real_t(double(radius) * 2.0 / double(texture_size));
					if (unit != 0 && std::isfinite(unit)) {
						// Rounds to the nearest multiple: with a radius of 10 and a map of 1000
						// texels the unit is 0.02, so an edge at 3.013 moves to 3.02.
						x_max_cam = real_t(Math::stepify(x_max_cam, unit));
						x_min_cam = real_t(Math::stepify(x_min_cam, unit));
						y_max_cam = real_t(Math::stepify(y_max_cam, unit));
						y_min_cam = real_t(Math::stepify(y_min_cam, unit));
					}
				}

				Vector<Plane> light_frustum_planes;
				// The normals point outward, so a lower bound enters with both its axis and its
				// value negated.
				light_frustum_planes.push_back(Plane(x_vec, x_max));
				light_frustum_planes.push_back(Plane(-x_vec, -x_min));
				light_frustum_planes.push_back(Plane(y_vec, y_max));
				light_frustum_planes.push_back(Plane(-y_vec, -y_min));
				// The light shines down its negative Z axis, so casters can stand far up the
				// positive side, outside the camera's slice, and still shade it. Pushing this
				// plane out keeps them in the cull.
				light_frustum_planes.push_back(Plane(z_vec, z_max + 1000000.0f));
				light_frustum_planes.push_back(Plane(-z_vec, -z_min));

				const Plane near_plane = plane_through(light_transform.origin, -light_transform.basis.get_axis(2));
				const int count = _cull_shadow_casters(p_scenario, light_frustum_planes, near_plane, nullptr);
				const Plane z_plane(z_vec, 0);
				for (int j = 0; j < count; j++) {
					real_t lo, hi;
					project_box(z_plane, shadow_cull_results[j]->world_aabb, &lo, &hi);
					// Raises the near end of the map to the caster closest to the light, so that
					// none of the culled casters is cut off at the top.
					z_max = MAX(z_max, hi);
				}

				const real_t half_x = (x_max_cam - x_min_cam) * 0.5f;
				const real_t half_y = (y_max_cam - y_min_cam) * 0.5f;
				CameraMatrix ortho_camera;
				// Depth starts at z_max and runs to the far side of the sphere. With z_max at 50
				// and z_min_cam at -20, the map covers a depth of 70.
				ortho_camera.set_orthogonal(-half_x, half_x, -half_y, half_y, 0, z_max - z_min_cam);
				Transform ortho_transform;
				ortho_transform.basis = light_transform.basis;
				// The bounds are coordinates along the light's axes, so summing the scaled axes
				// turns them back into a world position: the middle of the snapped rectangle,
				// raised to z_max.
				ortho_transform.origin = x_vec * (x_min_cam + half_x) + y_vec * (y_min_cam + half_y) + z_vec * z_max;

				VSG::scene_render->light_instance_set_shadow_view(light->light_instance, ortho_camera, ortho_transform, 0,
						distances[i + 1], i, bias_scale);
				VSG::scene_render->render_shadow_pass(light->light_instance, p_shadow_atlas, i, casters, count);
			}
		} break;
		case VS::LIGHT_OMNI: {
			// Also the fallback when the renderer has no cube shadow support, whatever mode the
			// light asks for.
			if (VSG::storage->light_omni_get_shadow_mode(p_instance->base) == VS::LIGHT_OMNI_SHADOW_DUAL_PARABOLOID ||
					!VSG::scene_render->shadow_cubes_supported()) {
				for (int i = 0; i < 2; i++) {
					const real_t radius = VSG::storage->light_get_param(p_instance->base, VS::LIGHT_PARAM_RANGE);
					const real_t z = i == 0 ? -1 : 1;
					Vector<Plane> planes;
					// The five planes at distance radius touch the range sphere and enclose half
					// of it. The volume is somewhat larger than the hemisphere, so it may take in
					// extra casters but loses none in range.
					planes.push_back(transformed_plane(light_transform, Plane(Vector3(0, 0, z), radius)));
					planes.push_back(transformed_plane(light_transform, Plane(normalized_or_zero(Vector3(1, 0, z)), radius)));
					planes.push_back(transformed_plane(light_transform, Plane(normalized_or_zero(Vector3(-1, 0, z)), radius)));
					planes.push_back(transformed_plane(light_transform, Plane(normalized_or_zero(Vector3(0, 1, z)), radius)));
					planes.push_back(transformed_plane(light_transform, Plane(normalized_or_zero(Vector3(0, -1, z)), radius)));
					// Closes the volume at the light's centre. For pass 0, z is -1 and points with
					// z at or below 0 in light space remain; pass 1 takes the other half.
					planes.push_back(transformed_plane(light_transform, Plane(Vector3(0, 0, -z), 0)));

					// Multiplying by z turns the normal into the half being drawn, so caster
					// depths grow away from the light in both passes.
					const Plane near_plane = plane_through(light_transform.origin, light_transform.basis.get_axis(2) * z);
					const int count = _cull_shadow_casters(p_scenario, planes, near_plane, &animated);
					VSG::scene_render->light_instance_set_shadow_view(light->light_instance, CameraMatrix(), light_transform, radius, 0, i, 1.0f);
					VSG::scene_render->render_shadow_pass(light->light_instance, p_shadow_atlas, i, casters, count);
				}
			} else {
				const real_t radius = VSG::storage->light_get_param(p_instance->base, VS::LIGHT_PARAM_RANGE);
				CameraMatrix cube;
				// A square view of 90 degrees covers one cube face, so six of them enclose the
				// light without gaps.
				cube.set_perspective(90, 1, 0.01f, radius, false);
				for (int i = 0; i < 6; i++) {
					// The face is aimed in the light's own space and then carried by the light's
					// transform, so the cube turns with the light.
					const Transform xform = light_transform * Transform().looking_at(view_normals[i], view_ups[i]);
					const Vector<Plane> planes = cube.get_frustum_planes(xform);
					const Plane near_plane = plane_through(xform.origin, -xform.basis.get_axis(2));
					const int count = _cull_shadow_casters(p_scenario, planes, near_plane, &animated);
					VSG::scene_render->light_instance_set_shadow_view(light->light_instance, cube, xform, radius, 0, i, 1.0f);
					VSG::scene_render->render_shadow_pass(light->light_instance, p_shadow_atlas, i, casters, count);
				}
				// Leaves the light with its plain transform.
				VSG::scene_render->light_instance_set_shadow_view(light->light_instance, CameraMatrix(), light_transform, radius, 0, 0, 1.0f);
			}
		} break;
		case VS::LIGHT_SPOT: {
			const real_t radius = VSG::storage->light_get_param(p_instance->base, VS::LIGHT_PARAM_RANGE);
			const real_t angle = VSG::storage->light_get_param(p_instance->base, VS::LIGHT_PARAM_SPOT_ANGLE);
			CameraMatrix cm;
			// The spot angle is measured from the axis to the edge of the cone, so the full view
			// is twice that: 30 degrees gives a 60 degree view.
			cm.set_perspective(angle * 2.0f, 1.0f, 0.01f, radius, false);
			const Vector<Plane> planes = cm.get_frustum_planes(light_transform);
			const Plane near_plane = plane_through(light_transform.origin, -light_transform.basis.get_axis(2));
			const int count = _cull_shadow_casters(p_scenario, planes, near_plane, &animated);
			VSG::scene_render->light_instance_set_shadow_view(light->light_instance, cm, light_transform, radius, 0, 0, 1.0f);
			VSG::scene_render->render_shadow_pass(light->light_instance, p_shadow_atlas, 0, casters, count);
		} break;
		default:
			break;
	}
	return animated;
}

// Draws the lists left by the last _prepare_scene, so the scenario and shadow atlas should be the
// ones given there. p_pass is the face index for a reflection probe and -1 for a camera.
void VisualServerScene::_render_view(const Transform &p_transform, const CameraMatrix &p_projection, int p_eye,
		bool p_orthogonal, RID p_environment, RID p_shadow_atlas, Scenario *p_scenario, RID p_reflection_probe, int p_pass) {
	RID environment = p_environment;
	// The view's own environment wins, then the scenario's, then the scenario's fallback. Probe
	// faces pass an empty one and so start at the scenario's.
	if (!environment.is_valid()) {
		environment = p_scenario->environment.is_valid() ? p_scenario->environment : p_scenario->fallback_environment;
	}
	VSG::scene_render->render_view(p_transform, p_projection, p_eye, p_orthogonal,
			reinterpret_cast<RasterizerScene::InstanceBase **>(camera_cull_results), camera_cull_count, light_instance_list,
			visible_light_count + directional_light_count, probe_instance_list, probe_instance_count, environment,
			p_shadow_atlas, p_scenario->reflection_atlas, p_reflection_probe, p_pass);
}

void VisualServerScene::render_camera(RID p_camera, RID p_scenario, Size2 p_viewport_size, RID p_shadow_atlas) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND(!scenario);
	// An empty viewport has no aspect: nothing to cull or draw.
	if (!(p_viewport_size.x > 0) || !(p_viewport_size.y > 0)) {
		return;
	}

	const float aspect = p_viewport_size.x / p_viewport_size.y;
	CameraMatrix projection;
	bool orthogonal = false;
	switch (camera->projection) {
		case Camera::PERSPECTIVE:
			projection.set_perspective(camera->fov, aspect, camera->znear, camera->zfar, camera->vertical_aspect);
			break;
		case Camera::ORTHOGONAL:
			projection.set_orthogonal(camera->size, aspect, camera->znear, camera->zfar, camera->vertical_aspect);
			orthogonal = true;
			break;
		case Camera::FRUSTUM: {
			real_t s = camera->size;
			// s ends up as the frustum's width. With a size of 2 and an aspect of 1.5, the flag
			// unset gives a width of 3 and a height of 2; the flag set gives a width of 2 and a
			// height of about 1.33.
			if (!camera->vertical_aspect) {
				s *= aspect;
			}
			projection.set_frustum(camera->offset.x - s * 0.5f, camera->offset.x + s * 0.5f,
					camera->offset.y - s / aspect * 0.5f, camera->offset.y + s / aspect * 0.5f, camera->znear, camera->zfar);
		} break;
		default:
			break;
	}

	_prepare_scene(camera->transform, projection, orthogonal, camera->visible_layers, p_scenario, p_shadow_atlas, RID());
	_render_view(camera->transform, projection, 0, orthogonal, camera->environment, p_shadow_atlas, scenario, RID(), -1);
}

// The left eye must be drawn before the right, with no other view prepared between them, because
// only the left and mono eyes cull and the right eye reuses the lists and shadow maps.
void VisualServerScene::render_camera(ARVRInterface *p_interface, int p_eye, RID p_camera, RID p_scenario,
		Size2 p_viewport_size, RID p_shadow_atlas) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND(!scenario);
	ERR_FAIL_COND(!p_interface);
	// The negated comparisons also reject NaN sizes, and they keep the division below from meeting
	// a zero height.
	if (!(p_viewport_size.x > 0) || !(p_viewport_size.y > 0)) {
		return;
	}

	const float aspect = p_viewport_size.x / p_viewport_size.y;
	const ARVRInterface::Eyes eye = ARVRInterface::Eyes(p_eye);
	const CameraMatrix projection = p_interface->get_projection_for_eye(eye, aspect, camera->znear, camera->zfar);
	const Transform world_origin = ARVRServer::get_singleton() ? ARVRServer::get_singleton()->get_world_origin() : Transform();
	const Transform cam_transform = p_interface->get_transform_for_eye(eye, world_origin);

	if (p_eye == ARVRInterface::EYE_LEFT) {
		// One cull for both eyes: a frustum holding both, pushed back behind the eyes.
		const Transform right = p_interface->get_transform_for_eye(ARVRInterface::EYE_RIGHT, world_origin);
		// Takes the left eye's orientation and moves it to the midpoint between the eyes.
		Transform mono = cam_transform;
		mono.origin = (cam_transform.origin + right.origin) * 0.5f;

		// Half the distance between the eyes, since it runs from the midpoint to one of them.
		const real_t eye_dist = mono.origin.distance_to(cam_transform.origin);
		const real_t zn = projection.get_z_near();
		const real_t zf = projection.get_z_far();
		const real_t *m = &projection.matrix[0][0];
		// Recovers the near plane's size from the projection, whose first diagonal entry is 2 *
		// near / width. A near distance of 0.1 and an entry of 1 give a width of 0.2. Entries 8
		// and 9 hold the off-centre shift as a fraction of that size.
		const real_t width = real_t(2.0 * double(zn) / double(m[0]));
		const real_t height = real_t(2.0 * double(zn) / double(m[5]));
		const real_t x_shift = width * m[8];
		const real_t y_shift = height * m[9];

		const real_t left_near = real_t(-eye_dist - (width - x_shift) * 0.5f);
		real_t left_far = real_t(double(-eye_dist) - double(zf) * double(width - x_shift) * 0.5 / double(zn));
		// The left edge of the right eye at the far distance, taking its projection as the mirror
		// image of the left one. The smaller, farther-out value is kept so that the frustum holds
		// both.
		const real_t left_far_right = real_t(double(eye_dist) - double(zf) * double(width + x_shift) * 0.5 / double(zn));
		left_far = MIN(left_far_right, left_far);

		const real_t slope = (left_far - left_near) / (zf - zn);
		// Finds how far behind the eyes the widened side planes meet. With a half eye distance of
		// 0.032, a width of 0.2, no shift, near 0.1 and far 100, left_near is -0.132 and the slope
		// -1, so they meet 0.132 behind the near plane and z_shift is 0.032.
		const real_t z_shift = left_near / slope - zn;

		real_t top_near = (height - y_shift) * 0.5f;
		// Scales the top edge with the longer near distance so that the vertical angle stays the
		// same: 0.1 at a distance of 0.1 becomes 0.132 at 0.132.
		top_near += top_near / zn * z_shift;
		real_t bottom_near = -(height + y_shift) * 0.5f;
		bottom_near += bottom_near / zn * z_shift;

		CameraMatrix combined;
		// Adding z_shift to both distances leaves the near and far planes where they were in the
		// world once the camera has been moved back.
		combined.set_frustum(left_near, -left_near, bottom_near, top_near, zn + z_shift, zf + z_shift);
		Transform push_back;
		push_back.origin = Vector3(0, 0, z_shift);
		// Applied on the right, so the shift follows the camera's own positive Z axis, which
		// points backward.
		mono *= push_back;

		_prepare_scene(mono, combined, false, camera->visible_layers, p_scenario, p_shadow_atlas, RID());
	} else if (p_eye == ARVRInterface::EYE_MONO) {
		_prepare_scene(cam_transform, projection, false, camera->visible_layers, p_scenario, p_shadow_atlas, RID());
	}
	// The right eye draws what its left eye culled.

	_render_view(cam_transform, projection, p_eye, false, camera->environment, p_shadow_atlas, scenario, RID(), -1);
}

// Draws the environment alone: null lists with zero counts and a default camera. It neither reads
// nor changes the cull arrays.
void VisualServerScene::render_empty_scenario(RID p_scenario, RID p_shadow_atlas) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND(!scenario);
	const RID environment = scenario->environment.is_valid() ? scenario->environment : scenario->fallback_environment;
	VSG::scene_render->render_view(Transform(), CameraMatrix(), 0, true, nullptr, 0, nullptr, 0, nullptr, 0, environment,
			p_shadow_atlas, scenario->reflection_atlas, RID(), 0);
}

// Steps 0 to 5 each draw one cube face and later steps postprocess. True means the probe is
// finished or cannot be rendered, and the caller then takes it off the queue.
bool VisualServerScene::_render_reflection_probe_step(Instance *p_instance, int p_step) {
	InstanceReflectionProbeData *probe = static_cast<InstanceReflectionProbeData *>(p_instance->kind_data);
	Scenario *scenario = p_instance->scenario;
	ERR_FAIL_COND_V(!scenario, true);

	VSG::changes++;

	// Atlas room is requested once, before the first face; the later steps rely on it.
	if (p_step == 0) {
		if (!VSG::scene_render->reflection_probe_instance_begin_render(probe->probe_instance, scenario->reflection_atlas)) {
			return true; // No room in the atlas.
		}
	}
	// The unsigned cast turns a negative step into a large number, so only 0 to 5 can reach the
	// face tables below.
	if (uint32_t(p_step) > 5) {
		return VSG::scene_render->reflection_probe_instance_postprocess_step(probe->probe_instance);
	}

	const Vector3 n = view_normals[p_step];
	const Vector3 extents = VSG::storage->reflection_probe_get_extents(p_instance->base);
	const Vector3 origin_offset = VSG::storage->reflection_probe_get_origin_offset(p_instance->base);
	real_t max_distance = VSG::storage->reflection_probe_get_max_distance(p_instance->base);
	const Vector3 edge = n * extents;
	// Distance from the capture point to the box wall this face looks at. With extents (5, 3, 4),
	// an offset of (1, 0, 0) and the -X face, it is |5 - (-1)| = 6, and the far distance is raised
	// to at least that, so the wall is not cut off.
	const real_t distance = std::fabs(n.dot(edge) - n.dot(origin_offset));
	max_distance = MAX(max_distance, distance);

	CameraMatrix projection;
	projection.set_perspective(90, 1, 0.01f, max_distance, false);
	// Looks from the offset capture point in the probe's own space; the instance's transform then
	// carries the view into the world.
	const Transform local = Transform(Basis(), origin_offset).looking_at(origin_offset + n, view_ups[p_step]);
	const Transform view = p_instance->transform * local;

	const RID shadow_atlas = VSG::storage->reflection_probe_get_enable_shadows(p_instance->base) ? scenario->probe_shadow_atlas : RID();
	const uint32_t layers = VSG::storage->reflection_probe_get_cull_mask(p_instance->base);
	// Overwrites the shared cull lists, so a probe step must not run between a camera's cull and
	// its draw.
	_prepare_scene(view, projection, false, layers, scenario->self, shadow_atlas, probe->probe_instance);
	_render_view(view, projection, 0, false, RID(), shadow_atlas, scenario, probe->probe_instance, p_step);
	return false;
}

void VisualServerScene::render_pending_probes() {
	// Probes that update always finish at once; the first update-once probe advances one
	// step per frame. Then the GI probes are checked, queued for baking or uploaded.
	bool stepped = false;
	IntrusiveList<InstanceReflectionProbeData> *E = probe_render_queue.first();
	while (E) {
		// Read before the step because removal unlinks E. The cull inside a step can also queue
		// further probes at the tail; those added while the last entry is being handled wait for
		// the next call.
		IntrusiveList<InstanceReflectionProbeData> *next = E->next();
		InstanceReflectionProbeData *probe = E->self();
		Instance *owner = probe->owner;
		if (VSG::storage->reflection_probe_get_update_mode(owner->base) == VS::REFLECTION_PROBE_UPDATE_ALWAYS) {
			int step = 0;
			// Runs the six faces and then postprocessing until the step reports that it is done,
			// however many steps that takes.
			while (!_render_reflection_probe_step(owner, step)) {
				step++;
			}
			probe_render_queue.remove(E);
		} else if (!stepped) {
			// Later update-once probes stay queued in order, while always-updating ones behind
			// this one are still handled. The step counter is not reset here; that happens when
			// the probe is next queued.
			if (_render_reflection_probe_step(owner, probe->render_step)) {
				probe_render_queue.remove(E);
			} else {
				probe->render_step++;
			}
			stepped = true;
		}
		E = next;
	}
	// Comes last because the culls made for probe faces can queue GI probes too, and these are
	// then handled in the same call.
	_update_gi_probes();
}
