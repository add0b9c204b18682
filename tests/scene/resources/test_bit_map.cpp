/*
 * Checks a bitmap's cell access, stored form, import from an image's alpha, growing and shrinking,
 * and outline tracing. Masks are written as rows of text in which '#' is a set cell: mask_from
 * turns the rows into a bitmap, the operation under test runs on it, and rows_of turns the result
 * back into text for comparison. Calls that should be refused run while a ReportCapture is in
 * scope, and the tests then look at both the reported condition and the unchanged bitmap. The
 * polygon tests compare whole vertex lists, so the starting vertex and the direction of the walk
 * count as part of the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/pool_arrays.h"
#include "scene/resources/bit_map.h"
#include "tests/test_utils.h"

namespace {

class BitMapEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Image>();
		ClassDB::register_class<BitMap>();
	}
};

// The initializer does the work: it hands the environment to gtest during static initialization,
// so SetUp has registered the classes before the first test runs. Gtest takes ownership of the
// pointer, so nothing here may delete it.
const ::testing::Environment *const bit_map_environment = ::testing::AddGlobalTestEnvironment(new BitMapEnvironment);

// Needs at least one row, because the width comes from p_rows[0]. Rows should have equal lengths:
// a shorter one leaves its missing cells clear, while a '#' beyond the first row's width would be
// an out-of-range write.
Ref<BitMap> mask_from(const std::vector<std::string> &p_rows) {
	Ref<BitMap> bm;
	bm.create_new();
	bm->create(Size2(float(p_rows[0].size()), float(p_rows.size())));
	for (size_t y = 0; y < p_rows.size(); y++) {
		for (size_t x = 0; x < p_rows[y].size(); x++) {
			if (p_rows[y][x] == '#') {
				bm->set_bit(Point2(float(x), float(y)), true);
			}
		}
	}
	return bm;
}

// The inverse of mask_from. It asks for whole-number coordinates, so the rounding done by get_bit
// cannot shift a cell.
std::vector<std::string> rows_of(const Ref<BitMap> &p_bm) {
	std::vector<std::string> rows;
	const Size2 s = p_bm->get_size();
	for (int y = 0; y < int(s.y); y++) {
		std::string row;
		for (int x = 0; x < int(s.x); x++) {
			row += p_bm->get_bit(Point2(float(x), float(y))) ? '#' : '.';
		}
		rows.push_back(row);
	}
	return rows;
}

std::vector<Vector2> points(const Vector<Vector2> &p_polygon) {
	return std::vector<Vector2>(p_polygon.begin(), p_polygon.end());
}

// Sums the cross products of neighbouring vertices; the modulo joins the last vertex to the first,
// and fabs makes the winding direction irrelevant. For (0, 1), (1, 1), (1, 0), (0, 0) the terms
// are -1, -1, 0 and 0, giving an area of 1. An empty polygon skips the loop and gives 0.
double shoelace_area(const Vector<Vector2> &p_polygon) {
	double sum = 0;
	for (int i = 0; i < p_polygon.size(); i++) {
		const Vector2 a = p_polygon[i];
		const Vector2 b = p_polygon[(i + 1) % p_polygon.size()];
		sum += double(a.x) * b.y - double(b.x) * a.y;
	}
	return std::fabs(sum) / 2;
}

// The byte count is width times height, divided by 8 and rounded up: 3x3 has 9 cells and takes 2
// bytes. Sizes are truncated first, so 2.9 by 4.5 becomes 2 by 4, which is 8 cells and fits in 1
// byte.
TEST(BitMapTest, CreatePacksCellsLeastSignificantBitFirst) {
	const struct {
		Size2 size;
		int bytes;
	} cases[] = { { Size2(3, 3), 2 }, { Size2(8, 1), 1 }, { Size2(1, 1), 1 }, { Size2(9, 1), 2 }, { Size2(2.9f, 4.5f), 1 } };
	for (const auto &c : cases) {
		Ref<BitMap> bm;
		bm.create_new();
		bm->create(c.size);
		const PoolVector<uint8_t> data = bm->_get_data()["data"];
		EXPECT_EQ(data.size(), c.bytes) << c.size.x << "x" << c.size.y;
	}

	// Cells are numbered row by row, so (1, 1) in a 3-wide map is cell 1 * 3 + 1 = 4. That is bit
	// 4 of byte 0, with value 16; the second byte holds just cell 8.
	Ref<BitMap> bm = mask_from({ "...", ".#.", "..." });
	const Dictionary d = bm->_get_data();
	EXPECT_EQ(Vector2(d.get("size")), Vector2(3, 3));
	const PoolVector<uint8_t> data = d.get("data");
	ASSERT_EQ(data.size(), 2);
	EXPECT_EQ(data[0], 16);
	EXPECT_EQ(data[1], 0);

	ReportCapture capture;
	// A refused create must leave the earlier size and cells in place, which the two checks after
	// the report confirm.
	bm->create(Size2(0.5f, 10));
	EXPECT_TRUE(capture.has_condition("Condition \"p_size.width < 1\" is true."));
	EXPECT_EQ(bm->get_size(), Size2(3, 3));
	EXPECT_TRUE(bm->get_bit(Point2(1, 1)));
}

TEST(BitMapTest, GetRoundsToEvenAndSetTruncates) {
	Ref<BitMap> bm = mask_from({ "#.#", "...", "..." });
	// Reading rounds, so -0.4 becomes cell 0 and is still in range.
	EXPECT_TRUE(bm->get_bit(Point2(-0.4f, 0)));
	// Ties go to the even cell: 0.5 reads cell 0, 1.5 and 2.5 read cell 2.
	EXPECT_TRUE(bm->get_bit(Point2(0.5f, 0)));
	EXPECT_TRUE(bm->get_bit(Point2(1.5f, 0)));
	EXPECT_TRUE(bm->get_bit(Point2(2.5f, 0)));
	// 1.4 rounds down to the clear cell 1, which shows that the read at 1.5 above really came from
	// cell 2.
	EXPECT_FALSE(bm->get_bit(Point2(1.4f, 0)));
	bm->set_bit(Point2(0.6f, 1), true); // writes (0, 1)
	EXPECT_TRUE(bm->get_bit(Point2(0, 1)));
	EXPECT_FALSE(bm->get_bit(Point2(1, 1)));
	{
		ReportCapture capture;
		bm->set_bit(Point2(-1, 0), true);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_NE(capture.last().condition.find("Index x = -1 is out of bounds (width = 3)."), std::string::npos);
		EXPECT_FALSE(bm->get_bit(Point2(7, 0)));
		EXPECT_NE(capture.last().condition.find("Index x = 7 is out of bounds (width = 3)."), std::string::npos);
		// NaN and a value far beyond the int range must also read as clear, not turn into an
		// index.
		EXPECT_FALSE(bm->get_bit(Point2(NAN, 0)));
		EXPECT_FALSE(bm->get_bit(Point2(0, 1e30f)));
	}
}

// Position and size are truncated on their own before they are added: a start of 1.9 and a width
// of 1.9 become 1 and 1, covering column 1 alone, whereas truncating the sum 3.8 would have
// reached column 2. A negative start still counts towards the end, so -2 with width 4 stops before
// column 2.
TEST(BitMapTest, SetBitRectClipsEachComponentSeparately) {
	const struct {
		Rect2 rect;
		std::vector<std::string> rows;
	} cases[] = {
		{ Rect2(-2, -2, 4, 4), { "##...", "##...", ".....", ".....", "....." } },
		{ Rect2(5, 0, 3, 3), { ".....", ".....", ".....", ".....", "....." } },
		{ Rect2(1.9f, 0, 1.9f, 1), { ".#...", ".....", ".....", ".....", "....." } },
		{ Rect2(3, 3, 100, 100), { ".....", ".....", ".....", "...##", "...##" } },
	};
	for (const auto &c : cases) {
		Ref<BitMap> bm;
		bm.create_new();
		bm->create(Size2(5, 5));
		bm->set_bit_rect(c.rect, true);
		EXPECT_EQ(rows_of(bm), c.rows);
	}
}

// The count runs over the stored bytes, not the cells: a 3x3 map has 9 cells but 16 stored bits,
// and all 16 are counted when set. A map built by mask_from has clear spare bits, so there the
// count equals the number of set cells.
TEST(BitMapTest, TrueBitCountCountsWholeBytes) {
	Ref<BitMap> bm;
	bm.create_new();
	Dictionary d;
	d["size"] = Vector2(3, 3);
	PoolVector<uint8_t> bytes;
	bytes.push_back(255);
	bytes.push_back(255);
	d["data"] = bytes;
	bm->_set_data(d);
	EXPECT_EQ(bm->get_true_bit_count(), 16);
	EXPECT_EQ(mask_from({ "#.#", ".#.", "#.#" })->get_true_bit_count(), 5);
}

// The stored form must agree with the size: the cell operations index the bytes by it.
TEST(BitMapTest, SetDataRefusesBytesThatDoNotMatchTheSize) {
	// A 3x3 map needs exactly 2 bytes, so 1 and 3 are both refused. The 100000 by 100000 case has
	// 10,000,000,000 cells, more than a 32-bit int can count, and is refused through a negative
	// expected size. The NaN height is caught by the same condition as a height below 1.
	Ref<BitMap> bm = mask_from({ "#..", "...", "..#" });
	const Dictionary before = bm->_get_data();
	const std::vector<std::string> rows = rows_of(bm);
	const struct {
		Vector2 size;
		int bytes;
		const char *condition;
	} cases[] = {
		{ Vector2(3, 3), 1, "Condition \"int64_t(data.size()) != expected\" is true." },
		{ Vector2(3, 3), 3, "Condition \"int64_t(data.size()) != expected\" is true." },
		{ Vector2(100000, 100000), 2, "Condition \"expected < 0\" is true." },
		{ Vector2(0, 3), 1, "Condition \"p_size.width < 1\" is true." },
		{ Vector2(3, NAN), 2, "Condition \"p_size.height < 1\" is true." },
	};
	for (const auto &c : cases) {
		Dictionary d;
		d["size"] = c.size;
		PoolVector<uint8_t> bytes;
		bytes.resize(c.bytes);
		d["data"] = bytes;
		ReportCapture capture;
		bm->_set_data(d);
		EXPECT_TRUE(capture.has_condition(c.condition)) << c.size.x;
		// Cells and byte count are compared after each refusal, so a setter that stored the size
		// before checking the data would fail here.
		EXPECT_EQ(rows_of(bm), rows);
		EXPECT_EQ(PoolVector<uint8_t>(bm->_get_data().get("data")).size(), 2);
	}
	ReportCapture capture;
	bm->_set_data(Dictionary());
	EXPECT_TRUE(capture.has_condition("Condition \"!p_d.has(\"size\")\" is true."));

	List<PropertyInfo> list;
	bm->get_property_list(&list);
	// Without this flag the test would pass silently if the list had no "data" entry, since the
	// usage check sits inside the loop.
	bool listed = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().name == "data") {
			listed = true;
			EXPECT_EQ(e->get().usage, 1048581u);
		}
	}
	EXPECT_TRUE(listed);

	// The stored form round-trips.
	Ref<BitMap> copy;
	copy.create_new();
	// The dictionary was taken before the refused calls, so a match with bm also shows that those
	// calls left bm alone.
	copy->_set_data(before);
	EXPECT_EQ(rows_of(copy), rows_of(bm));
}

TEST(BitMapTest, AlphaThresholdIsStrictInDoublePrecision) {
	Ref<Image> img;
	img.create_new();
	img->create(4, 1, false, Image::FORMAT_RGBA8);
	img->lock();
	img->set_pixel(0, 0, Color(1, 1, 1, 26 / 255.0f));
	img->set_pixel(1, 0, Color(1, 1, 1, 25 / 255.0f));
	img->set_pixel(2, 0, Color(0, 0, 0, 1));
	img->set_pixel(3, 0, Color(0, 0, 0, 0));
	img->unlock();
	Ref<BitMap> bm;
	bm.create_new();
	bm->create_from_image_alpha(img);
	// No threshold is passed, so the default applies: alpha 26/255, about 0.102, is set and
	// 25/255, about 0.098, is not. The opaque black pixel is set too, as colour plays no part.
	EXPECT_EQ(rows_of(bm), std::vector<std::string>({ "#.#." }));
	// The comparison is strict: even full alpha is not greater than 1, so no cell is set.
	bm->create_from_image_alpha(img, 1.0f);
	EXPECT_EQ(bm->get_true_bit_count(), 0);
	EXPECT_EQ(img->get_format(), Image::FORMAT_RGBA8);

	ReportCapture capture;
	bm->create_from_image_alpha(Ref<Image>());
	EXPECT_TRUE(capture.has_condition("Condition \"p_image.is_null() || p_image->is_empty()\" is true."));
}

// Growth reads a snapshot, otherwise cells set earlier in the pass would spread again and one cell
// would grow beyond the disc. Radius 1 gives a plus shape; radius 2 has rows of 1, 3, 5, 3 and 1
// cells, 13 in all.
TEST(BitMapTest, GrowAndShrinkUseTheDiscOnASnapshot) {
	Ref<BitMap> bm = mask_from({ ".....", ".....", "..#..", ".....", "....." });
	bm->grow_mask(1, Rect2(0, 0, 5, 5));
	EXPECT_EQ(rows_of(bm), std::vector<std::string>({ ".....", "..#..", ".###.", "..#..", "....." }));

	bm = mask_from({ ".....", ".....", "..#..", ".....", "....." });
	bm->grow_mask(2, Rect2(0, 0, 5, 5));
	EXPECT_EQ(bm->get_true_bit_count(), 13);

	bm = mask_from({ "###", "###", "###" });
	// A negative radius shrinks. A cell survives if its whole disc is set, and cells beyond the
	// edge count as clear, so just the centre of a full 3x3 map remains.
	bm->grow_mask(-1, Rect2(0, 0, 3, 3));
	EXPECT_EQ(rows_of(bm), std::vector<std::string>({ "...", ".#.", "..." }));

	// Outside the rectangle nothing grows in and nothing changes.
	bm = mask_from({ "#....", ".....", "....." });
	// The set cell at (0, 0) is within 3 of (2, 0), but it lies outside the rectangle and so does
	// not act as a source.
	bm->grow_mask(3, Rect2(2, 0, 3, 3));
	EXPECT_EQ(rows_of(bm), std::vector<std::string>({ "#....", ".....", "....." }));

	// A radius past the bitmap's size fills it from one cell.
	bm = mask_from({ "#....", ".....", "....." });
	// The square of 2^30 is 2^60, so distances cannot be worked out in 32 bits. The expected 15 is
	// all of the 5 by 3 cells.
	bm->grow_mask(1 << 30, Rect2(0, 0, 5, 3));
	EXPECT_EQ(bm->get_true_bit_count(), 15);
}

TEST(BitMapTest, GrowMatchesScipyDilationWithTheSameDisc) {
	// Dilation of this mask by scipy.ndimage.binary_dilation with the disc of radius 2
	// (offsets with sqrt(dx^2 + dy^2) - 1e-5 <= 2), border value 0.
	Ref<BitMap> bm = mask_from({
			"..........",
			"..#.......",
			"..........",
			"......#...",
			"......##..",
			"..........",
			"#.........",
			"..........",
	});
	// The cell at (0, 6) sits on the left edge, so its disc is cut there: row 6 gets columns 0 to
	// 2 and nothing wraps round to the row's far end.
	bm->grow_mask(2, Rect2(0, 0, 10, 8));
	const std::vector<std::string> scipy = {
		".###......",
		"#####.#...",
		".###.###..",
		"..#.#####.",
		"#...######",
		"##...####.",
		"###...##..",
		"##........",
	};
	EXPECT_EQ(rows_of(bm), scipy);
}

// Rows of the disc are tested at once when every neighbour in the rectangle lies on the
// bitmap; a rectangle reaching past the bitmap reads cell by cell (reporting the reads
// off the bitmap), and off-bitmap cells count as clear either way.
TEST(BitMapTest, GrowthIsTheSameReadByRowsOrByCells) {
	// Positive radii start from a sparse mask, with roughly one cell in 29 set, and negative radii
	// from a mostly set one, with roughly one in 3 clear, so that both directions have something
	// to change.
	for (int radius : { 1, 3, 7, -1, -3 }) {
		std::vector<std::string> rows(23, std::string(37, '.'));
		for (int y = 0; y < 23; y++) {
			for (int x = 0; x < 37; x++) {
				// The products need 64 bits: at x = 36 the first is 2,658,819,348, past the range
				// of a signed 32-bit int. The pattern depends on the coordinates alone, so each
				// run tests the same masks.
				if (((int64_t(x) * 73856093) ^ (int64_t(y) * 19349663)) % (radius > 0 ? 29 : 3) != 0) {
					rows[y][x] = radius > 0 ? '.' : '#';
				} else {
					rows[y][x] = radius > 0 ? '#' : '.';
				}
			}
		}
		Ref<BitMap> by_rows = mask_from(rows);
		Ref<BitMap> by_cells = mask_from(rows);
		by_rows->grow_mask(radius, Rect2(0, 0, 37, 23));
		{
			ReportCapture capture;
			by_cells->grow_mask(radius, Rect2(0, 0, 1e30f, 1e30f));
		}
		EXPECT_EQ(rows_of(by_rows), rows_of(by_cells)) << radius;
		// Guards against an empty success, where both bitmaps match because neither changed.
		EXPECT_NE(rows_of(by_rows), rows) << radius;
	}
}

TEST(BitMapPolygonTest, TracesTheExamples) {
	const struct {
		const char *name;
		std::vector<std::string> rows;
		Rect2 rect;
		float epsilon;
		std::vector<std::vector<Vector2>> polygons;
	} cases[] = {
		{ "full 4x4", { "####", "####", "####", "####" }, Rect2(0, 0, 4, 4), 2.0f, { { Vector2(0, 4), Vector2(4, 4), Vector2(4, 0), Vector2(0, 0) } } },
		{ "inner block", { "....", ".##.", ".##.", "...." }, Rect2(0, 0, 4, 4), 2.0f, { { Vector2(1, 3), Vector2(3, 3), Vector2(3, 1), Vector2(1, 1) } } },
		// Relative to the rectangle in both directions.
		{ "inner block, rect (1, 1)", { "....", ".##.", ".##.", "...." }, Rect2(1, 1, 3, 3), 2.0f, { { Vector2(0, 2), Vector2(2, 2), Vector2(2, 0), Vector2(0, 0) } } },
		{ "border only", { "#####", "#...#", "#...#", "#...#", "#####" }, Rect2(0, 0, 5, 5), 2.0f, { { Vector2(0, 5), Vector2(5, 5), Vector2(5, 0), Vector2(0, 0) } } },
		// Cells meeting at a corner are separate groups, each traced whole.
		{ "diagonal", { "#.", ".#" }, Rect2(0, 0, 2, 2), 2.0f,
				{ { Vector2(0, 1), Vector2(1, 1), Vector2(1, 0), Vector2(0, 0) }, { Vector2(1, 2), Vector2(2, 2), Vector2(2, 1), Vector2(1, 1) } } },
		{ "anti-diagonal", { ".#", "#." }, Rect2(0, 0, 2, 2), 2.0f,
				{ { Vector2(1, 1), Vector2(2, 1), Vector2(2, 0), Vector2(1, 0) }, { Vector2(0, 2), Vector2(1, 2), Vector2(1, 1), Vector2(0, 1) } } },
		{ "one cell", { "#" }, Rect2(0, 0, 1, 1), 2.0f, { { Vector2(0, 1), Vector2(1, 1), Vector2(1, 0), Vector2(0, 0) } } },
		{ "full 2x2", { "##", "##" }, Rect2(0, 0, 2, 2), 2.0f, { { Vector2(0, 2), Vector2(2, 2), Vector2(2, 0), Vector2(0, 0) } } },
		{ "row 20x1", { "####################" }, Rect2(0, 0, 20, 1), 2.0f, { { Vector2(0, 1), Vector2(20, 1), Vector2(20, 0), Vector2(0, 0) } } },
		{ "staircase", { "#.......", "##......", "###.....", "####....", "#####...", "######..", "#######.", "########" }, Rect2(0, 0, 8, 8), 2.0f,
				{ { Vector2(0, 8), Vector2(8, 8), Vector2(0, 0) } } },
		{ "staircase, epsilon 0.5", { "#.......", "##......", "###.....", "####....", "#####...", "######..", "#######.", "########" }, Rect2(0, 0, 8, 8), 0.5f,
				{ { Vector2(0, 8), Vector2(8, 8), Vector2(8, 7), Vector2(7, 7), Vector2(7, 6), Vector2(6, 6), Vector2(6, 5), Vector2(5, 5), Vector2(5, 4),
						Vector2(4, 4), Vector2(4, 3), Vector2(3, 3), Vector2(3, 2), Vector2(1, 1), Vector2(1, 0), Vector2(0, 0) } } },
		{ "empty", { "...", "..." }, Rect2(0, 0, 3, 2), 2.0f, {} },
		{ "rect off the map", { "##", "##" }, Rect2(5, 5, 2, 2), 2.0f, {} },
	};
	for (const auto &c : cases) {
		Ref<BitMap> bm = mask_from(c.rows);
		ReportCapture capture;
		const Vector<Vector<Vector2>> result = bm->clip_opaque_to_polygons(c.rect, c.epsilon);
		EXPECT_EQ(capture.count(), 0u) << c.name;
		// Must stop the test on a mismatch, because the loop below indexes the expected polygons
		// by the result's count.
		ASSERT_EQ(result.size(), int(c.polygons.size())) << c.name;
		for (int i = 0; i < result.size(); i++) {
			EXPECT_EQ(points(result[i]), c.polygons[i]) << c.name << " polygon " << i;
		}
	}
}

TEST(BitMapPolygonTest, CircleReducesAsTheWalkSays) {
	std::vector<std::string> rows(12, std::string(12, '.'));
	for (int y = 0; y < 12; y++) {
		for (int x = 0; x < 12; x++) {
			// In rows 5 and 6 the limit admits x from 2 to 9, so the outline spans corners 2 to
			// 10.
			if ((x - 5.5) * (x - 5.5) + (y - 5.5) * (y - 5.5) <= 20) {
				rows[y][x] = '#';
			}
		}
	}
	const Vector<Vector<Vector2>> result = mask_from(rows)->clip_opaque_to_polygons(Rect2(0, 0, 12, 12));
	ASSERT_EQ(result.size(), 1);
	// The mask reaches down to corner y = 10, but the reduced outline stops at 9. The list records
	// which points the reduction keeps, not the exact border of the cells.
	EXPECT_EQ(points(result[0]), std::vector<Vector2>({ Vector2(3, 3), Vector2(2, 3), Vector2(2, 9), Vector2(9, 9), Vector2(10, 9), Vector2(10, 3), Vector2(3, 2) }));
}

// With epsilon 0 only collinear points go, so a mask without holes keeps its area.
TEST(BitMapPolygonTest, OutlinesOfHoleFreeMasksEncloseTheirCells) {
	const std::vector<std::vector<std::string>> masks = {
		{ ".#.", "###", ".#." },
		{ "##..", ".##.", "..##" },
		{ "#.#.#", "#####", "#.#.#" },
		{ "###..", "#.#..", "###.#", "...##" },
		{ "#...", ".#..", "..#.", "...#" },
		{ "##.##", "#...#", "#####" },
	};
	for (const auto &rows : masks) {
		Ref<BitMap> bm = mask_from(rows);
		ReportCapture capture;
		// The rectangle covers the whole bitmap, so no cell is cut off and areas can be compared
		// with cell counts.
		const Vector<Vector<Vector2>> result = bm->clip_opaque_to_polygons(Rect2(Point2(), bm->get_size()), 0.0f);
		EXPECT_EQ(capture.count(), 0u) << rows[0];
		double area = 0;
		for (int i = 0; i < result.size(); i++) {
			area += shoelace_area(result[i]);
		}
		int cells = bm->get_true_bit_count();
		// The ring's hole is not traced: its cell counts with the outline.
		if (rows[0] == "###..") {
			// The first row identifies this mask among the six. It has 11 set cells; the ring with
			// its hole encloses 9 and the separate corner piece 3, giving 12.
			cells += 1;
		}
		// Exact comparison works because the vertices are whole numbers, so the sums and their
		// halves have no rounding error.
		EXPECT_EQ(area, double(cells)) << rows[0];
	}
}

TEST(BitMapPolygonTest, ScriptFormIsAnArrayOfPointArrays) {
	Ref<BitMap> bm = mask_from({ "##", "##" });
	const Array result = bm->_opaque_to_polygons_bind(Rect2(0, 0, 2, 2));
	ASSERT_EQ(result.size(), 1);
	// The type is checked before the conversion below, which could otherwise hide an element of
	// another type.
	ASSERT_EQ(Variant(result[0]).get_type(), Variant::POOL_VECTOR2_ARRAY);
	const PoolVector2Array polygon = result[0];
	EXPECT_EQ(polygon.size(), 4);
	EXPECT_EQ(polygon[1], Vector2(2, 2));
}

} // namespace
