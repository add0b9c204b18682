#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/fastlz.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes compress(int p_level, const Bytes &p_in) {
	Bytes out(std::max<size_t>(66, p_in.size() + p_in.size() * 6 / 100));
	const int n = p_level == 1 ? fastlz_compress_level1(p_in.data(), int(p_in.size()), out.data())
							   : fastlz_compress_level2(p_in.data(), int(p_in.size()), out.data());
	out.resize(size_t(n));
	return out;
}

// Decodes with an exact-size capacity; -1 when the result is not the expected size.
Bytes decompress(const Bytes &p_in, size_t p_size) {
	Bytes out(p_size + 1);
	const int n = fastlz_decompress(p_in.data(), int(p_in.size()), out.data(), int(p_size));
	out.resize(size_t(n));
	return out;
}

Bytes pseudo_random(size_t p_len, uint32_t p_seed) {
	Bytes b(p_len);
	for (size_t i = 0; i < p_len; i++) {
		p_seed = p_seed * 1103515245u + 12345u;
		b[i] = uint8_t(p_seed >> 16);
	}
	return b;
}

// One instruction of a block as the decoder reads it.
struct Instruction {
	bool literal;
	bool far;
	uint32_t length;
	uint32_t distance;
};

// Walks a well-formed block without decoding it, so tests can see how matches were coded.
std::vector<Instruction> walk(const Bytes &p_block) {
	std::vector<Instruction> list;
	const int level = (p_block[0] >> 5) + 1;
	size_t ip = 1;
	uint32_t ctrl = p_block[0] & 31;
	while (true) {
		if (ctrl < 32) {
			list.push_back({ true, false, ctrl + 1, 0 });
			ip += ctrl + 1;
		} else {
			uint32_t len = (ctrl >> 5) + 2;
			const uint32_t h = ctrl & 31;
			if ((ctrl >> 5) == 7) {
				if (level == 1) {
					len += p_block[ip++];
				} else {
					uint8_t code;
					do {
						code = p_block[ip++];
						len += code;
					} while (code == 255);
				}
			}
			const uint8_t o = p_block[ip++];
			if (level == 2 && h == 31 && o == 255) {
				const uint32_t distance = uint32_t(p_block[ip]) * 256 + p_block[ip + 1] + 8192;
				ip += 2;
				list.push_back({ false, true, len, distance });
			} else {
				list.push_back({ false, false, len, h * 256 + o + 1 });
			}
		}
		if (level == 1 ? ip + 2 > p_block.size() : ip >= p_block.size()) {
			break;
		}
		ctrl = p_block[ip++];
	}
	return list;
}

} // namespace

TEST(FastLZ, ExactEncodings) {
	struct Case {
		const char *name;
		int level;
		Bytes input;
		Bytes expected;
	};
	Bytes zeros600(600, 0);
	const Case cases[] = {
		// A 2-byte literal run, one distance-2 match of 11 bytes, a 3-byte literal run.
		{ "16 zeros, level 1", 1, Bytes(16, 0), { 0x01, 0x00, 0x00, 0xE0, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00 } },
		// Level 2 finds the run by itself (distance 1) and marks byte 0.
		{ "20 zeros, level 2", 2, Bytes(20, 0), { 0x21, 0x00, 0x00, 0xE0, 0x06, 0x00, 0x02, 0x00, 0x00, 0x00 } },
		// Two 262-byte chunks, then one shorter instruction, never a zero-length one.
		{ "600 zeros, level 1", 1, zeros600,
				{ 0x01, 0x00, 0x00, 0xE0, 0xFD, 0x01, 0xE0, 0xFD, 0x01, 0xE0, 0x3E, 0x01, 0x02, 0x00, 0x00, 0x00 } },
		// Fewer than 4 bytes: one literal instruction and no level marker.
		{ "3 bytes, level 2", 2, { 7, 8, 9 }, { 0x02, 7, 8, 9 } },
		{ "1 byte, level 1", 1, { 42 }, { 0x00, 42 } },
		{ "empty", 1, {}, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const Bytes out = compress(c.level, c.input);
		EXPECT_EQ(out, c.expected);
		if (!c.input.empty()) {
			EXPECT_EQ(decompress(out, c.input.size()), c.input);
		}
	}
}

TEST(FastLZ, RoundTripsAtBothLevels) {
	std::vector<Bytes> inputs;
	for (size_t len : { 4, 5, 13, 14, 15, 16, 17, 31, 32, 33, 100, 4096, 70000 }) {
		inputs.push_back(pseudo_random(len, uint32_t(len)));
		Bytes text;
		while (text.size() < len) {
			static const char words[] = "the quick brown fox jumps over the lazy dog; ";
			text.push_back(uint8_t(words[text.size() % (sizeof(words) - 1)] ^ ((text.size() / 997) & 1)));
		}
		inputs.push_back(text);
		inputs.push_back(Bytes(len, 0xAB));
	}
	// Long runs and long repeats at level 2 use 255-chains.
	inputs.push_back(Bytes(200000, 0));
	for (int level = 1; level <= 2; level++) {
		for (const Bytes &in : inputs) {
			SCOPED_TRACE(testing::Message() << "level " << level << ", " << in.size() << " bytes");
			const Bytes out = compress(level, in);
			ASSERT_LE(out.size(), std::max<size_t>(66, in.size() + in.size() * 6 / 100));
			EXPECT_EQ(out[0] >> 5, level == 2 && in.size() >= 4 ? 1 : 0);
			EXPECT_EQ(decompress(out, in.size()), in);
		}
	}
}

// A 16-byte pattern at 0, a two-byte filler the hash table never confuses with it, and the
// pattern again at p_distance, followed by p_tail other bytes.
static Bytes far_fixture(size_t p_distance, size_t p_equal) {
	const Bytes pattern = { 0x11, 0x92, 0x23, 0xB4, 0x35, 0xC6, 0x47, 0xD8, 0x59, 0xEA, 0x6B, 0xFC, 0x7D, 0x0E, 0x8F, 0x10 };
	Bytes in = pattern;
	while (in.size() < p_distance) {
		in.push_back(in.size() % 2 ? 'B' : 'A');
	}
	for (size_t i = 0; i < pattern.size(); i++) {
		in.push_back(i < p_equal ? pattern[i] : uint8_t(pattern[i] ^ 0x55));
	}
	for (int i = 0; i < 20; i++) {
		in.push_back(uint8_t('a' + i));
	}
	return in;
}

TEST(FastLZ, LevelTwoNearAndFarDistances) {
	struct Case {
		size_t distance;
		size_t equal;
		bool expect_match;
		bool expect_far;
	};
	const Case cases[] = {
		{ 8191, 16, true, false }, // still near: H = 31, O = 254
		{ 8192, 16, true, true }, // the first far distance
		{ 8191, 4, false, false }, // a match this far must be at least 5 bytes long
		{ 9000, 4, false, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "distance " << c.distance << ", " << c.equal << " equal bytes");
		const Bytes in = far_fixture(c.distance, c.equal);
		const Bytes out = compress(2, in);
		EXPECT_EQ(decompress(out, in.size()), in);
		bool found = false;
		for (const Instruction &ins : walk(out)) {
			if (!ins.literal && ins.distance == c.distance) {
				found = true;
				EXPECT_EQ(ins.far, c.expect_far);
				EXPECT_GE(ins.length, 16u);
			}
			EXPECT_TRUE(ins.literal || ins.distance < 8191 || ins.distance == c.distance);
		}
		EXPECT_EQ(found, c.expect_match);
	}
	// Level 1 reaches back 8191 bytes, with 3 equal bytes enough, and no further.
	const struct {
		size_t distance;
		size_t equal;
		bool expect_match;
	} level1[] = { { 8191, 3, true }, { 8192, 16, false } };
	for (const auto &c : level1) {
		SCOPED_TRACE(testing::Message() << "level 1, distance " << c.distance);
		const Bytes in = far_fixture(c.distance, c.equal);
		const Bytes out = compress(1, in);
		EXPECT_EQ(decompress(out, in.size()), in);
		bool found = false;
		for (const Instruction &ins : walk(out)) {
			found = found || (!ins.literal && ins.distance == c.distance);
			EXPECT_TRUE(ins.literal || ins.distance <= 8191);
		}
		EXPECT_EQ(found, c.expect_match);
	}
}

TEST(FastLZ, DecoderRefusesMalformedBlocks) {
	const Bytes sixteen_zeros = { 0x01, 0x00, 0x00, 0xE0, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00 };
	struct Case {
		const char *name;
		Bytes block;
		int capacity;
		int expected;
	};
	Bytes stray1 = sixteen_zeros;
	stray1.push_back(0x05);
	Bytes stray2 = sixteen_zeros;
	stray2[0] |= 0x20;
	stray2.push_back(0x05);
	const Case cases[] = {
		{ "good", sixteen_zeros, 16, 16 },
		{ "empty", {}, 16, 0 },
		{ "level marker 010", { 0x40, 0x00 }, 16, 0 },
		{ "level marker 111", { 0xE0, 0x00 }, 16, 0 },
		{ "capacity one short", sixteen_zeros, 15, 0 },
		{ "literal past the input", { 0x03, 1, 2 }, 16, 0 },
		// Level 1 stops with one byte unread; level 2 reads it as a control byte.
		{ "level 1 stray byte", stray1, 16, 16 },
		{ "level 2 stray byte", stray2, 16, 0 },
		{ "match before the output", { 0x00, 7, 0x20, 0x05 }, 16, 0 },
		{ "level 1 long length missing", { 0x00, 7, 0xE0, 0x00 }, 300, 0 },
		{ "level 2 offset byte missing", { 0x20, 7, 0x20 }, 16, 0 },
		{ "level 2 length chain cut", { 0x20, 7, 0xE0, 0xFF, 0xFF }, 2000, 0 },
		{ "level 2 far bytes cut", { 0x20, 7, 0x3F, 0xFF, 0x00 }, 100000, 0 },
		{ "far match before the output", { 0x20, 7, 0x3F, 0xFF, 0x00, 0x00, 0x00 }, 100000, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Bytes out(size_t(c.capacity) + 16, 0xCC);
		EXPECT_EQ(fastlz_decompress(c.block.data(), int(c.block.size()), out.data(), c.capacity), c.expected);
		for (size_t i = size_t(c.capacity); i < out.size(); i++) {
			ASSERT_EQ(out[i], 0xCC) << "wrote past the capacity at " << i;
		}
	}
}

TEST(FastLZ, DecoderCopiesOverlappingMatchesForward) {
	// "ab", then a distance-2 match of 6: the pair repeats.
	const Bytes block = { 0x01, 'a', 'b', 0x80, 0x01 };
	EXPECT_EQ(decompress(block, 8), Bytes({ 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b' }));
	// A far match at level 2: 8192 literal bytes, then a copy of the first 4 of them.
	Bytes far;
	const Bytes data = pseudo_random(8192, 7);
	for (size_t i = 0; i < data.size(); i += 32) {
		far.push_back(31);
		far.insert(far.end(), data.begin() + long(i), data.begin() + long(i) + 32);
	}
	far[0] |= 0x20;
	// M = 2, far distance 8192, then one literal: the far bytes may not end the block.
	far.insert(far.end(), { 0x5F, 0xFF, 0x00, 0x00, 0x00, 'z' });
	Bytes expected = data;
	expected.insert(expected.end(), data.begin(), data.begin() + 4);
	expected.push_back('z');
	EXPECT_EQ(decompress(far, expected.size()), expected);
}
