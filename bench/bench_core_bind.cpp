/*
 * The engine side goes through _OS, _Marshalls and _File, and each of its benchmarks is followed
 * by a twin that does the same job with library calls. Where the engine returns a dictionary, a
 * String or a byte array, the twin fills one too, so that cost falls on both sides. Inputs come
 * from fixed formulas, which gives both members of a pair the same data. A benchmark that uses
 * engine types calls ensure_tables() before it creates any of them.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <mbedtls/base64.h>
#include <unistd.h>

#include "core/bind/core_bind.h"
#include "core/pool_vector.h"
#include "core/string_name.h"

// The script-facing conversions against the C library and Mbed TLS called directly, in
// the same run: date conversions against gmtime_r and timegm, 1 MiB of Base64 both ways
// against mbedtls_base64_encode and _decode, and 64 MiB written and read back through
// the file object against fwrite and fread.

namespace {

// The flag makes the set-up run once per process, whichever benchmark comes first under a filter.
void ensure_tables() {
	static bool done = false;
	if (!done) {
		StringName::setup();
		PoolAllocationTable::create();
		done = true;
	}
}

// Times spread over four centuries on both sides of the epoch.
const std::vector<int64_t> &times() {
	static std::vector<int64_t> t;
	if (t.empty()) {
		uint64_t seed = 7;
		for (int i = 0; i < 1024; i++) {
			seed = seed * 6364136223846793005ull + 1442695040888963407ull;
			// The shift leaves a 34-bit value, so the cast cannot turn negative. 31556952 is the
			// mean Gregorian year in seconds; the remainder covers 400 years and the subtraction
			// centres it on 1970. A remainder of 0 gives -6311390400, about the year 1770, and the
			// largest falls near 2170.
			t.push_back(int64_t(seed >> 30) % (int64_t(400) * 31556952) - int64_t(200) * 31556952);
		}
	}
	return t;
}

void BM_DatetimeFromUnixTime(benchmark::State &state) {
	ensure_tables();
	_OS os;
	const std::vector<int64_t> &t = times();
	size_t i = 0;
	for (auto _ : state) {
		// times() holds 1024 entries, a power of two, so the mask wraps the index from 1023 back
		// to 0.
		benchmark::DoNotOptimize(os.get_datetime_from_unix_time(t[i++ & 1023]));
	}
}
BENCHMARK(BM_DatetimeFromUnixTime);

// The reference builds the same dictionary from gmtime_r's fields.
void BM_DatetimeFromUnixTime_gmtime(benchmark::State &state) {
	ensure_tables();
	const std::vector<int64_t> &t = times();
	size_t i = 0;
	for (auto _ : state) {
		time_t v = time_t(t[i++ & 1023]);
		struct tm tm;
		gmtime_r(&v, &tm);
		Dictionary d;
		d["hour"] = tm.tm_hour;
		d["minute"] = tm.tm_min;
		d["second"] = tm.tm_sec;
		// struct tm counts years from 1900 and months from 0, so 70 and 0 become 1970 and 1.
		d["year"] = tm.tm_year + 1900;
		d["month"] = tm.tm_mon + 1;
		d["day"] = tm.tm_mday;
		d["weekday"] = tm.tm_wday;
		benchmark::DoNotOptimize(d);
	}
}
BENCHMARK(BM_DatetimeFromUnixTime_gmtime);

void BM_UnixTimeFromDatetime(benchmark::State &state) {
	ensure_tables();
	_OS os;
	std::vector<Dictionary> dicts;
	for (int i = 0; i < 1024; i++) {
		// The dictionaries are made before the loop, which leaves only the way back to be timed.
		dicts.push_back(os.get_datetime_from_unix_time(times()[i]));
	}
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(os.get_unix_time_from_datetime(dicts[i++ & 1023]));
	}
}
BENCHMARK(BM_UnixTimeFromDatetime);

// The reference reads the same dictionary into a struct tm for timegm.
void BM_UnixTimeFromDatetime_timegm(benchmark::State &state) {
	ensure_tables();
	_OS os;
	std::vector<Dictionary> dicts;
	for (int i = 0; i < 1024; i++) {
		dicts.push_back(os.get_datetime_from_unix_time(times()[i]));
	}
	size_t i = 0;
	for (auto _ : state) {
		Dictionary &d = dicts[i++ & 1023];
		// Zeroed so that the fields not set below, such as tm_isdst, have a defined value.
		struct tm tm = {};
		// The offsets of struct tm are applied in reverse: the year 2000 becomes 100, and January
		// becomes 0.
		tm.tm_year = int(d["year"]) - 1900;
		tm.tm_mon = int(d["month"]) - 1;
		tm.tm_mday = int(d["day"]);
		tm.tm_hour = int(d["hour"]);
		tm.tm_min = int(d["minute"]);
		tm.tm_sec = int(d["second"]);
		benchmark::DoNotOptimize(timegm(&tm));
	}
}
BENCHMARK(BM_UnixTimeFromDatetime_timegm);

const size_t B64_SIZE = 1 << 20;

PoolVector<uint8_t> b64_input() {
	PoolVector<uint8_t> data;
	data.resize(int(B64_SIZE));
	PoolVector<uint8_t>::Write w = data.write();
	uint32_t seed = 1;
	for (size_t i = 0; i < B64_SIZE; i++) {
		seed = seed * 1103515245u + 12345u;
		w[int(i)] = uint8_t(seed >> 16);
	}
	return data;
}

void BM_Base64Encode(benchmark::State &state) {
	ensure_tables();
	_Marshalls m;
	PoolVector<uint8_t> in = b64_input();
	for (auto _ : state) {
		benchmark::DoNotOptimize(m.raw_to_base64(in));
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(B64_SIZE));
}
BENCHMARK(BM_Base64Encode);

// Mbed TLS into a buffer, then the same text built from it.
void BM_Base64Encode_mbedtls(benchmark::State &state) {
	ensure_tables();
	PoolVector<uint8_t> in = b64_input();
	PoolVector<uint8_t>::Read r = in.read();
	// Four characters for each group of three bytes. 1048576 / 3 * 4 is 1398100; the 5 adds four
	// characters for the one byte left over and one for the terminating zero that Mbed TLS writes,
	// so the size fits exactly.
	std::vector<uint8_t> out(B64_SIZE / 3 * 4 + 5);
	for (auto _ : state) {
		size_t len = 0;
		mbedtls_base64_encode(out.data(), out.size(), &len, r.ptr(), B64_SIZE);
		String s;
		s.parse_utf8((const char *)out.data(), int(len));
		benchmark::DoNotOptimize(s);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(B64_SIZE));
}
BENCHMARK(BM_Base64Encode_mbedtls);

void BM_Base64Decode(benchmark::State &state) {
	ensure_tables();
	_Marshalls m;
	String text = m.raw_to_base64(b64_input());
	for (auto _ : state) {
		benchmark::DoNotOptimize(m.base64_to_raw(text));
	}
	// The rate counts decoded bytes, not the longer Base64 text, so it compares directly with the
	// encoding figures.
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(B64_SIZE));
}
BENCHMARK(BM_Base64Decode);

// Mbed TLS from the text's bytes into a byte array, as the decoder is handed them.
void BM_Base64Decode_mbedtls(benchmark::State &state) {
	ensure_tables();
	_Marshalls m;
	String text = m.raw_to_base64(b64_input());
	for (auto _ : state) {
		// Narrowing the text is part of the timed work, since base64_to_raw is also handed a
		// String.
		ByteString bytes = text.ascii();
		PoolVector<uint8_t> out;
		// An upper bound: 1398104 / 4 * 3 + 1 = 1048579 bytes. The padding makes the real result
		// shorter, and len receives its size, 1048576.
		out.resize(text.length() / 4 * 3 + 1);
		PoolVector<uint8_t>::Write w = out.write();
		size_t len = 0;
		mbedtls_base64_decode(&w[0], size_t(out.size()), &len, (const unsigned char *)bytes.get_data(), size_t(text.length()));
		benchmark::DoNotOptimize(len);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(B64_SIZE));
}
BENCHMARK(BM_Base64Decode_mbedtls);

const int FILE_SIZE = 64 << 20;

std::string bench_path() {
	// The process id keeps benchmark runs going on at the same time from sharing one file.
	return "/tmp/zarvo_bench_core_bind_" + std::to_string(getpid());
}

void BM_FileStoreGetBuffer(benchmark::State &state) {
	ensure_tables();
	PoolVector<uint8_t> data;
	data.resize(FILE_SIZE);
	{
		// The inner block ends this write access before the array is handed to store_buffer.
		PoolVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < FILE_SIZE; i++) {
			// The largest product, 67108863 * 31 = 2080374753, still fits an int; a larger
			// FILE_SIZE could overflow it. The bytes repeat every 256 positions.
			w[i] = uint8_t(i * 31);
		}
	}
	const String path = String::utf8(bench_path().c_str());
	Ref<_File> f;
	f.create_new();
	for (auto _ : state) {
		f->open(path, _File::WRITE);
		f->store_buffer(data);
		// Closed before it is opened again for reading, as the same object and path serve both
		// directions.
		f->close();
		f->open(path, _File::READ);
		benchmark::DoNotOptimize(f->get_buffer(FILE_SIZE));
		f->close();
	}
	unlink(bench_path().c_str());
	// Doubled because each iteration writes the 64 MiB and reads them back.
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_SIZE) * 2);
}
BENCHMARK(BM_FileStoreGetBuffer)->Unit(benchmark::kMillisecond);

// Uses only the standard library, so it needs no ensure_tables(). The data follows the same
// formula as in the engine's benchmark.
void BM_FileStoreGetBuffer_stdio(benchmark::State &state) {
	std::vector<uint8_t> data(FILE_SIZE);
	for (int i = 0; i < FILE_SIZE; i++) {
		data[size_t(i)] = uint8_t(i * 31);
	}
	const std::string path = bench_path();
	for (auto _ : state) {
		// A new array for what is read, as get_buffer hands back.
		std::vector<uint8_t> back(FILE_SIZE);
		FILE *w = fopen(path.c_str(), "wb");
		fwrite(data.data(), 1, data.size(), w);
		// fclose flushes what stdio still buffers; without it the read below could come up short.
		fclose(w);
		FILE *r = fopen(path.c_str(), "rb");
		benchmark::DoNotOptimize(fread(back.data(), 1, back.size(), r));
		fclose(r);
	}
	unlink(path.c_str());
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_SIZE) * 2);
}
BENCHMARK(BM_FileStoreGetBuffer_stdio)->Unit(benchmark::kMillisecond);

} // namespace
