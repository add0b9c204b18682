#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "core/os/memory.h"
#include "core/os/thread.h"
#include "core/reference.h"
#include "core/script_language.h"
#include "core/variant_payload.h"
#include "tests/core/test_object_classes.h"
#include "tests/test_utils.h"

namespace {

// Counts what happens to it; may refuse to die once.
class RefProbe : public Reference {
public:
	struct Log {
		int postinitialize = 0;
		int predelete = 0;
		int destroyed = 0;
		bool keep_alive = false;
	};

	Log *log;

	explicit RefProbe(Log *p_log = nullptr) :
			log(p_log) {}
	~RefProbe() override {
		if (log) {
			log->destroyed++;
		}
	}

protected:
	void dispatch_notification(int p_what, bool p_reversed) override {
		if (!log) {
			return;
		}
		if (p_what == NOTIFICATION_POSTINITIALIZE) {
			EXPECT_FALSE(p_reversed);
			log->postinitialize++;
		} else if (p_what == NOTIFICATION_PREDELETE) {
			EXPECT_TRUE(p_reversed); // most derived level first
			log->predelete++;
			if (log->keep_alive) {
				cancel_deletion();
			}
		}
	}
};

class OtherProbe : public Reference {};

// create_new builds with the default constructor; the log comes through a global.
RefProbe::Log *created_log = nullptr;

class CreatedProbe : public RefProbe {
public:
	CreatedProbe() :
			RefProbe(created_log) {}
};

} // namespace

TEST(RefHandle, FirstOwnerEndsWithOneCount) {
	RefProbe::Log log;
	uint64_t blocks = Memory::get_live_blocks();
	RefProbe *raw = new_object<RefProbe>(&log);
	EXPECT_EQ(raw->get_reference_count(), 1u);
	EXPECT_FALSE(raw->is_referenced());
	{
		Ref<RefProbe> a(raw);
		EXPECT_EQ(a.ptr(), raw);
		EXPECT_EQ(raw->get_reference_count(), 1u); // not 2
		EXPECT_TRUE(raw->is_referenced());

		// A second handle from the raw pointer of an owned object only adds an owner.
		Ref<RefProbe> b(raw);
		EXPECT_EQ(raw->get_reference_count(), 2u);
		b.unref();
		EXPECT_TRUE(b.is_null());
		EXPECT_EQ(raw->get_reference_count(), 1u);
		EXPECT_EQ(log.predelete, 0);
	}
	EXPECT_EQ(log.predelete, 1);
	EXPECT_EQ(log.destroyed, 1);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}

// The first taking leaves the count as the object stands, whoever counted it before, and a
// count at 0 (final) or at its largest value refuses it without using up the first taking.
TEST(RefHandle, FirstTakingLeavesTheCountAsItStands) {
	struct Case {
		int extra; // references taken before the first owner
		bool zero; // the count was driven to 0 first
	};
	const Case cases[] = { { 0, false }, { 1, false }, { 3, false }, { 0, true } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.extra * 10 + int(c.zero));
		RefProbe::Log log;
		RefProbe *raw = new_object<RefProbe>(&log);
		for (int i = 0; i < c.extra; i++) {
			ASSERT_TRUE(raw->reference());
		}
		if (c.zero) {
			EXPECT_TRUE(raw->unreference());
		}
		const uint32_t before = raw->get_reference_count();
		EXPECT_EQ(raw->init_ref(), !c.zero);
		EXPECT_EQ(raw->get_reference_count(), before);
		EXPECT_EQ(raw->is_referenced(), !c.zero);
		// A second taking only adds an owner.
		if (!c.zero) {
			EXPECT_TRUE(raw->init_ref());
			EXPECT_EQ(raw->get_reference_count(), before + 1);
			for (uint32_t i = 0; i < before + 1; i++) {
				raw->unreference();
			}
		}
		EXPECT_EQ(raw->get_reference_count(), 0u);
		EXPECT_EQ(log.destroyed, 0);
		free_object(raw);
		EXPECT_EQ(log.destroyed, 1);
	}
}

TEST(RefHandle, NullPointerIsReported) {
	ReportCapture capture;
	Ref<RefProbe> handle(static_cast<RefProbe *>(nullptr));
	EXPECT_TRUE(handle.is_null());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "ref_pointer");
	EXPECT_EQ(capture.last().file, "core/reference");
	EXPECT_EQ(capture.last().line, 77);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_ref\" is true.");
}

TEST(RefHandle, SelfAndSameObjectAssignmentKeepCounts) {
	RefProbe::Log log;
	Ref<RefProbe> a(new_object<RefProbe>(&log));
	Ref<RefProbe> b = a;
	EXPECT_EQ(a->get_reference_count(), 2u);
	Ref<RefProbe> &alias = a;
	a = alias;
	EXPECT_EQ(a->get_reference_count(), 2u);
	a = b;
	b = a;
	EXPECT_EQ(a->get_reference_count(), 2u);
	EXPECT_EQ(a, b);

	Ref<RefProbe> empty;
	Ref<RefProbe> other_empty;
	empty = other_empty;
	EXPECT_TRUE(empty.is_null());

	// Assigning over a handle lets go of its old object.
	RefProbe::Log other_log;
	Ref<RefProbe> c(new_object<RefProbe>(&other_log));
	c = a;
	EXPECT_EQ(other_log.destroyed, 1);
	EXPECT_EQ(a->get_reference_count(), 3u);
	EXPECT_EQ(log.destroyed, 0);
}

TEST(RefHandle, CancelledDeletionLeavesObjectAliveAndHandleEmpty) {
	RefProbe::Log log;
	log.keep_alive = true;
	uint64_t blocks = Memory::get_live_blocks();
	RefProbe *raw = new_object<RefProbe>(&log);
	// The object and its entries in the object registry.
	const uint64_t with_object = Memory::get_live_blocks();
	Ref<RefProbe> handle(raw);
	handle.unref();
	EXPECT_TRUE(handle.is_null());
	EXPECT_EQ(log.predelete, 1);
	EXPECT_EQ(log.destroyed, 0);
	EXPECT_EQ(raw->get_reference_count(), 0u);
	EXPECT_EQ(Memory::get_live_blocks(), with_object);

	// A count of 0 is final: no handle can take the object again.
	EXPECT_FALSE(raw->reference());
	Ref<RefProbe> again(raw);
	EXPECT_TRUE(again.is_null());
	EXPECT_EQ(raw->get_reference_count(), 0u);

	log.keep_alive = false;
	free_object(raw);
	EXPECT_EQ(log.destroyed, 1);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}

// A handle whose count was refused must not keep the pointer: it would not own the object
// and could outlive it.
TEST(RefHandle, RefusedCountKeepsNoPointer) {
	RefProbe::Log log;
	RefProbe *raw = new_object<RefProbe>(&log);
	Ref<RefProbe> owner(raw);
	// As a script calling unreference by hand: the count drops to 0 without deletion.
	EXPECT_TRUE(raw->unreference());
	EXPECT_EQ(raw->get_reference_count(), 0u);

	Ref<RefProbe> copied(owner);
	EXPECT_TRUE(copied.is_null());
	Ref<RefProbe> assigned;
	assigned = owner;
	EXPECT_TRUE(assigned.is_null());
	Ref<Reference> widened(owner);
	EXPECT_TRUE(widened.is_null());
	Ref<Reference> widened_assigned;
	widened_assigned = owner;
	EXPECT_TRUE(widened_assigned.is_null());
	EXPECT_EQ(raw->get_reference_count(), 0u);

	// The owner's release drives the count below 0 and deletes nothing.
	owner.unref();
	EXPECT_EQ(log.destroyed, 0);
	free_object(raw);
	EXPECT_EQ(log.destroyed, 1);
}

TEST(RefHandle, ClassCheckedConversions) {
	RefProbe::Log log;
	Ref<RefProbe> probe(new_object<RefProbe>(&log));
	Ref<Reference> base(probe);
	EXPECT_EQ(base.ptr(), probe.ptr());
	EXPECT_EQ(probe->get_reference_count(), 2u);

	ReportCapture capture;
	Ref<RefProbe> back(base);
	EXPECT_EQ(back.ptr(), probe.ptr());
	Ref<OtherProbe> wrong(base);
	EXPECT_TRUE(wrong.is_null());
	EXPECT_EQ(probe->get_reference_count(), 3u);

	// Assignment of another class: a mismatch empties the target, a match shares.
	Ref<OtherProbe> other(new_object<OtherProbe>());
	Ref<Reference> holder(other);
	holder = probe;
	EXPECT_EQ(holder.ptr(), static_cast<Reference *>(probe.ptr()));
	other = holder;
	EXPECT_TRUE(other.is_null()); // and the OtherProbe went with its last handle
	holder = Ref<OtherProbe>();
	EXPECT_TRUE(holder.is_null());
	EXPECT_EQ(probe->get_reference_count(), 3u);
	EXPECT_EQ(capture.count(), 0u);
}

TEST(RefHandle, CreateNewReplacesTheHeldObject) {
	RefProbe::Log created;
	created_log = &created;
	Ref<CreatedProbe> handle;
	handle.create_new();
	ASSERT_TRUE(handle.is_valid());
	EXPECT_EQ(handle->get_reference_count(), 1u);
	EXPECT_TRUE(handle->is_referenced());
	EXPECT_EQ(created.postinitialize, 1);

	// The old object goes with its last count.
	CreatedProbe *first = handle.ptr();
	handle.create_new();
	EXPECT_NE(handle.ptr(), first);
	EXPECT_EQ(created.destroyed, 1);
	EXPECT_EQ(created.predelete, 1);
	EXPECT_EQ(created.postinitialize, 2);
	EXPECT_EQ(handle->get_reference_count(), 1u);

	// An old object with other owners stays.
	Ref<CreatedProbe> keep = handle;
	handle.create_new();
	EXPECT_EQ(created.destroyed, 1);
	EXPECT_EQ(keep->get_reference_count(), 1u);
	EXPECT_EQ(handle->get_reference_count(), 1u);
	keep.clear();
	handle.clear();
	EXPECT_EQ(created.destroyed, 3);
	EXPECT_EQ(created.postinitialize, 3);
	created_log = nullptr;
}

// Handles of one object copied and dropped on several threads: exactly one deletion, by
// whichever thread let go last.
TEST(RefHandle, CountsAreThreadSafe) {
	RefProbe::Log log;
	struct Shared {
		Ref<RefProbe> origin;
		std::atomic<bool> go{ false };
	} shared;
	shared.origin = Ref<RefProbe>(new_object<RefProbe>(&log));

	const int thread_count = 4;
	Thread threads[thread_count];
	for (int i = 0; i < thread_count; i++) {
		threads[i].start([](void *p_ud) {
			Shared *s = static_cast<Shared *>(p_ud);
			Ref<RefProbe> mine = s->origin; // copied before the origin goes
			while (!s->go.load()) {
			}
			for (int n = 0; n < 20000; n++) {
				Ref<RefProbe> copy = mine;
				Ref<RefProbe> other(copy);
				copy.unref();
			}
		},
				&shared);
	}
	// Every thread holds its own handle before the origin is dropped.
	while (shared.origin->get_reference_count() < uint32_t(thread_count) + 1) {
		std::this_thread::yield();
	}
	shared.origin.unref();
	shared.go = true;
	for (int i = 0; i < thread_count; i++) {
		threads[i].wait_to_finish();
	}
	EXPECT_EQ(log.predelete, 1);
	EXPECT_EQ(log.destroyed, 1);
}

namespace {

// Records the count changes it is told about; may refuse the deletion at 0.
class CountingInstance : public ScriptInstance {
public:
	struct Log {
		std::vector<std::pair<char, uint32_t>> events; // '+' or '-', and the count then
		bool veto_at_zero = false;
	};
	Reference *owner;
	Log *log;

	CountingInstance(Reference *p_owner, Log *p_log, bool p_hears_counts = true) :
			owner(p_owner), log(p_log) {
		if (p_hears_counts) {
			set_hears_counts();
		}
	}

	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	bool has_method(const StringName &) const override { return false; }
	Variant call(const StringName &, const Variant **, int, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	void call_all_levels(const StringName &, const Variant **, int) override {}
	void call_all_levels_reversed(const StringName &, const Variant **, int) override {}
	void notification(int) override {}
	RefPtr get_script() const override { return RefPtr(); }

	void refcount_incremented() override {
		log->events.push_back({ '+', owner->get_reference_count() });
	}
	bool refcount_decremented() override {
		const uint32_t count = owner->get_reference_count();
		log->events.push_back({ '-', count });
		return !(log->veto_at_zero && count == 0);
	}
};

} // namespace

TEST(ReferenceHooks, ScriptInstanceSeesOnlyTheEdgeCrossings) {
	CountingInstance::Log log;
	RefProbe::Log probe_log;
	RefProbe *raw = new_object<RefProbe>(&probe_log);
	raw->set_script_instance(new_object<CountingInstance>(raw, &log));
	{
		// The first taking goes 1 -> 2 -> 1.
		Ref<RefProbe> a(raw);
		ASSERT_EQ(log.events.size(), 2u);
		EXPECT_EQ(log.events[0], std::make_pair('+', 2u));
		EXPECT_EQ(log.events[1], std::make_pair('-', 1u));

		// 1 -> 2 is told, 2 -> 3 and 3 -> 2 are not, 2 -> 1 is.
		log.events.clear();
		Ref<RefProbe> b = a;
		Ref<RefProbe> c = a;
		c.unref();
		b.unref();
		ASSERT_EQ(log.events.size(), 2u);
		EXPECT_EQ(log.events[0], std::make_pair('+', 2u));
		EXPECT_EQ(log.events[1], std::make_pair('-', 1u));
		log.events.clear();
	}
	// The last release is told with the count at 0, and the object goes.
	ASSERT_EQ(log.events.size(), 1u);
	EXPECT_EQ(log.events[0], std::make_pair('-', 0u));
	EXPECT_EQ(probe_log.destroyed, 1);
}

TEST(ReferenceHooks, ScriptInstanceCanKeepTheObjectAtZero) {
	CountingInstance::Log log;
	log.veto_at_zero = true;
	RefProbe::Log probe_log;
	RefProbe *raw = new_object<RefProbe>(&probe_log);
	raw->set_script_instance(new_object<CountingInstance>(raw, &log));
	Ref<RefProbe> handle(raw);
	handle.unref();
	EXPECT_TRUE(handle.is_null());
	EXPECT_EQ(probe_log.predelete, 0);
	EXPECT_EQ(probe_log.destroyed, 0);
	EXPECT_EQ(raw->get_reference_count(), 0u);
	// 0 stays final.
	EXPECT_FALSE(raw->reference());
	free_object(raw);
	EXPECT_EQ(probe_log.destroyed, 1);
}

namespace {

// Hears counts; the release that leaves one owner waits in its telling until let go.
class SlowToldInstance : public CountingInstance {
public:
	std::atomic<bool> armed{ false };
	std::atomic<bool> telling{ false };
	std::atomic<bool> let_go{ false };

	using CountingInstance::CountingInstance;
	bool refcount_decremented() override {
		if (armed.load() && owner->get_reference_count() == 1) {
			telling = true;
			while (!let_go.load()) {
				std::this_thread::yield();
			}
			// Nothing of the object is read from here on.
		}
		return true;
	}
};

// Records and vetoes like a counting instance, but does not say it hears counts.
class DeafInstance : public CountingInstance {
public:
	DeafInstance(Reference *p_owner, Log *p_log) :
			CountingInstance(p_owner, p_log, false) {}
};

} // namespace

// Two owners on two threads let go at once: the one whose release leaves one owner is still
// telling the instance when the other's release takes the count to 0. The object, and its
// instance with it, must outlive the telling; the last release does not wait for it, and
// the earlier one, finishing last, deletes the object.
TEST(ReferenceHooks, TheObjectOutlivesAnEarlierReleaseStillBeingTold) {
	CountingInstance::Log log;
	RefProbe::Log probe_log;
	RefProbe *raw = new_object<RefProbe>(&probe_log);
	SlowToldInstance *instance = new_object<SlowToldInstance>(raw, &log);
	raw->set_script_instance(instance);
	Ref<RefProbe> first(raw);
	Ref<RefProbe> second = first;
	ASSERT_EQ(raw->get_reference_count(), 2u);
	instance->armed = true;

	std::thread early([&first]() { first.unref(); });
	while (!instance->telling.load()) {
		std::this_thread::yield();
	}
	second.unref();
	EXPECT_TRUE(second.is_null());
	EXPECT_EQ(raw->get_reference_count(), 0u);
	EXPECT_EQ(probe_log.predelete, 0);
	EXPECT_EQ(probe_log.destroyed, 0);

	instance->let_go = true;
	early.join();
	EXPECT_EQ(probe_log.predelete, 1);
	EXPECT_EQ(probe_log.destroyed, 1);
}

namespace {

// A language stand-in whose count hook takes the language's own lock, as a language
// guarding its bindings does; it notes when a release has come to the lock.
class LockingToldInstance : public CountingInstance {
public:
	std::recursive_mutex *language_lock = nullptr;
	std::atomic<int> waiting{ 0 };

	using CountingInstance::CountingInstance;
	bool refcount_decremented() override {
		waiting++;
		std::lock_guard<std::recursive_mutex> hold(*language_lock);
		waiting--;
		return true;
	}
};

} // namespace

// One thread holds the language's lock and lets the last owner go (the language releasing
// a value it held) while another thread's release waits in the hook for that lock. Waiting
// for the other release there would never end; the last release returns, and the other,
// once it gets the lock, deletes the object.
TEST(ReferenceHooks, ALastReleaseUnderTheLanguagesLockDoesNotWaitForAnotherRelease) {
	CountingInstance::Log log;
	RefProbe::Log probe_log;
	RefProbe *raw = new_object<RefProbe>(&probe_log);
	LockingToldInstance *instance = new_object<LockingToldInstance>(raw, &log);
	std::recursive_mutex language_lock;
	instance->language_lock = &language_lock;
	raw->set_script_instance(instance);
	Ref<RefProbe> first(raw);
	Ref<RefProbe> second = first;
	ASSERT_EQ(raw->get_reference_count(), 2u);

	std::atomic<bool> locked{ false };
	std::atomic<bool> last_done{ false };
	std::thread last([&]() {
		std::lock_guard<std::recursive_mutex> hold(language_lock);
		locked = true;
		while (instance->waiting.load() == 0) {
			std::this_thread::yield();
		}
		second.unref();
		last_done = true;
	});
	while (!locked.load()) {
		std::this_thread::yield();
	}
	// Leaves one owner, then waits in the hook for the lock `last` holds.
	std::thread other([&first]() { first.unref(); });
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (!last_done.load() && std::chrono::steady_clock::now() < deadline) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	if (!last_done.load()) {
		// Both threads wait for each other for good; they cannot be joined.
		fprintf(stderr, "the last release waited for a release that waits for its lock\n");
		fflush(stderr);
		std::_Exit(1);
	}
	last.join();
	other.join();
	EXPECT_EQ(probe_log.predelete, 1);
	EXPECT_EQ(probe_log.destroyed, 1);
}

// An instance that does not hear counts is not told of releases: its answer counts as
// true, so the last release deletes the object even where the instance would veto. A second
// owner is still announced to it.
TEST(ReferenceHooks, AnInstanceThatDoesNotHearCountsIsNotToldOfReleases) {
	CountingInstance::Log log;
	log.veto_at_zero = true;
	RefProbe::Log probe_log;
	RefProbe *raw = new_object<RefProbe>(&probe_log);
	DeafInstance *instance = new_object<DeafInstance>(raw, &log);
	EXPECT_FALSE(instance->hears_counts());
	raw->set_script_instance(instance);
	{
		Ref<RefProbe> a(raw);
		Ref<RefProbe> b = a;
		EXPECT_EQ(raw->get_reference_count(), 2u);
		b.unref();
		EXPECT_EQ(raw->get_reference_count(), 1u);
	}
	// Only the moves from one owner to two: the first taking's and b's.
	ASSERT_EQ(log.events.size(), 2u);
	EXPECT_EQ(log.events[0], std::make_pair('+', 2u));
	EXPECT_EQ(log.events[1], std::make_pair('+', 2u));
	EXPECT_EQ(probe_log.destroyed, 1);
}

namespace {

// Records like a counting instance, hearing what it is made to hear.
class ChoosyInstance : public CountingInstance {
public:
	ChoosyInstance(Reference *p_owner, Log *p_log, bool p_second_owner, bool p_releases) :
			CountingInstance(p_owner, p_log, p_releases) {
		if (!p_second_owner) {
			set_deaf_to_second_owner();
		}
	}
};

// The events one run of counting gives: a first taking, a second owner that comes and
// goes through every way a count is taken (reference, reference_held, a handle copy),
// and the last release.
std::vector<std::pair<char, uint32_t>> count_events(bool p_second_owner, bool p_releases, RefProbe::Log *r_probe) {
	CountingInstance::Log log;
	RefProbe *raw = new_object<RefProbe>(r_probe);
	raw->set_script_instance(new_object<ChoosyInstance>(raw, &log, p_second_owner, p_releases));
	{
		Ref<RefProbe> a(raw);
		EXPECT_EQ(raw->get_reference_count(), 1u);
		EXPECT_TRUE(raw->is_referenced());
		EXPECT_TRUE(raw->reference());
		EXPECT_FALSE(raw->unreference());
		EXPECT_TRUE(raw->reference_held());
		EXPECT_FALSE(raw->unreference());
		Ref<RefProbe> b = a;
		EXPECT_EQ(raw->get_reference_count(), 2u);
	}
	return log.events;
}

} // namespace

// What an instance hears decides what it is told, and nothing else: the counts, the
// deletion and the notification are the same for every kind.
TEST(ReferenceHooks, AnInstanceIsToldExactlyWhatItHears) {
	typedef std::vector<std::pair<char, uint32_t>> Events;
	struct Case {
		bool second_owner;
		bool releases;
		Events expected;
	} cases[] = {
		// The first taking's round trip, then three second owners that come and go, and
		// the last release at 0.
		{ true, true,
				{ { '+', 2u }, { '-', 1u }, { '+', 2u }, { '-', 1u }, { '+', 2u }, { '-', 1u }, { '+', 2u }, { '-', 1u },
						{ '-', 0u } } },
		{ true, false, { { '+', 2u }, { '+', 2u }, { '+', 2u }, { '+', 2u } } },
		{ false, true, { { '-', 1u }, { '-', 1u }, { '-', 1u }, { '-', 1u }, { '-', 0u } } },
		// Hearing nothing, the first owner takes the count held since construction over.
		{ false, false, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "second owner " << c.second_owner << ", releases " << c.releases);
		RefProbe::Log probe_log;
		EXPECT_EQ(count_events(c.second_owner, c.releases, &probe_log), c.expected);
		EXPECT_EQ(probe_log.predelete, 1);
		EXPECT_EQ(probe_log.destroyed, 1);
	}
}

// What is told follows the instance attached now: replacing an instance that hears nothing
// by one that hears everything, and removing that one, changes what the counting tells.
TEST(ReferenceHooks, WhatIsToldFollowsTheAttachedInstance) {
	CountingInstance::Log deaf_log;
	CountingInstance::Log hearing_log;
	RefProbe::Log probe_log;
	RefProbe *raw = new_object<RefProbe>(&probe_log);
	raw->set_script_instance(new_object<ChoosyInstance>(raw, &deaf_log, false, false));
	Ref<RefProbe> a(raw);
	{
		Ref<RefProbe> b = a;
	}
	raw->set_script_instance(new_object<ChoosyInstance>(raw, &hearing_log, true, true));
	{
		Ref<RefProbe> b = a;
	}
	const std::vector<std::pair<char, uint32_t>> told = { { '+', 2u }, { '-', 1u } };
	EXPECT_TRUE(deaf_log.events.empty());
	EXPECT_EQ(hearing_log.events, told);
	// Without an instance nothing is read of the one that went.
	raw->set_script_instance(nullptr);
	{
		Ref<RefProbe> b = a;
	}
	EXPECT_EQ(hearing_log.events, told);
	a.unref();
	EXPECT_EQ(probe_log.destroyed, 1);
}

// Scripts reach objects by method name; the counting operations are not among the names,
// and "free" is refused for counted objects whose handles would dangle.
TEST(ReferenceHooks, ScriptsCannotUnbalanceOrFreeCountedObjects) {
	Ref<TestRef> handle(new_object<TestRef>());
	const char *refused[] = { "reference", "unreference", "init_ref", "free" };
	for (const char *name : refused) {
		SCOPED_TRACE(name);
		Variant::CallError error;
		handle->call(name, nullptr, 0, error);
		EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_METHOD);
		EXPECT_EQ(handle->get_reference_count(), 1u);
	}
	EXPECT_FALSE(ClassDB::has_method("Reference", "reference"));
	EXPECT_FALSE(ClassDB::has_method("Reference", "unreference"));
	EXPECT_FALSE(ClassDB::has_method("Reference", "init_ref"));
	const ObjectID id = handle->get_instance_id();
	handle.unref();
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST(ReferenceHooks, ClassNamesAndCategory) {
	Ref<Reference> handle(Object::cast_to<Reference>(ClassDB::instance("Reference")));
	ASSERT_TRUE(handle.is_valid());
	EXPECT_EQ(handle->get_class(), "Reference");
	EXPECT_TRUE(handle->is_class("Object"));
	EXPECT_FALSE(handle->is_class("WeakRef"));
	List<PropertyInfo> list;
	handle->get_property_list(&list);
	bool found = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		found = found || (e->get().name == "Reference" && e->get().usage == PROPERTY_USAGE_CATEGORY);
	}
	EXPECT_TRUE(found);
}

// The creator's first taking gives what init_ref gives, on fresh objects, on objects
// counted or taken before, on a count at 0 and with a script instance told of the changes.
TEST(ReferenceHooks, TheCreatorsFirstTakingMatchesInitRef) {
	struct Case {
		int extra; // references taken before
		bool taken; // a first owner took it before
		bool zero; // the count was driven to 0 first
		bool instance; // a script instance is told of the changes
	};
	const Case cases[] = {
		{ 0, false, false, false },
		{ 2, false, false, false },
		{ 0, true, false, false },
		{ 0, false, true, false },
		{ 0, false, false, true },
		{ 1, true, false, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.extra * 1000 + c.taken * 100 + c.zero * 10 + c.instance);
		struct Outcome {
			bool result;
			uint32_t count;
			bool referenced;
			std::vector<std::pair<char, uint32_t>> events;
		};
		auto run = [&](bool p_by_creator) {
			RefProbe::Log probe_log;
			CountingInstance::Log log;
			RefProbe *raw = new_object<RefProbe>(&probe_log);
			if (c.instance) {
				raw->set_script_instance(new_object<CountingInstance>(raw, &log));
			}
			for (int i = 0; i < c.extra; i++) {
				EXPECT_TRUE(raw->reference());
			}
			if (c.taken) {
				EXPECT_TRUE(raw->init_ref());
			}
			if (c.zero) {
				raw->unreference();
			}
			log.events.clear();
			Outcome o;
			o.result = p_by_creator ? raw->init_ref_by_creator() : raw->init_ref();
			o.count = raw->get_reference_count();
			o.referenced = raw->is_referenced();
			o.events = log.events;
			free_object(raw);
			EXPECT_EQ(probe_log.destroyed, 1);
			return o;
		};
		const Outcome slow = run(false);
		const Outcome fast = run(true);
		EXPECT_EQ(fast.result, slow.result);
		EXPECT_EQ(fast.count, slow.count);
		EXPECT_EQ(fast.referenced, slow.referenced);
		EXPECT_EQ(fast.events, slow.events);
	}
	// A fresh object's first owner by the creator is its only one: dropping it deletes it.
	RefProbe::Log probe_log;
	RefProbe *raw = new_object<RefProbe>(&probe_log);
	ASSERT_TRUE(raw->init_ref_by_creator());
	EXPECT_EQ(raw->get_reference_count(), 1u);
	EXPECT_TRUE(raw->unreference());
	free_object(raw);
	EXPECT_EQ(probe_log.predelete, 1);
	EXPECT_EQ(probe_log.destroyed, 1);
}

// A further owner taken by a holder of one count (reference_held) and by anyone
// (reference) gives the same result, count and announcements, at the edge from one owner
// to two and past it, with and without a script instance; the announcement reads the
// count as it stands after the taking.
TEST(ReferenceCounting, HeldAndPlainTakingsAgree) {
	struct Case {
		int extra; // owners added before, after the first one took the object
		bool instance;
		std::vector<std::pair<char, uint32_t>> expected;
	};
	const Case cases[] = {
		{ 0, false, {} },
		{ 0, true, { { '+', 2u } } },
		{ 1, false, {} },
		{ 1, true, {} },
		{ 4, true, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.extra * 10 + int(c.instance));
		for (bool held : { false, true }) {
			SCOPED_TRACE(held ? "held" : "plain");
			CountingInstance::Log log;
			RefProbe::Log probe_log;
			RefProbe *raw = new_object<RefProbe>(&probe_log);
			if (c.instance) {
				raw->set_script_instance(new_object<CountingInstance>(raw, &log));
			}
			ASSERT_TRUE(raw->init_ref());
			for (int i = 0; i < c.extra; i++) {
				ASSERT_TRUE(raw->reference());
			}
			log.events.clear();
			EXPECT_TRUE(held ? raw->reference_held() : raw->reference());
			EXPECT_EQ(raw->get_reference_count(), uint32_t(c.extra) + 2u);
			EXPECT_EQ(log.events, c.expected);
			for (int i = 0; i < c.extra + 2; i++) {
				EXPECT_EQ(raw->unreference(), i == c.extra + 1);
			}
			EXPECT_EQ(probe_log.destroyed, 0);
			free_object(raw);
		}
	}
}

// Every release tells the script instance when one owner or none is left and nothing
// otherwise; only the last one asks for the deletion, which the instance may refuse.
TEST(ReferenceCounting, ReleasesTellTheLastTwoSteps) {
	struct Case {
		uint32_t owners; // before the release
		bool instance;
		bool veto;
		bool deletes;
		std::vector<std::pair<char, uint32_t>> expected;
	};
	const Case cases[] = {
		{ 1, false, false, true, {} },
		{ 2, false, false, false, {} },
		{ 3, false, false, false, {} },
		{ 1, true, false, true, { { '-', 0u } } },
		{ 1, true, true, false, { { '-', 0u } } },
		{ 2, true, false, false, { { '-', 1u } } },
		{ 2, true, true, false, { { '-', 1u } } },
		{ 3, true, false, false, {} },
		{ 5, true, true, false, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.owners * 100 + c.instance * 10 + c.veto);
		CountingInstance::Log log;
		log.veto_at_zero = c.veto;
		RefProbe::Log probe_log;
		RefProbe *raw = new_object<RefProbe>(&probe_log);
		if (c.instance) {
			raw->set_script_instance(new_object<CountingInstance>(raw, &log));
		}
		ASSERT_TRUE(raw->init_ref());
		for (uint32_t i = 1; i < c.owners; i++) {
			ASSERT_TRUE(raw->reference_held());
		}
		log.events.clear();
		EXPECT_EQ(raw->unreference(), c.deletes);
		EXPECT_EQ(raw->get_reference_count(), c.owners - 1);
		EXPECT_EQ(log.events, c.expected);
		// 0 is final for both ways of taking a count: the object is being deleted.
		if (c.owners == 1) {
			EXPECT_FALSE(raw->reference());
		}
		EXPECT_EQ(probe_log.destroyed, 0);
		free_object(raw);
		EXPECT_EQ(probe_log.destroyed, 1);
	}
}

// Values holding a counted object: every copy (over nothing, a number, another object or
// the same object) holds one count, the object a copy replaces loses its own, and the
// object goes exactly once, with its last hold, while a weak reference to it then finds
// nothing.
TEST(ReferenceCounting, ValueCopiesHoldOneCountEach) {
	RefProbe::Log log;
	RefProbe::Log other_log;
	Ref<RefProbe> handle(new_object<RefProbe>(&log));
	Ref<RefProbe> other_handle(new_object<RefProbe>(&other_log));
	RefProbe *raw = handle.ptr();
	Ref<WeakRef> weak(new_object<WeakRef>());
	weak->set_ref(handle);
	{
		Variant first(handle);
		EXPECT_EQ(raw->get_reference_count(), 2u);
		Variant copy = first;
		EXPECT_EQ(raw->get_reference_count(), 3u);
		Variant over_number = 5;
		over_number = first;
		EXPECT_EQ(raw->get_reference_count(), 4u);
		Variant over_other(other_handle);
		EXPECT_EQ(other_handle->get_reference_count(), 2u);
		over_other = first;
		EXPECT_EQ(raw->get_reference_count(), 5u);
		EXPECT_EQ(other_handle->get_reference_count(), 1u);
		Variant over_same = first;
		over_same = copy;
		EXPECT_EQ(raw->get_reference_count(), 6u);
		VariantWrite::copy_object(over_same, first);
		VariantWrite::copy_object(copy, Variant(other_handle));
		EXPECT_EQ(raw->get_reference_count(), 5u);
		EXPECT_EQ(other_handle->get_reference_count(), 2u);
		{
			Variant through_weak = weak->get_ref();
			EXPECT_EQ(raw->get_reference_count(), 6u);
		}
		Ref<RefProbe> from_value = Ref<RefProbe>::from_variant(first);
		EXPECT_EQ(raw->get_reference_count(), 6u);
		// A number over the slot gives its count back.
		over_number.store_plain(Variant(1.5));
		EXPECT_EQ(over_number.get_type(), Variant::REAL);
		EXPECT_EQ(double(over_number), 1.5);
		EXPECT_EQ(raw->get_reference_count(), 5u);
		handle.unref();
		EXPECT_EQ(raw->get_reference_count(), 4u);
		EXPECT_EQ(log.predelete, 0);
	}
	// The values were the last holds.
	EXPECT_EQ(log.predelete, 1);
	EXPECT_EQ(log.destroyed, 1);
	EXPECT_TRUE(weak->get_ref().get_type() == Variant::NIL);
	EXPECT_EQ(other_handle->get_reference_count(), 1u);
	EXPECT_EQ(other_log.destroyed, 0);

	// A number stored over the last hold deletes the object there and then.
	for (const Variant &number : { Variant(int64_t(3)), Variant(0.25), Variant(true), Variant() }) {
		RefProbe::Log last_log;
		Variant last(Ref<RefProbe>(new_object<RefProbe>(&last_log)));
		last.store_plain(number);
		EXPECT_EQ(last_log.destroyed, 1);
		EXPECT_EQ(last.get_type(), number.get_type());
		EXPECT_TRUE(last == number);
	}
}

namespace {

// Counts the announcements it gets, from any thread.
class ThreadCountingInstance : public CountingInstance {
public:
	std::atomic<int> incremented{ 0 };
	std::atomic<int> decremented{ 0 };

	using CountingInstance::CountingInstance;
	void refcount_incremented() override { incremented++; }
	bool refcount_decremented() override {
		decremented++;
		return true;
	}
};

} // namespace

// Values and handles of two objects copied and dropped on several threads, with weak
// references read meanwhile. The one with a script instance, which the test holds too, is
// told of every move from one owner to two and of every move back, so the two tallies
// match. The other is let go by the threads alone and deleted exactly once, by whichever
// let go last.
TEST(ReferenceCounting, CopiesOnSeveralThreadsKeepTheCountAndItsEdges) {
	RefProbe::Log log;
	RefProbe::Log told_log;
	CountingInstance::Log unused;
	RefProbe *told = new_object<RefProbe>(&told_log);
	ThreadCountingInstance *instance = new_object<ThreadCountingInstance>(told, &unused);
	told->set_script_instance(instance);
	struct Shared {
		Variant told;
		Variant origin;
		Ref<WeakRef> weak;
		std::atomic<int> ready{ 0 };
		std::atomic<bool> go{ false };
	} shared;
	shared.told = Variant(Ref<RefProbe>(told));
	shared.origin = Variant(Ref<RefProbe>(new_object<RefProbe>(&log)));
	shared.weak = Ref<WeakRef>(new_object<WeakRef>());
	shared.weak->set_obj(static_cast<Object *>(shared.origin));

	const int thread_count = 4;
	Thread threads[thread_count];
	for (int i = 0; i < thread_count; i++) {
		threads[i].start([](void *p_ud) {
			Shared *s = static_cast<Shared *>(p_ud);
			Variant mine = s->origin; // copied before the origin goes
			s->ready++;
			while (!s->go.load()) {
			}
			Variant slot = 0;
			for (int n = 0; n < 20000; n++) {
				Variant told_copy = s->told;
				Variant copy = mine;
				VariantWrite::copy_object(slot, copy);
				Ref<RefProbe> handle = Ref<RefProbe>::from_variant(slot);
				slot.store_plain(Variant(n));
				if (n % 16 == 0) {
					Variant weak_copy = s->weak->get_ref();
				}
			}
			// The last holds go at about the same time on every thread.
			s->ready--;
			while (s->ready.load() > 0) {
			}
		},
				&shared);
	}
	while (shared.ready.load() < thread_count) {
		std::this_thread::yield();
	}
	shared.origin = Variant();
	shared.go = true;
	for (int i = 0; i < thread_count; i++) {
		threads[i].wait_to_finish();
	}
	EXPECT_EQ(log.predelete, 1);
	EXPECT_EQ(log.destroyed, 1);
	EXPECT_TRUE(shared.weak->get_ref().get_type() == Variant::NIL);
	EXPECT_EQ(told->get_reference_count(), 1u);
	EXPECT_GT(instance->incremented.load(), 0);
	EXPECT_EQ(instance->decremented.load(), instance->incremented.load());
	shared.told = Variant();
	EXPECT_EQ(told_log.destroyed, 1);
}

// An object value copied over two places at once gives what the two copies in that order
// give: the counts, the object each place then holds, and the object the second place held
// let go (or deleted, when that was its last hold) after both are in place. Where it does
// not apply (a listening script instance, a place holding something else to release, an
// object only named, places that coincide), it does nothing and says so.
TEST(ReferenceCounting, TwoCopiesAtOnceMatchTwoCopies) {
	enum Second { NOTHING, NUMBER, OTHER, OTHER_LAST, SAME, TEXT };
	struct Case {
		Second second;
		int first; // 0: nothing, 1: a number, 2: a text (something to release)
		bool listening; // the object's script instance wants to hear of counts
		bool applies;
	};
	const Case cases[] = {
		{ NOTHING, 0, false, true },
		{ NUMBER, 1, false, true },
		{ OTHER, 0, false, true },
		{ OTHER_LAST, 1, false, true },
		{ SAME, 0, false, true },
		{ TEXT, 0, false, false },
		{ NUMBER, 2, false, false },
		{ NUMBER, 0, true, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(int(c.second) * 100 + c.first * 10 + int(c.listening));
		struct Outcome {
			bool done;
			uint32_t count;
			uint32_t other_count;
			int other_destroyed;
			bool first_holds;
			bool second_holds;
		};
		auto run = [&](bool p_at_once) {
			RefProbe::Log log;
			RefProbe::Log other_log;
			CountingInstance::Log heard;
			Ref<RefProbe> source_handle(new_object<RefProbe>(&log));
			if (c.listening) {
				source_handle->set_script_instance(new_object<CountingInstance>(source_handle.ptr(), &heard));
			}
			Variant source(source_handle);
			Variant first = c.first == 0 ? Variant() : c.first == 1 ? Variant(2.5) : Variant("text");
			Variant second;
			Ref<RefProbe> other(new_object<RefProbe>(&other_log));
			switch (c.second) {
				case NOTHING:
					break;
				case NUMBER:
					second = 7;
					break;
				case OTHER:
				case OTHER_LAST:
					second = Variant(other);
					break;
				case SAME:
					second = source;
					break;
				case TEXT:
					second = "held";
					break;
			}
			if (c.second == OTHER_LAST) {
				other.unref();
			}
			Outcome o;
			if (p_at_once) {
				o.done = VariantWrite::copy_object_twice(first, second, source, [&](Reference *) { return !c.listening; });
			} else {
				o.done = true;
				first = source;
				second = first;
			}
			o.count = source_handle->get_reference_count();
			o.other_count = other.is_valid() ? other->get_reference_count() : 0;
			o.other_destroyed = other_log.destroyed;
			o.first_holds = static_cast<Object *>(first) == source_handle.ptr();
			o.second_holds = static_cast<Object *>(second) == source_handle.ptr();
			return o;
		};
		const Outcome at_once = run(true);
		EXPECT_EQ(at_once.done, c.applies);
		if (!c.applies) {
			continue;
		}
		const Outcome one_by_one = run(false);
		EXPECT_EQ(at_once.count, one_by_one.count);
		EXPECT_EQ(at_once.other_count, one_by_one.other_count);
		EXPECT_EQ(at_once.other_destroyed, one_by_one.other_destroyed);
		EXPECT_TRUE(at_once.first_holds);
		EXPECT_TRUE(at_once.second_holds);
		EXPECT_EQ(at_once.count, 4u); // the handle, the source value and both places
	}
}

namespace {

// Counts its own deletions, from any thread.
class DeletionCounted : public Reference {
public:
	std::atomic<int> *deleted;
	explicit DeletionCounted(std::atomic<int> *p_deleted) :
			deleted(p_deleted) {}
	~DeletionCounted() override { (*deleted)++; }
};

// An instance whose end, deep in its owner's deletion (the counted levels are gone by
// then), says it has begun and waits until it may go on.
class SlowToEndInstance : public CountingInstance {
public:
	std::atomic<bool> *ending;
	std::atomic<bool> *may_end;

	SlowToEndInstance(Reference *p_owner, Log *p_log, std::atomic<bool> *p_ending, std::atomic<bool> *p_may_end) :
			CountingInstance(p_owner, p_log, false), ending(p_ending), may_end(p_may_end) {}
	~SlowToEndInstance() override {
		*ending = true;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!may_end->load() && std::chrono::steady_clock::now() < deadline) {
			std::this_thread::yield();
		}
	}
};

} // namespace

// A weak reference read while its counted target is being deleted on another thread, past
// the point where the object still answers as a counted one, gives an object value holding
// nothing: never the dying object as a plain one.
TEST(ReferenceCounting, AWeakReferenceToATargetBeingDeletedGivesNothing) {
	std::atomic<int> deleted{ 0 };
	std::atomic<bool> ending{ false };
	std::atomic<bool> may_end{ false };
	CountingInstance::Log unused;
	Ref<DeletionCounted> target(new_object<DeletionCounted>(&deleted));
	target->set_script_instance(new_object<SlowToEndInstance>(target.ptr(), &unused, &ending, &may_end));
	Ref<WeakRef> weak(new_object<WeakRef>());
	weak->set_ref(target);

	std::thread worker([&]() { target.unref(); });
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (!ending.load() && std::chrono::steady_clock::now() < deadline) {
		std::this_thread::yield();
	}
	ASSERT_TRUE(ending.load());
	const Variant value = weak->get_ref();
	// Read while the target still dies: a plain object value is found empty once it is gone.
	Object *seen = value;
	may_end = true;
	worker.join();
	EXPECT_EQ(value.get_type(), Variant::OBJECT);
	EXPECT_EQ(seen, nullptr);
	EXPECT_EQ(deleted.load(), 1);
}

// A worker makes counted objects, names each by a weak reference of its own and lets it go
// at once, while the main thread reads the newest weak reference: a value it gets holds
// a count of a live object, and every object is deleted once (the sanitizers watch).
TEST(ReferenceCounting, WeakReferencesReadWhileTheirTargetsGoOnAWorker) {
	const int count = 3000;
	std::atomic<int> deleted{ 0 };
	std::vector<Ref<WeakRef>> weaks(count);
	for (Ref<WeakRef> &weak : weaks) {
		weak = Ref<WeakRef>(new_object<WeakRef>());
	}
	// The newest weak reference, published once it names its target.
	std::atomic<int> newest{ -1 };
	std::thread worker([&]() {
		for (int i = 0; i < count; i++) {
			Ref<DeletionCounted> target(new_object<DeletionCounted>(&deleted));
			weaks[i]->set_ref(target);
			newest.store(i, std::memory_order_release);
		}
	});
	for (int at = -1; at < count - 1;) {
		at = newest.load(std::memory_order_acquire);
		if (at < 0) {
			continue;
		}
		const Variant value = weaks[at]->get_ref();
		Object *object = value;
		if (object) {
			EXPECT_GT(static_cast<Reference *>(object)->get_reference_count(), 0u);
		}
	}
	worker.join();
	EXPECT_EQ(deleted.load(), count);
}
