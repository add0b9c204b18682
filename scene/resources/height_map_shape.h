#ifndef ZARVO_HEIGHT_MAP_SHAPE_H
#define ZARVO_HEIGHT_MAP_SHAPE_H

// A regular grid of heights with unit spacing, centred on the origin in X and Z. The
// heights are stored row by row: column c of row r is element r * map_width + c.

#include "core/pool_arrays.h"
#include "scene/resources/shape.h"

class HeightMapShape : public Shape {
	ZARVO_CLASS(HeightMapShape, Shape);

public:
	// Larger grids are refused: their height array alone would be a gigabyte of floats
	// and their debug outline several times that.
	static constexpr int64_t MAX_CELLS = int64_t(1) << 26;

private:
	int map_width = 2;
	int map_depth = 2;
	PoolRealArray map_data;
	real_t min_height = 0.0f;
	real_t max_height = 0.0f;

	void _resize(int p_width, int p_depth);
	void _update_bounds();

protected:
	static void register_methods();

public:
	void commit_shape() override;
	Vector<Vector3> get_debug_mesh_lines() override;

	void set_map_width(int p_new);
	int get_map_width() const { return map_width; }
	void set_map_depth(int p_new);
	int get_map_depth() const { return map_depth; }
	void set_map_data(const PoolRealArray &p_new);
	PoolRealArray get_map_data() const { return map_data; }

	real_t get_min_height() const { return min_height; }
	real_t get_max_height() const { return max_height; }

	HeightMapShape();
};

#endif // ZARVO_HEIGHT_MAP_SHAPE_H
