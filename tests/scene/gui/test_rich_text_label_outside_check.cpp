// Outside check: python3 models, from the written rules, the measuring of a line (words
// with their trailing spaces, cuts inside overlong words, wraps, alignment offsets and
// space counts), the drawn x of every character with fill spreading, and the column
// widths of tables; the rainbow colours come from colorsys and the shake offsets from
// python integers with numpy's 32-bit floats. The font has varied advances.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/core/python_runner.h"
#include "tests/scene/gui/rich_text_label_test_support.h"

namespace {

// Reads one case per input line, its kind in the first field (L, T, R or S) and the rest split at
// '|', and prints one line per case, so answers pair with cases purely by order. Only the newline
// is stripped, which keeps a text's trailing spaces. tdiv cuts towards zero as C++ integer
// division does: tdiv(-7, 2) is -3, where // would give -4.
const char *const MODEL = R"(
import sys, colorsys
import numpy as np

def adv(c):
    return 5 if c == ' ' else 4 + (ord(c) - 97) % 9

def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q

# Cache pass of one line holding one text run: rows as (offset, spaces) and the pieces
# as (start, end, row); min and max widths as the table measuring reads them.
def measure(text, width, align, margin):
    rows, pieces = [], []
    st = dict(pen=margin, spaces=0, wrapped=False)
    mn = mx = 0
    def end_row():
        pen = st['pen']
        off = {0: 0, 1: tdiv(width - pen, 2), 2: width - pen, 3: (width - pen) if st['wrapped'] else 0}[align]
        rows.append((off, st['spaces']))
        st.update(pen=margin, spaces=0, wrapped=False)
    ofs, n = 0, len(text)
    while ofs < n:
        end, w = ofs, 0
        while end < n:
            if end > ofs and text[end - 1] == ' ' and text[end] != ' ':
                break
            cw = adv(text[end])
            if end > ofs and margin + w + cw > width:
                break
            w += cw
            end += 1
        mx = max(mx, min(width, st['pen'] + w))
        mn = max(mn, w)
        if st['pen'] + w > width:
            st['wrapped'] = True
            if st['spaces'] > 0:
                st['spaces'] -= 1
            end_row()
        if text[end - 1] == ' ':
            st['spaces'] += 1
        pieces.append((ofs, end, len(rows)))
        st['pen'] += w
        ofs = end
    end_row()
    return rows, pieces, mn, mx

def draw_xs(text, width, align, margin):
    rows, pieces, _, _ = measure(text, width, align, margin)
    xs, row = [], -1
    for ofs, end, r in pieces:
        if r != row:
            row = r
            pen = margin + (rows[r][0] if align != 3 else 0)
            fill = spaces = 0
        if text[end - 1] == ' ':
            if align == 3 and rows[r][1] != 0:
                fill = spaces * rows[r][0] // rows[r][1]
            spaces += 1
        x = pen
        for i in range(ofs, end):
            xs.append(x + fill)
            x += adv(text[i])
        pen = x
    return rows, xs

def table(width, hsep, cols, cells, expand):
    a = width - hsep * (cols - 1)
    mins, maxs = [0] * cols, [0] * cols
    for k, text in enumerate(cells):
        _, _, mn, mx = measure(text, a, 0, 0)
        mins[k % cols] = max(mins[k % cols], mn)
        maxs[k % cols] = max(maxs[k % cols], mx)
    exp = [e[0] or mins[c] < maxs[c] for c, e in enumerate(expand)]
    ratio = [e[1] for e in expand]
    total, rem, s = hsep, a, 0
    for c in range(cols):
        rem -= mins[c]
        if exp[c]:
            s += ratio[c]
    wid = []
    for c in range(cols):
        w = mins[c] + (tdiv(rem * ratio[c], s) if exp[c] and s > 0 else 0)
        wid.append(w)
        total += w + hsep
    changed = True
    while changed:
        changed = False
        for c in range(cols):
            if exp[c] and wid[c] > maxs[c]:
                total -= wid[c] - maxs[c]
                wid[c] = maxs[c]
                s -= ratio[c]
                changed = True
        rem = a - total
        if rem > 0 and s > 0:
            for c in range(cols):
                if not exp[c]:
                    continue
                d = maxs[c] - wid[c]
                g = min(d, tdiv(rem * ratio[c], s))
                if d > 0 and g > 0:
                    wid[c] += g
                    total += g
                    changed = True
    return wid, total

def rotr(v, r):
    return v if r == 0 else ((v >> r) | (v << (64 - r))) & 0xFFFFFFFFFFFFFFFF

f32 = np.float32
for raw in sys.stdin:
    f = raw.rstrip('\n').split('|')
    if f[0] == 'L':
        width, align, margin, text = int(f[1]), int(f[2]), int(f[3]), f[4]
        rows, xs = draw_xs(text, width, align, margin)
        print(' '.join('%d/%d' % r for r in rows), ';', ' '.join(map(str, xs)))
    elif f[0] == 'T':
        width, cols = int(f[1]), int(f[2])
        expand = [(e[0] == '1', int(e[1:])) for e in f[3].split(',')]
        wid, total = table(width, 3, cols, f[4:], expand)
        print(' '.join(map(str, wid)), total)
    elif f[0] == 'R':
        h, s, v = float(f[1]), float(f[2]), float(f[3])
        print('%.6f %.6f %.6f' % colorsys.hsv_to_rgb(h % 1.0, s, v))
    elif f[0] == 'S':
        cur, prev, ofs, strength = int(f[1]), int(f[2]), int(f[3]), int(f[4])
        t = min(float(f32(f[5])) / (0.5 / float(f32(f[6]))), 1.0)
        r = ofs % 64
        angles = []
        for value in (rotr(cur, r) % 2147483647, rotr(prev, r) % 2147483647):
            angles.append(float(f32(f32(value) * f32(4.656613e-10)) * f32(6.2831855)))
        import math
        sa, sb = math.sin(angles[0]), math.sin(angles[1])
        ca, cb = math.cos(angles[0]), math.cos(angles[1])
        jx, jy = f32(sb + (sa - sb) * t), f32(cb + (ca - cb) * t)
        ox, oy = f32(jx * f32(strength)) / f32(10), f32(jy * f32(strength)) / f32(10)
        print('%r %r' % (float(ox), float(oy)))
)";

// Gives the tests a font whose advances the model can compute from the character alone, and a
// repeatable source of numbers and texts.
class RichTextOutsideCheckTest : public RichTextFixture {
protected:
	Ref<BitmapFont> varied;
	// A fixed start makes every run produce the same cases. Each test gets a fresh fixture and so
	// starts here again; adding or moving a call to next() changes every case after it.
	uint32_t seed = 20261231;

	// Linear congruential step that relies on unsigned wraparound. The low 8 bits are dropped
	// because with a power-of-two modulus they repeat after short periods. The result lies in
	// 0..p_range - 1, and p_range must not be 0.
	uint32_t next(uint32_t p_range) {
		seed = seed * 1664525u + 1013904223u;
		return (seed >> 8) % p_range;
	}

	void SetUp() override {
		RichTextFixture::SetUp();
		// Glyph sources where the log reads their characters, advances that vary.
		varied.create_new();
		varied->set_height(16);
		varied->set_ascent(12);
		varied->add_texture(font_page);
		// The advances here and in the loop must equal adv() in MODEL: 5 for a space, 4 + (c -
		// 'a') % 9 for a letter, so 'a' is 4, 'i' is 12 and 'j' is 4 again. Changing one side
		// alone breaks the line and table comparison.
		varied->add_char(' ', 0, Rect2(0, 0, 8, 16), Size2(), 5);
		for (CharType c = 'a'; c <= 'z'; c++) {
			varied->add_char(c, 0, Rect2(float(c - 32) * 8, 0, 8, 16), Size2(), float(4 + (c - 'a') % 9));
		}
		theme->set_font("normal_font", "RichTextLabel", varied);
	}
	void TearDown() override {
		varied.unref();
		RichTextFixture::TearDown();
	}

	// Returns only lowercase letters and spaces, so a text can hold neither the '|' nor the
	// newline that separate fields and cases. p_count must be at least 1, as pop_back() on an
	// empty string is undefined.
	std::string words(int p_count) {
		std::string out;
		for (int w = 0; w < p_count; w++) {
			// The inner call picks the bound: about one word in five may reach 30 letters, the
			// others at most 8. Thirty letters can be wider than the narrow labels, which brings
			// in the cuts inside a word.
			const int len = 1 + int(next(next(5) == 0 ? 30 : 8));
			for (int i = 0; i < len; i++) {
				out += char('a' + next(26));
			}
			out += std::string(next(4) == 0 ? 2 : 1, ' ');
		}
		// About half of the texts lose one trailing space. After a double space one still remains,
		// so texts end with zero, one or two spaces.
		if (next(2)) {
			out.pop_back();
		}
		return out;
	}
};

} // namespace

// Writes each case to input and the label's answer to ours in the same order, then runs python
// once for all of them. The answers are compared as text, so the separators written here must
// match those the model prints.
TEST_F(RichTextOutsideCheckTest, LinesAndTablesMatchTheModel) {
	ASSERT_TRUE(python_available()) << "the line model needs /usr/bin/python3";
	RTL *l = label(Rect2(0, 0, 400, 4000));
	std::ostringstream input;
	std::ostringstream ours;
	for (int c = 0; c < 300; c++) {
		const int width = 40 + int(next(260));
		// The number goes to the model as it is, which takes 0 as no offset, 1 as centred, 2 as
		// flush right and 3 as fill; the order of RTL::Align has to agree.
		const int align = int(next(4));
		const int level = int(next(3)) == 0 ? 1 : 0;
		const std::string text = words(1 + int(next(25)));
		l->set_size(Size2(float(width), 4000));
		l->clear();
		l->push_align(RTL::Align(align));
		if (level) {
			l->push_indent(level);
		}
		l->add_text(String(text.c_str()));
		draw();
		const RTL::FrameLine &ln = l->get_main_frame()->lines[l->get_main_frame()->lines.size() - 1];
		for (uint32_t r = 0; r < ln.row_offsets.size(); r++) {
			ours << (r ? " " : "") << ln.row_offsets[r] << "/" << ln.row_space_counts[r];
		}
		ours << " ;";
		// One x for each character, spaces included. With fill, the model shifts a word ending in
		// a space by the spaces before it * offset // the row's count: an offset of 20 over 4
		// spaces moves the second word by 5 and the third by 10. A double space counts once.
		for (const DrawnGlyph &g : log->glyphs) {
			ours << " " << int(g.pen.x);
		}
		ours << "\n";
		// The model takes the indent as a margin in pixels, 20 for one level.
		input << "L|" << width << "|" << align << "|" << level * 20 << "|" << text << "\n";
	}
	for (int c = 0; c < 200; c++) {
		const int width = 60 + int(next(300));
		const int cols = 1 + int(next(4));
		// Between one and two rows of cells; the second may be incomplete. The model assigns cell
		// k to column k % cols.
		const int cells = cols + int(next(cols + 1));
		l->set_size(Size2(float(width), 4000));
		l->clear();
		l->push_table(cols);
		input << "T|" << width << "|" << cols << "|";
		for (int k = 0; k < cols; k++) {
			// The ratio matters even with the flag off, because the model also expands a column
			// whose minimum width is below its maximum. Flag and ratio are sent as adjacent
			// digits: "12" is an expanding column of ratio 2.
			const bool expand = next(3) == 0;
			const int ratio = 1 + int(next(3));
			l->set_table_column_expand(k, expand, ratio);
			input << (k ? "," : "") << (expand ? 1 : 0) << ratio;
		}
		for (int k = 0; k < cells; k++) {
			const std::string text = words(1 + int(next(4)));
			l->push_cell();
			l->add_text(String(text.c_str()));
			l->pop();
			input << "|" << text;
		}
		input << "\n";
		l->pop();
		measure(l);
		// The cast holds because the table is the first thing pushed after clear().
		const RTL::ItemTable *table = static_cast<const RTL::ItemTable *>(l->get_main_frame()->first_child);
		for (int k = 0; k < cols; k++) {
			ours << (k ? " " : "") << table->columns[k].width;
		}
		// The model's total has a separation of 3 before, between and after the columns: widths 50
		// and 60 give 3 + 53 + 63 = 119.
		ours << " " << table->total_width << "\n";
	}
	std::string expected;
	ASSERT_TRUE(run_python(MODEL, input.str(), expected));
	std::istringstream want(expected);
	std::istringstream got(ours.str());
	std::istringstream cases(input.str());
	std::string w, g, in;
	int checked = 0;
	// Stops at the shortest stream, so output that breaks off early would pass unnoticed without
	// the count below, 300 lines plus 200 tables.
	while (std::getline(want, w) && std::getline(got, g) && std::getline(cases, in)) {
		EXPECT_EQ(g, w) << in;
		checked++;
	}
	EXPECT_EQ(checked, 500);
}

TEST_F(RichTextOutsideCheckTest, RainbowAndShakeMatchTheirReferences) {
	ASSERT_TRUE(python_available()) << "the references need /usr/bin/python3";
	std::ostringstream input;
	std::ostringstream ours;
	char buffer[128];
	for (int c = 0; c < 200; c++) {
		// Hues run up to 2.999 so that wrapping is covered; the model reduces them with h % 1.0.
		const float h = float(next(3000)) / 1000.0f;
		const float s = float(next(1001)) / 1000.0f;
		const float v = float(next(1001)) / 1000.0f;
		const Color color = RTL::rainbow_color(h, s, v, 0.5f);
		EXPECT_EQ(color.a, 0.5f);
		snprintf(buffer, sizeof(buffer), "%.6f %.6f %.6f\n", color.r, color.g, color.b);
		ours << buffer;
		// Nine significant digits are enough to carry a float through text unchanged.
		snprintf(buffer, sizeof(buffer), "R|%.9g|%.9g|%.9g\n", h, s, v);
		input << buffer;
	}
	// Pairs of current and previous random value. 3000000000 lies above the modulus 2147483647 and
	// becomes 852516353 at offset 0; a previous value of 0 gives angle 0 at every offset.
	const uint64_t draws[][2] = { { 0x9E3779B97F4A7C15ull, 1234567ull }, { 3000000000ull, 0 }, { 1, 2 } };
	for (const auto &d : draws) {
		// The model rotates by offset % 64, so 0 and 64 do not rotate, 1 and 63 are the extremes
		// and 100 rotates by 36.
		for (int offset : { 0, 1, 63, 64, 100 }) {
			RTL::ItemShake shake;
			shake.strength = 5;
			shake.rate = 20.0f;
			// At rate 20 an interval lasts 0.5 / 20 = 0.025, so this is halfway from the previous
			// to the current offset.
			shake.elapsed_time = 0.0125f;
			shake.current_random = d[0];
			shake.previous_random = d[1];
			LocalArray<RTL::ItemFX *> stack;
			stack.push_back(&shake);
			RTL::EffectState state;
			RTL::apply_effects(stack, offset, 10.0f, state);
			// Seventeen significant digits restore the exact double, as python's %r does, which
			// allows the shake to be compared for equality below.
			snprintf(buffer, sizeof(buffer), "%.17g %.17g\n", double(state.offset.x), double(state.offset.y));
			ours << buffer;
			// Strength, elapsed time and rate are repeated as literals and must follow the values
			// set above. The position 10 is not sent, as the model's shake does not use it.
			input << "S|" << d[0] << "|" << d[1] << "|" << offset << "|5|0.0125|20\n";
		}
	}
	std::string expected;
	ASSERT_TRUE(run_python(MODEL, input.str(), expected));
	std::istringstream want(expected);
	std::istringstream got(ours.str());
	std::istringstream cases(input.str());
	std::string w, g, in;
	int checked = 0;
	while (std::getline(want, w) && std::getline(got, g) && std::getline(cases, in)) {
		if (in[0] == 'R') {
			// colorsys works in doubles, the label in floats.
			float wr, wg, wb, gr, gg, gb;
			ASSERT_EQ(sscanf(w.c_str(), "%f %f %f", &wr, &wg, &wb), 3);
			ASSERT_EQ(sscanf(g.c_str(), "%f %f %f", &gr, &gg, &gb), 3);
			// Rounding to six decimals can put the two sides 1e-6 apart; the rest of the tolerance
			// is for float arithmetic.
			EXPECT_NEAR(gr, wr, 2e-6) << in;
			EXPECT_NEAR(gg, wg, 2e-6) << in;
			EXPECT_NEAR(gb, wb, 2e-6) << in;
		} else {
			double wx, wy, gx, gy;
			ASSERT_EQ(sscanf(w.c_str(), "%lf %lf", &wx, &wy), 2);
			ASSERT_EQ(sscanf(g.c_str(), "%lf %lf", &gx, &gy), 2);
			EXPECT_EQ(gx, wx) << in;
			EXPECT_EQ(gy, wy) << in;
		}
		checked++;
	}
	// 200 colours plus 3 pairs at 5 offsets.
	EXPECT_EQ(checked, 215);
}

TEST_F(RichTextOutsideCheckTest, WaveTornadoAndRainbowFollowThePosition) {
	RTL::ItemWave wave;
	wave.frequency = 5.0f;
	wave.amplitude = 20.0f;
	wave.elapsed_time = 0.5f;
	RTL::ItemTornado tornado;
	tornado.radius = 10.0f;
	tornado.frequency = 1.0f;
	tornado.elapsed_time = 0.25f;
	LocalArray<RTL::ItemFX *> stack;
	// Both effects add to the same offset: x comes from the tornado alone, y is the sum of the
	// two.
	stack.push_back(&wave);
	stack.push_back(&tornado);
	RTL::EffectState state;
	RTL::apply_effects(stack, 0, 100.0f, state);
	// sin(2.5 + 2) * 2, about -1.96. The results are compared exactly, so these expressions stay
	// in floats and keep their grouping; another order of operations could change the last bit.
	const float wave_y = std::sin(5.0f * 0.5f + 100.0f / 50.0f) * (20.0f / 10.0f);
	const float angle = 1.0f * 0.25f + 100.0f / 50.0f;
	EXPECT_EQ(state.offset.x, std::sin(angle) * 10.0f);
	EXPECT_EQ(state.offset.y, wave_y + std::cos(angle) * 10.0f);
	// Saturation 0 gives grey; a negative hue falls in the last sector.
	EXPECT_EQ(RTL::rainbow_color(0.3f, 0.0f, 0.7f, 1), Color(0.7f, 0.7f, 0.7f, 1));
	// -0.1 wraps to 0.9, and 0.9 * 6 = 5.4 lies in sector 5, where red is at full value and green
	// at its lowest.
	const Color last = RTL::rainbow_color(-0.1f, 1.0f, 1.0f, 1);
	EXPECT_EQ(last.r, 1.0f);
	EXPECT_EQ(last.g, 0.0f);
}
