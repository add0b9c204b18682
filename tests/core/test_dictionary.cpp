#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/list.h"
#include "core/os/memory.h"
#include "tests/core/variant_test_support.h"
#include "tests/test_utils.h"

TEST(Dictionary, StorageComesAndGoesWithTheEntries) {
	const uint64_t base = Memory::get_live_blocks();
	Dictionary d;
	// A new dictionary is only its block: no order list, no bucket table.
	EXPECT_EQ(Memory::get_live_blocks(), base + 1);
	EXPECT_EQ(d.size(), 0);
	EXPECT_TRUE(d.empty());
	d["a"] = 1;
	EXPECT_GT(Memory::get_live_blocks(), base + 1);
	EXPECT_TRUE(d.erase("a"));
	EXPECT_TRUE(d.empty());
	EXPECT_EQ(Memory::get_live_blocks(), base + 1);

	// Sharing and self-assignment take no storage and change nothing.
	Dictionary e = d;
	e = d;
	d = d;
	EXPECT_EQ(Memory::get_live_blocks(), base + 1);
	e[1] = 1;
	EXPECT_EQ(d.size(), 1);
	d.clear();
	EXPECT_EQ(Memory::get_live_blocks(), base + 1);
}

TEST(Dictionary, KeysAreToldApartByKeyEquality) {
	Dictionary d;
	d[1] = "int";
	d[1.0] = "float";
	EXPECT_EQ(d.size(), 2);

	// Two distinct arrays with equal contents are one key.
	d[make_array({ 1, 2 })] = "first";
	d[make_array({ 1, 2 })] = "second";
	EXPECT_EQ(d.size(), 3);
	EXPECT_EQ(text(d.get(make_array({ 1, 2 }))), "second");

	// NaN finds NaN, and the zeros find each other.
	const double nan = std::numeric_limits<double>::quiet_NaN();
	d[nan] = "nan";
	EXPECT_EQ(text(d.get(-nan)), "nan");
	d[0.0] = "zero";
	EXPECT_EQ(text(d.get(-0.0)), "zero");
	EXPECT_EQ(d.size(), 5);

	// Distinct dictionaries are distinct keys, even with equal contents.
	Dictionary k1;
	Dictionary k2;
	d[k1] = 1;
	d[k2] = 2;
	EXPECT_EQ(d.size(), 7);
	EXPECT_EQ(d.get(k1), Variant(1));
}

TEST(Dictionary, InsertionOrderIsKept) {
	Dictionary d;
	d["a"] = 1;
	d["b"] = 2;
	d["a"] = 3; // an existing key keeps its place
	EXPECT_EQ(text(d.keys()), "[a, b]");
	EXPECT_EQ(text(d.values()), "[3, 2]");

	d.erase("a");
	d["a"] = 4; // erased and inserted again: last
	EXPECT_EQ(text(d.keys()), "[b, a]");
	d.set("c", 5);
	d.set("b", 6);
	EXPECT_EQ(text(d.keys()), "[b, a, c]");
	EXPECT_EQ(text(d.values()), "[6, 4, 5]");
}

TEST(Dictionary, LookupsNeverInsert) {
	Dictionary d;
	d["nil"] = Variant();
	EXPECT_EQ(d.get("missing").get_type(), Variant::NIL);
	EXPECT_EQ(d.get("missing", 5), Variant(5));
	EXPECT_EQ(d.get_or_nil("missing").get_type(), Variant::NIL);
	EXPECT_EQ(d.getptr("missing"), nullptr);
	EXPECT_EQ(d.size(), 1);
	// A present key whose value is Nil gives Nil, not the default.
	EXPECT_EQ(d.get("nil", 5).get_type(), Variant::NIL);
	ASSERT_NE(d.getptr("nil"), nullptr);

	// The writable index adds a missing key, with Nil.
	Variant &added = d["new"];
	EXPECT_EQ(added.get_type(), Variant::NIL);
	EXPECT_EQ(d.size(), 2);

	// Lookups give copies, which for containers still share.
	d["list"] = make_array({ 1 });
	Array through_copy = d.get("list");
	through_copy.push_back(2);
	EXPECT_EQ(text(d["list"]), "[1, 2]");
}

TEST(Dictionary, MembershipAndErase) {
	Dictionary d;
	d[1] = 1;
	d["x"] = 2;
	EXPECT_TRUE(d.has(1));
	EXPECT_FALSE(d.has(1.0));
	EXPECT_TRUE(d.has_all(Array()));
	EXPECT_TRUE(d.has_all(make_array({ 1, "x" })));
	EXPECT_FALSE(d.has_all(make_array({ 1, "y", "x" })));
	EXPECT_FALSE(d.erase("y"));
	EXPECT_EQ(d.size(), 2);
	EXPECT_TRUE(d.erase(1));
	EXPECT_FALSE(d.has(1));
}

TEST(Dictionary, DuplicateShallowAndDeep) {
	Dictionary d;
	d["z"] = 0;
	d["list"] = make_array({ 1 });
	Dictionary shallow = d.duplicate(false);
	Dictionary deep = d.duplicate(true);
	Array(d["list"]).push_back(2);
	EXPECT_EQ(text(shallow["list"]), "[1, 2]");
	EXPECT_EQ(text(deep["list"]), "[1]");
	EXPECT_EQ(text(shallow.keys()), "[z, list]");
	EXPECT_EQ(text(deep.keys()), "[z, list]");
	EXPECT_FALSE(shallow == d);
}

TEST(Dictionary, EqualityIsIdentityButHashesFollowContents) {
	Dictionary a;
	a["k"] = 1;
	Dictionary b;
	b["k"] = 1;
	EXPECT_FALSE(a == b);
	EXPECT_TRUE(a != b);
	EXPECT_FALSE(Variant(a) == Variant(b));
	EXPECT_TRUE(Variant(a) == Variant(Dictionary(a)));
	EXPECT_EQ(a.hash(), b.hash());
	EXPECT_EQ(a.hash(), Variant(a).hash());
	Dictionary one_pair;
	one_pair[1] = 2;
	EXPECT_EQ(one_pair.hash(), 193396634u);
}

TEST(Dictionary, NextWalksTheKeysInOrder) {
	Dictionary d;
	EXPECT_EQ(d.next(nullptr), nullptr);
	d["a"] = 1;
	d[2] = 2;
	d[Vector2(1, 1)] = 3;
	std::string walked;
	for (const Variant *k = d.next(); k; k = d.next(k)) {
		walked += text(*k) + ";";
	}
	EXPECT_EQ(walked, "a;2;(1, 1);");
	const Variant last = Vector2(1, 1);
	EXPECT_EQ(d.next(&last), nullptr);
	const Variant absent = "absent";
	EXPECT_EQ(d.next(&absent), nullptr);
}

TEST(Dictionary, KeyListAppendsInOrder) {
	List<Variant> keys;
	Dictionary empty;
	empty.get_key_list(&keys);
	EXPECT_EQ(keys.front(), nullptr); // no header made for nothing

	keys.push_back("before");
	Dictionary d;
	d["b"] = 1;
	d["a"] = 2;
	d.get_key_list(&keys);
	ASSERT_EQ(keys.size(), 3);
	EXPECT_EQ(text(keys[0]), "before");
	EXPECT_EQ(text(keys[1]), "b");
	EXPECT_EQ(text(keys[2]), "a");

	int visited = 0;
	auto count = [&](const Variant &p_key, const Variant &p_value) {
		(void)p_key;
		visited += int(p_value.operator int64_t());
	};
	d.for_each_entry(count);
	EXPECT_EQ(visited, 3);
}

namespace {

// The keys in the dictionary's order, as text.
std::vector<std::string> key_texts(const Dictionary &p_dictionary) {
	std::vector<std::string> result;
	for (const Variant *k = p_dictionary.next(); k; k = p_dictionary.next(k)) {
		result.push_back(text(*k));
	}
	return result;
}

// A counted object that writes into a dictionary while it is being destroyed.
class WritesOnDestruction : public CountedProbe {
public:
	Dictionary target;
	~WritesOnDestruction() override { target["written while destroyed"] = 1; }
};

// Appends its name to a shared log when it is destroyed.
class LogsDestruction : public CountedProbe {
public:
	std::vector<std::string> *log = nullptr;
	std::string name;
	~LogsDestruction() override { log->push_back(name); }
};

// Gives the dictionary that holds it another dictionary, while that one is destroyed.
class AssignsOnDestruction : public CountedProbe {
public:
	Dictionary *holder = nullptr;
	Dictionary replacement;
	~AssignsOnDestruction() override { *holder = replacement; }
};

} // namespace

TEST(Dictionary, OrderFollowsInsertionThroughReuseAndGrowth) {
	// Against a model: erased entries are reused for later keys, the index grows and
	// shrinks past several boundaries, and the order must stay that of first insertion.
	Dictionary d;
	std::vector<std::string> model;
	uint32_t rng = 12345;
	auto next_random = [&]() {
		rng = rng * 1103515245u + 12345u;
		return (rng >> 8) % 600;
	};
	for (int step = 0; step < 4000; step++) {
		const uint32_t r = next_random();
		// Ints and their text, so both kinds of keys share one table.
		const Variant key = (r % 2) ? Variant(int64_t(r / 2)) : Variant("k" + String::from_int64(r / 2));
		const std::string key_text = text(key);
		auto at = std::find(model.begin(), model.end(), key_text);
		if (step % 3 == 2) {
			EXPECT_EQ(d.erase(key), at != model.end());
			if (at != model.end()) {
				model.erase(at);
			}
		} else {
			d[key] = step;
			if (at == model.end()) {
				model.push_back(key_text);
			}
		}
		if (step % 97 == 0) {
			ASSERT_EQ(key_texts(d), model) << "after step " << step;
		}
	}
	ASSERT_EQ(key_texts(d), model);
	ASSERT_EQ(d.size(), int(model.size()));
	while (!model.empty()) {
		d.erase(*d.next());
		model.erase(model.begin());
	}
	EXPECT_TRUE(d.empty());
	EXPECT_EQ(d.next(), nullptr);
	EXPECT_EQ(d.id(), nullptr);
}

TEST(Dictionary, KeysSharingAHashStayApart) {
	// Ints that differ only above bit 31 all hash to 0 and share one probe sequence, which
	// the small ints' slots cross; erasing from it must leave every other key findable.
	const int64_t step = int64_t(1) << 32;
	Dictionary d;
	for (int64_t i = 0; i < 12; i++) {
		d[i * step] = i;
	}
	for (int64_t i = 1; i < 12; i++) {
		d[i] = -i;
	}
	EXPECT_EQ(d.size(), 23);
	std::vector<int64_t> erased;
	for (int64_t gone : { 5, 0, 11, 6 }) {
		ASSERT_TRUE(d.erase(gone * step));
		erased.push_back(gone);
		for (int64_t i = 0; i < 12; i++) {
			const Variant *v = d.getptr(i * step);
			const bool is_erased = std::find(erased.begin(), erased.end(), i) != erased.end();
			ASSERT_EQ(v == nullptr, is_erased) << i << " after erasing " << gone;
			if (v) {
				EXPECT_EQ(*v, Variant(i));
			}
			if (i > 0) {
				EXPECT_EQ(d.get(i), Variant(-i));
			}
		}
	}
	EXPECT_EQ(d.size(), 19);
	// Same hash, other type: a text and a float, each beside the int with its hash.
	for (const Variant &other : { Variant("a"), Variant(1.5) }) {
		const Variant twin = int64_t(other.hash());
		ASSERT_EQ(twin.hash(), other.hash());
		d[twin] = "int";
		d[other] = "other";
		EXPECT_EQ(text(d.get(twin)), "int");
		EXPECT_EQ(text(d.get(other)), "other");
		ASSERT_TRUE(d.erase(twin));
		EXPECT_EQ(text(d.get(other)), "other");
	}
}

TEST(Dictionary, AQueueOfKeysKeepsItsStorageBounded) {
	// New keys go in while the oldest go out: erased entries are reused and the marks of
	// erased keys are swept out of the index instead of growing it.
	Dictionary d;
	const int64_t window = 100;
	uint64_t blocks_after_warm_up = 0;
	for (int64_t i = 0; i < 50000; i++) {
		d[i] = i;
		if (i >= window) {
			ASSERT_TRUE(d.erase(i - window));
		}
		if (i == 1000) {
			blocks_after_warm_up = Memory::get_live_blocks();
		}
	}
	EXPECT_EQ(Memory::get_live_blocks(), blocks_after_warm_up);
	EXPECT_EQ(d.size(), int(window));
	EXPECT_EQ(*d.next(), Variant(int64_t(50000 - window)));
	for (int64_t i = 50000 - window; i < 50000; i++) {
		ASSERT_EQ(d.get(i), Variant(i));
	}
	EXPECT_FALSE(d.has(50000 - window - 1));
}

TEST(Dictionary, AddressesSurviveLaterInsertions) {
	Dictionary d;
	d["first"] = 1;
	Variant *value = d.getptr("first");
	const Variant *key = d.next();
	for (int i = 0; i < 5000; i++) {
		d[i] = i;
	}
	*value = "written through";
	EXPECT_EQ(text(d.get("first")), "written through");
	EXPECT_EQ(text(*key), "first");
	// A reference handed out by one insertion stays good across the next.
	d["x"] = d["y"];
	EXPECT_TRUE(d.has("y"));
	EXPECT_EQ(d.get("x", 7).get_type(), Variant::NIL);
}

TEST(Dictionary, ReusedEntriesStartEmpty) {
	Dictionary d;
	d["a"] = make_array({ 1 });
	d["b"] = 2;
	ASSERT_TRUE(d.erase("a"));
	Variant &fresh = d["c"];
	EXPECT_EQ(fresh.get_type(), Variant::NIL);
	EXPECT_EQ(key_texts(d), (std::vector<std::string>{ "b", "c" }));
}

TEST(Dictionary, AHandleBeingDestroyedTakesNoOtherBlock) {
	const uint64_t base = Memory::get_live_blocks();
	{
		alignas(Dictionary) unsigned char room[sizeof(Dictionary)];
		Dictionary *d = new (room) Dictionary;
		int destroyed = 0;
		Ref<AssignsOnDestruction> probe(new_object<AssignsOnDestruction>());
		probe->destroyed = &destroyed;
		probe->holder = d;
		probe->replacement["kept"] = 1;
		(*d)["probe"] = probe;
		probe.unref();
		d->~Dictionary();
		EXPECT_EQ(destroyed, 1);
	}
	// What the dying handle took would never have been let go.
	EXPECT_EQ(Memory::get_live_blocks(), base);
}

TEST(Dictionary, DestructorsThatWriteBackFindAConsistentDictionary) {
	const uint64_t base = Memory::get_live_blocks();
	{
		Dictionary d;
		int destroyed = 0;
		Ref<WritesOnDestruction> probe(new_object<WritesOnDestruction>());
		probe->destroyed = &destroyed;
		probe->target = d;
		d["probe"] = probe;
		d["other"] = 2;
		probe.unref();
		// Erasing the last handle's entry runs the destructor, which adds a key.
		ASSERT_TRUE(d.erase("probe"));
		EXPECT_EQ(destroyed, 1);
		EXPECT_EQ(key_texts(d), (std::vector<std::string>{ "other", "written while destroyed" }));

		probe = Ref<WritesOnDestruction>(new_object<WritesOnDestruction>());
		probe->destroyed = &destroyed;
		probe->target = d;
		d["probe"] = probe;
		probe.unref();
		// Clearing: the write lands in the emptied dictionary and is kept.
		d.clear();
		EXPECT_EQ(destroyed, 2);
		EXPECT_EQ(key_texts(d), (std::vector<std::string>{ "written while destroyed" }));
	}
	EXPECT_EQ(Memory::get_live_blocks(), base);
}

namespace {

void grow_index_without_memory() {
	// 2^17 keys fill the index of 2^18 slots to its half: the next key asks for a 4 MiB
	// index, while its entry still fits the last block.
	const int64_t half = int64_t(1) << 17;
	Dictionary d;
	for (int64_t i = 0; i < half; i++) {
		d[i] = i;
	}
	if (!limit_address_space(1 << 20)) {
		fprintf(stderr, "setup failed\n");
		_exit(2);
	}
	ReportCapture capture;
	d[half] = half;
	const bool reported = capture.has_condition("Condition \"!mem\" is true. Returned: nullptr");
	bool found = d.size() == half + 1 && d.next() && *d.next() == Variant(0);
	for (int64_t i = 0; i <= half && found; i++) {
		const Variant *v = d.getptr(i);
		found = v && *v == Variant(i);
	}
	fprintf(stderr, "%s %s\n", reported ? "reported" : "silent", found ? "all-found" : "lost");
	fflush(stderr);
	_exit(reported && found ? 0 : 1);
}

} // namespace

TEST(DictionaryDeathTest, FailedIndexGrowthKeepsTheOldIndexAndEveryKey) {
	EXPECT_EXIT(grow_index_without_memory(), ::testing::ExitedWithCode(0), "reported all-found");
}

// Int keys are found inline, every other key through the general hash and equality. A
// model (a list of pairs searched with deep equality) must agree with the dictionary on
// every lookup, every order and every erasure, for ints that share their low 32 bits,
// ints equal in value to floats and texts, and the extremes, while the index grows,
// fills with erased marks and is rebuilt.
TEST(DictionaryIntKeysAgreeWithAModel, MixedKeysThroughInsertEraseAndGrowth) {
	const int64_t high = int64_t(1) << 32;
	const std::vector<Variant> pool = { Variant(int64_t(0)), Variant(int64_t(1)), Variant(int64_t(-1)), Variant(high),
		Variant(high + 1), Variant(-high), Variant(std::numeric_limits<int64_t>::min()),
		Variant(std::numeric_limits<int64_t>::max()), Variant(int64_t(0xFFFFFFFF)), Variant(1.0), Variant(0.0),
		Variant(std::numeric_limits<double>::quiet_NaN()), Variant("1"), Variant(true), Variant(), Variant(int64_t(7)),
		Variant(int64_t(7) + high * 3), Variant(int64_t(1000)), Variant(int64_t(1000) + high) };
	std::vector<std::pair<Variant, int64_t>> model;
	Dictionary d;
	const auto model_find = [&](const Variant &p_key) {
		for (size_t i = 0; i < model.size(); i++) {
			if (model[i].first.deep_equal(p_key)) {
				return int(i);
			}
		}
		return -1;
	};
	uint32_t x = 2463534242u;
	for (int step = 0; step < 6000; step++) {
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		// Keys from the pool, and a spread of plain ints that makes the index grow.
		const Variant key = (x & 3) == 0 ? pool[(x >> 2) % pool.size()] : Variant(int64_t((x >> 4) % 700) - 350);
		const int at = model_find(key);
		switch ((x >> 12) % 4) {
			case 0:
			case 1: // set
				d[key] = int64_t(step);
				if (at < 0) {
					model.emplace_back(key, step);
				} else {
					model[size_t(at)].second = step;
				}
				break;
			case 2: // erase
				ASSERT_EQ(d.erase(key), at >= 0) << step;
				if (at >= 0) {
					model.erase(model.begin() + at);
				}
				break;
			default: { // lookup
				const Variant *v = d.getptr(key);
				ASSERT_EQ(v != nullptr, at >= 0) << step;
				ASSERT_EQ(d.has(key), at >= 0) << step;
				if (v) {
					ASSERT_EQ(int64_t(*v), model[size_t(at)].second) << step;
				}
			} break;
		}
		if (step % 500 == 0 || step == 5999) {
			ASSERT_EQ(d.size(), int(model.size()));
			const Array keys = d.keys();
			for (int i = 0; i < keys.size(); i++) {
				ASSERT_TRUE(keys[i].deep_equal(model[size_t(i)].first)) << step << " at " << i;
				ASSERT_EQ(int64_t(d[keys[i]]), model[size_t(i)].second);
			}
			for (const Variant &p : pool) {
				ASSERT_EQ(d.has(p), model_find(p) >= 0) << step;
			}
		}
	}
}

namespace {

// Clears the dictionary that holds it when it goes: its release then runs inside a change
// of that very dictionary.
class ClearsDictionaryOnDestruction : public CountedProbe {
public:
	Dictionary *holder = nullptr;
	~ClearsDictionaryOnDestruction() override { holder->clear(); }
};

} // namespace

// Each change that drops a value whose destructor clears the dictionary: every value is
// destroyed exactly once and every block is given back.
TEST(Dictionary, ValueThatClearsItsDictionaryIsReleasedOnce) {
	struct Case {
		const char *name;
		void (*change)(Dictionary &);
	};
	const Case cases[] = {
		{ "erase", [](Dictionary &d) { d.erase(0); } },
		{ "set", [](Dictionary &d) { d[1] = 5; } },
		{ "clear", [](Dictionary &d) { d.clear(); } },
		{ "store", [](Dictionary &d) { d = Dictionary(); } },
	};
	for (const Case &c : cases) {
		const uint64_t base = Memory::get_live_blocks();
		int destroyed = 0;
		{
			Dictionary d;
			for (int i = 0; i < 3; i++) {
				Ref<ClearsDictionaryOnDestruction> probe(new_object<ClearsDictionaryOnDestruction>());
				probe->destroyed = &destroyed;
				probe->holder = &d;
				d[i] = probe;
			}
			c.change(d);
			EXPECT_EQ(d.size(), 0) << c.name;
			EXPECT_EQ(destroyed, 3) << c.name;
		}
		EXPECT_EQ(Memory::get_live_blocks(), base) << c.name;
	}
}

// Clearing releases every key, then every value, each in the dictionary's order: for a
// dictionary that never lost an entry as for one whose erased entries were reused (and
// so lie out of order in memory), across the first storage blocks.
TEST(Dictionary, ClearReleasesKeysThenValuesInOrder) {
	struct Case {
		const char *name;
		int keys;
		std::vector<int> erased; // erased after the keys went in, then added again
	};
	const Case cases[] = {
		{ "one", 1, {} },
		{ "two blocks", 9, {} },
		{ "three blocks", 29, {} },
		{ "first reused", 9, { 0 } },
		{ "reused across blocks", 29, { 2, 17, 5 } },
	};
	for (const Case &c : cases) {
		std::vector<std::string> log;
		auto probe = [&](const std::string &p_name) {
			Ref<LogsDestruction> p(new_object<LogsDestruction>());
			p->log = &log;
			p->name = p_name;
			return Variant(p);
		};
		std::vector<int> order;
		{
			Dictionary d;
			std::vector<Variant> keys;
			for (int i = 0; i < c.keys; i++) {
				keys.push_back(probe("k" + std::to_string(i)));
				d[keys.back()] = probe("v" + std::to_string(i));
				order.push_back(i);
			}
			for (int e : c.erased) {
				// The erased pair goes now; the key comes back with a new value, last.
				d.erase(keys[size_t(e)]);
				log.clear();
				d[keys[size_t(e)]] = probe("v" + std::to_string(e));
				order.erase(std::find(order.begin(), order.end(), e));
				order.push_back(e);
			}
			keys.clear();
			d.clear();
			EXPECT_TRUE(d.empty()) << c.name;
		}
		std::vector<std::string> expected;
		for (int i : order) {
			expected.push_back("k" + std::to_string(i));
		}
		for (int i : order) {
			expected.push_back("v" + std::to_string(i));
		}
		EXPECT_EQ(log, expected) << c.name;
	}
}
