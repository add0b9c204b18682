#include "support/fastlz.h"

#include <cstring>

namespace {

const int HASH_LOG = 13;
const int HASH_SIZE = 1 << HASH_LOG;
const int HASH_MASK = HASH_SIZE - 1;

// A literal run holds at most 32 bytes; its control byte is the count minus one.
const int MAX_COPY = 32;
// Level 1 codes at most 264 bytes per match instruction.
const int MAX_LEN = 264;
// Level 1 reaches back at most 8191 bytes when compressing (8192 when decoding).
const int MAX_L1_DISTANCE = 8192;
// Biased distances below this are near; at level 2 the escape H = 31, O = 255 starts a
// far distance.
const int MAX_DISTANCE = 8191;
const int MAX_FAR_DISTANCE = 65535 + MAX_DISTANCE - 1;

inline uint32_t read_u16(const uint8_t *p) {
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

inline int hash_at(const uint8_t *p) {
	const uint32_t v = read_u16(p);
	const uint32_t w = read_u16(p + 1);
	return int((v ^ w ^ (v >> 3)) & HASH_MASK);
}

int compress_short(const uint8_t *p_input, int p_length, uint8_t *p_output) {
	if (p_length <= 0) {
		return 0;
	}
	p_output[0] = uint8_t(p_length - 1);
	memcpy(p_output + 1, p_input, size_t(p_length));
	return p_length + 1;
}

// Emits a 255-chain of p_len followed by its remainder.
inline int emit_long_length(uint8_t *op, int p_len) {
	int o = 0;
	for (; p_len >= 255; p_len -= 255) {
		op[o++] = 255;
	}
	op[o++] = uint8_t(p_len);
	return o;
}

template <int LEVEL>
int compress(const uint8_t *p_input, int p_length, uint8_t *p_output) {
	if (p_length < 4) {
		return compress_short(p_input, p_length, p_output);
	}

	const uint8_t *in = p_input;
	const int limit = p_length - 13;
	const int bound = p_length - 2;

	// Positions, not pointers: every entry starts at the input's first byte.
	int htab[HASH_SIZE];
	memset(htab, 0, sizeof(htab));

	int op = 0;
	int copy = 2;
	p_output[op++] = MAX_COPY - 1;
	p_output[op++] = in[0];
	p_output[op++] = in[1];
	int ip = 2;

	while (ip < limit) {
		const int anchor = ip;
		int distance = 0;
		int p = 0;
		bool matched = false;

		if (LEVEL == 2 && in[anchor] == in[anchor - 1] && in[anchor] == in[anchor + 1] && in[anchor] == in[anchor + 2]) {
			// A run: repeat the previous byte, without touching the hash table.
			distance = 1;
			p = anchor + 3;
			matched = true;
		} else {
			const int h = hash_at(in + anchor);
			const int ref = htab[h];
			htab[h] = anchor;
			distance = anchor - ref;
			const int max_distance = LEVEL == 1 ? MAX_L1_DISTANCE : MAX_FAR_DISTANCE;
			if (distance > 0 && distance < max_distance && in[ref] == in[anchor] && in[ref + 1] == in[anchor + 1] &&
					in[ref + 2] == in[anchor + 2]) {
				p = anchor + 3;
				matched = true;
				if (LEVEL == 2 && distance >= MAX_DISTANCE) {
					// A far match costs two more bytes, so it must be at least 5 long.
					if (in[ref + 3] == in[anchor + 3] && in[ref + 4] == in[anchor + 4]) {
						p = anchor + 5;
					} else {
						matched = false;
					}
				}
			}
		}

		if (!matched) {
			p_output[op++] = in[anchor];
			ip = anchor + 1;
			copy++;
			if (copy == MAX_COPY) {
				copy = 0;
				p_output[op++] = MAX_COPY - 1;
			}
			continue;
		}

		if (distance == 1) {
			const uint8_t x = in[anchor + 2];
			while (p < bound && in[p - 1] == x) {
				p++;
			}
		} else {
			// The main loop's limit keeps these eight compares inside the input.
			bool done = false;
			for (int i = 0; i < 8; i++) {
				const bool same = in[p] == in[p - distance];
				p++;
				if (!same) {
					done = true;
					break;
				}
			}
			if (!done) {
				while (p < bound) {
					const bool same = in[p] == in[p - distance];
					p++;
					if (!same) {
						break;
					}
				}
			}
		}

		if (copy) {
			p_output[op - copy - 1] = uint8_t(copy - 1);
		} else {
			op--;
		}
		copy = 0;

		// The match length minus 2; the encoding below consumes len, the position does not.
		const int match_len = p - 3 - anchor;
		int len = match_len;
		int d = distance - 1;

		if (LEVEL == 1) {
			while (len > MAX_LEN - 2) {
				p_output[op++] = uint8_t((7 << 5) + (d >> 8));
				p_output[op++] = MAX_LEN - 2 - 7 - 2;
				p_output[op++] = uint8_t(d & 255);
				len -= MAX_LEN - 2;
			}
			if (len < 7) {
				p_output[op++] = uint8_t((len << 5) + (d >> 8));
				p_output[op++] = uint8_t(d & 255);
			} else {
				p_output[op++] = uint8_t((7 << 5) + (d >> 8));
				p_output[op++] = uint8_t(len - 7);
				p_output[op++] = uint8_t(d & 255);
			}
		} else if (d < MAX_DISTANCE) {
			if (len < 7) {
				p_output[op++] = uint8_t((len << 5) + (d >> 8));
				p_output[op++] = uint8_t(d & 255);
			} else {
				p_output[op++] = uint8_t((7 << 5) + (d >> 8));
				op += emit_long_length(p_output + op, len - 7);
				p_output[op++] = uint8_t(d & 255);
			}
		} else {
			const int f = d - MAX_DISTANCE;
			if (len < 7) {
				p_output[op++] = uint8_t((len << 5) + 31);
			} else {
				p_output[op++] = 255;
				op += emit_long_length(p_output + op, len - 7);
			}
			p_output[op++] = 255;
			p_output[op++] = uint8_t(f >> 8);
			p_output[op++] = uint8_t(f & 255);
		}

		ip = anchor + match_len;
		htab[hash_at(in + ip)] = ip;
		ip++;
		htab[hash_at(in + ip)] = ip;
		ip++;

		p_output[op++] = MAX_COPY - 1;
	}

	while (ip <= p_length - 1) {
		p_output[op++] = in[ip++];
		copy++;
		if (copy == MAX_COPY) {
			copy = 0;
			p_output[op++] = MAX_COPY - 1;
		}
	}

	if (copy) {
		p_output[op - copy - 1] = uint8_t(copy - 1);
	} else {
		op--;
	}

	if (LEVEL == 2) {
		p_output[0] |= 1 << 5;
	}
	return op;
}

} // namespace

int fastlz_compress_level1(const uint8_t *p_input, int p_length, uint8_t *p_output) {
	return compress<1>(p_input, p_length, p_output);
}

int fastlz_compress_level2(const uint8_t *p_input, int p_length, uint8_t *p_output) {
	return compress<2>(p_input, p_length, p_output);
}

void fastlz_copy_match(uint8_t *p_dst, const uint8_t *p_src, uint32_t p_count) {
	if (p_count > 4 && p_dst >= p_src + p_count) {
		memcpy(p_dst, p_src, p_count);
		return;
	}
	// Overlapping: each byte may be one this very copy has just written.
	for (uint32_t i = 0; i < p_count; i++) {
		p_dst[i] = p_src[i];
	}
}

int fastlz_decompress(const uint8_t *p_input, int p_length, uint8_t *p_output, int p_capacity) {
	// An empty block has no level marker to read.
	if (!p_input || p_length <= 0 || p_capacity < 0) {
		return 0;
	}
	const int level = (p_input[0] >> 5) + 1;
	if (level != 1 && level != 2) {
		return 0;
	}

	const int64_t length = p_length;
	const int64_t ip_bound = length - 2;
	int64_t ip = 1;
	int64_t op = 0;
	uint32_t ctrl = p_input[0] & 31;

	while (true) {
		if (ctrl >= 32) {
			uint32_t len = (ctrl >> 5) - 1;
			uint32_t ofs = (ctrl & 31) << 8;
			int64_t ref = op - int64_t(ofs) - 1;
			if (level == 1) {
				if (len == 7 - 1) {
					if (ip > ip_bound) {
						return 0;
					}
					len += p_input[ip++];
				}
				// Continuing past the previous instruction left at least two bytes, so
				// the offset byte is always present here.
				ref -= p_input[ip++];
			} else {
				if (len == 7 - 1) {
					uint8_t code;
					do {
						if (ip > ip_bound) {
							return 0;
						}
						code = p_input[ip++];
						len += code;
					} while (code == 255);
				}
				// A control byte may be the block's last byte; its offset byte must exist.
				if (ip >= length) {
					return 0;
				}
				const uint8_t code = p_input[ip++];
				ref -= code;
				if (code == 255 && ofs == (31 << 8)) {
					if (ip >= ip_bound) {
						return 0;
					}
					ofs = uint32_t(p_input[ip]) << 8;
					ofs += p_input[ip + 1];
					ip += 2;
					ref = op - int64_t(ofs) - MAX_DISTANCE - 1;
				}
			}
			len += 3;
			if (op + int64_t(len) > p_capacity || ref < 0) {
				return 0;
			}
			fastlz_copy_match(p_output + op, p_output + ref, len);
			op += len;
		} else {
			ctrl++;
			if (op + int64_t(ctrl) > p_capacity || ip + int64_t(ctrl) > length) {
				return 0;
			}
			memcpy(p_output + op, p_input + ip, ctrl);
			ip += ctrl;
			op += ctrl;
		}

		if (level == 1 ? ip > ip_bound : ip >= length) {
			break;
		}
		ctrl = p_input[ip++];
	}
	return int(op);
}
