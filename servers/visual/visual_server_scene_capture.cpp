/*
 * Turns the captures paired with a geometry instance into twelve colour samples stored on that
 * instance. _update_lightmap_capture_samples resets the samples, then skips each capture whose
 * octree fails capture_octree_usable. For the others it moves the instance's origin into cell
 * space and calls capture_cone_trace once per direction. Each trace marches outward and asks
 * capture_sample_octree for a filtered colour and alpha, from coarser cells as the cone widens.
 * Results from several captures add up, and only the sample array outlives the call.
 */
#include "servers/visual/visual_server_scene.h"

#include <cmath>

#include "servers/visual/visual_server_globals.h"

// Lightmap captures: a geometry instance inside baked captures is lit from twelve cone
// traces through their octrees of directional light samples, taken at its origin.

namespace {

typedef RasterizerStorage::LightmapCaptureOctree CaptureCell;

const uint32_t CHILD_NONE = 0xFFFFFFFF;

// Usable when its level count fits a grid of 16 levels and every child is a cell; any
// other octree counts as an empty one.
bool capture_octree_usable(const CaptureCell *p_cells, int p_count, int p_levels) {
	if (p_count <= 0 || p_levels < 1 || p_levels > 16) {
		return false;
	}
	for (int c = 0; c < p_count; c++) {
		for (int i = 0; i < 8; i++) {
			const uint32_t child = p_cells[c].children[i];
			// Shared or looping children pass this test. They cannot trap the sampler, because
			// capture_sample_octree descends at most p_levels - 1 steps from the root.
			if (child != CHILD_NONE && child >= uint32_t(p_count)) {
				return false;
			}
		}
	}
	return true;
}

// Blends eight neighbouring cells on each of two adjacent octree depths, then blends the two
// results. p_level 0 means the finest cells and each step up doubles the cell size. Positions
// outside the grid are pulled to its border, and missing cells count as black with zero alpha.
void capture_sample_octree(const CaptureCell *p_cells, int p_levels, const Vector3 &p_pos, const Vector3 &p_dir,
		float p_level, Vector3 *r_color, float *r_alpha) {
	static const Vector3 aniso_normal[6] = {
		Vector3(-1, 0, 0),
		Vector3(1, 0, 0),
		Vector3(0, -1, 0),
		Vector3(0, 1, 0),
		Vector3(0, 0, -1),
		Vector3(0, 0, 1),
	};
	const int size = 1 << (p_levels - 1);
	Vector3 pos = p_pos;
	int ipos[3];
	for (int i = 0; i < 3; i++) {
		// A NaN lands on the low border like any position below the grid.
		pos[i] = (pos[i] >= 0) ? MIN(pos[i], real_t(size - 1)) : 0;
		ipos[i] = int(pos[i]);
	}

	// With 5 levels and a cone 3 cells wide, p_level is 1.585 and x is 2.415. That gives depth 3
	// (cells of size 2) and a weight of 0.585 towards depth 2 (cells of size 4).
	const float x = float(p_levels - 1) - p_level;
	int level = 0;
	float weight = 0;
	if (x > 0) {
		level = int(std::ceil(x));
		weight = float(level) - x;
	}

	Vector3 color[2];
	float alpha[2] = { 0, 0 };
	for (int l = 0; l < 2; l++) {
		const int lv = MAX(0, level - l);
		const int cell_size = size >> lv;
		Vector3 corner_color[8];
		float corner_alpha[8];
		for (int j = 0; j < 8; j++) {
			int corner[3];
			for (int k = 0; k < 3; k++) {
				// Clamping keeps the far corners inside the grid: with size 16, cell size 4 and
				// position 14, the high corner is 15 and not 18. It then finds the same cell as
				// the low corner, so light does not fade out at the border.
				corner[k] = CLAMP(ipos[k] + ((j >> k) & 1 ? cell_size : 0), 0, size - 1);
			}
			uint32_t cell = 0;
			int half = size / 2;
			int origin[3] = { 0, 0, 0 };
			for (int d = 0; d < lv && cell != CHILD_NONE; d++) {
				int octant = 0;
				for (int k = 0; k < 3; k++) {
					if (corner[k] >= origin[k] + half) {
						octant |= 1 << k;
						origin[k] += half;
					}
				}
				cell = p_cells[cell].children[octant];
				half >>= 1;
			}
			if (cell == CHILD_NONE) {
				corner_color[j] = Vector3();
				corner_alpha[j] = 0;
				continue;
			}
			corner_alpha[j] = p_cells[cell].alpha;
			Vector3 c;
			for (int k = 0; k < 6; k++) {
				// The light is stored per axis direction, with 1024 as one. A direction of (0.6,
				// 0.8, 0) takes 0.6 of entry 1 and 0.8 of entry 3; opposing entries clamp to zero.
				const float amount = MAX(0.0f, p_dir.dot(aniso_normal[k]));
				c.x += p_cells[cell].light[k][0] / 1024.0f * amount;
				c.y += p_cells[cell].light[k][1] / 1024.0f * amount;
				c.z += p_cells[cell].light[k][2] / 1024.0f * amount;
			}
			corner_color[j] = c;
		}
		// The fraction of the way through the cell: position 5.5 with cell size 4 gives 1.5 / 4 =
		// 0.375.
		const float fx = std::fmod(float(pos.x), float(cell_size)) / cell_size;
		const float fy = std::fmod(float(pos.y), float(cell_size)) / cell_size;
		const float fz = std::fmod(float(pos.z), float(cell_size)) / cell_size;
		// Corner j is on the high side of x for bit 0, of y for bit 1, of z for bit 2.
		Vector3 cx[4];
		float ax[4];
		for (int j = 0; j < 4; j++) {
			cx[j] = corner_color[j * 2].linear_interpolate(corner_color[j * 2 + 1], fx);
			ax[j] = corner_alpha[j * 2] + (corner_alpha[j * 2 + 1] - corner_alpha[j * 2]) * fx;
		}
		const Vector3 cy0 = cx[0].linear_interpolate(cx[1], fy);
		const Vector3 cy1 = cx[2].linear_interpolate(cx[3], fy);
		const float ay0 = ax[0] + (ax[1] - ax[0]) * fy;
		const float ay1 = ax[2] + (ax[3] - ax[2]) * fy;
		color[l] = cy0.linear_interpolate(cy1, fz);
		alpha[l] = ay0 + (ay1 - ay0) * fz;
	}
	*r_color = color[0] + (color[1] - color[0]) * weight;
	*r_alpha = alpha[0] + (alpha[1] - alpha[0]) * weight;
}

Color capture_cone_trace(const CaptureCell *p_cells, const Vector3 &p_pos, const Vector3 &p_dir, int p_levels) {
	const float size = float(1 << (p_levels - 1));
	const float max_distance = std::sqrt(3 * size * size);
	Vector3 color;
	float alpha = 0;
	if (!(max_distance > 0)) {
		return Color(0, 0, 0, 0);
	}
	const float cone_factor = 1.154f;
	float dist = 0;
	// Composites front to back, so what is already covered dims later samples. The step is half
	// the cone's diameter, never under half a cell, and the march ends past the grid's diagonal or
	// at 0.95 alpha.
	do {
		const float diameter = MAX(1.0f, float(double(cone_factor) * double(dist)));
		const float level = std::log2(diameter);
		Vector3 c;
		float a;
		capture_sample_octree(p_cells, p_levels, p_pos + p_dir * dist, p_dir, level, &c, &a);
		color += c * (1.0f - alpha);
		alpha += a * (1.0f - alpha);
		dist += diameter * 0.5f;
	} while (dist < max_distance && alpha < 0.95f);
	return Color(color.x, color.y, color.z, alpha);
}

} // namespace

void VisualServerScene::_update_lightmap_capture_samples(Instance *p_instance) {
	static const Vector3 cone_traces[12] = {
		Vector3(0, 0, 1),
		Vector3(0.866025f, 0, 0.5f),
		Vector3(0.267617f, 0.823639f, 0.5f),
		Vector3(-0.700629f, 0.509037f, 0.5f),
		Vector3(-0.700629f, -0.509037f, 0.5f),
		Vector3(0.267617f, -0.823639f, 0.5f),
		Vector3(0, 0, -1),
		Vector3(0.866025f, 0, -0.5f),
		Vector3(0.267617f, 0.823639f, -0.5f),
		Vector3(-0.700629f, 0.509037f, -0.5f),
		Vector3(-0.700629f, -0.509037f, -0.5f),
		Vector3(0.267617f, -0.823639f, -0.5f),
	};
	InstanceGeometryData *geom = static_cast<InstanceGeometryData *>(p_instance->kind_data);

	if (p_instance->lightmap_capture_data.size() == 0) {
		p_instance->lightmap_capture_data.resize(12);
	}
	Color *samples = p_instance->lightmap_capture_data.ptrw();
	for (int i = 0; i < 12; i++) {
		samples[i] = Color(0, 0, 0, 1);
	}

	// One usable capture that is not interior clears this for good. With no usable capture it
	// stays true.
	bool interior = true;
	for (List<Instance *>::Element *E = geom->paired_lightmap_captures.front(); E; E = E->next()) {
		Instance *capture = E->get();
		const PoolVector<CaptureCell> *octree = VSG::storage->lightmap_capture_get_octree_ptr(capture->base);
		// A capture without an octree, or with one that does not hold together, has
		// nothing to give.
		if (!octree || octree->size() == 0) {
			continue;
		}
		const int levels = VSG::storage->lightmap_capture_get_octree_cell_subdiv(capture->base);
		PoolVector<CaptureCell>::Read r = octree->read();
		if (!capture_octree_usable(r.ptr(), octree->size(), levels)) {
			continue;
		}
		const Transform to_cell = VSG::storage->lightmap_capture_get_octree_cell_transform(capture->base) *
				capture->transform.affine_inverse();
		const Vector3 pos = to_cell.xform(p_instance->transform.origin);
		const float energy = VSG::storage->lightmap_capture_get_energy(capture->base);
		if (interior) {
			interior = VSG::storage->lightmap_capture_is_interior(capture->base);
		}
		for (int i = 0; i < 12; i++) {
			// The transform may scale, so the direction is normalized again; the trace measures
			// distance in cells.
			Vector3 dir = to_cell.basis.xform(cone_traces[i]);
			dir.normalize();
			const Color c = capture_cone_trace(r.ptr(), pos, dir, levels);
			samples[i].r += c.r * energy;
			samples[i].g += c.g * energy;
			samples[i].b += c.b * energy;
			samples[i].a += c.a;
		}
	}
	// Replaces the alpha summed for sample 0: this slot carries the interior flag, not coverage.
	samples[0].a = interior ? 0.0f : 1.0f;
}
