/*
 * Checks the four compression modes against the sizes, byte streams and failures a caller depends
 * on. Most tests go through two helpers: one sizes its buffer from the class's own bound and turns
 * a failure into an empty vector, the other hands back the raw result code. Source data is
 * generated from the length alone, so a test can rebuild it. The levels are static members shared
 * by the whole process, so tests that change them rely on the fixture to undo it. The last test
 * needs python3, gzip and zstd installed.
 */
#include "core/io/compression.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Runs of 64 alternate: bytes 0 to 63 repeat the 13-character phrase, 64 to 127 are noise, and a
// sample of 64 bytes or fewer is text throughout.
Bytes sample(size_t p_len) {
	Bytes b(p_len);
	uint32_t seed = uint32_t(p_len) + 1;
	for (size_t i = 0; i < p_len; i++) {
		seed = seed * 1103515245u + 12345u;
		// Half text-like, half noise, so every codec has something to find.
		b[i] = (i / 64) % 2 ? uint8_t(seed >> 16) : uint8_t("zarvo engine "[i % 13]);
	}
	return b;
}

Bytes compress(const Bytes &p_src, int p_mode) {
	const int bound = Compression::get_max_compressed_buffer_size(int(p_src.size()), p_mode);
	Bytes out(size_t(bound > 0 ? bound : 0));
	const int n = Compression::compress(out.data(), p_src.data(), int(p_src.size()), p_mode);
	out.resize(n > 0 ? size_t(n) : 0);
	return out;
}

// The output is resized to the capacity and zeroed first, so it has p_capacity bytes whatever the
// result; comparing it with the source works when the capacity equals the source length.
int decompress(const Bytes &p_src, Bytes &r_out, int p_capacity, int p_mode) {
	r_out.assign(size_t(p_capacity), 0);
	return Compression::decompress(r_out.data(), p_capacity, p_src.data(), int(p_src.size()), p_mode);
}

std::string as_text(const Bytes &p_bytes) {
	return std::string(p_bytes.begin(), p_bytes.end());
}

Bytes as_bytes(const std::string &p_text) {
	return Bytes(p_text.begin(), p_text.end());
}

// Keeps the process-wide settings of each test from leaking into the next.
class CompressionTest : public testing::Test {
	// The initializers run as the fixture is built, and googletest builds a new fixture for each
	// test, so these hold the values from before the test body.
	bool ldm = Compression::zstd_long_distance_matching;
	int zstd_level = Compression::zstd_level;
	int window = Compression::zstd_window_log_size;
	int zlib_level = Compression::zlib_level;
	int gzip_level = Compression::gzip_level;

protected:
	void TearDown() override {
		Compression::zstd_long_distance_matching = ldm;
		Compression::zstd_level = zstd_level;
		Compression::zstd_window_log_size = window;
		Compression::zlib_level = zlib_level;
		Compression::gzip_level = gzip_level;
	}
};

} // namespace

TEST_F(CompressionTest, BoundsAndUnknownModes) {
	// FastLZ has a floor of 66 bytes and here adds 6 percent: 1000 gives 1060. Zstandard adds a
	// 256th of the size plus a margin that shrinks to nothing at 128 KiB: 0 gives 64, and 131072
	// gives 131072 + 512 = 131584.
	EXPECT_EQ(Compression::get_max_compressed_buffer_size(0, Compression::MODE_FASTLZ), 66);
	EXPECT_EQ(Compression::get_max_compressed_buffer_size(1000, Compression::MODE_FASTLZ), 1060);
	EXPECT_EQ(Compression::get_max_compressed_buffer_size(0, Compression::MODE_ZSTD), 64);
	EXPECT_EQ(Compression::get_max_compressed_buffer_size(131072, Compression::MODE_ZSTD), 131584);
	EXPECT_GT(Compression::get_max_compressed_buffer_size(1000, Compression::MODE_DEFLATE), 1000);
	// The gzip header and trailer are larger than zlib's.
	EXPECT_GT(Compression::get_max_compressed_buffer_size(1000, Compression::MODE_GZIP),
			Compression::get_max_compressed_buffer_size(1000, Compression::MODE_DEFLATE));

	uint8_t buf[64] = {};
	for (int i = 0; i < 3; i++) {
		// A new capture on each pass makes the count of 1 belong to that pass's call. Modes 4 and
		// -1 lie just outside the valid range.
		ReportCapture capture;
		int result = 0;
		const char *function = "";
		if (i == 0) {
			result = Compression::get_max_compressed_buffer_size(10, 4);
			function = "get_max_compressed_buffer_size";
		} else if (i == 1) {
			result = Compression::compress(buf, buf, 10, 4);
			function = "compress";
		} else {
			result = Compression::decompress(buf, 10, buf, 10, -1);
			function = "decompress";
		}
		EXPECT_EQ(result, -1);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Method failed. Returning: -1");
		EXPECT_EQ(capture.last().function, function);
	}
}

TEST_F(CompressionTest, EveryModeRoundTrips) {
	for (int mode = 0; mode <= 3; mode++) {
		// 15, 16 and 17 surround the size to which short FastLZ inputs are padded; 65535 and 65536
		// surround its change of level.
		for (size_t len : { 0, 1, 15, 16, 17, 4096, 65535, 65536, 300000 }) {
			SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << len << " bytes");
			const Bytes src = sample(len);
			const Bytes packed = compress(src, mode);
			ASSERT_FALSE(packed.empty());
			Bytes out;
			EXPECT_EQ(decompress(packed, out, int(len), mode), int(len));
			EXPECT_EQ(out, src);
		}
	}
}

TEST_F(CompressionTest, FastLZPadsShortInputsAndPicksItsLevel) {
	const Bytes empty_stream = { 0x01, 0x00, 0x00, 0xE0, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00 };
	EXPECT_EQ(compress(Bytes(), Compression::MODE_FASTLZ), empty_stream);

	// A short input decodes into a capacity of its own size: the answer is never more
	// than the capacity, and the padding is not written past it.
	const Bytes hello = as_bytes("hello");
	const Bytes packed = compress(hello, Compression::MODE_FASTLZ);
	Bytes out;
	EXPECT_EQ(decompress(packed, out, 5, Compression::MODE_FASTLZ), 5);
	EXPECT_EQ(out, hello);
	// Here 0 is the right length, while further down 0 means refusal, so a caller of FastLZ must
	// know how many bytes to expect.
	EXPECT_EQ(decompress(empty_stream, out, 0, Compression::MODE_FASTLZ), 0);
	// With room for the padding, the padded size comes back.
	EXPECT_EQ(decompress(packed, out, 16, Compression::MODE_FASTLZ), 16);
	// Data that does not fit a short capacity is refused, not cut.
	const Bytes sixteen = sample(16);
	EXPECT_EQ(decompress(compress(sixteen, Compression::MODE_FASTLZ), out, 10, Compression::MODE_FASTLZ), 0);

	// The top three bits of a FastLZ stream's first byte hold the level less one, so 0 is level 1
	// and 1 is level 2.
	EXPECT_EQ(compress(sample(65535), Compression::MODE_FASTLZ)[0] >> 5, 0);
	EXPECT_EQ(compress(sample(65536), Compression::MODE_FASTLZ)[0] >> 5, 1);
}

TEST_F(CompressionTest, DecompressionFailuresPerMode) {
	const Bytes src = sample(5000);
	const Bytes deflated = compress(src, Compression::MODE_DEFLATE);
	const Bytes gzipped = compress(src, Compression::MODE_GZIP);
	const Bytes zstd = compress(src, Compression::MODE_ZSTD);
	const Bytes fastlz = compress(src, Compression::MODE_FASTLZ);
	Bytes truncated = deflated;
	// zlib's trailing checksum is 4 bytes, so cutting 5 also takes the last byte of the compressed
	// data.
	truncated.resize(truncated.size() - 5);
	Bytes corrupt = gzipped;
	// Should the flipped byte still decode, gzip's CRC-32 of the output exposes it.
	corrupt[corrupt.size() / 2] ^= 0xFF;

	struct Case {
		const char *name;
		const Bytes &data;
		int capacity;
		int mode;
		bool reported;
	};
	const Case zlib_cases[] = {
		{ "deflate read as gzip", deflated, 5000, Compression::MODE_GZIP, true },
		{ "gzip read as deflate", gzipped, 5000, Compression::MODE_DEFLATE, true },
		{ "deflate into a short buffer", deflated, 4999, Compression::MODE_DEFLATE, true },
		{ "gzip into a short buffer", gzipped, 4000, Compression::MODE_GZIP, true },
		{ "truncated deflate", truncated, 5000, Compression::MODE_DEFLATE, true },
		{ "corrupt gzip", corrupt, 5000, Compression::MODE_GZIP, true },
	};
	for (const Case &c : zlib_cases) {
		SCOPED_TRACE(c.name);
		ReportCapture capture;
		Bytes out;
		EXPECT_EQ(decompress(c.data, out, c.capacity, c.mode), -1);
		ASSERT_EQ(capture.count(), 1u);
		// 1 is zlib's Z_STREAM_END: a decode that stops before the end of the stream, for want of
		// input or room, fails just as damaged data does.
		EXPECT_EQ(capture.last().condition, "Condition \"err != 1\" is true. Returned: -1");
		EXPECT_EQ(capture.last().function, "decompress");
	}

	ReportCapture capture;
	Bytes out;
	EXPECT_EQ(decompress(fastlz, out, 4999, Compression::MODE_FASTLZ), 0);
	EXPECT_LT(decompress(zstd, out, 4999, Compression::MODE_ZSTD), 0);
	Bytes zstd_cut = zstd;
	zstd_cut.resize(zstd.size() - 3);
	EXPECT_LT(decompress(zstd_cut, out, 5000, Compression::MODE_ZSTD), 0);
	EXPECT_EQ(capture.count(), 0u) << "FastLZ and Zstandard fail without a report";
}

TEST_F(CompressionTest, SettingsChooseLevels) {
	const Bytes src = sample(20000);
	// A zlib level outside -1..9 makes every compression fail; decompression still works.
	const Bytes good = compress(src, Compression::MODE_DEFLATE);
	Compression::zlib_level = 10;
	Compression::gzip_level = -2;
	// Far more room than 20000 bytes need, so a -1 can be put down to the level. The direct calls
	// are used because the helper would hide the code behind an empty vector.
	Bytes dst(100000);
	EXPECT_EQ(Compression::compress(dst.data(), src.data(), int(src.size()), Compression::MODE_DEFLATE), -1);
	EXPECT_EQ(Compression::compress(dst.data(), src.data(), int(src.size()), Compression::MODE_GZIP), -1);
	Bytes out;
	EXPECT_EQ(decompress(good, out, int(src.size()), Compression::MODE_DEFLATE), int(src.size()));

	Compression::zlib_level = 1;
	const Bytes fast = compress(src, Compression::MODE_DEFLATE);
	Compression::zlib_level = 9;
	EXPECT_LE(compress(src, Compression::MODE_DEFLATE).size(), fast.size());

	// Long-distance matching with its window: still one frame that decodes.
	Compression::zstd_long_distance_matching = true;
	Compression::zstd_window_log_size = 20;
	Compression::zstd_level = 19;
	const Bytes ldm = compress(src, Compression::MODE_ZSTD);
	EXPECT_EQ(decompress(ldm, out, int(src.size()), Compression::MODE_ZSTD), int(src.size()));
	EXPECT_EQ(out, src);
}

// ---- Outside tools read our streams, and we read theirs ----

static bool run(const std::string &p_command) {
	// A tool that is not installed makes the shell return non-zero, so it counts as a failure
	// here, with its message discarded.
	return system((p_command + " 2>/dev/null").c_str()) == 0;
}

TEST_F(CompressionTest, StreamsMatchTheStandardTools) {
	TempDir tmp;
	const Bytes src = sample(70000);
	const std::string original = as_text(src);

	// Ours, decoded by the tools.
	tmp.write("ours.zlib", as_text(compress(src, Compression::MODE_DEFLATE)));
	tmp.write("ours.gz", as_text(compress(src, Compression::MODE_GZIP)));
	tmp.write("ours.zst", as_text(compress(src, Compression::MODE_ZSTD)));
	// Python's zlib.decompress expects the zlib wrapper by default, so this also shows that
	// MODE_DEFLATE writes zlib streams and not raw deflate data.
	ASSERT_TRUE(run("python3 -c 'import sys,zlib; sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1],\"rb\").read()))' " +
			(tmp / "ours.zlib") + " > " + (tmp / "zlib.out")));
	ASSERT_TRUE(run("gzip -dc " + (tmp / "ours.gz") + " > " + (tmp / "gz.out")));
	ASSERT_TRUE(run("zstd -qdc " + (tmp / "ours.zst") + " > " + (tmp / "zst.out")));
	EXPECT_EQ(tmp.read("zlib.out"), original);
	EXPECT_EQ(tmp.read("gz.out"), original);
	EXPECT_EQ(tmp.read("zst.out"), original);

	// Theirs, decoded by us.
	tmp.write("src.bin", original);
	ASSERT_TRUE(run("python3 -c 'import sys,zlib; sys.stdout.buffer.write(zlib.compress(open(sys.argv[1],\"rb\").read(), 9))' " +
			(tmp / "src.bin") + " > " + (tmp / "theirs.zlib")));
	// Given a file name, gzip stores that name in the header by default, an optional field that
	// our decoder has to get past.
	ASSERT_TRUE(run("gzip -9c " + (tmp / "src.bin") + " > " + (tmp / "theirs.gz")));
	ASSERT_TRUE(run("zstd -q -19c " + (tmp / "src.bin") + " > " + (tmp / "theirs.zst")));
	const struct {
		const char *file;
		int mode;
	} theirs[] = { { "theirs.zlib", Compression::MODE_DEFLATE }, { "theirs.gz", Compression::MODE_GZIP }, { "theirs.zst", Compression::MODE_ZSTD } };
	for (const auto &t : theirs) {
		SCOPED_TRACE(t.file);
		Bytes out;
		EXPECT_EQ(decompress(as_bytes(tmp.read(t.file)), out, int(src.size()), t.mode), int(src.size()));
		EXPECT_EQ(out, src);
	}
}
