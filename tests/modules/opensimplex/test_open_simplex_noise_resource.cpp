// The OpenSimplexNoise resource: defaults and their reference values, the setters and
// their "changed" signals, the fractal sum against an outside float32 computation, and the
// plain and seamless images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "core/class_db.h"
#include "modules/opensimplex/open_simplex_noise.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

namespace {

// Counts how often the "changed" signal reaches it. The handler is bound by name because connect()
// is given the string "on_changed", so the two names must stay in step.
class NoiseChangeCounter : public Object {
	ZARVO_CLASS(NoiseChangeCounter, Object);

public:
	int count = 0;
	void on_changed() { count++; }

protected:
	static void register_methods() { ClassDB::bind_method("on_changed", &NoiseChangeCounter::on_changed); }
};

// Every test starts with a fresh resource holding the default settings and a counter at 0. Setters
// called in a test's preparation also emit "changed", so a test that counts later signals sets the
// count back to 0 first.
class OpenSimplexNoiseTest : public ::testing::Test {
protected:
	Ref<OpenSimplexNoise> noise;
	NoiseChangeCounter *counter = nullptr;

	static void SetUpTestSuite() {
		ClassDB::register_class<Image>();
		ClassDB::register_class<OpenSimplexNoise>();
		ClassDB::register_class<NoiseChangeCounter>();
	}
	void SetUp() override {
		noise.create_new();
		counter = new_object<NoiseChangeCounter>();
		noise->connect("changed", counter, "on_changed");
	}
	void TearDown() override {
		// The noise is released before the counter its signal is connected to, so no emitter is
		// left with a freed target.
		noise.unref();
		free_object(counter);
	}
};

// Reads one byte at row * width + column, which fits only a format with one byte per pixel, such
// as L8. In a 21 pixel wide image, column 20 of row 10 is byte 10 * 21 + 20 = 230.
uint8_t pixel(const Ref<Image> &p_image, int p_x, int p_y) {
	const PoolVector<uint8_t> data = p_image->get_data();
	return data[p_y * p_image->get_width() + p_x];
}

} // namespace

TEST_F(OpenSimplexNoiseTest, DefaultsGiveTheReferenceValues) {
	EXPECT_EQ(noise->get_seed(), 0);
	EXPECT_EQ(noise->get_octaves(), 3);
	EXPECT_EQ(noise->get_period(), 64.0f);
	EXPECT_EQ(noise->get_persistence(), 0.5f);
	EXPECT_EQ(noise->get_lacunarity(), 2.0f);
	EXPECT_EQ(noise->get_noise_2d(10, 20), 0.41040403f);
	EXPECT_EQ(noise->get_noise_1d(10), -0.030934691f);
	// The range -1..1 is spread over 0..255 and the fraction dropped: (0.41040403 + 1) / 2 * 255
	// is about 179.8, so 179. In the same way 0 gives 127.5, so 127.
	EXPECT_EQ(OpenSimplexNoise::pixel_value(noise->get_noise_2d(10, 20)), 179);
	// 21 x 11 is the smallest image that has a pixel at column 20, row 10. As the row is the first
	// noise coordinate, that pixel holds the noise at (10, 20), the value checked just above.
	const Ref<Image> image = noise->get_image(21, 11);
	ASSERT_EQ(image->get_format(), Image::FORMAT_L8);
	EXPECT_EQ(pixel(image, 20, 10), 179);

	// One octave and a period of 1 leave neither a sum nor a scaling, so the next values are those
	// of the bare noise functions.
	noise->set_octaves(1);
	noise->set_period(1);
	EXPECT_EQ(noise->get_noise_2d(0.5f, 0.25f), 0.41237947f);
	EXPECT_EQ(noise->get_noise_3d(0.5f, 0.25f, -1.75f), 0.042339768f);
	EXPECT_EQ(noise->get_noise_4d(0.5f, 0.25f, -1.75f, 3), -0.15570095f);
	EXPECT_EQ(noise->get_noise_2dv(Vector2(0.5f, 0.25f)), noise->get_noise_2d(0.5f, 0.25f));
	EXPECT_EQ(noise->get_noise_3dv(Vector3(0.5f, 0.25f, -1.75f)), noise->get_noise_3d(0.5f, 0.25f, -1.75f));

	// Pixel bytes at the ends and the middle of the range.
	EXPECT_EQ(OpenSimplexNoise::pixel_value(1.0f), 255);
	EXPECT_EQ(OpenSimplexNoise::pixel_value(-1.0f), 0);
	EXPECT_EQ(OpenSimplexNoise::pixel_value(0.0f), 127);
	// Values outside -1..1 are clamped to the end bytes and do not wrap.
	EXPECT_EQ(OpenSimplexNoise::pixel_value(3.0f), 255);
	EXPECT_EQ(OpenSimplexNoise::pixel_value(-3.0f), 0);
}

TEST_F(OpenSimplexNoiseTest, FarAndNotFinitePointsGiveABoundedValue) {
	// With a period of 1 the huge coordinates are not made smaller before they reach the noise.
	noise->set_period(1);
	// As a float32 this rounds up to 2147483648, one more than the largest 32-bit int, so lattice
	// cells at such points do not fit an int.
	const float big = 2147483647.0f;
	const float values[] = {
		noise->get_noise_2d(big, big),
		noise->get_noise_2d(-big, big),
		noise->get_noise_3d(big, big, big),
		noise->get_noise_3d(1e17f, 0, 0),
		noise->get_noise_4d(big, big, big, big),
		noise->get_noise_4d(-big, -big, -big, -big),
		noise->get_noise_2dv(Vector2(NAN, NAN)),
		noise->get_noise_3dv(Vector3(0, INFINITY, 0)),
		noise->get_noise_1d(-INFINITY),
	};
	for (const float v : values) {
		EXPECT_TRUE(std::isfinite(v));
		EXPECT_LE(std::fabs(v), 1.0f);
	}
	// A sum that is not a number (from a NaN persistence) becomes the byte 0.
	EXPECT_EQ(OpenSimplexNoise::pixel_value(NAN), 0);
	// The default 3 octaves matter here: persistence first enters with the second octave, so with
	// a single octave the NaN would not reach the sum.
	noise->set_persistence(NAN);
	const Ref<Image> image = noise->get_image(2, 2);
	EXPECT_EQ(pixel(image, 1, 1), 0);
}

TEST_F(OpenSimplexNoiseTest, SettersEmitOncePerEffectiveChange) {
	noise->set_seed(7);
	noise->set_seed(7);
	EXPECT_EQ(counter->count, 1);
	// Context i carries seed + 2i: context 0 of seed 7 is context 0 of a fresh seed 7.
	Ref<OpenSimplexNoise> other;
	other.create_new();
	other->set_seed(9);
	// One octave leaves context 0 alone to decide the value. Seed 9 is also what context 1 of seed
	// 7 carries (7 + 2), yet the two resources must differ.
	noise->set_octaves(1);
	noise->set_period(1);
	other->set_octaves(1);
	other->set_period(1);
	EXPECT_NE(noise->get_noise_2d(0.3f, 0.7f), other->get_noise_2d(0.3f, 0.7f));

	struct OctaveCase {
		int given;
		int kept;
		bool reported;
	};
	// Above the maximum of 9 the count is cut to 9 and reported; below 1 it is raised to 1
	// silently. The last case leaves the count at 1, which the "already 1" check further down
	// relies on.
	const OctaveCase octaves[] = { { 9, 9, false }, { 10, 9, true }, { 0, 1, false }, { 5, 5, false }, { -3, 1, false } };
	for (const OctaveCase &c : octaves) {
		// A new capture for each case keeps the report for 10 from being seen by the cases after
		// it.
		ReportCapture capture;
		noise->set_octaves(c.given);
		EXPECT_EQ(noise->get_octaves(), c.kept) << c.given;
		EXPECT_EQ(capture.has_condition("Condition \"p_octaves > MAX_OCTAVES\" is true."), c.reported) << c.given;
	}
	counter->count = 0;
	noise->set_octaves(1); // already 1
	noise->set_persistence(0.5f);
	noise->set_lacunarity(2.0f);
	EXPECT_EQ(counter->count, 0);
	noise->set_persistence(NAN);
	noise->set_persistence(NAN); // NaN never equals the stored value
	EXPECT_EQ(counter->count, 2);
}

// A period of 0 or one that is not finite would divide every coordinate into infinities
// or NaN: refused with a report, the period kept.
TEST_F(OpenSimplexNoiseTest, APeriodOfZeroOrNotFiniteIsRefused) {
	// Each pass expects the default of 64 still in place, since no earlier value was accepted
	// either. Negative zero compares equal to zero and is refused with it.
	for (float period : { 0.0f, -0.0f, INFINITY, -INFINITY, NAN }) {
		ReportCapture capture;
		counter->count = 0;
		noise->set_period(period);
		EXPECT_EQ(capture.count(), 1u) << period;
		EXPECT_EQ(noise->get_period(), 64.0f);
		EXPECT_EQ(counter->count, 0);
		EXPECT_TRUE(std::isfinite(noise->get_noise_2d(3, 4)));
	}
	// A negative period is finite and not zero, so it is accepted; it only flips the sign of the
	// coordinates, as 16 / -8 = -2.
	noise->set_period(-8.0f);
	EXPECT_EQ(noise->get_period(), -8.0f);
}

TEST_F(OpenSimplexNoiseTest, SeedsWrapAndNoiseOneDimensionIsTwoDimensionsAtOne) {
	// With 3 octaves the contexts carry the seed plus 0, 2 and 4, so the later ones pass the
	// largest int and wrap: 2147483647 + 2 becomes -2147483647.
	noise->set_seed(2147483647);
	EXPECT_TRUE(std::isfinite(noise->get_noise_3d(1, 2, 3)));
	for (float x : { -100.5f, 0.0f, 3.25f, 777.0f }) {
		EXPECT_EQ(noise->get_noise_1d(x), noise->get_noise_2d(x, 1.0f)) << x;
	}
}

// The row index is the first noise coordinate: the pixel at column c of row r is the noise
// at (r, c).
TEST_F(OpenSimplexNoiseTest, ImagesTakeTheRowAsTheFirstCoordinate) {
	// The sides differ so that swapping rows and columns would show.
	const Ref<Image> image = noise->get_image(4, 2);
	ASSERT_EQ(image->get_width(), 4);
	ASSERT_EQ(image->get_height(), 2);
	for (int r = 0; r < 2; r++) {
		for (int c = 0; c < 4; c++) {
			EXPECT_EQ(pixel(image, c, r), OpenSimplexNoise::pixel_value(noise->get_noise_2d(float(r), float(c))));
		}
	}
	const Ref<Image> seamless = noise->get_seamless_image(16);
	ASSERT_EQ(seamless->get_width(), 16);
	ASSERT_EQ(seamless->get_height(), 16);
	EXPECT_EQ(seamless->get_format(), Image::FORMAT_L8);
	// Opposite edges are neighbours on the torus: they differ little.
	int largest = 0;
	for (int k = 0; k < 16; k++) {
		largest = std::max(largest, std::abs(int(pixel(seamless, 0, k)) - int(pixel(seamless, 15, k))));
		largest = std::max(largest, std::abs(int(pixel(seamless, k, 0)) - int(pixel(seamless, k, 15))));
	}
	EXPECT_LT(largest, 40);

	// A zero side, a negative side, one side too long, and 65536 x 65536, whose 2^32 pixels would
	// wrap to 0 in a 32-bit product. The refusal hands back an empty image and not a null
	// reference, so callers can use the result without a null check.
	for (const auto &size : { std::pair<int, int>(0, 5), std::pair<int, int>(5, -1), std::pair<int, int>(16385, 1),
				 std::pair<int, int>(65536, 65536) }) {
		ReportCapture capture;
		const Ref<Image> refused = noise->get_image(size.first, size.second);
		EXPECT_TRUE(refused.is_valid());
		EXPECT_TRUE(refused->is_empty());
		EXPECT_GE(capture.count(), 1u);
	}
	ReportCapture capture;
	EXPECT_TRUE(noise->get_seamless_image(0)->is_empty());
	EXPECT_GE(capture.count(), 1u);
}

// The 2D fractal sum recomputed outside, from the algorithm alone: the seeding, the 2D
// traversal in doubles and the octave sum rounded to float32 at every step.
TEST_F(OpenSimplexNoiseTest, TwoDimensionalSumsAgreeWithAnOutsideFloat32Computation) {
	// Reads one sample per input line and prints one result per line in the same order. Python
	// computes in doubles, so f32() packs a value to four bytes and back to round it as a float
	// does. The sum is divided by the total of the amplitudes: 3 octaves at persistence 0.5 give 1
	// + 0.5 + 0.25 = 1.75.
	const char *script = R"PY(
import struct, sys, math
def f32(v): return struct.unpack('f', struct.pack('f', v))[0]
M = 2**64
def seed(s):
    state = s % M
    src = list(range(256)); perm = [0]*256
    for _ in range(3): state = (state * 6364136223846793005 + 1442695040888963407) % M
    for i in range(255, -1, -1):
        state = (state * 6364136223846793005 + 1442695040888963407) % M
        r = ((state + 31) % M) % (i + 1)
        perm[i] = src[r]; src[r] = src[i]
    return perm
G = [5,2, 2,5, -5,2, -2,5, 5,-2, 2,-5, -5,-2, -2,-5]
ST = -0.211324865405187; SQ = 0.366025403784439
def floor32(v):
    t = int(v)
    return t - 1 if v < t else t
def grad(p, xsv, ysv, dx, dy):
    g = p[(p[xsv & 255] + ysv) & 255] & 0x0E
    return G[g] * dx + G[g + 1] * dy
def vertex(p, xsv, ysv, dx, dy):
    a = 2 - dx * dx - dy * dy
    if a > 0:
        a *= a
        return a * a * grad(p, xsv, ysv, dx, dy)
    return 0.0
def noise2(p, x, y):
    so = (x + y) * ST
    xs = x + so; ys = y + so
    xsb = floor32(xs); ysb = floor32(ys)
    sq = (xsb + ysb) * SQ
    xins = xs - xsb; yins = ys - ysb; t = xins + yins
    dx0 = x - (xsb + sq); dy0 = y - (ysb + sq)
    v = 0.0
    v += vertex(p, xsb + 1, ysb, dx0 - 1 - SQ, dy0 - 0 - SQ)
    v += vertex(p, xsb, ysb + 1, dx0 - 0 - SQ, dy0 - 1 - SQ)
    if t <= 1:
        z = 1 - t
        if z > xins or z > yins:
            ext = (xsb + 1, ysb - 1, dx0 - 1, dy0 + 1) if xins > yins else (xsb - 1, ysb + 1, dx0 + 1, dy0 - 1)
        else:
            ext = (xsb + 1, ysb + 1, dx0 - 1 - 2 * SQ, dy0 - 1 - 2 * SQ)
    else:
        z = 2 - t
        if z < xins or z < yins:
            if xins > yins: ext = (xsb + 2, ysb, dx0 - 2 - 2 * SQ, dy0 + 0 - 2 * SQ)
            else: ext = (xsb, ysb + 2, dx0 + 0 - 2 * SQ, dy0 - 2 - 2 * SQ)
        else:
            ext = (xsb, ysb, dx0, dy0)
        xsb += 1; ysb += 1
        dx0 = dx0 - 1 - 2 * SQ; dy0 = dy0 - 1 - 2 * SQ
    v += vertex(p, xsb, ysb, dx0, dy0)
    v += vertex(p, *ext)
    return v / 47.0
for line in sys.stdin:
    s, octaves, period, pers, lac, x, y = line.split()
    s = int(s); octaves = int(octaves)
    period, pers, lac, x, y = (f32(float(v)) for v in (period, pers, lac, x, y))
    perms = [seed(((s + 2 * i + 2**31) % 2**32) - 2**31) for i in range(octaves)]
    x = f32(x / period); y = f32(y / period)
    amp = 1.0; total = 1.0; total_sum = f32(noise2(perms[0], x, y))
    for i in range(1, octaves):
        x = f32(x * lac); y = f32(y * lac); amp = f32(amp * pers); total = f32(total + amp)
        total_sum = f32(total_sum + f32(f32(noise2(perms[i], x, y)) * amp))
    print(repr(f32(total_sum / total)))
)PY";
	struct Setting {
		int seed;
		int octaves;
		float period;
		float persistence;
		float lacunarity;
	};
	// The defaults; a negative seed with a single octave; the maximum of 9 octaves with a seed
	// that wraps from the second one on (2147483646 + 2 becomes -2147483648); and a period under
	// 1, which multiplies the coordinates by 4.
	const Setting settings[] = { { 0, 3, 64, 0.5f, 2 }, { -5, 1, 1, 0.5f, 2 }, { 2147483646, 9, 17.5f, 0.8f, 1.7f },
		{ 123, 4, 0.25f, 0.3f, 3.1f } };
	std::ostringstream input;
	std::vector<float> ours;
	for (const Setting &s : settings) {
		noise->set_seed(s.seed);
		noise->set_octaves(s.octaves);
		noise->set_period(s.period);
		noise->set_persistence(s.persistence);
		noise->set_lacunarity(s.lacunarity);
		// x runs evenly from -60 to 84.3 while y jumps about between -20 and 104.8: i = 10 gives
		// 100 % 97 = 3, so y = -16.1. Both signs occur, which exercises the rounding down of
		// negative coordinates.
		for (int i = 0; i < 40; i++) {
			const float x = float(i) * 3.7f - 60.0f;
			const float y = float(i * i % 97) * 1.3f - 20.0f;
			char line[256];
			// Nine significant digits are enough to read a float32 back exactly, so both sides
			// start from the same inputs.
			snprintf(line, sizeof(line), "%d %d %.9g %.9g %.9g %.9g %.9g\n", s.seed, s.octaves, double(s.period),
					double(s.persistence), double(s.lacunarity), double(x), double(y));
			input << line;
			ours.push_back(noise->get_noise_2d(x, y));
		}
	}
	std::string output;
	ASSERT_TRUE(run_python(script, input.str(), output));
	std::istringstream lines(output);
	for (size_t i = 0; i < ours.size(); i++) {
		double theirs = 0;
		// Fails at the first missing result if the script printed fewer lines than it was sent.
		ASSERT_TRUE(lines >> theirs) << i;
		// The comparison can be exact because the script rounds where the float code does, and the
		// printed double is already a float32 value.
		EXPECT_EQ(ours[i], float(theirs)) << i;
	}
}
