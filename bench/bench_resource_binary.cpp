/*
 * Times saving and loading of a resource against plain file transfers and against the engine's
 * value encoding, on the same generated values. Each benchmark calls engine_up first, since the
 * engine, the temporary directory and the file paths depend on it, and then builds its contents
 * from its argument. Where a LeakCheck is used, it is declared after engine_up and outside the
 * block that holds the values, so they are gone when its destructor compares block counts. Each
 * benchmark also writes the file it reads, so any of them can run alone.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/io/marshalls.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/pool_arrays.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "core/resource.h"

// The binary resource format against the same bytes written and read in one piece with
// fwrite and fread, and against the engine's own value encoding (encode_variant and
// decode_variant of the same values, with the same fwrite and fread) in the same run.
// Contents run as arguments: 0 containers (arrays and dictionaries of small values),
// 1 pooled arrays (ints, floats, bytes, strings, vectors).
//
// Every engine benchmark frees what it made and checks the engine's live block count
// against its start: a leak shows as an error in the output.

namespace {

// A resource whose stored properties are whatever was set on it, in the order set.
class BenchBag : public Resource {
	ZARVO_CLASS(BenchBag, Resource);

	// Parallel lists: values[i] belongs to names[i], so both must grow together.
	Vector<StringName> names;
	Vector<Variant> values;

	int _find(const StringName &p_name) const {
		for (int i = 0; i < names.size(); i++) {
			if (names[i] == p_name) {
				return i;
			}
		}
		return -1;
	}

protected:
	// A known name is overwritten where it stands, which keeps the order of first setting; a new
	// one goes to the end. Any name is accepted, so an empty bag can take whatever properties it
	// is given.
	bool _set(const StringName &p_name, const Variant &p_value) {
		const int i = _find(p_name);
		if (i == -1) {
			names.push_back(p_name);
			values.push_back(p_value);
		} else {
			values.set(i, p_value);
		}
		return true;
	}

	bool _get(const StringName &p_name, Variant &r_ret) const {
		const int i = _find(p_name);
		if (i == -1) {
			return false;
		}
		r_ret = values[i];
		return true;
	}

	// The type is read from the value held now, so the list follows what was last set.
	void _get_property_list(List<PropertyInfo> *p_list) const {
		for (int i = 0; i < names.size(); i++) {
			p_list->push_back(PropertyInfo(values[i].get_type(), String(names[i])));
		}
	}

public:
	int property_count() const { return names.size(); }
};

// ---- The engine the benchmarks run in ----

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;

// Takes things down in the reverse order of engine_up. It is registered for exit many times; the
// first call does the work and clears settings, and the later ones return at the check.
void engine_down() {
	if (!settings) {
		return;
	}
	free_object(message_queue);
	message_queue = nullptr;
	free_object(settings);
	settings = nullptr;
	unregister_core_types();
}

std::string temp_dir;

void remove_temp_dir() {
	if (!temp_dir.empty()) {
		// rmdir removes only an empty directory, so this list must name every file the benchmarks
		// write there.
		for (const char *name : { "/bag.res", "/flat.bin", "/encoded.bin" }) {
			::remove((temp_dir + name).c_str());
		}
		::rmdir(temp_dir.c_str());
		temp_dir.clear();
	}
}

Variant make_contents(int p_kind);

// Later calls return at once, with settings as the mark that the engine is up. It does not
// register engine_down itself; that is left to schedule_engine_down in each benchmark.
void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	ClassDB::register_class<BenchBag>();
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	// mkdtemp writes the final name over the X's, so this must be a writable array and not a
	// pointer to a literal. The name is copied into temp_dir before the array goes out of scope.
	char templ[] = "/tmp/zarvo-bench-XXXXXX";
	const char *made = mkdtemp(templ);
	temp_dir = made ? made : "";
	atexit(remove_temp_dir);
}

// Taking the engine down must come before any static it uses is destroyed. Registered
// again after every benchmark, the last registration (the first to run at exit) comes
// after every static the benchmarks built.
void schedule_engine_down() {
	atexit(engine_down);
}

class LeakCheck {
	benchmark::State &state;
	uint64_t live;

public:
	// The count is taken here, so whatever engine_up allocated before is not held against the
	// benchmark.
	explicit LeakCheck(benchmark::State &p_state) :
			state(p_state), live(Memory::get_live_blocks()) {}
	~LeakCheck() {
		// Class defaults probed while saving are a registry cache, not a leak.
		ClassDB::cleanup_defaults();
		// Any difference is reported, fewer blocks as well as more.
		if (Memory::get_live_blocks() != live) {
			state.SkipWithError("engine blocks leaked");
		}
		schedule_engine_down();
	}
};

// ---- The values ----

Array container_values() {
	// Four top-level values: 1,000 integers, 900 mixed elements (300 rounds of three), a
	// dictionary of 500 keys, and 100 dictionaries that each hold an array.
	Array ints;
	for (int i = 0; i < 1000; i++) {
		ints.push_back(int64_t(i * 7));
	}
	Array mixed;
	for (int i = 0; i < 300; i++) {
		mixed.push_back(String("item ") + String::from_int64(i));
		mixed.push_back(double(i) * 0.5);
		mixed.push_back(Vector3(float(i), 1.0f, 2.0f));
	}
	Dictionary dict;
	for (int i = 0; i < 500; i++) {
		dict[String("key") + String::from_int64(i)] = int64_t(i);
	}
	Array nested;
	for (int i = 0; i < 100; i++) {
		Dictionary entry;
		entry["name"] = String("entry ") + String::from_int64(i);
		entry["value"] = int64_t(i);
		Array pair;
		pair.push_back(i);
		pair.push_back(true);
		entry["pair"] = pair;
		nested.push_back(entry);
	}
	Array all;
	all.push_back(ints);
	all.push_back(mixed);
	all.push_back(dict);
	all.push_back(nested);
	return all;
}

Array pooled_values() {
	PoolIntArray ints;
	ints.resize(10000);
	PoolRealArray reals;
	reals.resize(10000);
	PoolByteArray bytes;
	bytes.resize(65536);
	PoolVector3Array vectors;
	vectors.resize(2000);
	{
		// The Write handles live only in this block, so write access to the arrays has ended
		// before they are put into the result.
		PoolIntArray::Write wi = ints.write();
		PoolRealArray::Write wr = reals.write();
		for (int i = 0; i < 10000; i++) {
			wi[i] = i * 3;
			wr[i] = real_t(i) * 0.25f;
		}
		PoolByteArray::Write wb = bytes.write();
		for (int i = 0; i < 65536; i++) {
			// The cast keeps the low eight bits: i = 9 gives 279, stored as 23.
			wb[i] = uint8_t(i * 31);
		}
		PoolVector3Array::Write wv = vectors.write();
		for (int i = 0; i < 2000; i++) {
			wv[i] = Vector3(float(i), float(i) * 2.0f, 3.0f);
		}
	}
	PoolStringArray strings;
	for (int i = 0; i < 1000; i++) {
		strings.push_back(String("string ") + String::from_int64(i));
	}
	Array all;
	all.push_back(ints);
	all.push_back(reals);
	all.push_back(bytes);
	all.push_back(vectors);
	all.push_back(strings);
	return all;
}

Variant make_contents(int p_kind) {
	return p_kind == 0 ? container_values() : pooled_values();
}

// A bag holding each of the values as a property of its own.
Ref<BenchBag> make_bag(int p_kind) {
	// The values become properties v0, v1 and so on, through BenchBag::_set: four for the
	// containers, five for the pooled arrays.
	const Array values = make_contents(p_kind);
	Ref<BenchBag> bag;
	bag.create_new();
	for (int i = 0; i < values.size(); i++) {
		bag->set(StringName(String("v") + String::from_int64(i)), values[i]);
	}
	return bag;
}

String path_of(const char *p_name) {
	return String::utf8((temp_dir + "/" + p_name).c_str());
}

// Returns an empty vector when the file can't be opened or comes up short, so callers can tell a
// failure by the size. The size is found by seeking to the end.
std::vector<uint8_t> read_file(const std::string &p_path) {
	std::vector<uint8_t> bytes;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f) {
		return bytes;
	}
	fseek(f, 0, SEEK_END);
	bytes.resize(size_t(ftell(f)));
	fseek(f, 0, SEEK_SET);
	if (fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
		bytes.clear();
	}
	fclose(f);
	return bytes;
}

bool write_file(const std::string &p_path, const uint8_t *p_bytes, size_t p_size) {
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f) {
		return false;
	}
	const bool ok = fwrite(p_bytes, 1, p_size, f) == p_size;
	// fclose comes first so that the file is closed even after a short write. It also flushes the
	// buffer, so a failure to write may show only here.
	return fclose(f) == 0 && ok;
}

// The bytes of the saved file, for the references to move the same amount of data.
std::vector<uint8_t> saved_bytes(int p_kind) {
	// Leaves bag.res in place, which BM_ResourceBinaryLoad then reads. A failed save gives an
	// empty vector.
	Ref<BenchBag> bag = make_bag(p_kind);
	if (ResourceFormatSaverBinary::singleton->save(path_of("bag.res"), bag) != OK) {
		return std::vector<uint8_t>();
	}
	return read_file(temp_dir + "/bag.res");
}

} // namespace

// ---- Saving ----

static void BM_ResourceBinarySave(benchmark::State &state) {
	engine_up();
	LeakCheck check(state);
	{
		const Ref<BenchBag> bag = make_bag(int(state.range(0)));
		const String path = path_of("bag.res");
		for (auto _ : state) {
			if (ResourceFormatSaverBinary::singleton->save(path, bag) != OK) {
				state.SkipWithError("save failed");
				break;
			}
		}
		// The loop has ended and the clock has stopped, so reading the file back for its size is
		// not timed.
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(read_file(temp_dir + "/bag.res").size()));
	}
}
BENCHMARK(BM_ResourceBinarySave)->Arg(0)->Arg(1);

static void BM_EncodeVariantWrite(benchmark::State &state) {
	engine_up();
	LeakCheck check(state);
	{
		const Variant values = make_contents(int(state.range(0)));
		const std::string path = temp_dir + "/encoded.bin";
		std::vector<uint8_t> buffer;
		for (auto _ : state) {
			int len = 0;
			// With no buffer, this pass only finds the length; the second one writes the bytes.
			// Both are timed, as any caller would need both.
			encode_variant(values, nullptr, 0, len);
			buffer.resize(size_t(len));
			if (encode_variant(values, buffer.data(), len, len) != OK || !write_file(path, buffer.data(), buffer.size())) {
				state.SkipWithError("encode failed");
				break;
			}
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
	}
}
BENCHMARK(BM_EncodeVariantWrite)->Arg(0)->Arg(1);

static void BM_FlatFwrite(benchmark::State &state) {
	engine_up();
	const std::vector<uint8_t> bytes = saved_bytes(int(state.range(0)));
	// There is no LeakCheck here, so the two things its destructor does besides comparing counts,
	// clearing the class defaults and scheduling the engine's end, are done by hand.
	ClassDB::cleanup_defaults();
	schedule_engine_down();
	const std::string path = temp_dir + "/flat.bin";
	for (auto _ : state) {
		if (bytes.empty() || !write_file(path, bytes.data(), bytes.size())) {
			state.SkipWithError("write failed");
			break;
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_FlatFwrite)->Arg(0)->Arg(1);

// ---- Loading ----

static void BM_ResourceBinaryLoad(benchmark::State &state) {
	engine_up();
	LeakCheck check(state);
	{
		// This call makes the file that the loop loads, besides giving the byte count, so it must
		// come first.
		const std::vector<uint8_t> bytes = saved_bytes(int(state.range(0)));
		const String path = path_of("bag.res");
		for (auto _ : state) {
			// The reference ends with each iteration, so freeing the loaded resource is part of
			// the time.
			Ref<Resource> loaded = ResourceLoader::load(path, "", true);
			if (loaded.is_null()) {
				state.SkipWithError("load failed");
				break;
			}
			benchmark::DoNotOptimize(loaded.ptr());
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
	}
}
BENCHMARK(BM_ResourceBinaryLoad)->Arg(0)->Arg(1);

static void BM_FreadDecodeVariant(benchmark::State &state) {
	engine_up();
	LeakCheck check(state);
	{
		const Variant values = make_contents(int(state.range(0)));
		const std::string path = temp_dir + "/encoded.bin";
		int len = 0;
		encode_variant(values, nullptr, 0, len);
		std::vector<uint8_t> buffer(static_cast<size_t>(len));
		encode_variant(values, buffer.data(), len, len);
		// Written here and not left to BM_EncodeVariantWrite, which may be filtered out or run
		// later.
		write_file(path, buffer.data(), buffer.size());
		for (auto _ : state) {
			// Opening the file, sizing the vector and filling it are timed along with the
			// decoding, just as BM_FlatFread times them alone.
			const std::vector<uint8_t> bytes = read_file(path);
			Variant decoded;
			if (decode_variant(decoded, bytes.data(), int(bytes.size())) != OK) {
				state.SkipWithError("decode failed");
				break;
			}
			benchmark::DoNotOptimize(decoded);
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
	}
}
BENCHMARK(BM_FreadDecodeVariant)->Arg(0)->Arg(1);

static void BM_FlatFread(benchmark::State &state) {
	engine_up();
	const std::vector<uint8_t> bytes = saved_bytes(int(state.range(0)));
	ClassDB::cleanup_defaults();
	schedule_engine_down();
	const std::string path = temp_dir + "/flat.bin";
	write_file(path, bytes.data(), bytes.size());
	for (auto _ : state) {
		const std::vector<uint8_t> back = read_file(path);
		// read_file gives an empty vector on failure, so comparing sizes is enough to notice one;
		// the contents are not compared.
		if (back.size() != bytes.size()) {
			state.SkipWithError("read failed");
			break;
		}
		benchmark::DoNotOptimize(back.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_FlatFread)->Arg(0)->Arg(1);
