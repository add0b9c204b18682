/*
 * Keeps each probe's light texture in step with its lights by passing the probe round three
 * stages. In STAGE_CHECK, _update_gi_probes compares fresh light snapshots with those last baked
 * and queues the probe as STAGE_LIGHTING. The bake thread then removes and adds only the lights
 * that differ, averages the leaves up the tree, writes the mipmaps and sets STAGE_UPLOADING. A
 * later update copies the mipmaps to the texture and returns to STAGE_CHECK. While a probe is in
 * STAGE_LIGHTING its cells, mipmaps and light maps belong to the bake thread; the queue and both
 * hand-overs go through bake_mutex.
 */
#include "servers/visual/visual_server_scene.h"

#include <cmath>

#include "core/error_macros.h"
#include "servers/visual/visual_server_globals.h"

// GI probes: the set-up that turns a probe's voxel octree into per-cell light and empty
// texture levels, the per-frame check that queues a probe when its lights changed, and
// the bake thread that relights the cells and fills the levels.

namespace {

// Octree data: a header of 16 integers, then 12 per cell.
const int HEADER_SIZE = 16;
const int CELL_SIZE = 12;
// Sixteen levels make a grid of at most 32768 cells a side, so cell positions fit the 16-bit pos
// fields.
const int MAX_LEVELS = 16;
const uint32_t CHILD_NONE = 0xFFFFFFFF;

// Laid directly over the integer array by cells_of, so field order and size must stay at 12 32-bit
// words, matching CELL_SIZE.
struct Cell {
	uint32_t children[8];
	uint32_t albedo;
	uint32_t emission;
	uint32_t normal;
	uint32_t level_alpha;
};

typedef VisualServerScene::InstanceGIProbeData GIProbe;

// Truncation toward zero as a cast does, with lights of any strength: NaN gives 0 and
// values past the range stop at its ends, which stay negatable.
int32_t to_int(double p_value) {
	if (!(p_value == p_value)) {
		return 0;
	}
	return int32_t(CLAMP(p_value, -double(INT32_MAX), double(INT32_MAX)));
}

const Cell *cells_of(const int *p_data) {
	return reinterpret_cast<const Cell *>(p_data + HEADER_SIZE);
}

// The octree must hold what its header claims before anything walks it: 1 to 16 levels,
// a grid within 2^(levels - 1) on each side, every cell present and every child a cell.
bool check_octree(const PoolIntArray &p_data) {
	ERR_FAIL_COND_V_MSG(p_data.size() < HEADER_SIZE, false, "GI probe data is shorter than its header.");
	PoolIntArray::Read r = p_data.read();
	const int *d = r.ptr();
	const int levels = d[1];
	ERR_FAIL_COND_V_MSG(levels < 1 || levels > MAX_LEVELS, false, "GI probe data has an invalid level count.");
	// With 8 levels the side is 128: each level below the root doubles the resolution.
	const int64_t side = int64_t(1) << (levels - 1);
	for (int i = 2; i <= 4; i++) {
		ERR_FAIL_COND_V_MSG(d[i] < 1 || d[i] > side, false, "GI probe data has an invalid grid size.");
	}
	const int64_t cell_count = d[5];
	// Dividing the available integers, instead of multiplying the count, keeps a huge count in the
	// header from overflowing.
	ERR_FAIL_COND_V_MSG(cell_count < 1 || (p_data.size() - HEADER_SIZE) / CELL_SIZE < cell_count, false,
			"GI probe data holds fewer cells than it counts.");
	// Level 0 is the largest; its byte size must fit a pooled array.
	ERR_FAIL_COND_V_MSG(int64_t(d[2]) * d[3] * d[4] * 4 > int64_t(INT32_MAX), false, "GI probe grid is too large.");
	// Every cell but the root is the child of one cell only: shared cells would make the
	// walks over the tree grow without bound.
	const Cell *cells = cells_of(d);
	Vector<uint8_t> seen;
	seen.resize(int(cell_count));
	memset(seen.ptrw(), 0, size_t(cell_count));
	// Marking the root as seen rejects any child that points back to it. Together with the
	// single-parent rule this leaves no loop reachable from the root, so the recursive walks end.
	seen.ptrw()[0] = 1;
	for (int64_t c = 0; c < cell_count; c++) {
		for (int i = 0; i < 8; i++) {
			const uint32_t child = cells[c].children[i];
			if (child == CHILD_NONE) {
				continue;
			}
			ERR_FAIL_COND_V_MSG(int64_t(child) >= cell_count, false, "GI probe data has a child outside its cells.");
			ERR_FAIL_COND_V_MSG(seen[int(child)], false, "GI probe data has a cell with two parents.");
			seen.ptrw()[int(child)] = 1;
		}
	}
	return true;
}

// Walks the tree depth first, giving leaves their emitted light and inner cells zero until
// downscale_cell_light fills them. It also lists each cell under its level. cell_light and
// level_cells must already be sized, as _setup_gi_probe does.
void fill_cell_light(const Cell *p_cells, GIProbe *p_probe, int p_levels, uint32_t p_cell, int p_level, int p_x, int p_y, int p_z) {
	GIProbe::LocalData &light = p_probe->cell_light.ptrw()[p_cell];
	if (p_level == p_levels - 1) {
		const uint32_t e = p_cells[p_cell].emission;
		// The low byte scales the colour by up to 8, and 1024 stands for one. Emission 0xFF8000FF
		// gives a scale of 8 and energies of 8192, 4112 and 0.
		const float l = float((e & 0xFF) / 255.0) * 8.0f;
		light.energy[0] = uint32_t(float(((e >> 24) & 0xFF) / 255.0) * l * 1024);
		light.energy[1] = uint32_t(float(((e >> 16) & 0xFF) / 255.0) * l * 1024);
		light.energy[2] = uint32_t(float(((e >> 8) & 0xFF) / 255.0) * l * 1024);
	} else {
		light.energy[0] = light.energy[1] = light.energy[2] = 0;
		const int half = (1 << (p_levels - 1)) >> (p_level + 1);
		for (int i = 0; i < 8; i++) {
			const uint32_t child = p_cells[p_cell].children[i];
			if (child == CHILD_NONE) {
				continue;
			}
			fill_cell_light(p_cells, p_probe, p_levels, child, p_level + 1, p_x + ((i & 1) ? half : 0),
					p_y + ((i & 2) ? half : 0), p_z + ((i & 4) ? half : 0));
		}
	}
	GIProbe::LocalData &again = p_probe->cell_light.ptrw()[p_cell];
	// The incoming position counts leaf cells, the stored one counts cells of this level. With 5
	// levels, a level 2 cell starting at leaf 12 is shifted by 2 and gets position 3.
	const int shift = p_levels - p_level - 1;
	again.pos[0] = uint16_t(p_x >> shift);
	again.pos[1] = uint16_t(p_y >> shift);
	again.pos[2] = uint16_t(p_z >> shift);
	p_probe->level_cells.ptrw()[p_level].push_back(p_cell);
}

// Sets a cell's energy from its children, recursing first so that inner children are up to date
// when summed. Leaves are read and never written, so their direct light survives for the next
// incremental bake.
void downscale_cell_light(const Cell *p_cells, GIProbe::LocalData *p_light, int p_levels, uint32_t p_cell, int p_level, float p_propagation) {
	float sum[3] = { 0, 0, 0 };
	int count = 0;
	for (int i = 0; i < 8; i++) {
		const uint32_t child = p_cells[p_cell].children[i];
		if (child == CHILD_NONE) {
			continue;
		}
		if (p_level + 1 < p_levels - 1) {
			downscale_cell_light(p_cells, p_light, p_levels, child, p_level + 1, p_propagation);
		}
		for (int c = 0; c < 3; c++) {
			sum[c] += float(p_light[child].energy[c]);
		}
		count++;
	}
	// Propagation picks between dividing by all 8 slots (0) and by the occupied ones only (1). Two
	// children at 0.5 give -6 * 0.5 + 8 = 5, so a sum of 1000 becomes 200.
	const float divisor = float(count - 8) * p_propagation + 8;
	for (int c = 0; c < 3; c++) {
		const double value = std::nearbyint(double(sum[c] / divisor));
		// No children with propagation 1 gives 0 / 0; the NaN fails the comparison and stores 0.
		p_light[p_cell].energy[c] = value >= 0 ? uint32_t(MIN(value, double(UINT32_MAX))) : 0;
	}
}

// The first occupied cell at a point of the grid, or CHILD_NONE.
uint32_t cell_at(const Cell *p_cells, int p_levels, const Vector3 &p_point) {
	const int size = 1 << (p_levels - 1);
	// Written as a negated test so that NaN coordinates also count as outside. It must come before
	// the conversions to int, which need values in range.
	if (!(p_point.x >= 0 && p_point.y >= 0 && p_point.z >= 0 && p_point.x < size && p_point.y < size && p_point.z < size)) {
		return CHILD_NONE;
	}
	const int x = int(std::floor(p_point.x));
	const int y = int(std::floor(p_point.y));
	const int z = int(std::floor(p_point.z));
	uint32_t cell = 0;
	int half = size / 2;
	int ox = 0, oy = 0, oz = 0;
	for (int i = 0; i < p_levels - 1; i++) {
		int slot = 0;
		if (x >= ox + half) {
			slot |= 1;
			ox += half;
		}
		if (y >= oy + half) {
			slot |= 2;
			oy += half;
		}
		if (z >= oz + half) {
			slot |= 4;
			oz += half;
		}
		cell = p_cells[cell].children[slot];
		if (cell == CHILD_NONE) {
			return CHILD_NONE;
		}
		half /= 2;
	}
	return cell;
}

// The distance along a unit direction that moves one cell along its dominant axis.
float advance_of(const Vector3 &p_dir) {
	const float ax = std::fabs(p_dir.x), ay = std::fabs(p_dir.y), az = std::fabs(p_dir.z);
	const float m = (ax >= ay && ax >= az) ? ax : (ay >= az ? ay : az);
	return m > 0 ? 1.0f / m : 0.0f;
}

// Moves p_from onto the faces just outside the grid on the side the ray comes from.
void clip_into_grid(const Vector3 &p_dir, const int *p_limits, Vector3 *r_from, const Vector3 &p_to) {
	for (int c = 0; c < 3; c++) {
		if (std::fabs(p_dir[c]) < 0.00001f) {
			continue;
		}
		Vector3 normal;
		normal[c] = 1;
		// With a limit of 64, a ray going down an axis is cut at 65 and one going up at -1. A
		// start already past that plane towards the target gives no intersection and stays put, as
		// for a light inside the grid.
		const Plane plane(normal, p_dir[c] < 0 ? real_t(p_limits[c] + 1) : real_t(-1));
		Vector3 hit;
		if (plane.intersects_segment(*r_from, p_to, &hit)) {
			*r_from = hit;
		}
	}
}

// Marches from p_from and reports whether the first occupied leaf is p_cell, which is the shadow
// test. Callers make p_distance a whole number of steps, so one sample lands on the target point
// itself.
bool first_hit_is(const Cell *p_cells, int p_levels, Vector3 p_from, const Vector3 &p_dir, float p_distance, float p_advance, uint32_t p_cell) {
	if (!(p_advance > 0)) {
		return false;
	}
	// Bounded in steps, whatever the inputs: a march past the grid's diagonal finds nothing.
	const double wanted = std::ceil(double(p_distance) / double(p_advance)) + 2;
	int steps = wanted >= 0 ? int(MIN(wanted, 1e6)) : 0;
	// Running down to -p_advance includes the sample at distance 0: a distance of 10 with steps of
	// 1.25 takes 9 samples, the last on the target.
	while (p_distance > -p_advance && steps-- > 0) {
		const uint32_t found = cell_at(p_cells, p_levels, p_from);
		if (found != CHILD_NONE) {
			return found == p_cell;
		}
		p_from += p_dir * p_advance;
		p_distance -= p_advance;
	}
	return false;
}

// Adds (p_sign 1) or removes (p_sign -1) one light's direct light on the leaves it reaches.
void apply_light_to_cells(const int *p_header, const Cell *p_cells, GIProbe::LocalData *p_light, const Vector<uint32_t> &p_leaves,
		const GIProbe::LightSnapshot &p_snap, int p_sign) {
	const int levels = p_header[1];
	const int limits[3] = { p_header[2], p_header[3], p_header[4] };
	const int intensity[3] = {
		to_int(double(p_snap.color.r * p_snap.energy) * 1024.0) * p_sign,
		to_int(double(p_snap.color.g * p_snap.energy) * 1024.0) * p_sign,
		to_int(double(p_snap.color.b * p_snap.energy) * 1024.0) * p_sign,
	};
	if (p_snap.type < 0 || p_snap.type > 2) {
		return;
	}
	// The light shines along its negative z axis. The column's length also carries the scale from
	// world units to cells, used below for the radius.
	const Vector3 z_column = p_snap.transform.basis.get_axis(2);
	Vector3 forward = -z_column;
	forward.normalize();

	for (int l = 0; l < p_leaves.size(); l++) {
		const uint32_t leaf = p_leaves[l];
		const GIProbe::LocalData &cell = p_light[leaf];
		const uint32_t nw = p_cells[leaf].normal;
		// Each byte maps 0 to 255 onto -1 to 1, with x in bits 16 to 23, y in 8 to 15 and z in the
		// lowest byte.
		const Vector3 normal(float(((nw >> 16) & 0xFF) / 255.0 * 2.0 - 1.0), float(((nw >> 8) & 0xFF) / 255.0 * 2.0 - 1.0),
				float((nw & 0xFF) / 255.0 * 2.0 - 1.0));
		Vector3 to(cell.pos[0] + 0.5f, cell.pos[1] + 0.5f, cell.pos[2] + 0.5f);
		Vector3 dir;
		float att;
		float advance;
		Vector3 from;
		float distance;

		if (p_snap.type == VS::LIGHT_DIRECTIONAL) {
			dir = forward;
			for (int c = 0; c < 3; c++) {
				// Moves the target from the cell's centre towards the light but keeps it inside
				// the cell: at position 7 it becomes 7.97 or 7.03. The march then meets the cell
				// on its lit side, with less risk of hitting a neighbour first.
				to[c] += -dir[c] > 0 ? 0.47f : -0.47f;
			}
			att = normal.dot(-dir);
			if (att < 0.001f) {
				continue;
			}
			// Longer than the grid's diagonal, so the ray starts outside the grid before it is
			// clipped.
			const float max_len = Vector3(float(limits[0]), float(limits[1]), float(limits[2])).length() * 1.1f;
			advance = advance_of(dir);
			from = to - dir * max_len;
			clip_into_grid(dir, limits, &from, to);
			distance = (to - from).length();
			if (advance > 0) {
				// Rounding up keeps the start outside the grid: 10.3 with steps of 1.25 becomes
				// 11.25, nine steps. An exact multiple gains one extra step.
				distance = distance + advance - std::fmod(distance, advance); // rounded up
			}
			from = to - dir * distance;
		} else {
			const Vector3 light_pos = p_snap.transform.origin;
			// A range of 5 at 4 cells per unit reaches 20 cells.
			const float local_radius = p_snap.radius * z_column.length();
			for (int c = 0; c < 3; c++) {
				to[c] += light_pos[c] - to[c] >= 0 ? 0.47f : -0.47f;
			}
			dir = to - light_pos;
			dir.normalize();
			advance = advance_of(dir);
			att = normal.dot(-dir);
			if (att < 0.001f) {
				continue;
			}
			const float d = light_pos.distance_to(to);
			// The negated form also drops NaN distances.
			if (!(d + advance <= local_radius)) {
				continue;
			}
			// With d 9, a step of 1 and a radius of 20, dt is 0.5, so an attenuation of 2 leaves a
			// quarter of the light.
			const float dt = CLAMP((d + advance) / local_radius, 0.0f, 1.0f);
			att *= std::pow(1.0f - dt, p_snap.attenuation);
			if (p_snap.type == VS::LIGHT_SPOT) {
				const float angle = float(std::acos(double(CLAMP(dir.dot(forward), -1.0f, 1.0f))) * 180.0 / 3.141592653589793);
				if (angle > p_snap.spot_angle) {
					continue;
				}
				// Falls off from the axis to the cone's edge: 15 degrees in a 30 degree cone gives
				// 0.5. A zero angle counts as the edge.
				const float ratio = p_snap.spot_angle > 0 ? CLAMP(angle / p_snap.spot_angle, 0.0f, 1.0f) : 1.0f;
				att *= std::pow(1.0f - ratio, p_snap.spot_attenuation);
			}
			from = light_pos;
			clip_into_grid(dir, limits, &from, to);
			distance = (to - from).length();
			if (advance > 0) {
				// Rounding down, from 10.3 to 10, keeps the start from falling behind the light,
				// where cells there could block it.
				distance -= std::fmod(distance, advance); // rounded down
			}
			from = to - dir * distance;
		}

		if (!first_hit_is(p_cells, levels, from, dir, distance, advance, leaf)) {
			continue;
		}
		const uint32_t albedo = p_cells[leaf].albedo;
		const double a[3] = { double((albedo >> 16) & 0xFF), double((albedo >> 8) & 0xFF), double(albedo & 0xFF) };
		GIProbe::LocalData &target = p_light[leaf];
		for (int c = 0; c < 3; c++) {
			// Energies are unsigned, so a negative amount is added by wrapping. Adding 257 and
			// later uint32_t(-257) returns to the old value, and truncation toward zero gives both
			// signs the same size.
			target.energy[c] += uint32_t(to_int(double(intensity[c]) * att * a[c] / 255.0));
		}
	}
}

} // namespace

// Exact, without tolerance, since it decides which lights are removed and added again. A field
// that affects apply_light_to_cells has to be compared here or its changes go unnoticed. NaN
// equals nothing, so a snapshot holding one always counts as changed.
bool VisualServerScene::InstanceGIProbeData::LightSnapshot::operator==(const LightSnapshot &p_other) const {
	if (type != p_other.type || visible != p_other.visible) {
		return false;
	}
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (!(transform.basis.elements[i][j] == p_other.transform.basis.elements[i][j])) {
				return false;
			}
		}
		if (!(transform.origin[i] == p_other.transform.origin[i])) {
			return false;
		}
	}
	return color.r == p_other.color.r && color.g == p_other.color.g && color.b == p_other.color.b &&
			color.a == p_other.color.a && energy == p_other.energy && radius == p_other.radius &&
			attenuation == p_other.attenuation && spot_angle == p_other.spot_angle &&
			spot_attenuation == p_other.spot_attenuation;
}

// Rebuilds cells, mipmaps and texture from the base's octree. It replaces arrays the bake thread
// uses, so it must not run while the probe is in STAGE_LIGHTING.
void VisualServerScene::_setup_gi_probe(Instance *p_instance) {
	InstanceGIProbeData *probe = static_cast<InstanceGIProbeData *>(p_instance->kind_data);
	if (probe->light_texture.is_valid()) {
		VSG::storage->free(probe->light_texture);
		probe->light_texture = RID();
	}
	probe->cell_data = VSG::storage->gi_probe_get_dynamic_data(p_instance->base);
	if (probe->cell_data.size() == 0) {
		return;
	}
	if (!check_octree(probe->cell_data)) {
		// Staying invalid makes _update_gi_probes try the set-up again on its next pass.
		probe->invalid = true;
		probe->enabled = false;
		probe->cell_data = PoolIntArray();
		return;
	}

	PoolIntArray::Read r = probe->cell_data.read();
	const int *header = r.ptr();
	const int levels = header[1];
	probe->cell_light.resize(header[5]);
	probe->level_cells.clear();
	probe->level_cells.resize(levels);
	fill_cell_light(cells_of(header), probe, levels, 0, 0, 0, 0, 0);

	probe->compression = 0;
	probe->light_texture = VSG::storage->gi_probe_create_dynamic_data(header[2], header[3], header[4], 0);
	probe->dynamic_range = VSG::storage->gi_probe_get_dynamic_range(p_instance->base);
	probe->mipmaps.clear();
	probe->propagation = VSG::storage->gi_probe_get_propagation(p_instance->base);
	for (int i = 0; i < 3; i++) {
		probe->grid_size[i] = header[2 + i];
	}
	for (int i = 0; i < levels; i++) {
		const int x = header[2] >> i, y = header[3] >> i, z = header[4] >> i;
		PoolByteArray level;
		level.resize(x * y * z * 4);
		if (level.size() > 0) {
			PoolByteArray::Write w = level.write();
			memset(w.ptr(), 0, size_t(level.size()));
		}
		probe->mipmaps.push_back(level);
		// A 64 x 32 x 8 grid gets four mipmaps, ending at 8 x 4 x 1. Stopping there keeps every
		// side at least 1, and _bake_probe_cells skips tree levels that have no mipmap.
		if (MIN(x, MIN(y, z)) <= 1) {
			break;
		}
	}

	probe->stage = InstanceGIProbeData::STAGE_CHECK;
	probe->invalid = false;
	probe->enabled = true;
	// Maps world space to cells; light snapshots are taken through it, so the bake needs no world
	// coordinates.
	probe->light_to_cell = VSG::storage->gi_probe_get_to_cell_xform(p_instance->base) * p_instance->transform.affine_inverse();

	VSG::scene_render->gi_probe_instance_set_data(probe->probe_instance, p_instance->base, probe->light_texture);
	VSG::scene_render->gi_probe_instance_set_cell_transform(probe->probe_instance, probe->light_to_cell);
	const AABB bounds = VSG::storage->gi_probe_get_bounds(p_instance->base);
	const float cell_size = VSG::storage->gi_probe_get_cell_size(p_instance->base);
	VSG::scene_render->gi_probe_instance_set_bounds(probe->probe_instance, bounds.size / cell_size);
	probe->base_version = VSG::storage->gi_probe_get_version(p_instance->base);
}

void VisualServerScene::_update_gi_probes() {
	for (IntrusiveList<InstanceGIProbeData> *E = gi_probe_update_queue.first(); E; E = E->next()) {
		InstanceGIProbeData *probe = E->self();
		Instance *instance = probe->owner;
		// The bake thread hands the probe back under the lock.
		bake_mutex.lock();
		const InstanceGIProbeData::Stage stage = probe->stage;
		bake_mutex.unlock();
		// The bake thread owns the probe now. Lights that change meanwhile are noticed after the
		// upload, when the stage is back at STAGE_CHECK.
		if (stage == InstanceGIProbeData::STAGE_LIGHTING) {
			continue;
		}
		bool force = false;
		if (probe->invalid || (probe->stage == InstanceGIProbeData::STAGE_CHECK &&
									  probe->base_version != VSG::storage->gi_probe_get_version(instance->base))) {
			_setup_gi_probe(instance);
			force = true;
		}
		const float propagation = VSG::storage->gi_probe_get_propagation(instance->base);
		if (propagation != probe->propagation) {
			probe->propagation = propagation;
			force = true;
		}
		if (probe->invalid || !probe->enabled) {
			continue;
		}
		if (probe->stage == InstanceGIProbeData::STAGE_CHECK) {
			probe->current_lights.clear();
			auto snapshot = [&](Instance *p_light) {
				if (!VSG::storage->light_get_use_gi(p_light->base)) {
					return;
				}
				InstanceGIProbeData::LightSnapshot snap;
				snap.type = VSG::storage->light_get_type(p_light->base);
				snap.transform = probe->light_to_cell * p_light->transform;
				snap.color = VSG::storage->light_get_color(p_light->base);
				snap.energy = VSG::storage->light_get_param(p_light->base, VS::LIGHT_PARAM_ENERGY) *
						VSG::storage->light_get_param(p_light->base, VS::LIGHT_PARAM_INDIRECT_ENERGY);
				snap.radius = VSG::storage->light_get_param(p_light->base, VS::LIGHT_PARAM_RANGE);
				snap.attenuation = VSG::storage->light_get_param(p_light->base, VS::LIGHT_PARAM_ATTENUATION);
				snap.spot_angle = VSG::storage->light_get_param(p_light->base, VS::LIGHT_PARAM_SPOT_ANGLE);
				snap.spot_attenuation = VSG::storage->light_get_param(p_light->base, VS::LIGHT_PARAM_SPOT_ATTENUATION);
				// Hidden lights are recorded too, so showing or hiding one counts as a change; the
				// bake itself skips them.
				snap.visible = p_light->visible;
				probe->current_lights[p_light->self] = snap;
			};
			if (instance->scenario) {
				for (List<Instance *>::Element *L = instance->scenario->directional_lights.front(); L; L = L->next()) {
					snapshot(L->get());
				}
			}
			for (Set<Instance *>::Element *L = probe->paired_lights.front(); L; L = L->next()) {
				snapshot(L->get());
			}
			// Equal sizes, plus every current light found unchanged among the baked ones, mean
			// that no baked light has gone missing either.
			bool changed = force || probe->current_lights.size() != probe->baked_lights.size();
			for (Map<RID, InstanceGIProbeData::LightSnapshot>::Element *L = probe->current_lights.front(); L && !changed; L = L->next()) {
				Map<RID, InstanceGIProbeData::LightSnapshot>::Element *B = probe->baked_lights.find(L->key());
				changed = !B || B->value() != L->value();
			}
			if (changed) {
				bake_mutex.lock();
				// Stage and queue change under one lock, so _wait_for_bake cannot see a waiting
				// probe that is not yet queued.
				probe->stage = InstanceGIProbeData::STAGE_LIGHTING;
				bake_queue.push_back(instance);
				bake_mutex.unlock();
				bake_semaphore.post();
			}
		} else if (probe->stage == InstanceGIProbeData::STAGE_UPLOADING) {
			for (int i = 0; i < probe->mipmaps.size(); i++) {
				VSG::storage->gi_probe_update_dynamic_data(probe->light_texture, 0, probe->grid_size[2] >> i, i, probe->mipmaps[i]);
			}
			probe->stage = InstanceGIProbeData::STAGE_CHECK;
		}
	}
}

void VisualServerScene::_bake_loop(void *p_self) {
	VisualServerScene *self = static_cast<VisualServerScene *>(p_self);
	while (true) {
		self->bake_semaphore.wait();
		// Stopping the thread takes both the flag and a post, since the flag is read only after a
		// wake-up.
		if (self->bake_exit) {
			return;
		}
		self->bake_mutex.lock();
		// _wait_for_bake can take a probe out without using up its post, so a wake-up may find
		// nothing to do.
		if (self->bake_queue.empty()) {
			self->bake_mutex.unlock();
			continue;
		}
		Instance *instance = self->bake_queue.front()->get();
		self->bake_queue.pop_front();
		self->bake_mutex.unlock();
		self->_bake_probe(instance);
	}
}

void VisualServerScene::_bake_probe(Instance *p_instance) {
	InstanceGIProbeData *probe = static_cast<InstanceGIProbeData *>(p_instance->kind_data);
	_bake_probe_cells(probe);
	// Handed back only once the bake let go of everything it held: the main thread may
	// free the probe as soon as it sees the new stage.
	bake_mutex.lock();
	probe->stage = InstanceGIProbeData::STAGE_UPLOADING;
	bake_done.notify_all();
	bake_mutex.unlock();
}

// Leaves first, then inner cells, then texels: each step reads what the one before it wrote. The
// read access to cell_data ends on return, before _bake_probe announces the new stage.
void VisualServerScene::_bake_probe_cells(InstanceGIProbeData *p_probe) {
	InstanceGIProbeData *probe = p_probe;
	PoolIntArray::Read r = probe->cell_data.read();
	const int *header = r.ptr();
	const Cell *cells = cells_of(header);
	const int levels = header[1];
	InstanceGIProbeData::LocalData *light = probe->cell_light.ptrw();
	const Vector<uint32_t> &leaves = probe->level_cells[levels - 1];

	typedef Map<RID, InstanceGIProbeData::LightSnapshot>::Element SnapE;
	for (SnapE *E = probe->baked_lights.front(); E; E = E->next()) {
		SnapE *C = probe->current_lights.find(E->key());
		// Removal uses the old snapshot, because that describes what was added to the leaves.
		// Lights equal in both maps are left alone.
		if ((!C || C->value() != E->value()) && E->value().visible) {
			apply_light_to_cells(header, cells, light, leaves, E->value(), -1);
		}
	}
	for (SnapE *E = probe->current_lights.front(); E; E = E->next()) {
		SnapE *B = probe->baked_lights.find(E->key());
		if ((!B || B->value() != E->value()) && E->value().visible) {
			apply_light_to_cells(header, cells, light, leaves, E->value(), 1);
		}
	}
	const Map<RID, InstanceGIProbeData::LightSnapshot> applied = probe->current_lights;
	probe->current_lights = probe->baked_lights;
	// The set just applied becomes the reference for the next comparison and the next removals.
	probe->baked_lights = applied;

	// With a single level the root is itself a leaf and has no children to average.
	if (levels > 1) {
		downscale_cell_light(cells, light, levels, 0, 0, probe->propagation);
	}

	// A range of 0 or less divides as 1.
	const uint32_t range = probe->dynamic_range > 0 ? uint32_t(probe->dynamic_range) : 1u;
	for (int i = 0; i < levels; i++) {
		// Tree levels count from the root and mipmaps from the finest, so leaves go to mipmap 0.
		const int m = levels - 1 - i;
		if (m >= probe->mipmaps.size()) {
			continue;
		}
		const int w = probe->grid_size[0] >> m;
		const int h = probe->grid_size[1] >> m;
		const int d = probe->grid_size[2] >> m;
		PoolByteArray::Write wr = probe->mipmaps.ptrw()[m].write();
		uint8_t *bytes = wr.ptr();
		const Vector<uint32_t> &level = probe->level_cells[i];
		for (int j = 0; j < level.size(); j++) {
			const InstanceGIProbeData::LocalData &c = light[level[j]];
			// A cell outside its level's texture has no texel.
			if (c.pos[0] >= w || c.pos[1] >= h || c.pos[2] >= d) {
				continue;
			}
			// Four bytes per texel, x running fastest, then y, then z: position (1, 2, 3) in a 4 x
			// 4 slice is at 4 * ((3 * 4 + 2) * 4 + 1) = 228.
			const size_t offset = 4 * ((size_t(c.pos[2]) * h + c.pos[1]) * w + c.pos[0]);
			for (int k = 0; k < 3; k++) {
				const uint32_t q = c.energy[k] / range;
				// Ten bits become eight, saturating at 255. An energy of 2048 with a range of 4
				// gives 512, stored as 128.
				bytes[offset + k] = q > 1023 ? 255 : uint8_t(q >> 2);
			}
			bytes[offset + 3] = uint8_t((cells[level[j]].level_alpha >> 8) & 0xFF);
		}
	}
}

// On return the bake thread no longer uses this probe, so its data can be changed or freed. A
// probe is queued at most once, since _update_gi_probes passes over it during STAGE_LIGHTING, so
// the search may stop at the first match.
void VisualServerScene::_wait_for_bake(InstanceGIProbeData *p_probe) {
	bake_mutex.lock();
	// Still queued: taken out unbaked. Being baked: waited for.
	for (List<Instance *>::Element *E = bake_queue.front(); E; E = E->next()) {
		if (E->get() == p_probe->owner) {
			bake_queue.erase(E);
			p_probe->stage = InstanceGIProbeData::STAGE_CHECK;
			break;
		}
	}
	// bake_done is signalled for every finished probe, so the stage is tested again after each
	// wake-up.
	while (p_probe->stage == InstanceGIProbeData::STAGE_LIGHTING) {
		bake_done.wait(bake_mutex);
	}
	bake_mutex.unlock();
}
