#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <vector>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/os/memory.h"
#include "core/reference.h"
#include "core/variant.h"

namespace {

// A counted link that writes what happens to it into a shared log: "pre" when told it is
// about to go, "dtor" as its destructor starts, "end" once its members (and so the values
// it holds) are gone. May keep itself alive once.
class LinkProbe : public Reference {
	// Declared first, destroyed last: it marks the end of the members' release.
	struct EndMark {
		LinkProbe *owner;
		~EndMark() {
			if (owner->log) {
				owner->log->push_back("end " + owner->name);
			}
		}
	} end_mark{ this };

public:
	std::vector<std::string> *log;
	std::string name;
	Variant next;
	bool keep_alive = false;

	LinkProbe(std::vector<std::string> *p_log, const std::string &p_name) :
			log(p_log), name(p_name) {}
	~LinkProbe() override {
		if (log) {
			log->push_back("dtor " + name);
		}
	}

protected:
	void dispatch_notification(int p_what, bool) override {
		if (p_what == NOTIFICATION_PREDELETE && log) {
			log->push_back("pre " + name);
			if (keep_alive) {
				keep_alive = false;
				cancel_deletion();
			}
		}
	}
};

Variant make_link(std::vector<std::string> *p_log, const std::string &p_name, LinkProbe **r_raw = nullptr) {
	LinkProbe *raw = new_object<LinkProbe>(p_log, p_name);
	if (r_raw) {
		*r_raw = raw;
	}
	return Variant(Ref<LinkProbe>(raw));
}

} // namespace

// An ordinary release, a few links of every kind deep, runs each link's pre-delete step
// and destructor as the release reaches it, depth first: a link's values go inside its own
// destruction, before its end, in the order the link holds them (array elements in index
// order, a dictionary's keys before its values, an object's members before its metadata).
TEST(ReleaseOrder, ShortChainRunsItsStepsDepthFirst) {
	std::vector<std::string> log;
	const uint64_t blocks = Memory::get_live_blocks();
	Variant head;
	{
		LinkProbe *a = nullptr;
		LinkProbe *c = nullptr;
		LinkProbe *d = nullptr;
		head = make_link(&log, "A", &a);
		Variant c_link = make_link(&log, "C", &c);
		Variant d_link = make_link(&log, "D", &d);
		Array d_next;
		d_next.push_back(make_link(&log, "E"));
		d->next = d_next;
		c->set_meta("next", d_link);
		c->next = make_link(&log, "F");
		Dictionary in_a;
		in_a["k"] = c_link;
		Array a_next;
		a_next.push_back(make_link(&log, "B"));
		a_next.push_back(in_a);
		a->next = a_next;
	}
	ASSERT_TRUE(log.empty());
	head = Variant();
	const std::vector<std::string> expected = {
		"pre A", "dtor A", //
		"pre B", "dtor B", "end B", //
		"pre C", "dtor C", //
		"pre F", "dtor F", "end F", //
		"end C", // C's members are gone; its metadata goes with the base object, after.
		"pre D", "dtor D", //
		"pre E", "dtor E", "end E", //
		"end D", //
		"end A", //
	};
	EXPECT_EQ(log, expected);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}

// A link whose pre-delete step keeps it stays alive with everything it holds; the links
// before it go as usual. It goes, with its own chain, when freed later.
TEST(ReleaseOrder, KeptLinkKeepsItsChain) {
	std::vector<std::string> log;
	const uint64_t blocks = Memory::get_live_blocks();
	LinkProbe *b = nullptr;
	{
		LinkProbe *a = nullptr;
		Variant head = make_link(&log, "A", &a);
		a->next = make_link(&log, "B", &b);
		b->next = make_link(&log, "C");
		b->keep_alive = true;
		head = Variant();
	}
	const std::vector<std::string> kept = { "pre A", "dtor A", "pre B", "end A" };
	EXPECT_EQ(log, kept);
	log.clear();
	free_object(b);
	const std::vector<std::string> freed = { "pre B", "dtor B", "pre C", "dtor C", "end C", "end B" };
	EXPECT_EQ(log, freed);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}

namespace {

// A counted link of a long chain, which holds the next one as a member or in its metadata.
class ChainLink : public Reference {
public:
	int *destroyed;
	Variant next;
	bool keep_alive = false;

	explicit ChainLink(int *p_destroyed) :
			destroyed(p_destroyed) {}
	~ChainLink() override { (*destroyed)++; }

protected:
	void dispatch_notification(int p_what, bool) override {
		if (p_what == NOTIFICATION_PREDELETE && keep_alive) {
			keep_alive = false;
			cancel_deletion();
		}
	}
};

enum ChainKind {
	CHAIN_ARRAY,
	CHAIN_DICTIONARY,
	CHAIN_MEMBER,
	CHAIN_METADATA,
	CHAIN_MIXED, // the four kinds in turn
};

// A chain of p_length links of one kind, held by its head, the link made last. The
// object link made at p_keep_at (returned in r_kept) keeps itself alive once.
Variant build_chain(ChainKind p_kind, int p_length, int *r_destroyed, int p_keep_at = -1, ChainLink **r_kept = nullptr) {
	Variant head;
	for (int i = 0; i < p_length; i++) {
		const ChainKind kind = p_kind == CHAIN_MIXED ? ChainKind(i % 4) : p_kind;
		Variant link;
		if (kind == CHAIN_ARRAY) {
			Array a;
			a.push_back(i);
			a.push_back(head);
			link = a;
		} else if (kind == CHAIN_DICTIONARY) {
			Dictionary d;
			d["v"] = i;
			d["next"] = head;
			link = d;
		} else {
			ChainLink *object = new_object<ChainLink>(r_destroyed);
			if (kind == CHAIN_MEMBER) {
				object->next = head;
			} else {
				object->set_meta("next", head);
			}
			if (i == p_keep_at) {
				object->keep_alive = true;
				*r_kept = object;
			}
			link = Variant(Ref<ChainLink>(object));
		}
		head = link;
	}
	return head;
}

int objects_in(ChainKind p_kind, int p_length) {
	switch (p_kind) {
		case CHAIN_ARRAY:
		case CHAIN_DICTIONARY:
			return 0;
		case CHAIN_MIXED:
			return p_length / 2;
		default:
			return p_length;
	}
}

} // namespace

// A chain of a million links of each kind, let go at once, is released whole: the
// destruction of one link's values does not wait on the stack for the rest of the chain.
TEST(LongChainRelease, MillionLinksOfEachKindAreReleased) {
	const int length = 1000000;
	const struct {
		ChainKind kind;
		const char *name;
	} cases[] = { { CHAIN_ARRAY, "array" }, { CHAIN_DICTIONARY, "dictionary" }, { CHAIN_MEMBER, "member" },
		{ CHAIN_METADATA, "metadata" }, { CHAIN_MIXED, "mixed" } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const uint64_t blocks = Memory::get_live_blocks();
		int destroyed = 0;
		Variant head = build_chain(c.kind, length, &destroyed);
		head = Variant();
		EXPECT_EQ(destroyed, objects_in(c.kind, length));
		EXPECT_EQ(Memory::get_live_blocks(), blocks);
	}
}

// A link deep in a long chain whose pre-delete step keeps it stays alive with the rest of
// the chain it holds, as in a short chain; freeing it later releases that rest.
TEST(LongChainRelease, KeptLinkDeepInTheChainKeepsItsRest) {
	const int length = 200000;
	const int keep_at = 1000; // made early: released late, deep in the chain
	const uint64_t blocks = Memory::get_live_blocks();
	int destroyed = 0;
	ChainLink *kept = nullptr;
	Variant head = build_chain(CHAIN_MEMBER, length, &destroyed, keep_at, &kept);
	head = Variant();
	EXPECT_EQ(destroyed, length - keep_at - 1);
	ASSERT_NE(kept, nullptr);
	EXPECT_EQ(kept->get_reference_count(), 0u);
	free_object(kept);
	EXPECT_EQ(destroyed, length);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}

namespace {

// One thread's own chain, released on that thread.
struct ChainWork {
	pthread_t thread;
	int length = 0;
	int destroyed = 0;
};

void *release_own_chain(void *p_work) {
	ChainWork *work = static_cast<ChainWork *>(p_work);
	Variant head = build_chain(CHAIN_MIXED, work->length, &work->destroyed);
	head = Variant();
	return nullptr;
}

} // namespace

// Threads with small stacks each release a long mixed chain of their own at the same time:
// each thread defers and finishes its own destructions.
TEST(LongChainReleaseThreads, SmallStacksEachReleaseTheirOwnChain) {
	ChainWork work[4];
	const uint64_t blocks = Memory::get_live_blocks();
	pthread_attr_t attributes;
	ASSERT_EQ(pthread_attr_init(&attributes), 0);
	// Far too small for a chain released a link per frame; ample for the nested depth.
	ASSERT_EQ(pthread_attr_setstacksize(&attributes, 512 * 1024), 0);
	for (ChainWork &w : work) {
		w.length = 100000;
		ASSERT_EQ(pthread_create(&w.thread, &attributes, release_own_chain, &w), 0);
	}
	pthread_attr_destroy(&attributes);
	for (ChainWork &w : work) {
		pthread_join(w.thread, nullptr);
		EXPECT_EQ(w.destroyed, objects_in(CHAIN_MIXED, w.length));
	}
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}
