/*
 * Times two value types and two maps in matching pairs of benchmarks, so that the rows of a pair
 * can be read side by side. The value benchmarks take a kind number as their argument: copy and
 * assignment turn it into a source through make_value or make_std_value, construction switches on
 * it itself, and it also picks the row's label. The map benchmarks take an entry count and report
 * items per second. Sources, text keys and the maps to be searched are built before the timed
 * loop, and results pass through DoNotOptimize so that the compiler cannot drop the work.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/math/transform.h"
#include "core/math/vector3.h"
#include "core/ustring.h"
#include "core/variant.h"

// Values against a plain std::variant doing the same work in the same run, and
// Dictionary against std::unordered_map.
//
// The std::variant value holds the same kinds: scalars, an inline Vector3, a Transform
// (stored inline, as std::variant does, where Variant keeps it in a block of its own),
// text shared through a std::shared_ptr (as String shares its buffer) and a shared list
// (as Array shares its block). Kinds run as arguments: 0 int, 1 float, 2 text,
// 3 Vector3, 4 Transform, 5 array.

namespace {

// std::monostate comes first so that a default-constructed value is empty, which is how the
// assignment target and new map entries start. Text and list are held by shared_ptr, so copying
// either raises a reference count and leaves the contents alone.
typedef std::variant<std::monostate, bool, int64_t, double, std::shared_ptr<const std::u32string>, Vector3, Transform,
		std::shared_ptr<std::vector<int64_t>>>
		StdValue;

const Transform sample_transform(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12));

// Must stay in step with make_std_value, kind for kind, or the paired rows stop comparing equal
// work. Any number outside 0 to 4 falls to the array case.
Variant make_value(int p_kind) {
	switch (p_kind) {
		case 0:
			return Variant(int64_t(42));
		case 1:
			return Variant(2.5);
		case 2:
			return Variant(String("some text held by a value"));
		case 3:
			return Variant(Vector3(1, 2, 3));
		case 4:
			return Variant(sample_transform);
		default: {
			Array a;
			a.push_back(1);
			return Variant(a);
		}
	}
}

StdValue make_std_value(int p_kind) {
	switch (p_kind) {
		case 0:
			return StdValue(int64_t(42));
		case 1:
			return StdValue(2.5);
		case 2:
			return StdValue(std::make_shared<const std::u32string>(U"some text held by a value"));
		case 3:
			return StdValue(Vector3(1, 2, 3));
		case 4:
			return StdValue(sample_transform);
		default:
			// The parentheses forward (count, value), giving a list of one element equal to 1, the
			// same contents as the Array that make_value fills with push_back(1).
			return StdValue(std::make_shared<std::vector<int64_t>>(1, 1));
	}
}

// Indexed directly by the benchmark argument, with no range check. A further kind needs an entry
// here as well as a case in each switch and a wider DenseRange; with only the range widened, 6
// would run the array case and then read past the end of this table.
const char *const kind_names[] = { "int", "float", "text", "Vector3", "Transform", "array" };

// ---- Construction from a native value, and destruction ----

void BM_VariantConstruct(benchmark::State &p_state) {
	const int kind = int(p_state.range(0));
	// Text and array are made once, outside the timed loop, so cases 2 and 5 time wrapping an
	// existing object and not building its contents.
	const String text = "some text held by a value";
	Array array;
	array.push_back(1);
	for (auto _ : p_state) {
		// The switch is inside the timed loop, so its small cost is part of each row; the
		// std::variant side has the same switch, which keeps the pair even.
		switch (kind) {
			case 0: {
				Variant v(int64_t(42));
				// Marks the value as used, since an unused one could be optimized away. The value
				// dies at the closing brace of its case, so destruction is timed too.
				benchmark::DoNotOptimize(v);
			} break;
			case 1: {
				Variant v(2.5);
				benchmark::DoNotOptimize(v);
			} break;
			case 2: {
				Variant v(text);
				benchmark::DoNotOptimize(v);
			} break;
			case 3: {
				Variant v(Vector3(1, 2, 3));
				benchmark::DoNotOptimize(v);
			} break;
			case 4: {
				Variant v(sample_transform);
				benchmark::DoNotOptimize(v);
			} break;
			default: {
				Variant v(array);
				benchmark::DoNotOptimize(v);
			} break;
		}
	}
	p_state.SetLabel(kind_names[kind]);
}

void BM_StdVariantConstruct(benchmark::State &p_state) {
	const int kind = int(p_state.range(0));
	const std::shared_ptr<const std::u32string> text = std::make_shared<const std::u32string>(U"some text held by a value");
	const std::shared_ptr<std::vector<int64_t>> array = std::make_shared<std::vector<int64_t>>(1, 1);
	for (auto _ : p_state) {
		switch (kind) {
			case 0: {
				// A plain 42 would be an int, which is none of the alternatives; the cast selects
				// int64_t exactly.
				StdValue v(int64_t(42));
				benchmark::DoNotOptimize(v);
			} break;
			case 1: {
				StdValue v(2.5);
				benchmark::DoNotOptimize(v);
			} break;
			case 2: {
				StdValue v(text);
				benchmark::DoNotOptimize(v);
			} break;
			case 3: {
				StdValue v(Vector3(1, 2, 3));
				benchmark::DoNotOptimize(v);
			} break;
			case 4: {
				StdValue v(sample_transform);
				benchmark::DoNotOptimize(v);
			} break;
			default: {
				StdValue v(array);
				benchmark::DoNotOptimize(v);
			} break;
		}
	}
	p_state.SetLabel(kind_names[kind]);
}

// ---- Copy and destruction of a copy ----

void BM_VariantCopy(benchmark::State &p_state) {
	const int kind = int(p_state.range(0));
	const Variant source = make_value(kind);
	for (auto _ : p_state) {
		Variant copy(source);
		benchmark::DoNotOptimize(copy);
	}
	p_state.SetLabel(kind_names[kind]);
}

void BM_StdVariantCopy(benchmark::State &p_state) {
	const int kind = int(p_state.range(0));
	// The source outlives every copy, so for text and list the count never reaches zero inside the
	// loop: a round raises and lowers it, and the contents are freed only after timing ends.
	const StdValue source = make_std_value(kind);
	for (auto _ : p_state) {
		StdValue copy(source);
		benchmark::DoNotOptimize(copy);
	}
	p_state.SetLabel(kind_names[kind]);
}

// Assignment over a value of another kind: the old contents are released first.
void BM_VariantAssignAcrossKinds(benchmark::State &p_state) {
	const Variant a = make_value(int(p_state.range(0)));
	const Variant b = make_value(0);
	Variant target;
	for (auto _ : p_state) {
		// From the second round on, target holds b's int here, so for kinds 1 to 5 both
		// assignments change the kind and a round counts two changes. For kind 0 both sources are
		// ints, which makes that row the same-kind baseline.
		target = a;
		target = b;
		benchmark::DoNotOptimize(target);
	}
	p_state.SetLabel(kind_names[p_state.range(0)]);
}

void BM_StdVariantAssignAcrossKinds(benchmark::State &p_state) {
	const StdValue a = make_std_value(int(p_state.range(0)));
	const StdValue b = make_std_value(0);
	StdValue target;
	for (auto _ : p_state) {
		target = a;
		target = b;
		benchmark::DoNotOptimize(target);
	}
	p_state.SetLabel(kind_names[p_state.range(0)]);
}

// DenseRange includes both ends, so 0 to 5 gives six rows, one for each entry of kind_names.
BENCHMARK(BM_VariantConstruct)->DenseRange(0, 5);
BENCHMARK(BM_StdVariantConstruct)->DenseRange(0, 5);
BENCHMARK(BM_VariantCopy)->DenseRange(0, 5);
BENCHMARK(BM_StdVariantCopy)->DenseRange(0, 5);
BENCHMARK(BM_VariantAssignAcrossKinds)->DenseRange(0, 5);
BENCHMARK(BM_StdVariantAssignAcrossKinds)->DenseRange(0, 5);

// ---- Dictionary against std::unordered_map ----
// Argument: the number of entries. Int keys, and text keys of about 12 characters.

std::u32string key_text_std(int64_t p_i) {
	std::u32string s = U"key_";
	const std::string digits = std::to_string(p_i * 7919);
	for (char c : digits) {
		s += char32_t(c);
	}
	return s;
}

// Has to produce the same text as key_text_std, so that both maps are given equal keys.
String key_text(int64_t p_i) {
	return "key_" + String::from_int64(p_i * 7919);
}

void BM_DictionaryInsertInt(benchmark::State &p_state) {
	const int64_t n = p_state.range(0);
	for (auto _ : p_state) {
		// Created and destroyed in every round, so growth from empty and the final release are
		// part of the time per insert.
		Dictionary d;
		for (int64_t i = 0; i < n; i++) {
			d[i] = i;
		}
		benchmark::DoNotOptimize(d.size());
	}
	// Counting n items a round turns the result into a rate per entry, which lets the rows for 16
	// and 1024 be compared directly.
	p_state.SetItemsProcessed(p_state.iterations() * n);
}

void BM_UnorderedMapInsertInt(benchmark::State &p_state) {
	const int64_t n = p_state.range(0);
	for (auto _ : p_state) {
		std::unordered_map<int64_t, StdValue> m;
		for (int64_t i = 0; i < n; i++) {
			// operator[] first creates an empty StdValue for the new key, then this assignment
			// replaces it with the int.
			m[i] = StdValue(i);
		}
		benchmark::DoNotOptimize(m.size());
	}
	p_state.SetItemsProcessed(p_state.iterations() * n);
}

void BM_DictionaryLookupInt(benchmark::State &p_state) {
	const int64_t n = p_state.range(0);
	Dictionary d;
	for (int64_t i = 0; i < n; i++) {
		d[i] = i;
	}
	// The sum makes every found value matter, so the lookups cannot be removed. It needs 64 bits:
	// with 1 << 20 entries a single round adds 549,755,289,600.
	int64_t sum = 0;
	for (auto _ : p_state) {
		for (int64_t i = 0; i < n; i++) {
			const Variant *v = d.getptr(i);
			sum += v ? int64_t(*v) : 0;
		}
	}
	benchmark::DoNotOptimize(sum);
	p_state.SetItemsProcessed(p_state.iterations() * n);
}

void BM_UnorderedMapLookupInt(benchmark::State &p_state) {
	const int64_t n = p_state.range(0);
	std::unordered_map<int64_t, StdValue> m;
	for (int64_t i = 0; i < n; i++) {
		m[i] = StdValue(i);
	}
	int64_t sum = 0;
	for (auto _ : p_state) {
		for (int64_t i = 0; i < n; i++) {
			auto it = m.find(i);
			// std::get throws if another alternative is held; each entry was stored from an
			// int64_t, so it matches.
			sum += it != m.end() ? std::get<int64_t>(it->second) : 0;
		}
	}
	benchmark::DoNotOptimize(sum);
	p_state.SetItemsProcessed(p_state.iterations() * n);
}

// Keys that are absent: the odd ints, beside a dictionary of the even ones.
void BM_DictionaryLookupAbsentInt(benchmark::State &p_state) {
	const int64_t n = p_state.range(0);
	Dictionary d;
	for (int64_t i = 0; i < n; i++) {
		// With n = 16 the stored keys are 0, 2, ... 30 and the probes are 1, 3, ... 31, so each
		// lookup misses while staying within the range of the stored keys.
		d[i * 2] = i;
	}
	int64_t found = 0;
	for (auto _ : p_state) {
		for (int64_t i = 0; i < n; i++) {
			// The comparison yields 0 or 1, so found counts hits and should end at 0.
			found += d.getptr(i * 2 + 1) != nullptr;
		}
	}
	benchmark::DoNotOptimize(found);
	p_state.SetItemsProcessed(p_state.iterations() * n);
}

void BM_UnorderedMapLookupAbsentInt(benchmark::State &p_state) {
	const int64_t n = p_state.range(0);
	std::unordered_map<int64_t, StdValue> m;
	for (int64_t i = 0; i < n; i++) {
		m[i * 2] = StdValue(i);
	}
	int64_t found = 0;
	for (auto _ : p_state) {
		for (int64_t i = 0; i < n; i++) {
			found += m.find(i * 2 + 1) != m.end();
		}
	}
	benchmark::DoNotOptimize(found);
	p_state.SetItemsProcessed(p_state.iterations() * n);
}

void BM_DictionaryInsertText(benchmark::State &p_state) {
	const int64_t n = p_state.range(0);
	// Keys are kept as ready Variants, so neither formatting the number nor wrapping the String is
	// timed.
	std::vector<Variant> keys;
	for (int64_t i = 0; i < n; i++) {
		keys.push_back(key_text(i));
	}
	for (auto _ : p_state) {
		Dictionary d;
		for (int64_t i = 0; i < n; i++) {
			d[keys[size_t(i)]] = i;
		}
		benchmark::DoNotOptimize(d.size());
	}
	p_state.SetItemsProcessed(p_state.iterations() * n);
}

void BM_UnorderedMapInsertText(benchmark::State &p_state) {
	const int64_t n = p_state.range(0);
	std::vector<std::u32string> keys;
	for (int64_t i = 0; i < n; i++) {
		keys.push_back(key_text_std(i));
	}
	for (auto _ : p_state) {
		std::unordered_map<std::u32string, StdValue> m;
		for (int64_t i = 0; i < n; i++) {
			// A key that is not yet present is copied into the new node, so copying its characters
			// is part of each insert.
			m[keys[size_t(i)]] = StdValue(i);
		}
		benchmark::DoNotOptimize(m.size());
	}
	p_state.SetItemsProcessed(p_state.iterations() * n);
}

void BM_DictionaryLookupText(benchmark::State &p_state) {
	const int64_t n = p_state.range(0);
	std::vector<Variant> keys;
	Dictionary d;
	for (int64_t i = 0; i < n; i++) {
		keys.push_back(key_text(i));
		d[keys.back()] = i;
	}
	int64_t sum = 0;
	for (auto _ : p_state) {
		for (int64_t i = 0; i < n; i++) {
			const Variant *v = d.getptr(keys[size_t(i)]);
			sum += v ? int64_t(*v) : 0;
		}
	}
	benchmark::DoNotOptimize(sum);
	p_state.SetItemsProcessed(p_state.iterations() * n);
}

void BM_UnorderedMapLookupText(benchmark::State &p_state) {
	const int64_t n = p_state.range(0);
	std::vector<std::u32string> keys;
	std::unordered_map<std::u32string, StdValue> m;
	for (int64_t i = 0; i < n; i++) {
		keys.push_back(key_text_std(i));
		m[keys.back()] = StdValue(i);
	}
	int64_t sum = 0;
	for (auto _ : p_state) {
		for (int64_t i = 0; i < n; i++) {
			auto it = m.find(keys[size_t(i)]);
			sum += it != m.end() ? std::get<int64_t>(it->second) : 0;
		}
	}
	benchmark::DoNotOptimize(sum);
	p_state.SetItemsProcessed(p_state.iterations() * n);
}

BENCHMARK(BM_DictionaryInsertInt)->Arg(16)->Arg(1024);
BENCHMARK(BM_UnorderedMapInsertInt)->Arg(16)->Arg(1024);
// The present-key int lookups also run with 1 << 20 entries, where the 8-byte keys alone take 8
// MiB. Filling the map happens before the timed loop and lengthens the run without entering the
// result.
BENCHMARK(BM_DictionaryLookupInt)->Arg(16)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_UnorderedMapLookupInt)->Arg(16)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_DictionaryLookupAbsentInt)->Arg(16)->Arg(1024);
BENCHMARK(BM_UnorderedMapLookupAbsentInt)->Arg(16)->Arg(1024);
BENCHMARK(BM_DictionaryInsertText)->Arg(16)->Arg(1024);
BENCHMARK(BM_UnorderedMapInsertText)->Arg(16)->Arg(1024);
BENCHMARK(BM_DictionaryLookupText)->Arg(16)->Arg(1024);
BENCHMARK(BM_UnorderedMapLookupText)->Arg(16)->Arg(1024);

} // namespace
