#include <benchmark/benchmark.h>

#include <string>

#include "core/ustring.h"

// String from UTF-8 and back, against a plain std::u32string codec doing the same work in
// the same run: two passes when decoding (validate and count, then decode into storage of
// the exact size) and two when encoding (count, then write). The reference checks less
// than parse_utf8 (only lead and continuation bytes) and allocates with the system heap.

namespace {

// About 1 KiB of text: plain ASCII, and mixed text of 2-, 3- and 4-byte sequences.
std::string make_text(bool p_multibyte) {
	const char *piece = p_multibyte ? "d\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xD0\x9F\xD1\x80\xD0\xB8 "
									: "The quick brown fox jumps over the lazy dog. ";
	std::string text;
	while (text.size() < 1024) {
		text += piece;
	}
	return text;
}

int sequence_length(unsigned char p_lead) {
	if (p_lead < 0x80) {
		return 1;
	} else if ((p_lead & 0xE0) == 0xC0) {
		return 2;
	} else if ((p_lead & 0xF0) == 0xE0) {
		return 3;
	} else if ((p_lead & 0xF8) == 0xF0) {
		return 4;
	}
	return 0;
}

bool reference_decode(const std::string &p_bytes, std::u32string &r_out) {
	const unsigned char *p = reinterpret_cast<const unsigned char *>(p_bytes.data());
	const size_t n = p_bytes.size();
	size_t count = 0;
	for (size_t i = 0; i < n;) {
		const int len = sequence_length(p[i]);
		if (len == 0 || i + len > n) {
			return false;
		}
		i += size_t(len);
		count++;
	}
	r_out.resize(count);
	size_t o = 0;
	for (size_t i = 0; i < n;) {
		const int len = sequence_length(p[i]);
		char32_t c = len == 1 ? p[i] : (p[i] & (0xFF >> (len + 1)));
		for (int k = 1; k < len; k++) {
			if ((p[i + k] & 0xC0) != 0x80) {
				return false;
			}
			c = (c << 6) | (p[i + k] & 0x3F);
		}
		r_out[o++] = c;
		i += size_t(len);
	}
	return true;
}

std::string reference_encode(const std::u32string &p_text) {
	size_t total = 0;
	for (char32_t c : p_text) {
		total += c <= 0x7F ? 1 : c <= 0x7FF ? 2 : c <= 0xFFFF ? 3 : 4;
	}
	std::string out(total, '\0');
	size_t o = 0;
	for (char32_t c : p_text) {
		if (c <= 0x7F) {
			out[o++] = char(c);
		} else if (c <= 0x7FF) {
			out[o++] = char(0xC0 | (c >> 6));
			out[o++] = char(0x80 | (c & 0x3F));
		} else if (c <= 0xFFFF) {
			out[o++] = char(0xE0 | (c >> 12));
			out[o++] = char(0x80 | ((c >> 6) & 0x3F));
			out[o++] = char(0x80 | (c & 0x3F));
		} else {
			out[o++] = char(0xF0 | (c >> 18));
			out[o++] = char(0x80 | ((c >> 12) & 0x3F));
			out[o++] = char(0x80 | ((c >> 6) & 0x3F));
			out[o++] = char(0x80 | (c & 0x3F));
		}
	}
	return out;
}

void BM_StringParseUtf8(benchmark::State &state) {
	const std::string text = make_text(state.range(0) != 0);
	for (auto _ : state) {
		String s;
		bool failed = s.parse_utf8(text.data(), int(text.size()));
		benchmark::DoNotOptimize(failed);
		benchmark::DoNotOptimize(s.ptr());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ReferenceDecode(benchmark::State &state) {
	const std::string text = make_text(state.range(0) != 0);
	for (auto _ : state) {
		std::u32string s;
		bool ok = reference_decode(text, s);
		benchmark::DoNotOptimize(ok);
		benchmark::DoNotOptimize(s.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_StringUtf8Encode(benchmark::State &state) {
	const std::string text = make_text(state.range(0) != 0);
	const String s = String::utf8(text.data(), int(text.size()));
	for (auto _ : state) {
		ByteString bytes = s.utf8();
		benchmark::DoNotOptimize(bytes.ptr());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ReferenceEncode(benchmark::State &state) {
	const std::string text = make_text(state.range(0) != 0);
	std::u32string s;
	reference_decode(text, s);
	for (auto _ : state) {
		std::string bytes = reference_encode(s);
		benchmark::DoNotOptimize(bytes.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

} // namespace

// Argument 0: ASCII text; 1: multi-byte text.
BENCHMARK(BM_StringParseUtf8)->Arg(0)->Arg(1);
BENCHMARK(BM_ReferenceDecode)->Arg(0)->Arg(1);
BENCHMARK(BM_StringUtf8Encode)->Arg(0)->Arg(1);
BENCHMARK(BM_ReferenceEncode)->Arg(0)->Arg(1);
