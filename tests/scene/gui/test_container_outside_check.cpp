// Outside check: numpy, in 32-bit floats, lays out 1,000 random boxes and 1,000 random
// grids from the written rules (the box's sharing sweep with carried fractions, the
// grid's column and row sharing, each child then fitted to its slot by its minimum
// size), and the containers must give the same rectangles.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "scene/gui/box_container.h"
#include "scene/gui/grid_container.h"
#include "tests/core/python_runner.h"
#include "tests/scene/gui/container_test_support.h"

namespace {

// Generates random layouts, lets the real containers arrange them, and has a Python script compute
// the same rectangles separately. For a case, the test writes one line of parameters to the input
// text and, after a flush, one line of resulting rectangles to its own output. The script then
// reads the whole input in a single run, and the two outputs are compared line by line as text.
// This only works if the field order, the number format and the order of cases agree on both
// sides. The generator's state lives in the fixture and starts from a fixed seed.
class ContainerOutsideCheckTest : public ContainerFixture {
protected:
	uint32_t seed = 20261231;
	uint32_t next(uint32_t p_range) {
		// Unsigned overflow wraps, which is the modulus of this generator. The low bits of such a
		// sequence repeat quickly, so the result drops the lowest eight before taking the
		// remainder. p_range must not be 0.
		seed = seed * 1664525u + 1013904223u;
		return (seed >> 8) % p_range;
	}
	// Mostly whole pixels, sometimes a fraction.
	float length(uint32_t p_range) {
		const float whole = float(next(p_range));
		// About one length in four gets hundredths added, for example 12 + 37 / 100 = 12.37. The
		// fraction stays below 1, so the sum does not reach p_range.
		return next(4) == 0 ? whole + float(next(100)) / 100.0f : whole;
	}
	// Writes x and width for a box, or x, y, width and height for a grid when p_full is set. The
	// order must match the way the script appends to its out list.
	static void line_of(std::ostringstream &r_out, const std::vector<Control *> &p_children, bool p_full) {
		for (size_t i = 0; i < p_children.size(); i++) {
			const Rect2 r = p_children[i]->get_rect();
			r_out << (i ? " " : "") << r.position.x;
			if (p_full) {
				r_out << " " << r.position.y;
			}
			r_out << " " << r.size.x;
			if (p_full) {
				r_out << " " << r.size.y;
			}
		}
		r_out << "\n";
	}
};

// Input lines start with B or G, and the script prints one line of numbers for each. The box part
// shares the free width by ratio and carries the lost fractions along: a width of 11 for two equal
// expanding children with no minimum gives shares of 5.5, so the first gets 5 and the second, with
// the carry at 1, gets 6. A child whose share is below its minimum is fixed at that minimum, and
// the sweep starts again without it. Sums are rounded to float32 step by step, since rounding only
// at the end could give other digits.
const char *const LAYOUT_SCRIPT = R"(
import sys
import numpy as np
f = np.float32

# What a child placed at x with a slot of the length keeps, its minimum m given: the
# control stores the slot as two edges and reads its size back as their difference.
def fit(x, slot, m):
    size = f(f(x + max(f(slot), m)) - x)
    return m if m > size else size

def box(line):
    w, sep, align, n = int(f(float(line[0]))), int(line[1]), int(line[2]), int(line[3])
    kids = [(f(float(line[4 + 3 * i])), line[5 + 3 * i] == '1', f(float(line[6 + 3 * i]))) for i in range(n)]
    mins = [int(k[0]) for k in kids]
    expanding = [k[1] for k in kids]
    total = sum(mins)
    pool = sum(m for m, e in zip(mins, expanding) if e)
    ratio_sum = f(0)
    for k in kids:
        if k[1]:
            ratio_sum = f(ratio_sum + k[2])
    free = max(w - (n - 1) * sep - total, 0)
    pool += free
    assigned = list(mins)
    shared = ratio_sum > 0
    while ratio_sum > 0:
        carry = f(0)
        left = False
        for i in range(n):
            if not expanding[i]:
                continue
            share = f(f(f(pool) * kids[i][2]) / ratio_sum)
            whole = int(share)
            carry = f(carry + f(share - f(whole)))
            if share < mins[i]:
                expanding[i] = False
                ratio_sum = f(ratio_sum - kids[i][2])
                pool -= mins[i]
                assigned[i] = mins[i]
                left = True
                break
            if carry >= 1:
                assigned[i] = whole + 1
                carry = f(carry - f(1))
            else:
                assigned[i] = whole
        if not left:
            break
    ofs = 0 if shared else (free // 2 if align == 1 else free if align == 2 else 0)
    out = []
    for i in range(n):
        start = ofs if i == 0 else ofs + sep
        end = w if (expanding[i] and i == n - 1) else start + assigned[i]
        out += [f(start), fit(f(start), f(end - start), kids[i][0])]
        ofs = end
    return out

def share(minimum, expanded, remaining):
    while expanded:
        fits = True
        widest = min(expanded)
        for c in sorted(expanded):
            if minimum.get(c, 0) > minimum.get(widest, 0):
                widest = c
            if fits and f(remaining / f(len(expanded))) < minimum.get(c, 0):
                fits = False
        if fits:
            break
        expanded.discard(widest)
        remaining = f(remaining - f(minimum.get(widest, 0)))
    return remaining

def grid(line):
    w, h = f(float(line[0])), f(float(line[1]))
    cols, hsep, vsep, n = int(line[2]), int(line[3]), int(line[4]), int(line[5])
    kids = [(f(float(line[6 + 4 * i])), f(float(line[7 + 4 * i])), line[8 + 4 * i] == '1', line[9 + 4 * i] == '1') for i in range(n)]
    col_min, row_min, ecols, erows = {}, {}, set(), set()
    for k, (mw, mh, he, ve) in enumerate(kids):
        r, c = k // cols, k % cols
        col_min[c] = max(col_min.get(c, int(mw)), int(mw))
        row_min[r] = max(row_min.get(r, int(mh)), int(mh))
        if he:
            ecols.add(c)
        if ve:
            erows.add(r)
    for c in range(n, cols):
        ecols.add(c)
    grid_rows = int(np.ceil(f(n) / f(cols)))
    rw, rh = w, h
    for c, v in sorted(col_min.items()):
        if c not in ecols:
            rw = f(rw - f(v))
    for r, v in sorted(row_min.items()):
        if r not in erows:
            rh = f(rh - f(v))
    rh = f(rh - f(vsep * max(grid_rows - 1, 0)))
    rw = f(rw - f(hsep * max(min(n, cols) - 1, 0)))
    rw = share(col_min, ecols, rw)
    rh = share(row_min, erows, rh)
    col_share = int(f(rw / f(len(ecols)))) if ecols else 0
    row_share = int(f(rh / f(len(erows)))) if erows else 0
    out = []
    x = y = 0
    for k, (mw, mh, he, ve) in enumerate(kids):
        r, c = k // cols, k % cols
        if c == 0:
            x = 0
            if r > 0:
                y += (row_share if (r - 1) in erows else row_min[r - 1]) + vsep
        cw = col_share if c in ecols else col_min[c]
        ch = row_share if r in erows else row_min[r]
        out += [f(x), f(y), fit(f(x), cw, mw), fit(f(y), ch, mh)]
        x = int(f(f(f(x) + f(cw)) + f(hsep)))
    return out

for text in sys.stdin:
    line = text.split()
    values = box(line[1:]) if line[0] == 'B' else grid(line[1:])
    print(' '.join('%.9g' % float(v) for v in values))
)";

TEST_F(ContainerOutsideCheckTest, BoxesAndGridsMatchAFloat32Reference) {
	std::ostringstream input;
	std::ostringstream ours;
	// Nine significant digits are enough to tell any two 32-bit floats apart, and they match the
	// script's %.9g, so equal values give equal text.
	input.precision(9);
	ours.precision(9);

	for (int b = 0; b < 1000; b++) {
		const float width = length(300);
		const int sep = int(next(9));
		const int align = int(next(3));
		const int n = 1 + int(next(6));
		HBoxContainer *box = container<HBoxContainer>("box", Size2(width, 20));
		box->add_constant_override("separation", sep);
		box->set_alignment(align);
		// The script reads the fields by position: width, separation, alignment and child count,
		// then three values per child. A new field has to be added on both sides.
		input << "B " << width << " " << sep << " " << align << " " << n;
		std::vector<Control *> children;
		for (int i = 0; i < n; i++) {
			const float minimum = length(80);
			const bool expand = next(3) != 0;
			// Zero ratios are made common on purpose. If the expanding children's ratios add up to
			// 0, the reference shares nothing out and the alignment decides where the row starts.
			const float ratio = next(5) == 0 ? 0.0f : float(next(400)) / 100.0f;
			LayoutChild *c = child(box, "c", Size2(minimum, 1), expand ? Control::SIZE_EXPAND_FILL : Control::SIZE_FILL);
			c->set_stretch_ratio(ratio);
			children.push_back(c);
			input << " " << minimum << " " << (expand ? 1 : 0) << " " << ratio;
		}
		input << "\n";
		// The layout is deferred, so the rectangles are only valid after this flush.
		flush();
		line_of(ours, children, false);
		// Takes the box out before the next case, so that root never holds more than the current
		// one.
		root->remove_child(box);
		free_object(box);
	}

	// With one to five columns and one to ten children, some grids have columns that no child
	// reaches; the reference counts those as expanding, so they take a share of the width. When an
	// even share is smaller than some expanding column's minimum, the expanding column with the
	// largest minimum leaves the sharing and the rest is divided again. Rows follow the same rule
	// with the height.
	for (int g = 0; g < 1000; g++) {
		const Size2 size(length(300), length(300));
		const int columns = 1 + int(next(5));
		const int hsep = int(next(6));
		const int vsep = int(next(6));
		const int n = 1 + int(next(10));
		GridContainer *grid = container<GridContainer>("grid", size);
		grid->set_columns(columns);
		grid->add_constant_override("hseparation", hsep);
		grid->add_constant_override("vseparation", vsep);
		input << "G " << size.x << " " << size.y << " " << columns << " " << hsep << " " << vsep << " " << n;
		std::vector<Control *> children;
		for (int i = 0; i < n; i++) {
			const Size2 minimum(length(90), length(90));
			const bool h_expand = next(3) == 0;
			const bool v_expand = next(3) == 0;
			children.push_back(child(grid, "c", minimum, h_expand ? Control::SIZE_EXPAND_FILL : Control::SIZE_FILL,
					v_expand ? Control::SIZE_EXPAND_FILL : Control::SIZE_FILL));
			// Four values per child: both minimums, then both expand marks. The script steps
			// through them in fours after the six leading fields.
			input << " " << minimum.x << " " << minimum.y << " " << (h_expand ? 1 : 0) << " " << (v_expand ? 1 : 0);
		}
		input << "\n";
		flush();
		line_of(ours, children, true);
		root->remove_child(grid);
		free_object(grid);
	}

	std::string output;
	// Stops the test when the script cannot run, since there would be nothing to compare with.
	ASSERT_TRUE(run_python(LAYOUT_SCRIPT, input.str(), output)) << "python3 with numpy is needed for this check";
	std::istringstream expected_lines(output);
	std::istringstream our_lines(ours.str());
	std::istringstream input_lines(input.str());
	std::string expected;
	std::string got;
	std::string case_line;
	int mismatches = 0;
	int lines = 0;
	while (std::getline(input_lines, case_line)) {
		std::getline(expected_lines, expected);
		std::getline(our_lines, got);
		lines++;
		// The counter is only touched when the lines differ, because && stops early otherwise.
		// Every mismatch is counted, but just the first five are printed, together with the input
		// line that reproduces them.
		if (expected != got && mismatches++ < 5) {
			ADD_FAILURE() << case_line << "\n  numpy: " << expected << "\n  ours:  " << got;
		}
	}
	// 1,000 boxes and 1,000 grids make 2,000 input lines, so a loop that produced fewer cases
	// cannot pass unnoticed.
	EXPECT_EQ(lines, 2000);
	EXPECT_EQ(mismatches, 0);
}

} // namespace
