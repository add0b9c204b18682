#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/object.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "tests/core/test_object_classes.h"
#include "tests/test_utils.h"

namespace {

std::vector<std::string> traced() {
	return object_trace();
}

TestDerived *new_derived() {
	return static_cast<TestDerived *>(ClassDB::instance("TestDerived"));
}

TestScriptInstance *attach_script_instance(Object *p_object) {
	TestScriptInstance *instance = new_object<TestScriptInstance>();
	instance->owner = p_object;
	p_object->set_script_instance(instance);
	return instance;
}

// A level below the most derived declared one: it answers with that class's name.
class NameProbe : public TestDerived {
public:
	~NameProbe() override {
		if (names_at_destruction) {
			names_at_destruction->push_back(String(class_name_ref()).utf8().get_data());
		}
	}
};

} // namespace

TEST(ObjectIds, SequentialAndNeverResolvedAfterFree) {
	Object *a = new_object<Object>();
	Object *b = new_object<Object>();
	const ObjectID id_a = a->get_instance_id();
	EXPECT_NE(id_a, 0u);
	EXPECT_EQ(b->get_instance_id(), id_a + 1);
	EXPECT_EQ(ObjectDB::get_instance(id_a), a);
	EXPECT_TRUE(ObjectDB::instance_validate(a));
	EXPECT_TRUE(ObjectDB::contains_object(b));

	free_object(a);
	EXPECT_EQ(ObjectDB::get_instance(id_a), nullptr);
	EXPECT_FALSE(ObjectDB::is_live_object(a));
	// A later object never takes a retired id, even at the same address.
	Object *c = new_object<Object>();
	EXPECT_GT(c->get_instance_id(), b->get_instance_id());
	EXPECT_EQ(ObjectDB::get_instance(id_a), nullptr);
	EXPECT_EQ(ObjectDB::get_instance(0), nullptr);
	free_object(b);
	free_object(c);
}

// Whether an address is a live object's, for every kind of address: a live object's, a
// freed one's, one taken again by a later object, null and an address inside an object.
TEST(ObjectIds, AddressesOfLiveObjectsAreKnownWithoutTouchingThem) {
	std::vector<Object *> live;
	for (int i = 0; i < 300; i++) {
		live.push_back(new_object<Object>());
	}
	Object *freed = live[123];
	live.erase(live.begin() + 123);
	free_object(freed);
	for (Object *o : live) {
		ASSERT_TRUE(ObjectDB::instance_validate(o));
	}
	EXPECT_FALSE(ObjectDB::is_live_object(freed));
	EXPECT_FALSE(ObjectDB::instance_validate(nullptr));
	EXPECT_FALSE(ObjectDB::instance_validate(reinterpret_cast<const Object *>(reinterpret_cast<const char *>(live[0]) + 8)));
	// The same size again usually gets the freed block back: then that address is live
	// again, under a new id.
	Object *again = new_object<Object>();
	EXPECT_TRUE(ObjectDB::instance_validate(again));
	EXPECT_EQ(ObjectDB::is_live_object(freed), again == freed);
	live.push_back(again);
	for (Object *o : live) {
		free_object(o);
	}
	for (Object *o : live) {
		ASSERT_FALSE(ObjectDB::contains_object(o));
	}
}

TEST(ObjectIds, ThreadsGetDistinctIds) {
	constexpr int kThreads = 4;
	constexpr int kPerThread = 250;
	std::vector<std::vector<ObjectID>> ids(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&ids, t]() {
			for (int i = 0; i < kPerThread; i++) {
				Object *o = new_object<Object>();
				ids[t].push_back(o->get_instance_id());
				EXPECT_EQ(ObjectDB::get_instance(o->get_instance_id()), o);
				free_object(o);
			}
		});
	}
	for (std::thread &thread : threads) {
		thread.join();
	}
	std::vector<ObjectID> all;
	for (const std::vector<ObjectID> &list : ids) {
		all.insert(all.end(), list.begin(), list.end());
	}
	std::sort(all.begin(), all.end());
	EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
	EXPECT_EQ(ObjectDB::get_object_count(), 0);
}

// Lookups run while other threads make and free objects (the table growing and
// shrinking under them): a long-lived object is always found, a freed one never, and
// the makers finish although the readers never pause.
TEST(ObjectIds, LookupsDuringMakingAndFreeingOnOtherThreads) {
	Object *kept = new_object<Object>();
	const ObjectID kept_id = kept->get_instance_id();
	std::atomic<int> makers_left{ 2 };
	std::atomic<int> wrong{ 0 };
	std::vector<std::thread> threads;
	for (int t = 0; t < 2; t++) {
		threads.emplace_back([&]() {
			for (int round = 0; round < 20; round++) {
				std::vector<Object *> made;
				for (int i = 0; i < 300; i++) {
					made.push_back(new_object<Object>());
				}
				for (Object *o : made) {
					const ObjectID id = o->get_instance_id();
					if (ObjectDB::get_instance(id) != o) {
						wrong++;
					}
					free_object(o);
					if (ObjectDB::get_instance(id) != nullptr) {
						wrong++;
					}
				}
			}
			makers_left--;
		});
	}
	for (int t = 0; t < 2; t++) {
		threads.emplace_back([&]() {
			while (makers_left.load() > 0) {
				if (ObjectDB::get_instance(kept_id) != kept || !ObjectDB::instance_validate(kept)) {
					wrong++;
				}
			}
		});
	}
	for (std::thread &thread : threads) {
		thread.join();
	}
	EXPECT_EQ(wrong.load(), 0);
	EXPECT_EQ(ObjectDB::get_object_count(), 1);
	free_object(kept);
	EXPECT_EQ(ObjectDB::get_object_count(), 0);
}

// The registry's table grows and shrinks as objects come and go, and erasing moves
// entries within it: every phase checks that each live id still finds its object, each
// freed id and freed address finds nothing, and the count is exact.
TEST(ObjectIds, ManyObjectsResolveExactlyThroughGrowthAndShrinking) {
	const int base_count = ObjectDB::get_object_count();
	std::vector<Object *> objects;
	std::vector<ObjectID> ids;
	for (int i = 0; i < 5000; i++) {
		objects.push_back(new_object<Object>());
		ids.push_back(objects.back()->get_instance_id());
		if (i > 0) {
			ASSERT_EQ(ids[i], ids[i - 1] + 1);
		}
	}
	std::vector<bool> alive(objects.size(), true);
	std::vector<ObjectID> freed;
	auto check = [&]() {
		int live = 0;
		for (size_t i = 0; i < objects.size(); i++) {
			if (alive[i]) {
				live++;
				ASSERT_EQ(ObjectDB::get_instance(ids[i]), objects[i]) << i;
				ASSERT_TRUE(ObjectDB::instance_validate(objects[i])) << i;
			}
		}
		for (ObjectID id : freed) {
			ASSERT_EQ(ObjectDB::get_instance(id), nullptr) << id;
		}
		ASSERT_EQ(ObjectDB::get_object_count(), base_count + live);
	};
	check();
	// Scattered erasures (a stride prime to the count), down to a few survivors, so
	// that runs of neighbours are broken up and the table shrinks several times.
	size_t at = 0;
	for (int round = 0; round < 4990; round++) {
		while (!alive[at]) {
			at = (at + 1) % objects.size();
		}
		alive[at] = false;
		freed.push_back(ids[at]);
		free_object(objects[at]);
		at = (at + 733) % objects.size();
		if (round % 997 == 0) {
			check();
		}
	}
	check();
	// New objects after the shrinking: fresh ids, never a retired one.
	Object *later = new_object<Object>();
	EXPECT_GT(later->get_instance_id(), ids.back());
	objects.push_back(later);
	ids.push_back(later->get_instance_id());
	alive.push_back(true);
	check();
	for (size_t i = 0; i < objects.size(); i++) {
		if (alive[i]) {
			free_object(objects[i]);
			freed.push_back(ids[i]);
		}
	}
	for (ObjectID id : freed) {
		ASSERT_EQ(ObjectDB::get_instance(id), nullptr);
	}
	EXPECT_EQ(ObjectDB::get_object_count(), base_count);
}

// Objects made and freed one after another (the usual churn) while a few stay alive
// for many thousands of ids: the long-lived ones, whichever ids they got, keep resolving,
// churned ids never do once freed, ids made exactly a power of two apart live side by
// side, and the count stays exact. Then the survivors go in an order unlike their ids.
// A lookup skips the recent objects for an id too old to be among them: an object must
// resolve whatever the number of objects made after it, with those kept or freed, and ids
// never handed out (the next ones, far ones, the largest) resolve to nothing.
TEST(ObjectIds, AnObjectResolvesHoweverManyWereMadeAfterIt) {
	for (bool keep_later : { false, true }) {
		SCOPED_TRACE(keep_later ? "later objects kept" : "later objects freed");
		Object *first = new_object<Object>();
		const ObjectID first_id = first->get_instance_id();
		std::vector<Object *> later;
		ObjectID newest = first_id;
		for (int n = 1; n <= 10000; n++) {
			Object *o = new_object<Object>();
			newest = o->get_instance_id();
			ASSERT_EQ(newest, first_id + ObjectID(n));
			ASSERT_EQ(ObjectDB::get_instance(first_id), first) << n;
			ASSERT_EQ(ObjectDB::get_instance(newest), o) << n;
			if (keep_later) {
				later.push_back(o);
				ASSERT_EQ(ObjectDB::get_instance(first_id + 1), later[0]) << n;
			} else {
				free_object(o);
				ASSERT_EQ(ObjectDB::get_instance(newest), nullptr) << n;
			}
		}
		for (ObjectID never : { newest + 1, newest + 4096, newest + 100000, ~ObjectID(0) }) {
			EXPECT_EQ(ObjectDB::get_instance(never), nullptr) << never;
		}
		free_object(first);
		EXPECT_EQ(ObjectDB::get_instance(first_id), nullptr);
		for (Object *o : later) {
			free_object(o);
		}
	}
}

TEST(ObjectIds, LongLivedObjectsAmongChurnResolveAcrossManyIds) {
	const int base_count = ObjectDB::get_object_count();
	// Indexes, in order of making, of the objects that stay.
	const int kept_at[] = { 0, 1, 63, 64, 1023, 1024, 4095, 4096, 4097, 8191, 8192, 8193, 16384, 20000, 29999 };
	std::vector<Object *> kept;
	std::vector<ObjectID> kept_ids;
	std::vector<ObjectID> churned;
	Object *previous = nullptr;
	size_t next_kept = 0;
	for (int i = 0; i < 30000; i++) {
		Object *o = new_object<Object>();
		if (next_kept < sizeof(kept_at) / sizeof(kept_at[0]) && kept_at[next_kept] == i) {
			kept.push_back(o);
			kept_ids.push_back(o->get_instance_id());
			next_kept++;
		} else {
			// Freed one object later, as a variable holding the previous one frees it.
			if (previous) {
				churned.push_back(previous->get_instance_id());
				free_object(previous);
			}
			previous = o;
		}
		if (i % 2500 == 0) {
			for (size_t k = 0; k < kept.size(); k++) {
				ASSERT_EQ(ObjectDB::get_instance(kept_ids[k]), kept[k]) << i << " " << k;
			}
			ASSERT_EQ(ObjectDB::get_object_count(), base_count + int(kept.size()) + (previous ? 1 : 0)) << i;
		}
	}
	ASSERT_EQ(kept.size(), sizeof(kept_at) / sizeof(kept_at[0]));
	EXPECT_EQ(kept_ids[7], kept_ids[6] + 1);
	free_object(previous);
	for (ObjectID id : churned) {
		ASSERT_EQ(ObjectDB::get_instance(id), nullptr) << id;
	}
	const size_t order[] = { 7, 0, 14, 8, 1, 13, 6, 9, 2, 12, 5, 10, 3, 11, 4 };
	for (size_t n = 0; n < kept.size(); n++) {
		const size_t k = order[n];
		free_object(kept[k]);
		kept[k] = nullptr;
		for (size_t j = 0; j < kept.size(); j++) {
			ASSERT_EQ(ObjectDB::get_instance(kept_ids[j]), kept[j]) << n << " " << j;
		}
		ASSERT_EQ(ObjectDB::get_object_count(), base_count + int(kept.size() - n - 1));
	}
}

// Addresses of objects made recently and of older ones that a newer object pushed out
// of their place: every phase (all alive, scattered frees, churn among survivors, the
// rest in reverse) checks each live address against a model of the live set, and each
// freed one while no object has been made since.
TEST(ObjectIds, AddressesResolveExactlyWhenNewerObjectsDisplaceOlderOnes) {
	std::vector<Object *> objects;
	std::set<const Object *> live;
	for (int i = 0; i < 3000; i++) {
		objects.push_back(new_object<Object>());
		live.insert(objects.back());
	}
	std::vector<const Object *> freed;
	auto check = [&](const char *p_phase, bool p_freed_too) {
		SCOPED_TRACE(p_phase);
		for (const Object *o : live) {
			ASSERT_TRUE(ObjectDB::instance_validate(o)) << o;
		}
		if (p_freed_too) {
			for (const Object *o : freed) {
				ASSERT_FALSE(ObjectDB::instance_validate(o)) << o;
			}
		}
	};
	check("all alive", false);
	// Scattered frees, oldest and newest alike.
	for (size_t i = 0, at = 0; i < objects.size() / 3; i++) {
		at = (at + 1237) % objects.size();
		while (!objects[at]) {
			at = (at + 1) % objects.size();
		}
		live.erase(objects[at]);
		freed.push_back(objects[at]);
		free_object(objects[at]);
		objects[at] = nullptr;
	}
	check("scattered frees", true);
	// The usual churn among the survivors: each object goes one object later.
	Object *previous = nullptr;
	for (int i = 0; i < 5000; i++) {
		Object *o = new_object<Object>();
		ASSERT_TRUE(ObjectDB::instance_validate(o));
		if (previous) {
			ASSERT_TRUE(ObjectDB::instance_validate(previous));
			free_object(previous);
		}
		previous = o;
		if (i % 997 == 0) {
			live.insert(o);
			check("churn", false);
			live.erase(o);
		}
	}
	free_object(previous);
	freed.clear();
	for (size_t i = objects.size(); i-- > 0;) {
		if (objects[i]) {
			live.erase(objects[i]);
			freed.push_back(objects[i]);
			free_object(objects[i]);
			if (i % 211 == 0) {
				check("reverse", true);
			}
		}
	}
	check("none left", true);
}

// The registry's tables hold one block each exactly while any object lives, wherever the
// live objects' entries are: the engine's count of live blocks depends on the number of
// objects alive, not on their ages or addresses.
TEST(ObjectIds, RegistryBlocksDependOnlyOnWhetherObjectsLive) {
	if (ObjectDB::get_object_count() != 0) {
		GTEST_SKIP() << "objects outlive the setup";
	}
	const uint64_t none = Memory::get_live_blocks();
	Object *first = new_object<Object>();
	const uint64_t one = Memory::get_live_blocks();
	EXPECT_GT(one, none + 1);
	std::vector<Object *> many;
	for (int i = 0; i < 5000; i++) {
		many.push_back(new_object<Object>());
	}
	// Freed newest first and oldest first: the survivor's entries lie in the recent
	// places or among the older ones.
	for (size_t i = many.size(); i-- > many.size() / 2;) {
		free_object(many[i]);
	}
	for (size_t i = 0; i < many.size() / 2; i++) {
		free_object(many[i]);
	}
	EXPECT_EQ(Memory::get_live_blocks(), one);
	free_object(first);
	EXPECT_EQ(Memory::get_live_blocks(), none);
	// One object alone, then one that followed many others, hold the same blocks.
	Object *again = new_object<Object>();
	EXPECT_EQ(Memory::get_live_blocks(), one);
	for (int i = 0; i < 3000; i++) {
		free_object(new_object<Object>());
	}
	EXPECT_EQ(Memory::get_live_blocks(), one);
	EXPECT_TRUE(ObjectDB::instance_validate(again));
	free_object(again);
	EXPECT_EQ(Memory::get_live_blocks(), none);
	EXPECT_EQ(ObjectDB::get_object_count(), 0);
}

TEST(ObjectLifecycle, CreationCachesClassNameAndNotifiesBaseFirst) {
	clear_object_trace();
	TestDerived *d = new_derived();
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(traced(), (std::vector<std::string>{ "TestBase 0", "TestDerived 0" }));
	EXPECT_TRUE(d->get_class_name() == "TestDerived");
	EXPECT_TRUE(d->get_class() == "TestDerived");
	EXPECT_TRUE(d->is_class("TestBase"));
	EXPECT_TRUE(d->is_class("Object"));
	EXPECT_FALSE(d->is_class("TestLeaf"));
	EXPECT_TRUE(d->is_class_tag(TestBase::get_class_tag_static()));
	EXPECT_FALSE(d->is_class_tag(TestLeaf::get_class_tag_static()));

	clear_object_trace();
	free_object(d);
	// Pre-delete runs reversed: the most derived level first.
	EXPECT_EQ(traced(), (std::vector<std::string>{ "TestDerived 1", "TestBase 1" }));
}

// The first object of a class registers it; every later one takes the registry's name.
// Whichever way an object gets its name, it is the one interned name of the class text,
// for objects made by the registry and made directly.
TEST(ObjectLifecycle, ClassNameIsTheInternedNameForFirstAndLaterObjects) {
	struct Case {
		const char *name;
		Object *(*make)();
	};
	const Case cases[] = {
		{ "Object", []() -> Object * { return new_object<Object>(); } },
		{ "Reference", []() -> Object * { return ClassDB::instance("Reference"); } },
		{ "TestRef", []() -> Object * { return new_object<TestRef>(); } },
		{ "TestLeaf", []() -> Object * { return ClassDB::instance("TestLeaf"); } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const StringName expected(c.name);
		for (int i = 0; i < 3; i++) {
			Object *o = c.make();
			ASSERT_NE(o, nullptr);
			EXPECT_EQ(o->class_name_ref().data_unique_pointer(), expected.data_unique_pointer());
			EXPECT_TRUE(o->get_class_name() == expected);
			if (Reference *r = Object::cast_to<Reference>(o)) {
				EXPECT_TRUE(r->init_ref());
				EXPECT_TRUE(r->unreference());
			}
			free_object(o);
		}
	}
}

// Once made, an object answers with its most derived class's name until it is gone, also
// while the levels' destructors run and after a pre-delete handler kept it alive. An
// object never post-initialised keeps the name of the level first asked.
TEST(ObjectLifecycle, ClassNameStaysTheMostDerivedWhileLevelsAreDestroyed) {
	struct Case {
		const char *name;
		bool post_initialize;
	};
	const Case cases[] = {
		{ "made", true },
		{ "never post-initialised", false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<std::string> seen;
		NameProbe *probe = new_object<NameProbe>();
		if (c.post_initialize) {
			probe->post_initialize();
			EXPECT_EQ(probe->class_name_ref().data_unique_pointer(), StringName("TestDerived").data_unique_pointer());
		}
		probe->names_at_destruction = &seen;
		free_object(probe);
		EXPECT_EQ(seen, (std::vector<std::string>{ "TestDerived", "TestDerived" }));
	}
	TestBase *kept = static_cast<TestBase *>(ClassDB::instance("TestDerived"));
	kept->keep_alive_once = true;
	free_object(kept);
	EXPECT_TRUE(kept->get_class_name() == "TestDerived");
	free_object(kept);
	clear_object_trace();
}

// An object post-initialised without taking its class's name answers as one that took
// it: the same notifications run, and the first and every later lookup give the one
// interned name of the most derived class, also while its levels are destroyed.
TEST(ObjectLifecycle, PostInitialisedUnnamedAnswersAsNamed) {
	std::vector<std::string> traces[2];
	std::vector<std::string> seen[2];
	for (int unnamed = 0; unnamed < 2; unnamed++) {
		SCOPED_TRACE(unnamed ? "unnamed" : "named");
		clear_object_trace();
		NameProbe *probe = new_object<NameProbe>();
		if (unnamed) {
			probe->post_initialize_unnamed();
		} else {
			probe->post_initialize();
		}
		traces[unnamed] = object_trace();
		for (int i = 0; i < 2; i++) {
			EXPECT_EQ(probe->class_name_ref().data_unique_pointer(), StringName("TestDerived").data_unique_pointer());
		}
		EXPECT_TRUE(ClassDB::is_parent_class(probe->class_name_ref(), "TestBase"));
		probe->names_at_destruction = &seen[unnamed];
		free_object(probe);

		TestRef *ref = new_object<TestRef>();
		if (unnamed) {
			ref->post_initialize_unnamed();
		} else {
			ref->post_initialize();
		}
		EXPECT_TRUE(ref->init_ref());
		EXPECT_TRUE(ClassDB::is_parent_class(ref->class_name_ref(), "Reference"));
		EXPECT_EQ(ref->get_class_name().data_unique_pointer(), StringName("TestRef").data_unique_pointer());
		EXPECT_TRUE(ref->unreference());
		free_object(ref);
	}
	EXPECT_FALSE(traces[0].empty());
	EXPECT_EQ(traces[1], traces[0]);
	EXPECT_EQ(seen[1], seen[0]);
	EXPECT_EQ(seen[1], (std::vector<std::string>{ "TestDerived", "TestDerived" }));
	clear_object_trace();
}

// An object that was never post-initialised fills its class name on first use, which
// may come from readers on several threads at once: all of them get the one name.
TEST(ObjectLifecycle, ClassNameFilledByConcurrentReaders) {
	struct Case {
		const char *name;
		Object *(*make)();
	};
	const Case cases[] = {
		{ "Object", []() -> Object * { return new_object<Object>(); } },
		{ "TestRef", []() -> Object * { return new_object<TestRef>(); } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const StringName expected(c.name);
		for (int round = 0; round < 100; round++) {
			Object *o = c.make();
			constexpr int THREADS = 4;
			const void *seen[THREADS] = {};
			std::vector<std::thread> readers;
			for (int t = 0; t < THREADS; t++) {
				readers.emplace_back([o, &seen, t] { seen[t] = o->get_class_name().data_unique_pointer(); });
			}
			for (std::thread &reader : readers) {
				reader.join();
			}
			for (int t = 0; t < THREADS; t++) {
				ASSERT_EQ(seen[t], expected.data_unique_pointer()) << "round " << round << ", reader " << t;
			}
			if (Reference *r = Object::cast_to<Reference>(o)) {
				EXPECT_TRUE(r->init_ref());
				EXPECT_TRUE(r->unreference());
			}
			free_object(o);
		}
	}
}

// A class whose constructor asks for the object's class name, as controls do when they
// read their theme; its subclass binds a method of its own.
class NameAskingBase : public Object {
	ZARVO_CLASS(NameAskingBase, Object);

public:
	std::string asked;
	NameAskingBase() { asked = String(class_name_ref()).utf8().get_data(); }
};

class NameAskedDerived : public NameAskingBase {
	ZARVO_CLASS(NameAskedDerived, NameAskingBase);

protected:
	static void register_methods() { ClassDB::bind_method("own_method", &NameAskedDerived::own_method); }

public:
	int own_method() { return 7; }
};

class ObjectConstructorName : public ::testing::Test {
protected:
	static void SetUpTestSuite() { ClassDB::register_class<NameAskedDerived>(); }
};

// Made by the registry or post-initialised by hand, the object answers with its most
// derived class, whatever a base constructor saw: its own methods are found by name.
TEST_F(ObjectConstructorName, IsTakenAgainWhenTheObjectIsMade) {
	const StringName expected("NameAskedDerived");
	for (int unnamed = 0; unnamed < 3; unnamed++) {
		SCOPED_TRACE(unnamed);
		NameAskedDerived *o = nullptr;
		if (unnamed == 2) {
			o = static_cast<NameAskedDerived *>(ClassDB::instance("NameAskedDerived"));
		} else {
			o = new_object<NameAskedDerived>();
			if (unnamed) {
				o->post_initialize_unnamed();
			} else {
				o->post_initialize();
			}
		}
		ASSERT_NE(o, nullptr);
		EXPECT_EQ(o->asked, "NameAskingBase");
		EXPECT_EQ(o->class_name_ref().data_unique_pointer(), expected.data_unique_pointer());
		EXPECT_TRUE(o->has_method("own_method"));
		EXPECT_EQ(int(o->call("own_method")), 7);
		free_object(o);
	}
}

TEST(ObjectLifecycle, NotificationOrderWithScriptInstanceLast) {
	TestDerived *d = new_derived();
	attach_script_instance(d);
	clear_object_trace();
	d->notification(42);
	d->notification(43, true);
	EXPECT_EQ(traced(), (std::vector<std::string>{ "TestBase 42", "TestDerived 42", "script 42", "TestDerived 43", "TestBase 43", "script 43" }));
	clear_object_trace();
	free_object(d);
	EXPECT_EQ(traced(), (std::vector<std::string>{ "TestDerived 1", "TestBase 1", "script 1" }));
}

// Levels that free their object from a handler: nothing after the handler runs, in
// either direction. The levels leave the freeing's own pre-delete notification (1) out of
// the trace; the script instance hears only that one.
class FreesOnFive : public Object {
	ZARVO_CLASS(FreesOnFive, Object);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PREDELETE) {
			return;
		}
		object_trace().push_back("FreesOnFive " + std::to_string(p_what));
		if (p_what == 5) {
			free_object(this);
		}
	}
};

class FreesOnSix : public FreesOnFive {
	ZARVO_CLASS(FreesOnSix, FreesOnFive);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PREDELETE) {
			return;
		}
		object_trace().push_back("FreesOnSix " + std::to_string(p_what));
		if (p_what == 6) {
			free_object(this);
		}
	}
};

TEST(ObjectLifecycle, HandlerFreeingItsObjectEndsTheWalk) {
	struct Case {
		int what;
		bool reversed;
		std::vector<std::string> heard;
	};
	const Case cases[] = {
		{ 5, false, { "FreesOnFive 5", "script 1" } },
		{ 5, true, { "FreesOnSix 5", "FreesOnFive 5", "script 1" } },
		{ 6, false, { "FreesOnFive 6", "FreesOnSix 6", "script 1" } },
		{ 6, true, { "FreesOnSix 6", "script 1" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.what) + (c.reversed ? " reversed" : ""));
		const uint64_t blocks = Memory::get_live_blocks();
		FreesOnSix *o = new_object<FreesOnSix>();
		attach_script_instance(o);
		const ObjectID id = o->get_instance_id();
		clear_object_trace();
		o->notification(c.what, c.reversed);
		EXPECT_EQ(traced(), c.heard);
		EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
		EXPECT_EQ(Memory::get_live_blocks(), blocks);
	}
	clear_object_trace();
}

TEST(ObjectLifecycle, PredeleteHandlerKeepsObjectAlive) {
	TestBase *b = static_cast<TestBase *>(ClassDB::instance("TestBase"));
	const ObjectID id = b->get_instance_id();
	b->keep_alive_once = true;
	const uint64_t blocks = Memory::get_live_blocks();
	free_object(b);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
	EXPECT_EQ(ObjectDB::get_instance(id), b);
	EXPECT_TRUE(b->get_class_name() == "TestBase"); // still answers through class_name_ptr
	b->set_value(9);
	EXPECT_EQ(b->get_value(), 9);
	free_object(b);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST(ObjectCalls, FreeByName) {
	Object *o = new_object<Object>();
	const ObjectID id = o->get_instance_id();
	EXPECT_TRUE(o->has_method("free"));
	Variant::CallError error;
	error.error = Variant::CallError::CALL_INVALID_METHOD;
	const Variant result = o->call("free", nullptr, 0, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(result.get_type(), Variant::NIL);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);

	Object *other = new_object<Object>();
	const ObjectID other_id = other->get_instance_id();
	other->call_all_levels("free");
	EXPECT_EQ(ObjectDB::get_instance(other_id), nullptr);
}

TEST(ObjectCalls, FreeByNameRefusedForCountedObjects) {
	// Deleting a counted object by name would leave its handles dangling.
	Ref<TestRef> r;
	r.create_new();
	Variant::CallError error;
	r->call("free", nullptr, 0, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_METHOD);
	r->call_all_levels("free");
	EXPECT_TRUE(ObjectDB::instance_validate(r.ptr()));
	EXPECT_EQ(r->get_reference_count(), 1u);
}

TEST(ObjectCalls, NativeMethodsByName) {
	TestDerived *d = new_derived();
	Variant::CallError error;
	const Variant two = 2;
	const Variant *args[1] = { &two };
	EXPECT_EQ(int(d->call("add", args, 1, error)), 52); // b defaults to 5
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	EXPECT_TRUE(d->has_method("add"));
	EXPECT_TRUE(d->has_method("take_base"));
	EXPECT_FALSE(d->has_method("no_such_method"));

	const Variant nothing = d->call("no_such_method", args, 1, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(nothing.get_type(), Variant::NIL);

	// A class's own binder wins over its ancestor's of the same name.
	EXPECT_TRUE(String(d->call("describe")) == "derived");
	TestBase *b = static_cast<TestBase *>(ClassDB::instance("TestBase"));
	EXPECT_TRUE(String(b->call("describe")) == "base");
	free_object(b);
	free_object(d);
}

TEST(ObjectCalls, FiveValueFormsStopAtTheFirstNil) {
	TestDerived *d = new_derived();
	// echo_args answers its last argument, or the count when there is none.
	EXPECT_EQ(int(d->call("echo_args", 1, Variant(), 3)), 1);
	EXPECT_EQ(int(d->call("echo_args", 1, 2, 3)), 3);
	EXPECT_EQ(int(d->call("echo_args")), 0);
	free_object(d);
}

TEST(ObjectCalls, ScriptInstanceFirstThenNative) {
	TestBase *b = static_cast<TestBase *>(ClassDB::instance("TestBase"));
	attach_script_instance(b);
	EXPECT_TRUE(b->has_method("script_only"));
	EXPECT_TRUE(b->has_method("shared_method"));

	clear_object_trace();
	EXPECT_TRUE(String(b->call("shared_method")) == "script");
	EXPECT_EQ(traced(), (std::vector<std::string>{ "script call shared_method 0" }));

	// The script does not know "describe": the native method answers.
	EXPECT_TRUE(String(b->call("describe")) == "base");

	// A script method that rejects its arguments ends the call there.
	Variant::CallError error;
	EXPECT_EQ(b->call("add", nullptr, 0, error).get_type(), Variant::NIL);
	EXPECT_EQ(error.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);

	clear_object_trace();
	const Variant four = 4;
	const Variant *args[1] = { &four };
	b->call_all_levels("record", args, 1);
	b->call_all_levels_reversed("record", args, 1);
	EXPECT_EQ(traced(), (std::vector<std::string>{ "script all record", "record 4", "record 4", "script reversed record" }));
	free_object(b);
}

TEST(ObjectCalls, CallvReportsFailure) {
	TestBase *b = static_cast<TestBase *>(ClassDB::instance("TestBase"));
	Array args;
	args.push_back(1);
	args.push_back(2);
	EXPECT_EQ(int(b->callv("add", args)), 21);
	ReportCapture capture;
	EXPECT_EQ(b->callv("missing", Array()).get_type(), Variant::NIL);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: Variant()");
	EXPECT_EQ(capture.last().function, "callv");
	EXPECT_EQ(capture.last().file, "core/object");
	EXPECT_EQ(capture.last().line, 829);
	free_object(b);
}

TEST(ObjectText, DefaultAndScriptTextForms) {
	Object *o = new_object<Object>();
	EXPECT_TRUE(o->to_string() == "[Object:" + String::from_int64(int64_t(o->get_instance_id())) + "]");
	TestScriptInstance *instance = attach_script_instance(o);
	EXPECT_TRUE(o->to_string() == "[Object:" + String::from_int64(int64_t(o->get_instance_id())) + "]");
	instance->answer_to_string = true;
	EXPECT_TRUE(o->to_string() == "scripted");
	free_object(o);
}

TEST(ObjectScript, AttachingScriptsAndInstances) {
	Object *o = new_object<Object>();
	Ref<TestScript> script;
	script.create_new();
	o->set_script(RefPtr::share(script.ptr()));
	ASSERT_NE(o->get_script_instance(), nullptr);
	EXPECT_EQ(static_cast<TestScriptInstance *>(o->get_script_instance())->owner, o);
	EXPECT_EQ(o->get_script().get(), script.ptr());

	// The same script again keeps the instance.
	ScriptInstance *first = o->get_script_instance();
	o->set_script(RefPtr::share(script.ptr()));
	EXPECT_EQ(o->get_script_instance(), first);

	// A script that cannot be instanced leaves no instance.
	Ref<TestScript> inert;
	inert.create_new();
	inert->instanceable = false;
	o->set_script(RefPtr::share(inert.ptr()));
	EXPECT_EQ(o->get_script_instance(), nullptr);
	EXPECT_EQ(o->get_script().get(), inert.ptr());

	// An instance set directly brings its script along; null clears both.
	TestScriptInstance *direct = new_object<TestScriptInstance>();
	direct->script_ref = RefPtr::share(script.ptr());
	o->set_script_instance(direct);
	EXPECT_EQ(o->get_script().get(), script.ptr());
	o->set_script_instance(nullptr);
	EXPECT_TRUE(o->get_script().is_null());
	free_object(o);
}

TEST(ObjectFlags, TranslationAndSignalBlocking) {
	Object *o = new_object<Object>();
	EXPECT_TRUE(o->can_translate_messages());
	EXPECT_TRUE(o->tr("Hello") == "Hello");
	o->set_message_translation(false);
	EXPECT_TRUE(o->tr("Hello") == "Hello");
	EXPECT_FALSE(o->is_blocking_signals());
	o->set_block_signals(true);
	EXPECT_TRUE(o->is_blocking_signals());
	EXPECT_FALSE(o->is_queued_for_deletion());
	free_object(o);
}

TEST(ObjectSignals, ListsClassSignalsBaseAfterDerived) {
	TestDerived *d = new_derived();
	List<MethodSignature> signals;
	d->get_signal_list(&signals);
	ASSERT_EQ(signals.size(), 3);
	EXPECT_TRUE(signals[0].name == "derived_signal");
	EXPECT_TRUE(signals[1].name == "base_signal");
	EXPECT_TRUE(signals[2].name == "script_changed");
	free_object(d);
}

TEST(ObjectDBCleanup, QuietWithoutObjectsAndReportsLeaks) {
	{
		ReportCapture capture;
		ObjectDB::cleanup();
		EXPECT_EQ(capture.count(), 0u);
	}

	Object *leaked = new_object<Object>();
	const ObjectID id = leaked->get_instance_id();
	std::vector<Object *> more;
	for (int i = 0; i < 40; i++) {
		more.push_back(new_object<Object>());
	}
	// Many ids later, two more: the oldest leaks and the newest are listed together, in
	// the order they were made.
	for (int i = 0; i < 10000; i++) {
		free_object(new_object<Object>());
	}
	std::vector<Object *> late;
	late.push_back(new_object<Object>());
	late.push_back(new_object<Object>());
	OS *os = OS::get_singleton();
	const bool was_verbose = os->is_stdout_verbose();
	os->set_stdout_verbose(true);
	std::vector<std::string> lines;
	{
		struct Lines {
			static void print(void *p_userdata, const String &p_string, bool p_error) {
				(void)p_error;
				static_cast<std::vector<std::string> *>(p_userdata)->push_back(p_string.utf8().get_data());
			}
		};
		PrintHandlerEntry handler;
		handler.printfunc = Lines::print;
		handler.userdata = &lines;
		add_print_handler(&handler);
		ReportCapture capture;
		ObjectDB::cleanup();
		remove_print_handler(&handler);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "ObjectDB instances leaked at exit (run with --verbose for details).");
		EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
		EXPECT_EQ(capture.last().function, "cleanup");
		EXPECT_EQ(capture.last().line, 2069);
	}
	os->set_stdout_verbose(was_verbose);
	// One line per object, oldest first, then the hint.
	ASSERT_EQ(lines.size(), 2u + more.size() + late.size());
	EXPECT_EQ(lines[0], "Leaked instance: Object:" + std::to_string(id));
	for (size_t i = 0; i < more.size(); i++) {
		EXPECT_EQ(lines[1 + i], "Leaked instance: Object:" + std::to_string(id + 1 + i));
	}
	for (size_t i = 0; i < late.size(); i++) {
		EXPECT_EQ(lines[1 + more.size() + i], "Leaked instance: Object:" + std::to_string(late[i]->get_instance_id()));
	}
	EXPECT_EQ(lines.back().rfind("Hint: Leaked instances typically happen", 0), 0u);
	for (Object *object : late) {
		EXPECT_EQ(ObjectDB::get_instance(object->get_instance_id()), nullptr);
		EXPECT_FALSE(ObjectDB::instance_validate(object));
		more.push_back(object);
	}
	EXPECT_FALSE(ObjectDB::instance_validate(leaked));
	EXPECT_EQ(ObjectDB::get_object_count(), 0);

	// Forgotten, not freed: the object still works and is deleted as usual.
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	free_object(leaked);
	for (Object *object : more) {
		free_object(object);
	}
}

// ---- Class checks ----

namespace {

// A chain five levels below Object, a sibling branch, and what the second level saw of
// the whole object while it was built and destroyed.
struct CastSeen {
	bool in_constructor = true;
	bool in_destructor = true;
};
CastSeen cast_seen;

class CastChainOne : public Object {
	ZARVO_CLASS(CastChainOne, Object);
};
class CastChainFive;
class CastChainTwo : public CastChainOne {
	ZARVO_CLASS(CastChainTwo, CastChainOne);

public:
	CastChainTwo();
	~CastChainTwo() override;
};
class CastChainThree : public CastChainTwo {
	ZARVO_CLASS(CastChainThree, CastChainTwo);
};
class CastChainFour : public CastChainThree {
	ZARVO_CLASS(CastChainFour, CastChainThree);
};
class CastChainFive : public CastChainFour {
	ZARVO_CLASS(CastChainFive, CastChainFour);
};
class CastSiblingThree : public CastChainTwo {
	ZARVO_CLASS(CastSiblingThree, CastChainTwo);
};
class CastSiblingFour : public CastSiblingThree {
	ZARVO_CLASS(CastSiblingFour, CastSiblingThree);
};
// Declared without its own class entry: checked by the language's cast.
class CastUndeclared : public CastChainFive {};

CastChainTwo::CastChainTwo() {
	cast_seen.in_constructor = Object::cast_to<CastChainThree>(this) != nullptr;
}
CastChainTwo::~CastChainTwo() {
	cast_seen.in_destructor = Object::cast_to<CastChainThree>(this) != nullptr;
}

template <class T>
Object *made(bool p_complete) {
	T *object = new_object<T>();
	if (p_complete) {
		object->post_initialize();
	}
	return object;
}

// Each class check beside the language's own answer.
struct CastAnswers {
	std::vector<bool> cast;
	std::vector<bool> expected;
	std::vector<bool> by_tag;
};

template <class T>
void ask(Object *p_object, CastAnswers &r_answers) {
	r_answers.cast.push_back(Object::cast_to<T>(p_object) != nullptr);
	r_answers.expected.push_back(dynamic_cast<T *>(p_object) != nullptr);
	r_answers.by_tag.push_back(p_object->is_class_tag(T::get_class_tag_static()));
}

// The classes enter the registry with their first complete object, once per process:
// before the tests, so that no test counts the registry's blocks as its own.
class ObjectClassCheck : public ::testing::Test {
public:
	static void SetUpTestSuite() {
		free_object(made<CastChainFive>(true));
		free_object(made<CastSiblingFour>(true));
	}
};

} // namespace

// Every object of the chain and the sibling branch against every class, before and after
// post-initialisation and with a script instance: the answers are the language's.
TEST_F(ObjectClassCheck, CastFollowsTheWholeChainAndNothingBeside) {
	Object *(*const makers[])(bool) = {
		&made<Object>,
		&made<CastChainOne>,
		&made<CastChainTwo>,
		&made<CastChainThree>,
		&made<CastChainFour>,
		&made<CastChainFive>,
		&made<CastSiblingThree>,
		&made<CastSiblingFour>,
		&made<CastUndeclared>,
	};
	for (int stage = 0; stage < 3; stage++) {
		for (size_t m = 0; m < sizeof(makers) / sizeof(makers[0]); m++) {
			Object *object = makers[m](stage > 0);
			if (stage == 2) {
				attach_script_instance(object);
			}
			CastAnswers a;
			ask<Object>(object, a);
			ask<CastChainOne>(object, a);
			ask<CastChainTwo>(object, a);
			ask<CastChainThree>(object, a);
			ask<CastChainFour>(object, a);
			ask<CastChainFive>(object, a);
			ask<CastSiblingThree>(object, a);
			ask<CastSiblingFour>(object, a);
			ask<Reference>(object, a);
			EXPECT_EQ(a.cast, a.expected) << "maker " << m << " stage " << stage;
			EXPECT_EQ(a.by_tag, a.expected) << "maker " << m << " stage " << stage;
			EXPECT_EQ(Object::cast_to<CastUndeclared>(object) != nullptr, m == 8);
			free_object(object);
		}
	}
	// A pointer that is no class's tag is only compared.
	const int stray = 0;
	Object *five = made<CastChainFive>(true);
	EXPECT_FALSE(five->is_class_tag(&stray));
	EXPECT_FALSE(five->is_class_tag(nullptr));
	EXPECT_EQ(Object::cast_to<CastChainFive>(static_cast<Object *>(nullptr)), nullptr);
	free_object(five);
}

// While a base level is built or torn down, the object is of that level's class only.
TEST_F(ObjectClassCheck, BaseLevelsSeeTheirOwnClassWhileBuiltAndDestroyed) {
	cast_seen = CastSeen();
	Object *five = made<CastChainFive>(true);
	EXPECT_FALSE(cast_seen.in_constructor);
	EXPECT_NE(Object::cast_to<CastChainThree>(five), nullptr);
	free_object(five);
	EXPECT_FALSE(cast_seen.in_destructor);
}
