#include "scene/gui/grid_container.h"

#include <map>
#include <set>

#include "core/class_db.h"

namespace {

// Takes columns (or rows) out of the sharing until an equal share of the remaining
// space fits every one left; the widest goes first, the lowest index among equals.
// p_empty counts expanding lines without a child (minimum 0), all of them after every
// line in p_minimum: they are handled as one number, so a grid of two billion columns
// settles at once. Returns the space left to share; r_count is the number of lines
// sharing it.
float share_lines(const std::map<int, int> &p_minimum, std::set<int> &r_expanded, int64_t p_empty, float p_remaining,
		int64_t &r_count) {
	const auto minimum_of = [&](int p_line) {
		const auto it = p_minimum.find(p_line);
		return it == p_minimum.end() ? 0 : it->second;
	};
	int64_t empty = p_empty;
	while (!r_expanded.empty() || empty > 0) {
		const int64_t count = int64_t(r_expanded.size()) + empty;
		bool fits = true;
		bool widest_is_empty = r_expanded.empty();
		int widest = widest_is_empty ? 0 : *r_expanded.begin();
		for (int line : r_expanded) {
			const int m = minimum_of(line);
			if (m > minimum_of(widest)) {
				widest = line;
			}
			if (fits && p_remaining / float(count) < float(m)) {
				fits = false;
			}
		}
		if (empty > 0) {
			// The empty lines come after every line with a child, so they are the widest
			// only when nothing with a child reaches 0.
			if (!widest_is_empty && minimum_of(widest) < 0) {
				widest_is_empty = true;
			}
			if (fits && p_remaining / float(count) < 0.0f) {
				fits = false;
			}
		}
		if (fits) {
			break;
		}
		if (widest_is_empty) {
			// Taking an empty line out leaves the space as it is, so every following
			// sweep fails again on the empty lines until none is left: take them all.
			empty = 0;
		} else {
			r_expanded.erase(widest);
			p_remaining -= float(minimum_of(widest));
		}
	}
	r_count = int64_t(r_expanded.size()) + empty;
	return p_remaining;
}

} // namespace

// Raises the minimum of the child's column and row to its own (the first child of a
// line sets it), in whole pixels.
void GridContainer::note_cell(const Control *p_child, int p_row, int p_column, std::map<int, int> &r_column_minimum,
		std::map<int, int> &r_row_minimum) {
	const Size2 m = p_child->get_combined_minimum_size();
	const int mx = to_int(m.x);
	const int my = to_int(m.y);
	auto column = r_column_minimum.emplace(p_column, mx);
	if (!column.second && mx > column.first->second) {
		column.first->second = mx;
	}
	auto row = r_row_minimum.emplace(p_row, my);
	if (!row.second && my > row.first->second) {
		row.first->second = my;
	}
}

GridContainer::GridContainer() {
	set_mouse_filter(MOUSE_FILTER_PASS);
}

void GridContainer::set_columns(int32_t p_columns) {
	ERR_FAIL_COND(p_columns < 1);
	columns = p_columns;
	queue_sort();
	minimum_size_changed();
}

Size2 GridContainer::get_minimum_size() const {
	const int hsep = get_constant(hseparation_name);
	const int vsep = get_constant(vseparation_name);
	std::map<int, int> column_minimum;
	std::map<int, int> row_minimum;
	int max_column = 0;
	int max_row = 0;
	int k = 0;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || !c->is_visible()) {
			continue;
		}
		const int row = k / columns;
		const int column = k % columns;
		k++;
		note_cell(c, row, column, column_minimum, row_minimum);
		max_column = MAX(max_column, column);
		max_row = MAX(max_row, row);
	}
	if (k == 0) {
		return Size2();
	}
	float width = 0;
	float height = 0;
	for (const auto &entry : column_minimum) {
		width += float(entry.second);
	}
	for (const auto &entry : row_minimum) {
		height += float(entry.second);
	}
	width += float(int64_t(hsep) * max_column);
	height += float(int64_t(vsep) * max_row);
	return Size2(width, height);
}

void GridContainer::_notification(int p_what) {
	if (p_what == NOTIFICATION_THEME_CHANGED) {
		minimum_size_changed();
		return;
	}
	if (p_what != NOTIFICATION_SORT_CHILDREN) {
		return;
	}
	const int hsep = get_constant(hseparation_name);
	const int vsep = get_constant(vseparation_name);

	// The separations count every child, hidden ones and non-controls included.
	const int n = get_child_count();
	const int64_t grid_columns = MIN(int64_t(n), int64_t(columns));
	const int64_t grid_rows = int64_t(std::ceil(float(n) / float(columns)));

	const bool shown = is_visible_in_tree();
	std::map<int, int> column_minimum;
	std::map<int, int> row_minimum;
	std::set<int> expanded_columns;
	std::set<int> expanded_rows;
	int counted = 0;
	for (int i = 0; i < n; i++) {
		const Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || !child_visible_in_tree(c, shown)) {
			continue;
		}
		const int row = counted / columns;
		const int column = counted % columns;
		counted++;
		note_cell(c, row, column, column_minimum, row_minimum);
		if (c->get_h_size_flags() & SIZE_EXPAND) {
			expanded_columns.insert(column);
		}
		if (c->get_v_size_flags() & SIZE_EXPAND) {
			expanded_rows.insert(row);
		}
	}
	const int64_t empty_columns = counted < columns ? int64_t(columns) - counted : 0;

	Size2 remaining = get_size();
	for (const auto &entry : column_minimum) {
		if (!expanded_columns.count(entry.first)) {
			remaining.x -= float(entry.second);
		}
	}
	for (const auto &entry : row_minimum) {
		if (!expanded_rows.count(entry.first)) {
			remaining.y -= float(entry.second);
		}
	}
	remaining.y -= float(int64_t(vsep) * MAX(grid_rows - 1, int64_t(0)));
	remaining.x -= float(int64_t(hsep) * MAX(grid_columns - 1, int64_t(0)));

	int64_t column_count = 0;
	int64_t row_count = 0;
	remaining.x = share_lines(column_minimum, expanded_columns, empty_columns, remaining.x, column_count);
	remaining.y = share_lines(row_minimum, expanded_rows, 0, remaining.y, row_count);
	// What the truncation leaves over stays empty.
	const int column_share = column_count ? to_int(remaining.x / float(column_count)) : 0;
	const int row_share = row_count ? to_int(remaining.y / float(row_count)) : 0;

	const auto minimum_of = [](const std::map<int, int> &p_map, int p_line) {
		const auto it = p_map.find(p_line);
		return it == p_map.end() ? 0 : it->second;
	};
	int64_t x_offset = 0;
	int64_t y_offset = 0;
	int k = 0;
	// Placing a child runs its notifications, which may add or remove children: the
	// count is read afresh.
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || !child_visible_in_tree(c, shown)) {
			continue;
		}
		const int row = k / columns;
		const int column = k % columns;
		k++;
		if (column == 0) {
			x_offset = 0;
			if (row > 0) {
				const int above = expanded_rows.count(row - 1) ? row_share : minimum_of(row_minimum, row - 1);
				y_offset += int64_t(above) + vsep;
			}
		}
		const int width = expanded_columns.count(column) ? column_share : minimum_of(column_minimum, column);
		const int height = expanded_rows.count(row) ? row_share : minimum_of(row_minimum, row);
		fit_child_in_rect(c, Rect2(float(x_offset), float(y_offset), float(width), float(height)));
		x_offset = to_int(float(x_offset) + float(width) + float(hsep));
	}
}

void GridContainer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_columns", &GridContainer::set_columns);
	ClassDB::bind_method("get_columns", &GridContainer::get_columns);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "columns", PROPERTY_HINT_RANGE, "1,1024,1"), "set_columns", "get_columns");
}
