#ifndef ZARVO_GRID_CONTAINER_H
#define ZARVO_GRID_CONTAINER_H

// Places its children in cells, `columns` to a row. A column is as wide as its widest
// child minimum and a row as tall as its tallest; columns and rows with an expanding
// child share what the others leave free, equally, after those whose minimum exceeds
// an equal share have left the sharing. Columns without a child expand.

#include <map>

#include "scene/gui/container.h"

class GridContainer : public Container {
	ZARVO_CLASS(GridContainer, Container);

	int32_t columns = 1;
	// Read on every pass and every minimum size.
	const StringName hseparation_name = "hseparation";
	const StringName vseparation_name = "vseparation";

	static void note_cell(const Control *p_child, int p_row, int p_column, std::map<int, int> &r_column_minimum,
			std::map<int, int> &r_row_minimum);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_columns(int32_t p_columns);
	int32_t get_columns() const { return columns; }

	Size2 get_minimum_size() const override;

	GridContainer();
};

#endif // ZARVO_GRID_CONTAINER_H
